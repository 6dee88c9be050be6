/*
 * Builds fixed commute answers and the context to show them in, without a live traffic source.
 * Small helpers turn letter strings into congestion stretches and stamp each answer with a recent
 * fetch time; three functions combine them into a clear, a moderate and a heavy commute.
 * PreviewContext holds the settings and location service, and makeViewModel forces an answer into
 * a new view model as if it had just been fetched. The context must outlive those view models,
 * which are built on its settings and location manager.
 */
#include "ui/devtools/PreviewData.h"

#include "engine/CommuteViewModel.h"
#include "platform/system/Clock.h"
#include "platform/system/PositionSource.h"
#include "providers/LocationManager.h"
#include "providers/MockTrafficProvider.h"

#include <QDateTime>

namespace tolvane {

namespace {

// Sample roads of one city (A to F).
const QString kRoadA = QStringLiteral("I-5");
const QString kRoadB = QStringLiteral("Aurora Ave N");
const QString kRoadC = QStringLiteral("I-405");
const QString kRoadD = QStringLiteral("SR 99");
const QString kRoadE = QStringLiteral("Rainier Ave S");
const QString kRoadF = QStringLiteral("Airport Way S");
const QString kExitNumber = QStringLiteral("164");

// 180 seconds, so an answer reads as three minutes old when it is built.
constexpr double kFetchedSecondsAgo = 180;

// One letter makes one stretch, in order: "LMMH" gives low, moderate, moderate, heavy. Any other
// character is skipped without a stretch, so a typo shortens the list. An empty string gives an
// empty list; null is not allowed.
QList<CongestionSegment> segments(const char *levels)
{
    QList<CongestionSegment> list;
    for (const char *c = levels; *c; ++c) {
        switch (*c) {
        case 'L':
            list.append(CongestionSegment::fromLevel(CongestionLevel::low));
            break;
        case 'M':
            list.append(CongestionSegment::fromLevel(CongestionLevel::moderate));
            break;
        case 'H':
            list.append(CongestionSegment::fromLevel(CongestionLevel::heavy));
            break;
        case 'S':
            list.append(CongestionSegment::fromLevel(CongestionLevel::severe));
            break;
        default:
            break;
        }
    }
    return list;
}

RouteResult resultOf(QList<Route> routes, QList<TrafficIncident> incidents = {})
{
    RouteResult result;
    result.routes = std::move(routes);
    result.incidents = std::move(incidents);
    // Taken from the real clock on each call, so two answers built at different moments carry
    // different times.
    result.fetchedAt = QDateTime::currentDateTimeUtc().addSecs(-qint64(kFetchedSecondsAgo));
    return result;
}

QString via(const QString &road)
{
    return QStringLiteral("via ") + road;
}

} // namespace

namespace PreviewData {

Coordinate homePlace()
{
    return {47.7600, -122.3420};
}

Coordinate workPlace()
{
    return {47.4810, -122.3120};
}

QList<Coordinate> previewLine()
{
    // Both ends come from the place functions, so moving home or work moves the ends of the line
    // too; the seven points between are fixed.
    return {
        homePlace(),          {47.7250, -122.3330}, {47.6900, -122.3290},
        {47.6550, -122.3220}, {47.6200, -122.3270}, {47.5850, -122.3200},
        {47.5510, -122.3130}, {47.5160, -122.3090}, workPlace(),
    };
}

QList<CongestionSegment> moderateCongestion()
{
    // Twenty letters: five low, four moderate, eleven low, which puts one slow patch in the first
    // half.
    return segments("LLLLLMMMMLLLLLLLLLLL");
}

QList<CongestionSegment> heavyCongestion()
{
    // Also twenty letters, with heavy and severe stretches through the middle and low ones at both
    // ends.
    return segments("LMMHHSSHHSHMHHSMMLLL");
}

RouteResult clearResult()
{
    // Only the first route carries a line and congestion stretches; the alternatives have an empty
    // line. The moderate and heavy answers are built the same way.
    return resultOf({
        Route::make(via(kRoadA), 1860, 1800, 38000, previewLine(), {}, segments("LLLLLLLLLLLLLLLLLLLL")),
        Route::make(via(kRoadB), 2340, 2280, 32000, {}),
        Route::make(via(kRoadC), 2820, 2760, 45000, {}),
    });
}

RouteResult moderateResult()
{
    // These names go in without the "via " that the other two answers put before theirs.
    return resultOf({
        Route::make(kRoadD, 2400, 1800, 42000, previewLine(), {}, moderateCongestion()),
        Route::make(kRoadA, 2820, 2100, 38000, {}),
        Route::make(kRoadE, 3060, 2400, 35000, {}),
    });
}

RouteResult heavyResult()
{
    // Reads "via I-5, SR 99". Both routes below share it, so they differ by their figures and not
    // by name.
    const QString name = via(kRoadA + QStringLiteral(", ") + kRoadD);
    TrafficIncident accident;
    accident.description =
        QStringLiteral("Multi-vehicle accident on ") + kRoadA + QStringLiteral(" near exit ") + kExitNumber;
    accident.severity = IncidentSeverity::severe;
    accident.location = {47.6210, -122.3230};
    accident.type = IncidentType::accident;
    // The accident closes its road and the construction below does not, so the one answer shows
    // both cases.
    accident.isClosed = true;
    accident.affectedRoads = {kRoadA};
    accident.lanesBlocked = {QStringLiteral("left"), QStringLiteral("left center")};

    TrafficIncident construction;
    construction.description = QStringLiteral("Road construction on ") + kRoadF;
    construction.severity = IncidentSeverity::major;
    construction.location = {47.6920, -122.3320};
    construction.type = IncidentType::construction;
    construction.isClosed = false;
    construction.affectedRoads = {kRoadF};
    construction.lanesBlocked = {QStringLiteral("right")};

    // The construction road also appears in the first route's own notice, so the text there and
    // the incident name the same road.
    return resultOf(
        {
            Route::make(name, 5700, 2160, 44000, previewLine(), {QStringLiteral("Construction on ") + kRoadF},
                        heavyCongestion()),
            Route::make(name, 6180, 2400, 48000, {}),
        },
        {accident, construction});
}

} // namespace PreviewData

// The location manager is built on the position source, so the source has to be declared before it
// in the class; members are destroyed in reverse, which lets the manager go first.
PreviewContext::PreviewContext(const QString &userDefaultsPath)
    : m_settings(Clock::system(), userDefaultsPath),
      // No positioning service: the preview never asks where the user is.
      m_positionSource(std::make_unique<QtPositionSource>(nullptr, nullptr)),
      m_locationManager(std::make_unique<LocationManager>(*m_positionSource))
{
    // Before any view model listens: the places are simply there, as if stored.
    SettingsStore &store = m_settings.store();
    store.setHomeCoordinate(PreviewData::homePlace());
    store.setWorkCoordinate(PreviewData::workPlace());
}

// Defined here, where the position source and location manager are complete types; the header only
// declares them, and a unique_ptr cannot delete an incomplete type.
PreviewContext::~PreviewContext() = default;

// The caller owns the view model and must drop it before this context goes.
std::unique_ptr<CommuteViewModel> PreviewContext::makeViewModel(const RouteResult &result)
{
    // The preview never asks a server: its provider is the mock, which nothing asks either.
    auto viewModel = std::make_unique<CommuteViewModel>(
        settings(), locationManager(), nullptr, nullptr,
        CommuteEngineDependencies{.providerFactory = [](const SettingsStore &) -> std::shared_ptr<TrafficProvider> {
            return std::make_shared<MockTrafficProvider>();
        }});
    // The update time is the answer's own fetch time, so the view shows the same three-minute age
    // as the result. No failures and no loading make it look like a finished, successful fetch.
    viewModel->applyForcedState({.currentResult = result,
                                 .direction = CommuteDirection::toWork,
                                 .consecutiveFailures = 0,
                                 .isLoading = false,
                                 .lastUpdated = result.fetchedAt});
    // Selection and mood are brought up to date after the state is forced, so that they match this
    // answer and not the empty state the view model began with.
    viewModel->reconcileSelection();
    viewModel->updateMood();
    return viewModel;
}

} // namespace tolvane
