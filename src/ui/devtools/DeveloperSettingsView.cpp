/*
 * Builds a settings form whose controls steer a mock traffic provider, a set of forced engine
 * values and some design overrides, and redraws them from the stored state. Control handlers write
 * to the provider, the overrides or a setter of the view, and changes to the forced values and
 * provider knobs lead to applyState(), which pushes the result into the view model. Display runs
 * the other way: change signals ask a coalescer for a redraw, and refresh() reads everything back
 * into the widgets. The sections must be built before watchForChanges(), which creates the
 * coalescer the setters use, and refresh() comes last because it touches the widgets of nearly
 * every section.
 */
#include "ui/devtools/DeveloperSettingsView.h"

#include "engine/CommuteViewModel.h"
#include "model/DevClock.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "ui/devtools/AddressOverrideSection.h"
#include "ui/devtools/CrashTestSection.h"
#include "ui/devtools/DesignOverridesSection.h"
#include "ui/devtools/DeveloperSlider.h"
#include "ui/devtools/DeveloperStepper.h"
#include "ui/devtools/QuickPresetsSection.h"
#include "ui/forms/FormDecorations.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/FocusedWheel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ThresholdPalette.h"
#include "ui/kit/TimeOfDayEdit.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace tolvane {

namespace {
namespace look {
constexpr int statePickerWidth = 240;
constexpr int directionPickerWidth = 160;
constexpr int failuresWidth = 100;
constexpr int routeCountWidth = 110;
constexpr int layoutPickerWidth = 220;
constexpr int spacingReadoutWidth = 70;
constexpr int minutesReadoutWidth = 50;
constexpr int lastUpdatedWidth = 140;
constexpr int incidentCountWidth = 100;
constexpr int severityPickerWidth = 200;
constexpr int moodDotDiameter = 8;
constexpr int moodLabelSpacing = 8;
constexpr double moodDebugPoints = 12;
} // namespace look

// Shared by the spacing, travel and normal sliders, both as their step and as the step of the
// bindings behind them, so the two cannot drift apart.
constexpr double kMinuteStep = 1.0;
constexpr int kMaxFailures = 10;
// Counts all routes shown by the stepper, not the alternates the provider stores.
constexpr int kMaxRoutes = 6;
constexpr double kMaxSpacingMinutes = 20;
constexpr double kMinTravelMinutes = 1;
constexpr double kMaxTravelMinutes = 120;
constexpr int kMaxLastUpdatedMinutes = 120;
constexpr int kMaxIncidents = 3;

// The titles come out in the order of EnumCases, which caseIndex() and caseAt() also use, so a
// segment's index stands for the same case in all three.
template <typename Enum> QStringList caseTitles()
{
    QStringList titles;
    for (const Enum value : EnumCases<Enum>::values)
        titles << rawValue(value);
    return titles;
}

// A value missing from EnumCases gives the size of the list, one past the last segment, because
// std::find then returns end().
template <typename Enum> int caseIndex(Enum value)
{
    const auto &values = EnumCases<Enum>::values;
    return int(std::find(values.begin(), values.end(), value) - values.begin());
}

// The inverse of caseIndex(). An index outside the list, such as -1, gives nullopt, so callers
// leave the stored value as it was. The range is checked before the cast to size_t, which would
// turn -1 into a huge number.
template <typename Enum> std::optional<Enum> caseAt(int index)
{
    const auto &values = EnumCases<Enum>::values;
    if (index < 0 || index >= int(values.size()))
        return std::nullopt;
    return values[size_t(index)];
}

SegmentedPicker *picker(const QStringList &titles, int width, const QString &name)
{
    auto *segments = new SegmentedPicker(titles);
    // At least this wide; a larger desktop font widens it instead of cutting its titles.
    segments->setMinimumWidth(width);
    // The segment titles alone do not say what is being chosen, so the picker carries the name of
    // its row for assistive tools.
    segments->setAccessibleName(name);
    return segments;
}

PreferenceSwitch *orangeSwitch(const QString &title)
{
    auto *toggle = new PreferenceSwitch(title);
    toggle->setTint(Palette::orange());
    return toggle;
}

// Leaves the picker untouched when it already shows the index, since refresh() calls this on every
// redraw, whether or not the choice changed.
void select(SegmentedPicker *segments, int index)
{
    if (segments->currentIndex() != index)
        segments->setCurrentIndex(index);
}

// The provider the engine installs must be shared; the program's mock is made shared and lives for
// the whole run, so one that is not (a test's) is lent without ownership.
std::shared_ptr<MockTrafficProvider> sharedMock(MockTrafficProvider &mock)
{
    // The lock gives an empty pointer when no shared_ptr owns the mock; otherwise the caller
    // becomes one more owner of the same object.
    if (auto shared = mock.weak_from_this().lock())
        return shared;
    // The aliasing constructor with an empty owner gives a pointer that is not null but has a use
    // count of 0 and deletes nothing. The mock must therefore outlive every copy of it.
    return std::shared_ptr<MockTrafficProvider>(std::shared_ptr<void>(), &mock);
}

// Gives one string for each row that is not hidden, its label texts joined in the order
// findChildren() returns them: labels "Ratio" and "1.30" become "Ratio | 1.30".
QStringList textsOf(const QList<SettingsRow *> &rows)
{
    QStringList texts;
    for (const SettingsRow *row : rows) {
        // isHidden() looks at the row's own flag, not at whether it is on screen, so the texts can
        // be read even when the pane has not been shown or its section is hidden.
        if (row->isHidden())
            continue;
        QStringList parts;
        for (const QLabel *label : row->findChildren<QLabel *>())
            if (!label->text().isEmpty() && !label->isHidden())
                parts << label->text();
        texts << parts.join(QStringLiteral(" | "));
    }
    return texts;
}
} // namespace

