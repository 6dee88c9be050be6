#include "BenchEngine.h"

#include "engine/CommuteHistoryStore.h"
#include "providers/MapboxDirectionsProvider.h"

#include <QCoreApplication>
#include <QCoroCore>
#include <QDir>

namespace tolvane::bench {

QDateTime benchStart()
{
    return QDateTime(QDate(2025, 1, 6), QTime(7, 0), Qt::UTC);
}

RouteResultTask DecodingProvider::fetchRoutes(Coordinate, Coordinate, RouteRequestOptions options,
                                              CancelToken)
{
    co_return MapboxDirectionsProvider::routeResult(m_body, options.maxRoutes, m_clock.now());
}

FreeFlowTimeTask DecodingProvider::fetchFreeFlowTime(Coordinate, Coordinate, CancelToken)
{
    co_return MapboxDirectionsProvider::freeFlowTime(m_body);
}

namespace {

std::shared_ptr<TrafficProvider> providerFor(std::shared_ptr<TrafficProvider> provider, QByteArray body,
                                             Clock &clock)
{
    return provider ? std::move(provider) : std::make_shared<DecodingProvider>(std::move(body), clock);
}

} // namespace

BenchEngine::BenchEngine(const QString &folder, QByteArray body, std::shared_ptr<TrafficProvider> provider)
    : clock(benchStart()), defaults(QDir(folder).filePath(QStringLiteral("defaults.plist"))),
      settings(defaults, clock), location(positions, clock),
      widgets(QDir(folder).filePath(QStringLiteral("container"))),
      recorder(CommuteHistoryStore(QDir(folder).filePath(QStringLiteral("container"))), widgets),
      viewModel(settings, location, providerFor(std::move(provider), std::move(body), clock), &recorder,
                CommuteEngineDependencies{.clock = &clock, .http = &http})
{
    settings.setHomeCoordinate(Coordinate{48.137, 11.575});
    settings.setWorkCoordinate(Coordinate{48.354, 11.786});
    settings.setCommutePollingInterval(double(kInterval.count()));
    // The settings' debounced change events pass before the first refresh.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(80)));
}

namespace {

QCoro::Task<> storeResult(QCoro::Task<bool> &task, bool &result)
{
    result = co_await task;
}

// The program's poll loop awaits a refresh; it never spins a nested event loop for one, so neither
// does the measure when the refresh finished without waiting.
bool finish(QCoro::Task<bool> task)
{
    if (!task.isReady())
        return QCoro::waitFor(task);
    bool result = false;
    storeResult(task, result);
    return result;
}

} // namespace

bool BenchEngine::refresh()
{
    clock.advance(kInterval);
    const bool ok = finish(viewModel.fetchRoute(PollTrigger::scheduled));
    // The program's event loop turns between two refreshes: posted work and deferred deletions
    // (the stopped watchdog's timer, for one) run there.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
}

void flushRecorder(CommuteHistoryRecorder &)
{
    CommuteHistoryRecorder::waitForWrites();
}

void BenchEngine::flushWrites()
{
    flushRecorder(recorder);
}

} // namespace tolvane::bench
