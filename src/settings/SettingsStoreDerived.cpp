/*
 * Answers from the store's current members at each call and keeps no result, so nothing here has
 * to be refreshed when a setting changes. The schedule queries go through schedule(), and those
 * that depend on a moment are evaluated in the system time zone. The effective values choose
 * between stored alternatives, and bothEffectiveCoordinatesKnown() builds on the two coordinate
 * choices.
 */
#include "settings/SettingsStore.h"

#include "model/BaselineOrigin.h"
#include "platform/system/Clock.h"

// What the settings give without storing it: the schedule's windows and polling, the values in
// effect (developer overrides, the access key), the baselines with their origin.

namespace tolvane {

// ---- Schedule ----

CommuteSchedule SettingsStore::schedule() const
{
    return m_schedule;
}

std::optional<CommuteWindow> SettingsStore::activeWindow(const QDateTime &at) const
{
    return schedule().activeWindow(at, CommuteSchedule::systemTimeZone());
}

std::optional<CommuteDirection> SettingsStore::commuteDirection(const QDateTime &at) const
{
    return schedule().commuteDirection(at, CommuteSchedule::systemTimeZone());
}

std::optional<CommuteWindow> SettingsStore::nextWindow(const QDateTime &after) const
{
    return schedule().nextWindow(after, CommuteSchedule::systemTimeZone());
}

QDateTime SettingsStore::nextBoundary(const QDateTime &after) const
{
    return schedule().nextBoundary(after, CommuteSchedule::systemTimeZone());
}

double SettingsStore::currentPollingInterval() const
{
    return schedule().pollingInterval(m_clock.now(), CommuteSchedule::systemTimeZone());
}

qint64 SettingsStore::estimatedMonthlyAPIRequests() const
{
    return schedule().estimatedMonthlyAPIRequests();
}

// ---- Derived settings ----

std::optional<QString> SettingsStore::effectiveMapboxKey() const
{
    // A stored key does not count while the source is kNoKeySource, and an empty key is reported
    // as no value, so callers need only one test.
    if (m_mapboxKeySource == kNoKeySource || m_mapboxAPIKey.isEmpty())
        return std::nullopt;
    return m_mapboxAPIKey;
}

std::optional<Coordinate> SettingsStore::effectiveHomeCoordinate() const
{
    // Both switches must be on. The override then applies even without a coordinate: a missing
    // developer home gives no value rather than falling back to the real home.
    return (m_developerModeEnabled && m_devAddressOverrideEnabled) ? m_devHomeCoordinate : m_homeCoordinate;
}

std::optional<Coordinate> SettingsStore::effectiveWorkCoordinate() const
{
    return (m_developerModeEnabled && m_devAddressOverrideEnabled) ? m_devWorkCoordinate : m_workCoordinate;
}

std::pair<double, BaselineOrigin> SettingsStore::baselineTimeDetailed(CommuteDirection direction,
                                                                      double fallback) const
{
    const std::optional<double> &stored =
        direction == CommuteDirection::toWork ? m_baselineToWorkTime : m_baselineToHomeTime;
    // The fallback's origin ignores m_baselineSource: with a manual source, nothing stored and a
    // fallback of 25, the result is 25 with providerFallback.
    if (!stored)
        return {fallback, BaselineOrigin::providerFallback};
    return {*stored,
            m_baselineSource == BaselineSource::manual ? BaselineOrigin::manual : BaselineOrigin::auto_};
}

bool SettingsStore::bothEffectiveCoordinatesKnown() const
{
    return effectiveHomeCoordinate().has_value() && effectiveWorkCoordinate().has_value();
}

} // namespace tolvane