// The view model, provider, overrides, settings and clock are kept as references and must outlive
// the view; the zone is copied.
DeveloperSettingsView::DeveloperSettingsView(CommuteViewModel &viewModel, MockTrafficProvider &mockProvider,
                                             DevDesignOverrides &designOverrides, SettingsStore &settings,
                                             std::shared_ptr<GeocodingService> geocoder, Clock &clock,
                                             const QTimeZone &zone, QWidget *parent)
    : SettingsPaneForm(parent), m_viewModel(viewModel), m_mockProvider(mockProvider),
      m_designOverrides(designOverrides), m_settings(settings), m_clock(clock), m_zone(zone)
{
    // Assigned directly because setSimulatedTime() would ask m_coalescer for a redraw, and that
    // does not exist until watchForChanges() has run.
    m_simulatedTime = defaultTime(CommuteDirection::toWork);

    buildWhyThisMood();
    buildMockData();

    // Built in their own files.
    DevAddressOverrides::Services addressServices;
    addressServices.geocoder = std::move(geocoder);
    // Lets the address section push the forced state through the same path as the controls here.
    addressServices.applyState = [this] { applyState(); };
    m_addressOverrides = new AddressOverrideSection(m_settings, m_viewModel, m_mockProvider, addressServices);
    buildAppState();
    buildRouteData();
    buildSimulatedConditions();
    buildIncidents();
    m_designOverridesSection = new DesignOverridesSection(m_designOverrides);
    QuickPresetTarget presetTarget;
    // Presets go through the view's own setters, so a preset that repeats the current value does
    // nothing and a new one is stored, applied and redrawn like a hand-made choice.
    presetTarget.setForcedState = [this](ForcedAppState state) { setForcedState(state); };
    presetTarget.setForcedFailures = [this](int failures) { setForcedFailures(failures); };
    m_quickPresets = new QuickPresetsSection(m_mockProvider, presetTarget);
    m_crashTest = new CrashTestSection;
    buildBaseline();

    // The sections refresh() shows only in developer mode. The mood breakdown, the mock data
    // section and the baseline are left out, so the switch that turns the mode on stays reachable.
    m_developerSections = {m_addressOverrides,    m_appState,  m_routeData,
                           m_simulatedConditions, m_incidents, m_designOverridesSection,
                           m_quickPresets,        m_crashTest};
    // This list sets the order of the sections on the form, whatever order they were built in. A
    // new section must be added here, and also above if it belongs to developer mode.
    for (SettingsSection *section :
         {m_whyThisMood, m_mockData, m_addressOverrides, m_appState, m_routeData, m_simulatedConditions,
          m_incidents, m_designOverridesSection, m_quickPresets, m_crashTest, m_baseline})
        addSection(section);

    // Must come after the builders and before any setter can run. Nothing is pushed to the engine
    // here; refresh() only fills in the widgets.
    watchForChanges();
    refresh();
}

