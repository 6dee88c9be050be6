/*
 * Builds the privacy form and keeps it in step with the settings and the preferences view model.
 * Clicks are passed to the store or the view model, and the pane does not change its own state
 * from them directly. Change signals from both lead through a coalescer to refresh(), which reads
 * the current values back and updates the widgets. refresh() also fades the copy confirmation in
 * and out, and m_copiedShown remembers the last state so that a fade starts only when it changes.
 */
#include "ui/preferences/PrivacyPane.h"

#include "logging/ProductAnalytics.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PrivacyPanePresenter.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVariantAnimation>

namespace tolvane {

namespace {
namespace look {
constexpr int logRowSpacing = 8;
const Animation copiedFade = Animation::easeInOut(0.2);
} // namespace look

QPushButton *makeButton(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    // In a QDialog an auto-default button can be triggered by the Enter key, which would copy or
    // export without a click.
    button->setAutoDefault(false);
    return button;
}
} // namespace

PrivacyPane::PrivacyPane(SettingsStore &settings, PreferencesViewModel *viewModel, Clock &clock,
                         QWidget *parent)
    : SettingsPaneForm(parent), m_settings(&settings), m_viewModel(viewModel), m_clock(clock)
{
    using namespace PrivacyPaneText;

    auto *diagnostics = new SettingsSection(diagnosticsTitle, diagnosticsFooter);
    m_share = new PreferenceSwitch(shareDiagnostics, diagnostics);
    m_share->setObjectName(QStringLiteral("shareDiagnostics"));
    diagnostics->addRow(m_share);
    addSection(diagnostics);

    auto *where = new SettingsSection(whereItGoesTitle);
    // The host is read once here; refresh() does not update this row.
    m_service = new SettingsValue(analyticsServiceText(ProductAnalytics::host()));
    m_service->setObjectName(QStringLiteral("analyticsService"));
    where->addRow(usageCountsRow, m_service);
    auto *local = new SettingsValue(staysHere);
    local->setObjectName(QStringLiteral("everythingElse"));
    where->addRow(everythingElseRow, local);
    addSection(where);

    auto *troubleshooting = new SettingsSection(troubleshootingTitle, troubleshootingFooter);
    auto *log = new QWidget;
    auto *logRow = new QHBoxLayout(log);
    logRow->setContentsMargins(0, 0, 0, 0);
    logRow->setSpacing(look::logRowSpacing);
    m_copied = new FormLabel(copied, Palette::greenText(), log);
    m_copied->setObjectName(QStringLiteral("copied"));
    m_copied->setFont(SettingsStyle::valueFont());
    // The label takes ownership of the effect. refresh() fetches it back with a static_cast, so
    // the label must keep an effect of exactly this type.
    m_copied->setGraphicsEffect(new QGraphicsOpacityEffect(m_copied));
    m_copied->setVisible(false);
    m_copy = makeButton(copy, QStringLiteral("copy"), log);
    m_export = makeButton(exportBundle, QStringLiteral("export"), log);
    logRow->addWidget(m_copied, 0, Qt::AlignVCenter);
    logRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    logRow->addWidget(m_export, 0, Qt::AlignVCenter);
    troubleshooting->addRow(recentActivityLog, log);
    m_savedTo = new FormLabel(QString(), Palette::secondaryLabel());
    m_savedTo->setObjectName(QStringLiteral("savedTo"));
    m_savedTo->setFont(SettingsStyle::valueFont());
    m_savedTo->setWordWrap(true);
    // Lets the user select the path and copy it.
    m_savedTo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The row is kept so that refresh() can hide it whole when there is no note, leaving no empty
    // row behind.
    m_savedToRow = troubleshooting->addRow(m_savedTo);
    // The buttons name themselves; the row's label describes them.
    m_copy->setAccessibleDescription(recentActivityLog);
    m_export->setAccessibleDescription(recentActivityLog);
    addSection(troubleshooting);

    // Every change resolves the consent again, also when it matches the stored answer.
    connect(m_share, &PreferenceSwitch::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->resolveDiagnosticsConsent(on);
        // Called directly so that the switch shows what the store holds even when the answer
        // matched it and no change signal follows.
        refresh();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->copyRecentDiagnostics();
    });
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->exportDiagnosticsBundle();
    });

    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    m_coalescer->watch(&settings, &SettingsStore::diagnosticsEnabledChanged);
    m_coalescer->watch(&settings, &SettingsStore::diagnosticsConsentResolvedChanged);
    // The pane also works without a view model: its buttons then do nothing and no confirmation or
    // note is shown.
    if (viewModel)
        m_coalescer->watch(viewModel, &PreferencesViewModel::diagnosticsCopyConfirmationChanged);
    if (viewModel)
        m_coalescer->watch(viewModel, &PreferencesViewModel::exportedBundleNoteChanged);
    // The signals report only later changes, so the first state has to be read here.
    refresh();
}

void PrivacyPane::refresh()
{
    if (!m_settings)
        return;
    const DiagnosticsSwitchModel share =
        presentDiagnosticsSwitch(m_settings->diagnosticsEnabled(), m_settings->diagnosticsConsentResolved(),
                                 ProductAnalytics::isConfigured());
    m_share->setChecked(share.on);
    m_share->setEnabled(share.enabled);
    const std::optional<QString> savedTo = m_viewModel ? m_viewModel->exportedBundleNote() : std::nullopt;
    m_savedTo->setText(savedTo.value_or(QString()));
    m_savedToRow->setVisible(savedTo.has_value());

    // Judged when the confirmation changes, not on a timer: the view model clears it shortly after.
    const bool fresh =
        m_viewModel && copyConfirmationFresh(m_viewModel->diagnosticsCopyConfirmation(), m_clock.now());
    // A second copy while the label is showing ends here, so the label stays up without fading in
    // again.
    if (fresh == m_copiedShown)
        return;
    // Set before a fade starts, because the finished handlers below read it to learn whether their
    // fade is still the wanted one.
    m_copiedShown = fresh;
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_copied->graphicsEffect());
    // The effect only acts while a fade runs: shown in full, the label draws as plain text, which
    // offscreen renders of the pane draw too (they leave out a widget's opacity effect).
    effect->setEnabled(true);
    if (fresh) {
        // Made transparent before it is shown, otherwise the label would flash at the opacity left
        // from last time.
        effect->setOpacity(0);
        m_copied->setVisible(true);
        QVariantAnimation *fadeIn = animateProperty(effect, "opacity", 1.0, look::copiedFade);
        if (!fadeIn) {
            // Without an animation nothing would raise the opacity from 0. Switching the effect
            // off shows the label in full at once.
            effect->setEnabled(false);
            return;
        }
        connect(fadeIn, &QVariantAnimation::finished, effect, [this, effect] {
            // If the confirmation was cleared during the fade-in, the fade-out now needs the
            // effect, so it stays enabled.
            if (m_copiedShown)
                effect->setEnabled(false);
        });
        return;
    }
    QVariantAnimation *fade = animateProperty(effect, "opacity", 0.0, look::copiedFade);
    if (!fade) {
        m_copied->setVisible(false);
        return;
    }
    connect(fade, &QVariantAnimation::finished, m_copied, [this] {
        // A new copy during the fade-out sets m_copiedShown again. Hiding the label then would
        // take away the new confirmation.
        if (!m_copiedShown)
            m_copied->setVisible(false);
    });
}

} // namespace tolvane
