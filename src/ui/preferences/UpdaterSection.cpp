#include "ui/preferences/UpdaterSection.h"

#include "diagnostics/CheckForUpdatesViewModel.h"
#include "platform/net/UpdateChecker.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tolvane {

UpdaterSection::UpdaterSection(UpdateChecker *updater, UrlOpener opener, QWidget *parent)
    : SettingsSection(UpdaterSectionText::title, std::nullopt, parent), m_updater(updater),
      m_opener(std::move(opener))
{
    using namespace UpdaterSectionText;
    m_automatic = new PreferenceSwitch(checkAutomatically, this);
    m_automatic->setObjectName(QStringLiteral("checkAutomatically"));
    m_automaticRow = addRow(m_automatic);

    m_checkNow = new QPushButton(checkNowButton, this);
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    m_checkNow->setAccessibleName(checkNowButton);
    m_checkNow->setAccessibleDescription(checkNowLabel);
    m_checkNow->setAutoDefault(false);
    m_checkNowRow = addRow(checkNowLabel, m_checkNow);

    // The checker's line, with the release page's button beside it when there is one.
    auto *statusLine = new QWidget(this);
    auto *statusRow = new QHBoxLayout(statusLine);
    statusRow->setContentsMargins(0, 0, 0, 0);
    m_status = new FormLabel(QString(), Palette::secondaryLabel(), statusLine);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    m_openReleasePage = new QPushButton(openReleasePage, statusLine);
    m_openReleasePage->setObjectName(QStringLiteral("openReleasePage"));
    m_openReleasePage->setAccessibleName(openReleasePage);
    m_openReleasePage->setAutoDefault(false);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_openReleasePage, 0, Qt::AlignVCenter);
    m_statusRow = addRow(statusLine);

    connect(m_automatic, &PreferenceSwitch::clicked, this, [this](bool checked) {
        // Written straight to the checker; the view model follows through its observation.
        if (m_updater)
            m_updater->setAutomaticallyChecksForUpdates(checked);
        refresh();
    });
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (m_updater)
            m_updater->checkForUpdates();
    });
    connect(m_openReleasePage, &QPushButton::clicked, this, [this] {
        if (m_model.releasePage && m_opener)
            m_opener(*m_model.releasePage);
    });

    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    if (m_updater)
        m_coalescer->watch(m_updater.data(), &UpdateChecker::checkFinished);
    refresh();
}

UpdaterSection::~UpdaterSection() = default;

void UpdaterSection::showEvent(QShowEvent *event)
{
    // The view model is made on first display and kept while this section lives.
    if (!m_viewModel && m_updater) {
        m_viewModel = new CheckForUpdatesViewModel(m_updater, this);
        m_coalescer->watch(m_viewModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
        m_coalescer->watch(m_viewModel, &CheckForUpdatesViewModel::automaticallyChecksForUpdatesChanged);
    }
    SettingsSection::showEvent(event);
}

UpdaterSectionState UpdaterSection::state() const
{
    UpdaterSectionState state;
    if (m_updater) {
        state.configured = m_updater->isConfigured();
        state.outcome = m_updater->lastOutcome();
        state.availableUpdate = m_updater->availableUpdate();
    }
    if (m_viewModel) {
        state.canCheckForUpdates = m_viewModel->canCheckForUpdates();
        state.automaticallyChecksForUpdates = m_viewModel->automaticallyChecksForUpdates();
    }
    return state;
}

void UpdaterSection::refresh()
{
    m_model = presentUpdaterSection(state());
    if (m_applied && *m_applied == m_model) {
        // A click flips the switch by itself; put it back where the model says.
        m_automatic->setChecked(m_model.automaticChecked);
        return;
    }
    m_applied = m_model;
    m_automatic->setChecked(m_model.automaticChecked);
    m_automatic->setEnabled(m_model.automaticEnabled);
    m_checkNow->setEnabled(m_model.checkNowEnabled);
    m_automaticRow->setVisible(m_model.controlsShown);
    m_checkNowRow->setVisible(m_model.controlsShown);
    m_status->setText(m_model.status);
    m_status->setVisible(!m_model.status.isEmpty());
    m_statusRow->setVisible(!m_model.status.isEmpty() || m_model.releasePage.has_value());
    m_openReleasePage->setVisible(m_model.releasePage.has_value());
}

} // namespace tolvane