// Calls the free function of the same name; the tolvane:: qualifier is needed because this member
// hides it.
QDateTime DeveloperSettingsView::defaultTime(CommuteDirection direction) const
{
    // The real time, never the pinned clock: pinning is what this time is for.
    return tolvane::defaultTime(direction, m_clock.now(), m_zone);
}

// MARK: forced values

void DeveloperSettingsView::setForcedState(ForcedAppState state)
{
    if (state == m_forcedState)
        return;
    // The value is stored even while developer mode is off, when applyState() returns early. It
    // then takes effect when the mode is switched on.
    m_forcedState = state;
    m_coalescer->request();
    applyState();
}

// The direction is stored before the time moves, so the push made inside setSimulatedTime()
// already carries the new direction.
void DeveloperSettingsView::setForcedDirection(CommuteDirection direction)
{
    if (direction == m_forcedDirection)
        return;
    m_forcedDirection = direction;
    m_coalescer->request();
    // A time set by hand gives way to the new direction's default (which applies once itself).
    setSimulatedTime(defaultTime(direction));
    // Needed when the simulated time already equals the new direction's default:
    // setSimulatedTime() then returns early and this is the only push. Otherwise the same state is
    // pushed twice.
    applyState();
}

void DeveloperSettingsView::setForcedFailures(int failures)
{
    if (failures == m_forcedFailures)
        return;
    m_forcedFailures = failures;
    m_coalescer->request();
    applyState();
}

void DeveloperSettingsView::setSimulatedTime(const QDateTime &time)
{
    // QDateTime compares moments, so the same instant expressed in another zone counts as no
    // change.
    if (time == m_simulatedTime)
        return;
    m_simulatedTime = time;
    m_coalescer->request();
    applyState();
}

void DeveloperSettingsView::applyState()
{
    if (!m_viewModel.isDevMode())
        return;
    // The clock is pinned before the forced state is worked out, so any step below that reads
    // DevClock sees the simulated time.
    DevClock::setOverride(m_simulatedTime);
    // The mock result is passed as a callable, which leaves it to forcedEngineState() whether to
    // ask the provider for one.
    const ForcedEngineState forced = forcedEngineState(m_forcedState, m_forcedDirection, m_forcedFailures,
                                                       [this] { return mockResult(m_mockProvider); });
    m_viewModel.applyForcedState({.currentResult = forced.currentResult,
                                  .direction = forced.direction,
                                  .consecutiveFailures = forced.consecutiveFailures,
                                  .isLoading = forced.isLoading,
                                  .lastUpdated = forced.lastUpdated});
    m_viewModel.reconcileSelection();
    m_viewModel.updateMood();
}

void DeveloperSettingsView::flush()
{
    m_coalescer->flush();
}

// MARK: sections

