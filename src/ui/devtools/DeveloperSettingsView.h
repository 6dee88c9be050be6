#pragma once

#include "model/CommuteDirection.h"
#include "model/LocalTime.h"
#include "platform/system/Clock.h"
#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/forms/SettingsPaneForm.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <memory>
#include <optional>

class QTimeEdit;

namespace tolvane {

class CommuteViewModel;
class DevDesignOverrides;
class DeveloperSlider;
class DeveloperStepper;
class FormLabel;
class GeocodingService;
class MockTrafficProvider;
class PreferenceSwitch;
class RedrawCoalescer;
class SegmentedPicker;
class SettingsRow;
class SettingsSection;
class SettingsStore;
class SettingsValue;
class StatusDot;

// The developer pane's form: runs the engine on the mock provider, forces the state the popover
// shows, pins the clock the arrive-by times are read from and steers the mock data. Its forced
// values live here and start again from Normal, To Work, 0 failures and 08:15 today each time the
// pane is built. Every change of a forced value or a mock knob re-applies the forced state at once,
// without a request; opening the pane applies nothing. Main thread only.
class DeveloperSettingsView : public SettingsPaneForm {
    Q_OBJECT
public:
    DeveloperSettingsView(CommuteViewModel &viewModel, MockTrafficProvider &mockProvider,
                          DevDesignOverrides &designOverrides, SettingsStore &settings,
                          std::shared_ptr<GeocodingService> geocoder, Clock &clock = Clock::system(),
                          const QTimeZone &zone = systemTimeZone(),
                          QWidget *parent = nullptr);

    CommuteViewModel &viewModel() const { return m_viewModel; }
    MockTrafficProvider &mockProvider() const { return m_mockProvider; }
    DevDesignOverrides &designOverrides() const { return m_designOverrides; }
    SettingsStore &settings() const { return m_settings; }

    // The forced values. Each setter acts only on a real change, and then re-applies the state;
    // a new direction first moves the simulated time to that direction's default.
    ForcedAppState forcedState() const { return m_forcedState; }
    void setForcedState(ForcedAppState state);
    void setForcedDirection(CommuteDirection direction);
    int forcedFailures() const { return m_forcedFailures; }
    void setForcedFailures(int failures);
    QDateTime simulatedTime() const { return m_simulatedTime; }
    void setSimulatedTime(const QDateTime &time);

    // The simulated time a direction starts from, today on the real clock.
    QDateTime defaultTime(CommuteDirection direction) const;

    // Pushes the forced state into the engine (nothing while developer mode is off): pins the
    // clock, writes the result, direction, failures, loading flag and update time, then lets the
    // engine reconcile its selection and derive the mood again. Never touches the network, the
    // provider, the poll loop or the history.
    void applyState();

    // Runs a pending redraw now.
    void flush();

    // Sections in order, for the sections built elsewhere and for tests.
    SettingsSection *whyThisMoodSection() const { return m_whyThisMood; }
    SettingsSection *mockDataSection() const { return m_mockData; }
    SettingsSection *addressOverridesSection() const { return m_addressOverrides; }
    SettingsSection *appStateSection() const { return m_appState; }
    SettingsSection *routeDataSection() const { return m_routeData; }
    SettingsSection *simulatedConditionsSection() const { return m_simulatedConditions; }
    SettingsSection *incidentsSection() const { return m_incidents; }
    SettingsSection *designOverridesSection() const { return m_designOverridesSection; }
    SettingsSection *quickPresetsSection() const { return m_quickPresets; }
    SettingsSection *crashTestSection() const { return m_crashTest; }
    SettingsSection *baselineSection() const { return m_baseline; }

