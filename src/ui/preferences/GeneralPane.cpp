#include "ui/preferences/GeneralPane.h"

#include "diagnostics/FeedbackDelivery.h"
#include "platform/net/UpdateChecker.h"
#include "platform/system/BundleInfo.h"
#include "settings/SettingsStore.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsValue.h"
#include "ui/island/NotchGeometry.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/BetaUpdatesToggle.h"
#include "ui/preferences/GeneralPanePresenter.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/UpdaterSection.h"

#include <QPushButton>

namespace tolvane {

namespace {

std::optional<bool> desktopDisplayHasNotch()
{
    const std::optional<NotchMetrics> metrics = NotchGeometry::current();
    if (!metrics)
        return std::nullopt;
    return metrics->hasNotch;
}

QStringList themeTitles()
{
    QStringList titles;
    for (const ThemeOption &option : themeOptions())
        titles << option.title;
    return titles;
}

PreferenceSwitch *makeSwitch(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *toggle = new PreferenceSwitch(text, parent);
    toggle->setObjectName(objectName);
    return toggle;
}

} // namespace

GeneralPane::GeneralPane(SettingsStore &settings, PreferencesViewModel *viewModel, Services services,
                         QWidget *parent)
    : SettingsPaneForm(parent), m_settings(&settings), m_viewModel(viewModel), m_services(std::move(services))
{
    takeDesktopDefaults();
    buildAppearance();
    buildWhere();
    addSection(m_services.updates ? m_services.updates
                                  : new UpdaterSection(m_services.updater, MapsLinkOpener::desktopOpener()));
    buildAdvanced(settings);
    buildAbout();
    connectControls();

    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    m_coalescer->watch(&settings, &SettingsStore::themeChanged);
    m_coalescer->watch(&settings, &SettingsStore::showInNotchChanged);
    m_coalescer->watch(&settings, &SettingsStore::showDockIconChanged);
    m_coalescer->watch(&settings, &SettingsStore::launchAtLoginChanged);
    m_coalescer->watch(&settings, &SettingsStore::developerModeEnabledChanged);
    refresh();
}

void GeneralPane::takeDesktopDefaults()
{
    if (!m_services.displayHasNotch)
        m_services.displayHasNotch = desktopDisplayHasNotch;
    if (!m_services.placementProblem)
        m_services.placementProblem = &NotchGeometry::placementUnavailableReason;
    if (!m_services.updatesConfigured)
        m_services.updatesConfigured = [updater = m_services.updater] {
            return updater && updater->isConfigured();
        };
    if (!m_services.feedbackAvailable)
        m_services.feedbackAvailable = &FeedbackDelivery::isAvailable;
}

void GeneralPane::buildAppearance()
{
    using namespace GeneralPaneText;
    auto *appearance = new SettingsSection(appearanceTitle);
    m_theme = new SegmentedPicker(themeTitles());
    m_theme->setObjectName(QStringLiteral("theme"));
    appearance->addRow(theme, m_theme);
    addSection(appearance);
}

void GeneralPane::buildWhere()
{
    using namespace GeneralPaneText;
    m_where = new SettingsSection(whereTitle,
                                  whereFooter(m_services.displayHasNotch(), m_services.placementProblem()));
    m_showInNotch = makeSwitch(showInNotch, QStringLiteral("showInNotch"), m_where);
    m_showInTaskbar = makeSwitch(showInTaskbar, QStringLiteral("showInTaskbar"), m_where);
    m_startAtLogin = makeSwitch(startAtLogin, QStringLiteral("startAtLogin"), m_where);
    m_where->addRow(m_showInNotch);
    m_where->addRow(m_showInTaskbar);
    m_where->addRow(m_startAtLogin);
    addSection(m_where);
}

void GeneralPane::buildAdvanced(SettingsStore &settings)
{
    using namespace GeneralPaneText;
    auto *advanced = new SettingsSection(advancedTitle, advancedFooter);
    m_developerMode = makeSwitch(developerMode, QStringLiteral("developerMode"), advanced);
    m_developerMode->setTint(Palette::orange());
    advanced->addRow(m_developerMode);
    m_betaRow = advanced->addRow(new BetaUpdatesToggle(settings));
    addSection(advanced);
}

void GeneralPane::buildAbout()
{
    using namespace GeneralPaneText;
    const FeedbackRowModel feedback = presentFeedbackRow(m_services.feedbackAvailable());
    auto *about = new SettingsSection(aboutTitle, feedback.footer);
    m_version = new SettingsValue(versionText(BundleInfo::main().value(BundleInfo::kShortVersionKey)));
    m_version->setObjectName(QStringLiteral("version"));
    about->addRow(version, m_version);
    m_sendFeedback = new QPushButton(sendFeedback);
    m_sendFeedback->setObjectName(QStringLiteral("sendFeedback"));
    m_sendFeedback->setAccessibleName(sendFeedback);
    m_sendFeedback->setAutoDefault(false);
    if (feedback.buttonShown) {
        about->addRow(bugOrIdea, m_sendFeedback);
    } else {
        // No button that could only fail: the row says why there is none.
        m_sendFeedback->setParent(about);
        m_sendFeedback->hide();
        auto *unavailable = new SettingsValue(feedback.unavailableText);
        unavailable->setObjectName(QStringLiteral("feedbackUnavailable"));
        about->addRow(bugOrIdea, unavailable);
    }
    addSection(about);
}

void GeneralPane::connectControls()
{
    connect(m_theme, &SegmentedPicker::activated, this, [this](int index) {
        const QList<ThemeOption> options = themeOptions();
        if (m_settings && index >= 0 && index < options.size())
            m_settings->setTheme(options[index].theme);
        refresh();
    });
    connect(m_showInNotch, &PreferenceSwitch::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->setShowInNotch(on);
        refresh();
    });
    connect(m_showInTaskbar, &PreferenceSwitch::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->setShowDockIcon(on);
        refresh();
    });
    // The switch never writes the setting itself: the view model stores it and registers the login item, and
    // puts it back when that fails.
    connect(m_startAtLogin, &PreferenceSwitch::clicked, this, [this](bool on) {
        if (m_viewModel)
            m_viewModel->setLaunchAtLogin(on);
        refresh();
    });
    connect(m_developerMode, &PreferenceSwitch::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->setDeveloperModeEnabled(on);
        refresh();
    });
    connect(m_sendFeedback, &QPushButton::clicked, this,
            [this] { ViewEnvironment::of(this)->openFeedbackWindow(); });
}

void GeneralPane::showEvent(QShowEvent *event)
{
    // The display may have changed since the pane was last shown.
    m_where->setFooter(whereFooter(m_services.displayHasNotch(), m_services.placementProblem()));
    SettingsPaneForm::showEvent(event);
}

void GeneralPane::refresh()
{
    if (!m_settings)
        return;
    const QList<ThemeOption> options = themeOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].theme == m_settings->theme())
            m_theme->setCurrentIndex(int(i));
    }
    m_showInNotch->setChecked(m_settings->showInNotch());
    m_showInTaskbar->setChecked(m_settings->showDockIcon());
    m_startAtLogin->setChecked(m_settings->launchAtLogin());
    m_developerMode->setChecked(m_settings->developerModeEnabled());
    m_betaRow->setVisible(
        showsBetaUpdatesToggle(m_settings->developerModeEnabled(), m_services.updatesConfigured()));
}

} // namespace tolvane