void DeveloperSettingsView::buildWhyThisMood()
{
    m_whyThisMood = new SettingsSection(DeveloperText::whyThisMoodTitle);
    // Shown in place of the breakdown rows while the engine has no explanation; refresh() shows
    // either this row or those, never both.
    m_noMoodRow = m_whyThisMood->addRow(new FormLabel(DeveloperText::noMoodYet, Palette::secondaryLabel()));

    auto *moodLabel = new QWidget;
    auto *line = new QHBoxLayout(moodLabel);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::moodLabelSpacing);
    m_moodDot = new StatusDot(look::moodDotDiameter,
                              AdaptiveColor::fixed(Palette::thresholdColor(TrafficMood::unknown)));
    m_moodName = new FormLabel;
    line->addWidget(m_moodDot, 0, Qt::AlignVCenter);
    line->addWidget(m_moodName, 0, Qt::AlignVCenter);
    auto *direction = new FormLabel(QString(), Palette::secondaryLabel());
    // m_moodValues is filled in the order direction, current ETA, baseline, ratio, delay.
    // refresh() writes its texts by position, so its list must keep the same order and have no
    // fewer entries.
    m_moodValues << direction;
    m_moodRows << m_whyThisMood->addRow(moodLabel, direction);
    for (const QString &label :
         {DeveloperText::currentEta, DeveloperText::baseline, DeveloperText::ratio, DeveloperText::delay})
        m_moodRows << addMoodDebugRow(label);
}

// Registers the value label in m_moodValues itself but leaves the returned row to the caller,
// which must add it to m_moodRows or it would not be hidden with the others.
SettingsRow *DeveloperSettingsView::addMoodDebugRow(const QString &label)
{
    auto *value = new FormLabel(QString(), Palette::secondaryLabel());
    value->setFont(SettingsStyle::monospacedFont(look::moodDebugPoints));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_moodValues << value;
    return m_whyThisMood->addRow(new FormLabel(label), value);
}

void DeveloperSettingsView::buildMockData()
{
    m_mockData = new SettingsSection(DeveloperText::mockDataTitle);
    m_simulate = orangeSwitch(DeveloperText::simulateTrafficData);
    m_simulate->setObjectName(QStringLiteral("simulateTrafficData"));
    m_mockData->addRow(m_simulate);
    connect(m_simulate, &PreferenceSwitch::clicked, this, &DeveloperSettingsView::onSimulateToggled);
}

// Handles a click on the simulate switch. The forced values survive switching off, so switching on
// again brings back the same state for as long as the pane lives.
void DeveloperSettingsView::onSimulateToggled(bool on)
{
    if (on) {
        // The mode must be on before the state is applied, because applyState() does nothing while
        // isDevMode() is false.
        m_viewModel.enableDevMode(sharedMock(m_mockProvider));
        applyState();
    } else {
        // The real clock first, so nothing drawn while leaving reads the pinned one.
        DevClock::setOverride(std::nullopt);
        m_viewModel.disableDevMode();
    }
    // Redraws at once, so the switch and the developer sections follow what the view model now
    // reports.
    refresh();
}

void DeveloperSettingsView::buildAppState()
{
    using namespace DeveloperText;
    m_appState = new SettingsSection(appStateTitle, appStateFooter);

    m_statePicker = picker(caseTitles<ForcedAppState>(), look::statePickerWidth, forceState);
    connect(m_statePicker, &SegmentedPicker::activated, this, [this](int index) {
        if (const auto state = caseAt<ForcedAppState>(index))
            setForcedState(*state);
        // Runs even when the choice was ignored or unchanged, so the picker falls back to the
        // stored state.
        refresh();
    });
    m_appState->addRow(forceState, m_statePicker);

    m_directionPicker = picker({toWorkOption, toHomeOption}, look::directionPickerWidth, direction);
    connect(m_directionPicker, &SegmentedPicker::activated, this, [this](int index) {
        // Index 0 is To Work and 1 is To Home, the order of the titles above; refresh() uses the
        // same mapping in reverse.
        setForcedDirection(index == 1 ? CommuteDirection::toHome : CommuteDirection::toWork);
        refresh();
    });
    m_appState->addRow(direction, m_directionPicker);

    m_timeEdit = new TimeOfDayEdit;
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    m_timeEdit->setObjectName(QStringLiteral("simulatedTime"));
    takeWheelOnlyWhenFocused(m_timeEdit);
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, [this](QTime time) {
        // Hour and minute only: the day and the seconds stay those of the simulated time.
        const QDateTime shown = toZone(m_simulatedTime, m_zone);
        const QDateTime edited =
            makeLocalDateTime(shown.date(), QTime(time.hour(), time.minute(), shown.time().second()), m_zone);
        // With 08:15:00 stored, entering 09:30 gives 09:30:00 on the same day. A time that yields
        // no valid moment is dropped, and the previous simulated time stays.
        if (edited.isValid())
            setSimulatedTime(edited);
    });
    m_appState->addRow(DeveloperText::simulatedTime, m_timeEdit);

    m_failures = new DeveloperStepper(0, kMaxFailures, look::failuresWidth);
    connect(m_failures, &DeveloperStepper::stepped, this, [this](int value) {
        setForcedFailures(value);
        refresh();
    });
    m_appState->addRow(consecutiveFailures, m_failures);
}