    PreferenceSwitch *simulateSwitch() const { return m_simulate; }
    SegmentedPicker *statePicker() const { return m_statePicker; }
    SegmentedPicker *directionPicker() const { return m_directionPicker; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }
    DeveloperStepper *failuresStepper() const { return m_failures; }
    DeveloperStepper *routeCountStepper() const { return m_routeCount; }
    SegmentedPicker *layoutPicker() const { return m_layoutPicker; }
    DeveloperSlider *spacingSlider() const { return m_spacing; }
    DeveloperSlider *travelSlider() const { return m_travel; }
    DeveloperSlider *normalSlider() const { return m_normal; }
    SettingsValue *previewValue() const { return m_preview; }
    PreferenceSwitch *congestionSwitch() const { return m_congestion; }
    DeveloperStepper *lastUpdatedStepper() const { return m_lastUpdated; }
    PreferenceSwitch *incidentsSwitch() const { return m_includeIncidents; }
    SettingsRow *incidentCountRow() const { return m_incidentCountRow; }
    SettingsRow *severityRow() const { return m_severityRow; }
    DeveloperStepper *incidentCountStepper() const { return m_incidentCount; }
    SegmentedPicker *severityPicker() const { return m_severityPicker; }
    // The texts of the mood breakdown's rows as shown (the waiting text alone without a decision).
    QStringList moodDebugTexts() const;
    QStringList baselineTexts() const;

private:
    void buildWhyThisMood();
    void buildMockData();
    void buildAppState();
    void buildRouteData();
    void buildSimulatedConditions();
    void buildIncidents();
    void buildBaseline();
    void watchForChanges();
    void onSimulateToggled(bool on);
    void refresh();
    SettingsRow *addMoodDebugRow(const QString &label);

    CommuteViewModel &m_viewModel;
    MockTrafficProvider &m_mockProvider;
    DevDesignOverrides &m_designOverrides;
    SettingsStore &m_settings;
    Clock &m_clock;
    QTimeZone m_zone;

    ForcedAppState m_forcedState = ForcedAppState::normal;
    CommuteDirection m_forcedDirection = CommuteDirection::toWork;
    int m_forcedFailures = 0;
    QDateTime m_simulatedTime;

    RedrawCoalescer *m_coalescer = nullptr;
    QList<SettingsSection *> m_developerSections;

    SettingsSection *m_whyThisMood = nullptr;
    SettingsRow *m_noMoodRow = nullptr;
    QList<SettingsRow *> m_moodRows;
    StatusDot *m_moodDot = nullptr;
    FormLabel *m_moodName = nullptr;
    QList<FormLabel *> m_moodValues;

    SettingsSection *m_mockData = nullptr;
    PreferenceSwitch *m_simulate = nullptr;

    SettingsSection *m_addressOverrides = nullptr;

    SettingsSection *m_appState = nullptr;
    SegmentedPicker *m_statePicker = nullptr;
    SegmentedPicker *m_directionPicker = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    DeveloperStepper *m_failures = nullptr;

    SettingsSection *m_routeData = nullptr;
    DeveloperStepper *m_routeCount = nullptr;
    SegmentedPicker *m_layoutPicker = nullptr;
    DeveloperSlider *m_spacing = nullptr;

    SettingsSection *m_simulatedConditions = nullptr;
    DeveloperSlider *m_travel = nullptr;
    DeveloperSlider *m_normal = nullptr;
    SettingsValue *m_preview = nullptr;
    PreferenceSwitch *m_congestion = nullptr;
    DeveloperStepper *m_lastUpdated = nullptr;

    SettingsSection *m_incidents = nullptr;
    PreferenceSwitch *m_includeIncidents = nullptr;
    SettingsRow *m_incidentCountRow = nullptr;
    DeveloperStepper *m_incidentCount = nullptr;
    SettingsRow *m_severityRow = nullptr;
    SegmentedPicker *m_severityPicker = nullptr;

    SettingsSection *m_designOverridesSection = nullptr;
    SettingsSection *m_quickPresets = nullptr;
    SettingsSection *m_crashTest = nullptr;

    SettingsSection *m_baseline = nullptr;
    SettingsRow *m_baselineToWork = nullptr;
    SettingsRow *m_baselineToHome = nullptr;
    SettingsRow *m_noBaselineRow = nullptr;
    SettingsValue *m_baselineToWorkValue = nullptr;
    SettingsValue *m_baselineToHomeValue = nullptr;
};

} // namespace tolvane
