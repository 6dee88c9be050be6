#include "ui/preferences/UpdaterSection.h"

#include "diagnostics/AppUpdater.h"
#include "diagnostics/CheckForUpdatesViewModel.h"
#include "platform/net/UpdateChecker.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/SectionHeader.h"
#include "ui/preferences/PreferenceSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

namespace {
namespace look {
constexpr int rowSpacing = 8;
constexpr int headerSpacing = 6;
} // namespace look
} // namespace

UpdaterSection::UpdaterSection(QWidget *parent)
    : UpdaterSection(&AppUpdater::shared().controller(), MapsLinkOpener::desktopOpener(), parent)
{}

UpdaterSection::UpdaterSection(UpdateChecker *updater, UrlOpener opener, QWidget *parent)
    : QWidget(parent), m_updater(updater), m_opener(std::move(opener))
{
    using namespace UpdaterSectionText;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(look::rowSpacing);

    auto *header = new SectionHeader(title, this);
    column->addWidget(header);
    column->addSpacing(look::headerSpacing - look::rowSpacing);

    m_automatic = new PreferenceSwitch(checkAutomatically, this);
    m_automatic->setObjectName(QStringLiteral("checkAutomatically"));
    column->addWidget(m_automatic);

    auto *checkRow = new QHBoxLayout;
    auto *checkLabel = new QLabel(checkNowLabel, this);
    m_checkNow = new QPushButton(checkNowButton, this);
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    m_checkNow->setAccessibleName(checkNowButton);
    m_checkNow->setAccessibleDescription(checkNowLabel);
    checkLabel->setBuddy(m_checkNow);
    checkRow->addWidget(checkLabel, 1);
    checkRow->addWidget(m_checkNow);
    column->addLayout(checkRow);

    auto *statusRow = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    m_openReleasePage = new QPushButton(openReleasePage, this);
    m_openReleasePage->setObjectName(QStringLiteral("openReleasePage"));
    m_openReleasePage->setAccessibleName(openReleasePage);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_openReleasePage, 0, Qt::AlignTop);
    column->addLayout(statusRow);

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
    QWidget::showEvent(event);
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
    m_status->setText(m_model.status);
    m_status->setVisible(!m_model.status.isEmpty());
    m_openReleasePage->setVisible(m_model.releasePage.has_value());
}

} // namespace tolvane