void DeveloperSettingsView::buildRouteData()
{
    using namespace DeveloperText;
    m_routeData = new SettingsSection(routeDataTitle, routeDataFooter);

    m_routeCount = new DeveloperStepper(1, kMaxRoutes, look::routeCountWidth);
    m_routeCount->titleLabel()->setFont(SettingsStyle::valueFont());
    // The stepper counts all routes while the provider stores alternates.
    // alternatesForRouteCount() here and routeCount() in refresh() must stay inverses, or the
    // shown number would jump after a step. No refresh() is needed, since the provider's change
    // signal asks for the redraw.
    connect(m_routeCount, &DeveloperStepper::stepped, this,
            [this](int total) { m_mockProvider.setAlternateRouteCount(alternatesForRouteCount(total)); });
    m_routeData->addRow(numberOfRoutes, m_routeCount);

    m_layoutPicker = picker(caseTitles<CollapseOverride>(), look::layoutPickerWidth, DeveloperText::layout);
    connect(m_layoutPicker, &SegmentedPicker::activated, this, [this](int index) {
        if (const auto value = caseAt<CollapseOverride>(index))
            m_designOverrides.setCollapseOverride(*value);
        // Puts the picker back on the stored override even if the click changed nothing.
        refresh();
    });
    m_routeData->addRow(DeveloperText::layout, m_layoutPicker);

    m_spacing =
        new DeveloperSlider(alternateSpacing, 0, kMaxSpacingMinutes, kMinuteStep, look::spacingReadoutWidth);
    const auto spacing =
        steppedBinding<double>({[this] { return m_mockProvider.alternateDelayMinutes(); },
                                [this](double minutes) { m_mockProvider.setAlternateDelayMinutes(minutes); }},
                               kMinuteStep);
    // The binding is captured by copy because the local one is gone when the slider moves.
    connect(m_spacing, &DeveloperSlider::moved, this, [spacing](double value) { spacing.set(value); });
    m_routeData->addRow(alternateSpacing, m_spacing);
}

