#pragma once

#include "ui/forms/SettingsPaneForm.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace tolvane {

class BetaUpdatesToggle;
class PreferenceSwitch;
class PreferencesViewModel;
class RedrawCoalescer;
class SegmentedPicker;
class SettingsSection;
class SettingsStore;
class SettingsValue;
class UpdateChecker;
class UpdaterSection;

// What the General pane takes besides the settings and the view model.
struct GeneralPaneServices {
    // Whether the island's display has a camera housing; none when no display was found. The desktop's answer
    // when empty.
    std::function<std::optional<bool>()> displayHasNotch;
    // Why the island cannot be placed in this session, if it cannot; the desktop's answer when empty.
    std::function<std::optional<QString>()> placementProblem;
    // The program's update checker; none: the update controls have no checker to drive.
    UpdateChecker *updater = nullptr;
    // The update controls; those of `updater` when null.
    UpdaterSection *updates = nullptr;
    // Whether the build has an update feed; the answer of `updater` when empty (none: no feed).
    std::function<bool()> updatesConfigured;
    // Whether the build can send feedback; the feedback delivery's answer when empty.
    std::function<bool()> feedbackAvailable;
};

// The General pane: theme, where the program shows itself (the notch island, the taskbar), start at login,
// the update controls, developer mode with the beta switch, the version and the way to send feedback. Every
// control writes its setting at once, except "Start at login", which goes through the view model so the
// autostart entry follows.
class GeneralPane : public SettingsPaneForm {
    Q_OBJECT
public:
    using Services = GeneralPaneServices;

    GeneralPane(SettingsStore &settings, PreferencesViewModel *viewModel, Services services = {},
                QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The desktop's answers (and the updater's) for every service not given.
    void takeDesktopDefaults();
    void buildAppearance();
    void buildWhere();
    void buildAdvanced(SettingsStore &settings);
    void buildAbout();
    void connectControls();
    void refresh();

    QPointer<SettingsStore> m_settings;
    QPointer<PreferencesViewModel> m_viewModel;
    Services m_services;
    RedrawCoalescer *m_coalescer = nullptr;

    SegmentedPicker *m_theme = nullptr;
    SettingsSection *m_where = nullptr;
    PreferenceSwitch *m_showInNotch = nullptr;
    PreferenceSwitch *m_showInTaskbar = nullptr;
    PreferenceSwitch *m_startAtLogin = nullptr;
    PreferenceSwitch *m_developerMode = nullptr;
    QWidget *m_betaRow = nullptr;
    SettingsValue *m_version = nullptr;
    QPushButton *m_sendFeedback = nullptr;
};

} // namespace tolvane
