#pragma once

#include "model/Coordinate.h"
#include "model/RouteResult.h"
#include "settings/TransientSettings.h"

#include <memory>

namespace tolvane {

class CommuteViewModel;
class LocationManager;
class PositionSource;

// Fixed sample data the screenshot export draws every view from, so each run shows the same
// morning commute whatever the user's settings and the real traffic: three answers for one
// home-to-work drive of about 31 km, north to south through one city.
namespace PreviewData {

Coordinate homePlace();
Coordinate workPlace();
// The line of the first route of every answer: nine points from home to work, heading south.
QList<Coordinate> previewLine();

// Each call builds a new answer, fetched three minutes before the call (by the real clock).
RouteResult clearResult();
RouteResult moderateResult();
RouteResult heavyResult();

// The stretches of the slowed answers' first routes, 20 each.
QList<CongestionSegment> moderateCongestion();
QList<CongestionSegment> heavyCongestion();

} // namespace PreviewData

// What preview view models run on: a transient settings store (the user's preferences as they
// stand, with the preview places as home and work; nothing persisted, no secret read) and a location
// service that never asks for a position. One per export run; it outlives its view models.
class PreviewContext {
public:
    // `userDefaultsPath` as for TransientSettings (the standard domain's when empty).
    explicit PreviewContext(const QString &userDefaultsPath = {});
    ~PreviewContext();
    PreviewContext(const PreviewContext &) = delete;
    PreviewContext &operator=(const PreviewContext &) = delete;

    SettingsStore &settings() { return m_settings.store(); }
    LocationManager &locationManager() { return *m_locationManager; }

    // A view model showing `result` as a fresh, successful fetch toward work, its mood from the
    // settings' baselines and thresholds as they stand. It polls nothing, sends no request and
    // records no history (the widget's snapshot stays the user's).
    std::unique_ptr<CommuteViewModel> makeViewModel(const RouteResult &result);

private:
    TransientSettings m_settings;
    std::unique_ptr<PositionSource> m_positionSource;
    std::unique_ptr<LocationManager> m_locationManager;
};

} // namespace tolvane