void DeveloperSettingsView::buildSimulatedConditions()
{
    using namespace DeveloperText;
    m_simulatedConditions = new SettingsSection(simulatedConditionsTitle, simulatedConditionsFooter);

    // Builds one travel-time slider from 1 to 120 minutes, wires it to the provider through a
    // binding in whole-minute steps and adds its row. The capture of this is used only during the
    // call; the handler keeps its own copy of the stepped binding.
    const auto minutesSlider = [this](const QString &label, ValueBinding<double> binding) {
        auto *slider = new DeveloperSlider(label, kMinTravelMinutes, kMaxTravelMinutes, kMinuteStep,
                                           look::minutesReadoutWidth);
        const auto stepped = steppedBinding(std::move(binding), kMinuteStep);
        connect(slider, &DeveloperSlider::moved, this, [stepped](double value) { stepped.set(value); });
        m_simulatedConditions->addRow(label, slider);
        return slider;
    };
    m_travel =
        minutesSlider(travelTime, {[this] { return m_mockProvider.travelTimeMinutes(); },
                                   [this](double value) { m_mockProvider.setTravelTimeMinutes(value); }});
    m_normal =
        minutesSlider(normalTime, {[this] { return m_mockProvider.normalTimeMinutes(); },
                                   [this](double value) { m_mockProvider.setNormalTimeMinutes(value); }});

    // Has no handler: refresh() works out its text from both sliders and the mood thresholds in
    // the settings.
    m_preview = new SettingsValue;
    m_simulatedConditions->addRow(preview, m_preview);

    m_congestion = orangeSwitch(includeCongestion);
    connect(m_congestion, &PreferenceSwitch::clicked, this,
            [this](bool on) { m_mockProvider.setIncludeCongestion(on); });
    m_simulatedConditions->addRow(m_congestion);

    m_lastUpdated = new DeveloperStepper(0, kMaxLastUpdatedMinutes, look::lastUpdatedWidth);
    connect(m_lastUpdated, &DeveloperStepper::stepped, this,
            [this](int minutes) { m_mockProvider.setLastUpdatedMinutesAgo(minutes); });
    m_simulatedConditions->addRow(lastUpdated, m_lastUpdated);
}

void DeveloperSettingsView::buildIncidents()
{
    using namespace DeveloperText;
    m_incidents = new SettingsSection(incidentsTitle);

    m_includeIncidents = orangeSwitch(includeIncidents);
    connect(m_includeIncidents, &PreferenceSwitch::clicked, this,
            [this](bool on) { m_mockProvider.setIncludeIncidents(on); });
    m_incidents->addRow(m_includeIncidents);

    m_incidentCount = new DeveloperStepper(1, kMaxIncidents, look::incidentCountWidth);
    connect(m_incidentCount, &DeveloperStepper::stepped, this,
            [this](int count) { m_mockProvider.setIncidentCount(count); });
    // The row is kept, not just the stepper, so that refresh() can hide the label together with
    // the control.
    m_incidentCountRow = m_incidents->addRow(numberOfIncidents, m_incidentCount);

    // These titles are written out by hand but the index is read with caseAt<IncidentSeverity>(),
    // so they must follow the order of that enum's case list.
    m_severityPicker = picker({QStringLiteral("Minor"), QStringLiteral("Major"), QStringLiteral("Severe")},
                              look::severityPickerWidth, maxSeverity);
    connect(m_severityPicker, &SegmentedPicker::activated, this, [this](int index) {
        if (const auto severity = caseAt<IncidentSeverity>(index))
            m_mockProvider.setMaxSeverity(*severity);
        refresh();
    });
    m_severityRow = m_incidents->addRow(maxSeverity, m_severityPicker);
}

// Builds two value rows and a fallback row. None of them can be edited; refresh() picks the ones
// to show from the stored baselines.
void DeveloperSettingsView::buildBaseline()
{
    using namespace DeveloperText;
    m_baseline = new SettingsSection(baselinePersistedTitle);
    m_baselineToWorkValue = new SettingsValue;
    m_baselineToWork = m_baseline->addRow(toWork, m_baselineToWorkValue);
    m_baselineToHomeValue = new SettingsValue;
    m_baselineToHome = m_baseline->addRow(toHome, m_baselineToHomeValue);
    m_noBaselineRow = m_baseline->addRow(new FormLabel(noBaselineSet, Palette::secondaryLabel()));
}

// MARK: observers and redraw

