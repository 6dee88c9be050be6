// Takes three samples into the snapshot in the container folder it is given while the file queue
// is still busy with a slow write, then ends at once, as a program quitting right after a refresh
// would. The test then looks for every sample on disk.

#include "engine/CommuteHistoryRecorder.h"
#include "engine/CommuteHistoryStore.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/WidgetCenter.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace tolvane;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: snapshot_writer <container folder>\n");
        return 1;
    }
    const QString container = app.arguments().at(1);
    FileWriteQueue::shared().write(
        QDir(container).filePath(QStringLiteral("slow")), "x",
        [](std::expected<void, int>) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    StampFileWidgetCenter widgets(container);
    CommuteHistoryRecorder recorder(CommuteHistoryStore(container), widgets);
    const QDateTime start(QDate(2025, 3, 4), QTime(7, 0), Qt::UTC);
    const CommuteWindow window{CommuteWindowSlot::morning, start, start.addSecs(9000)};
    RouteResult result;
    Route route;
    route.name = QStringLiteral("via Elm");
    route.travelTime = 1500;
    route.normalTravelTime = 1620;
    result.routes.append(route);
    for (int i = 1; i <= 3; ++i)
        recorder.recordSample(result, window, CommuteDirection::toWork, 1620, TrafficMood::clear, 300,
                              start.addSecs(60 * i));
    return 0;
}
