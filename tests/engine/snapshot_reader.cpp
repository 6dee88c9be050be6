// Reads a snapshot file over and over, as the widget program would, until the newest sample of its
// active record carries the expected route name. Prints "ready" after the first good read, then one
// summary line: how many reads there were, how many did not decode, and how many distinct newest
// samples it saw.
// Exit status 0 when it reached the expected count, 2 on its own time limit.

#include "model/CommuteHistoryCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <cstdio>

using namespace tolvane;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: snapshot_reader <file> <final route name> <time limit ms>\n");
        return 1;
    }
    const QString path = args.at(1);
    const QString finalRouteName = args.at(2);
    const qint64 limitMs = args.at(3).toLongLong();

    qint64 reads = 0, bad = 0, missing = 0;
    QSet<QString> seen;
    QElapsedTimer timer;
    timer.start();
    bool announced = false;
    while (timer.elapsed() < limitMs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ++missing;
            continue;
        }
        const QByteArray bytes = file.readAll();
        ++reads;
        const auto snapshot = CommuteHistoryCodec::decode(bytes);
        if (!snapshot || !snapshot->activeRecord || snapshot->activeRecord->samples.isEmpty()) {
            if (++bad == 1)
                std::fprintf(stderr, "undecodable read of %lld bytes\n",
                             static_cast<long long>(bytes.size()));
            continue;
        }
        const QString newest = snapshot->activeRecord->samples.last().routeName;
        seen.insert(newest);
        if (!announced) {
            announced = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
        if (newest == finalRouteName) {
            std::printf("reads=%lld bad=%lld missing=%lld distinct=%lld\n", static_cast<long long>(reads),
                        static_cast<long long>(bad), static_cast<long long>(missing),
                        static_cast<long long>(seen.size()));
            return 0;
        }
    }
    std::printf("reads=%lld bad=%lld missing=%lld distinct=%lld timeout\n", static_cast<long long>(reads),
                static_cast<long long>(bad), static_cast<long long>(missing),
                static_cast<long long>(seen.size()));
    return 2;
}