void DeveloperSettingsView::watchForChanges()
{
    // Every knob re-applies the forced state at once, whatever wrote it (a control, a preset).
    for (const auto knob :
         {&MockTrafficProvider::travelTimeMinutesChanged, &MockTrafficProvider::normalTimeMinutesChanged,
          &MockTrafficProvider::includeIncidentsChanged, &MockTrafficProvider::incidentCountChanged,
          &MockTrafficProvider::maxSeverityChanged, &MockTrafficProvider::includeCongestionChanged,
          &MockTrafficProvider::alternateRouteCountChanged,
          &MockTrafficProvider::alternateDelayMinutesChanged,
          &MockTrafficProvider::lastUpdatedMinutesAgoChanged})
        connect(&m_mockProvider, knob, this, &DeveloperSettingsView::applyState);

    // Setters and flush() use this pointer without a check, so it has to exist before either is
    // called. The view is its parent.
    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    // The same knobs as above plus capturedResultChanged, which alters the mock data footer but is
    // no input to steer, so it redraws without applying the forced state again.
    for (const auto signal :
         {&MockTrafficProvider::travelTimeMinutesChanged, &MockTrafficProvider::normalTimeMinutesChanged,
          &MockTrafficProvider::includeIncidentsChanged, &MockTrafficProvider::incidentCountChanged,
          &MockTrafficProvider::maxSeverityChanged, &MockTrafficProvider::includeCongestionChanged,
          &MockTrafficProvider::alternateRouteCountChanged,
          &MockTrafficProvider::alternateDelayMinutesChanged,
          &MockTrafficProvider::lastUpdatedMinutesAgoChanged, &MockTrafficProvider::capturedResultChanged})
        m_coalescer->watch(&m_mockProvider, signal);
    m_coalescer->watch(&m_viewModel, &CommuteViewModel::isDevModeChanged);
    m_coalescer->watch(&m_viewModel, &CommuteViewModel::moodExplanationChanged);
    m_coalescer->watch(&m_designOverrides, &DevDesignOverrides::collapseOverrideChanged);
    // These are the settings refresh() reads. A setting newly read there needs its signal here, or
    // the pane would go on showing the old value.
    for (const auto signal :
         {&SettingsStore::devAddressOverrideEnabledChanged, &SettingsStore::baselineToWorkTimeChanged,
          &SettingsStore::baselineToHomeTimeChanged, &SettingsStore::moodYellowRatioChanged,
          &SettingsStore::moodRedRatioChanged, &SettingsStore::moodMinimumDelayMinutesChanged})
        m_coalescer->watch(&m_settings, signal);
}

// Rewrites the whole pane from the current state rather than tracking what changed, so it may run
// at any time and any number of times. It does not call applyState(); it only displays.
void DeveloperSettingsView::refresh()
{
    const bool devMode = m_viewModel.isDevMode();
    const bool overrideOn = m_settings.devAddressOverrideEnabled();

    // Why this mood?
    const auto &explanation = m_viewModel.moodExplanation();
    m_noMoodRow->setVisible(!explanation);
    for (SettingsRow *row : std::as_const(m_moodRows))
        row->setVisible(explanation.has_value());
    if (explanation) {
        const MoodDebugModel debug = moodDebug(*explanation);
        m_moodDot->setColor(AdaptiveColor::fixed(Palette::thresholdColor(debug.mood)));
        m_moodName->setText(debug.moodName);
        const QStringList values{debug.direction, debug.currentEta, debug.baseline, debug.ratio, debug.delay};
        // The loop is bounded by the labels, not by the texts, so values must hold at least as
        // many entries as m_moodValues: five each.
        for (qsizetype i = 0; i < m_moodValues.size(); ++i)
            m_moodValues[i]->setText(values[i]);
    }

    // Mock data.
    m_simulate->setChecked(devMode);
    m_mockData->setFooter(mockDataFooter(devMode, overrideOn, m_mockProvider.capturedResult().has_value()));
    for (SettingsSection *section : std::as_const(m_developerSections))
        section->setVisible(devMode);
    m_addressOverrides->setFooter(addressOverridesFooter(overrideOn));

    // App state.
    select(m_statePicker, caseIndex(m_forcedState));
    select(m_directionPicker, m_forcedDirection == CommuteDirection::toHome ? 1 : 0);
    const QTime shownTime = toZone(m_simulatedTime, m_zone).time();
    // The field displays only hours and minutes, so a difference in seconds alone is no reason to
    // touch it.
    if (m_timeEdit->time().hour() != shownTime.hour() || m_timeEdit->time().minute() != shownTime.minute()) {
        // Without the blocker, setTime() would emit timeChanged and run the edit handler for a
        // change the user did not make.
        const QSignalBlocker quiet(m_timeEdit);
        m_timeEdit->setTime(shownTime);
    }
    m_failures->setValue(m_forcedFailures, QString::number(m_forcedFailures));

    // Route data.
    const int routes = routeCount(m_mockProvider.alternateRouteCount());
    m_routeCount->setValue(routes, QString::number(routes));
    select(m_layoutPicker, caseIndex(m_designOverrides.collapseOverride()));
    m_spacing->setValue(m_mockProvider.alternateDelayMinutes(),
                        alternateSpacingText(m_mockProvider.alternateDelayMinutes()));

    // Simulated conditions.
    m_travel->setValue(m_mockProvider.travelTimeMinutes(), minutesText(m_mockProvider.travelTimeMinutes()));
    m_normal->setValue(m_mockProvider.normalTimeMinutes(), minutesText(m_mockProvider.normalTimeMinutes()));
    // Worked out from the knobs and the stored thresholds, not from the engine's explanation, so
    // it follows the sliders whatever state is being forced.
    const SimulatedPreview preview = simulatedPreview(
        m_mockProvider.travelTimeMinutes(), m_mockProvider.normalTimeMinutes(), m_settings.moodYellowRatio(),
        m_settings.moodRedRatio(), m_settings.moodMinimumDelayMinutes());
    // The phrase is asked for again on every redraw, not kept with the numbers.
    m_preview->setValue(previewText(preview, randomPhrase(preview.mood)));
    m_congestion->setChecked(m_mockProvider.includeCongestion());
    m_lastUpdated->setValue(m_mockProvider.lastUpdatedMinutesAgo(),
                            lastUpdatedText(m_mockProvider.lastUpdatedMinutesAgo()));

    // Incidents: switching them off keeps the count and the severity for the next time.
    const bool incidents = m_mockProvider.includeIncidents();
    m_includeIncidents->setChecked(incidents);
    m_incidentCountRow->setVisible(incidents);
    m_severityRow->setVisible(incidents);
    m_incidentCount->setValue(m_mockProvider.incidentCount(),
                              QString::number(m_mockProvider.incidentCount()));
    select(m_severityPicker, caseIndex(m_mockProvider.maxSeverity()));

    // Baseline (persisted).
    const PersistedBaselineModel baseline =
        persistedBaseline(m_settings.baselineToWorkTime(), m_settings.baselineToHomeTime());
    m_baselineToWork->setVisible(baseline.toWork.has_value());
    // A missing baseline clears the text as well as hiding the row, so no old value is left behind
    // in it.
    m_baselineToWorkValue->setValue(baseline.toWork.value_or(QString()));
    m_baselineToHome->setVisible(baseline.toHome.has_value());
    m_baselineToHomeValue->setValue(baseline.toHome.value_or(QString()));
    m_noBaselineRow->setVisible(baseline.showsNoBaseline());
}

// Reflects the last refresh(), so a caller that has just changed something should call flush()
// first. The waiting row comes first, then the breakdown rows in the order they were built;
// textsOf() leaves out the hidden ones.
QStringList DeveloperSettingsView::moodDebugTexts() const
{
    return textsOf(QList<SettingsRow *>{m_noMoodRow} + m_moodRows);
}

// Gives the rows of the stored baselines, To Work before To Home, or the fallback text when that
// row is the one shown.
QStringList DeveloperSettingsView::baselineTexts() const
{
    return textsOf({m_baselineToWork, m_baselineToHome, m_noBaselineRow});
}

} // namespace tolvane
