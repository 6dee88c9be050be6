// What a refresh costs, each figure against a reference measured in the same run: rounds alternate
// between the subject and its reference; every figure shows the minimum and the median of the
// rounds, their ratios, the aim and whether the median ratio meets it.
//
//   refresh CPU          one refresh outside the network: the provider's decoding of a fixed
//                        answer (no socket), the view model's refresh, the history recorder and
//                        the widget stamp, as CPU time of the main thread, with the morning window
//                        filled to 60-120 samples (one refresh a minute), in a child process whose
//                        heap keeps what it frees, the file writer idle during every measure.
//                        Reference: QJsonDocument::fromJson of the same answer and a walk over
//                        every value.
//   refresh writes       per refresh inside a window, for every directions answer among the
//                        fixtures (the project's and the third-party corpus's, small and large): the
//                        file writer's CPU against the main thread's, the whole process's against
//                        the main thread's, and the writer's wake-ups (each synchronised file is at
//                        least one; aim: one per refresh), on the disk of the build folder: all of
//                        them, those spent in the disk's synchronous discards (an ext4 mounted with
//                        online discard and no journal discards a replaced file's blocks inside the
//                        rename) and the program's own, the rest, which the aim is judged on.
//   snapshot commit      the recorder taking one sample until its file is on disk, and the part of
//                        it the main thread waits for. Reference: QSaveFile of the same bytes.
//   polyline decode      Polyline6::decode of the answer's line. Reference: a minimal decoding loop.
//   requests             the program's HTTP client against Qt's own stack on the same local servers
//                        (see NetFigures.h), the servers in a process of their own: the Traffic
//                        Map's tiles drawn over https 40 ms away and straight, refreshes 40 ms
//                        away, a refresh's CPU on a new TLS connection, the main thread's longest
//                        gap under endless answers (plain, and over TLS on a session's first and a
//                        later connection), 1,000 small requests in a row, the peak memory of a
//                        2 MiB answer.
//   memory growth        anonymous memory (/proc/self/smaps_rollup: what is allocated and touched)
//                        of a child after 10,000 refreshes against after 100 from its start, the
//                        clock moving a minute per refresh (a week of windows): what the program
//                        keeps as it runs (its log above all) must level off.
//
// At the end the run prints the most memory its own process held at once.
//
// The tray program's own memory against a bare tray program is measured by tolvane-bench-popover
// (scripts/bench popover), on a display.
//
// Usage: tolvane-bench [--fixture <answer.json>] [--only refresh|writes|snapshot|polyline|heap|net]

#include "BenchEngine.h"
#include "Measure.h"
#include "NetFigures.h"

#include "engine/CommuteHistoryStore.h"
#include "model/CommuteWidgetKind.h"
#include "providers/MapboxDirectionsProvider.h"
#include "providers/Polyline6.h"

#include <QCoreApplication>
#include <QCoroCore>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <linux/perf_event.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tolvane;
using namespace tolvane::bench;

namespace {

volatile double g_sink = 0; // keeps the measured work from being optimised away

// Discards log lines: they would flood the terminal; their formatting still runs. A fatal message
// says why the run stops, so it is printed.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "tolvane-bench: %s\n", qPrintable(message));
}

[[noreturn]] void cannotRun(const QString &reason)
{
    std::fprintf(stderr, "tolvane-bench: %s\n", qPrintable(reason));
    std::exit(2);
}

QByteArray readAnswer(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotRun(QStringLiteral(
                      "cannot read the directions answer %1 (%2); give another with --fixture <answer.json>")
                      .arg(path, file.errorString()));
    return file.readAll();
}

double walk(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        double sum = 0;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            sum += double(it.key().size()) + walk(it.value());
        return sum;
    }
    case QJsonValue::Array: {
        double sum = 0;
        for (const QJsonValue &item : value.toArray())
            sum += walk(item);
        return sum;
    }
    case QJsonValue::String:
        return double(value.toString().size());
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

double parseAndWalk(const QByteArray &body)
{
    return walk(QJsonDocument::fromJson(body).object());
}

// The textbook decoder: no checks beyond the end of the text.
QList<Coordinate> minimalDecode(QStringView text)
{
    QList<Coordinate> points;
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    qint64 latitude = 0, longitude = 0;
    while (i < size) {
        qint64 values[2] = {0, 0};
        for (qint64 &value : values) {
            quint64 result = 0;
            int shift = 0;
            int chunk = 0;
            do {
                chunk = int(data[i++]) - 63;
                result |= quint64(chunk & 0x1f) << shift;
                shift += 5;
            } while (chunk >= 0x20 && i < size);
            value = (result & 1) ? ~qint64(result >> 1) : qint64(result >> 1);
        }
        latitude += values[0];
        longitude += values[1];
        points.append(Coordinate{double(latitude) / 1e6, double(longitude) / 1e6});
    }
    return points;
}

QString answerGeometry(const QByteArray &body)
{
    return QJsonDocument::fromJson(body)
        .object()
        .value(QLatin1String("routes"))
        .toArray()
        .first()
        .toObject()
        .value(QLatin1String("geometry"))
        .toString();
}

qint64 anonymousKilobytes()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Anonymous:"))
            return line.mid(10).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

class NoWidgetCenter : public WidgetCenter {
public:
    void reloadTimelines(const QString &) override {}
    std::expected<QList<WidgetPlacement>, Error> currentConfigurations() const override { return {}; }
};

// MARK: figures

// How much the heap keeps of what it frees while the refresh figure runs (see refreshFigure).
constexpr int kKeptHeap = 64 * 1024 * 1024;

// Runs in a child of its own (the heap's settings below would outlast it in the benchmark's
// process). glibc gives the free space at the top of its heap back to the kernel and maps blocks
// above a threshold afresh; whether a round's large blocks land there depends on where earlier
// rounds left theirs, so the decoding took about 16 page faults (some 250 us) in a run of rounds
// and none in the next, and the median ratio swung by 0.5x between runs. Here the heap keeps what
// it frees, for the subject and the reference alike, so each round measures the work alone.
void refreshFigure(const QByteArray &body)
{
    mallopt(M_TRIM_THRESHOLD, kKeptHeap);
    mallopt(M_MMAP_THRESHOLD, kKeptHeap / 2);
    constexpr int kEngines = 5;
    constexpr int kRounds = 60;
    Series subject, decoding, reference;
    for (int run = 0; run < kEngines; ++run) {
        QTemporaryDir dir;
        BenchEngine engine(dir.path(), body);
        for (int i = 0; i < 60; ++i)
            engine.refresh();
        if (!engine.viewModel.currentResult())
            qFatal("the refresh failed");
        const std::array<std::function<void()>, 3> measured{
            [&] {
                const double start = threadCpuNs();
                g_sink = g_sink + engine.refresh();
                subject.add(threadCpuNs() - start);
                // The file writer's work for it is done before anything else is measured: the
                // writer never runs beside a measure.
                engine.flushWrites();
            },
            [&] {
                const double start = threadCpuNs();
                g_sink = g_sink + parseAndWalk(body);
                reference.add(threadCpuNs() - start);
            },
            [&] {
                const double start = threadCpuNs();
                g_sink = g_sink +
                         double(MapboxDirectionsProvider::routeResult(body, 3, benchStart())->routes.size());
                decoding.add(threadCpuNs() - start);
            },
        };
        for (int round = 0; round < kRounds; ++round) {
            // The three take the first place in turn, so none of them alone meets the caches as the
            // previous round left them.
            for (size_t i = 0; i < measured.size(); ++i)
                measured[(size_t(round) + i) % measured.size()]();
        }
    }
    std::printf("(%d engines of %d rounds, the morning window at 60-120 samples; the heap keeps what it "
                "frees, up to %d MiB, in this figure's process)\n",
                kEngines, kRounds, kKeptHeap / (1024 * 1024));
    printFigure("refresh CPU / parse and walk", subject, reference, kMicroseconds, 1.5);
    printFigure("  its decoding alone", decoding, reference, kMicroseconds, 1.5);
}

// The file writer's thread, found by its name (the tail of the shared file queue's label).
QString writerTask()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed().endsWith("Tolvane.files"))
            return tasks.filePath(tid);
    }
    return {};
}

// CPU time a thread of this process has run, in nanoseconds (the scheduler's own account).
double taskCpuNs(const QString &task)
{
    QFile file(task + QStringLiteral("/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

// How often a thread of this process went to sleep of its own accord (waited for work or the disk).
double taskWakeUps(const QString &task)
{
    QFile file(task + QStringLiteral("/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toDouble();
    }
    return 0;
}

// The block discards the kernel issued from one thread of this process, counted by the kernel's
// ext4 trace point. On an ext4 mounted with online discard and without a journal, the blocks of a
// file replaced by a rename are discarded inside that rename, and the thread sleeps until the disk
// has done so: a wait the disk's set-up adds to every replaced file, which a journalled or
// periodically trimmed disk (a desktop's usual) does not have. Unavailable (no trace file system,
// no permission, another file system's kernel): the count is not known.
class DiscardCount {
public:
    explicit DiscardCount(const QString &task)
    {
        QFile id(QStringLiteral("/sys/kernel/tracing/events/ext4/ext4_discard_blocks/id"));
        bool numeric = false;
        const quint64 config = id.open(QIODevice::ReadOnly) ? id.readAll().trimmed().toULongLong(&numeric) : 0;
        const int tid = task.section(u'/', -1).toInt();
        if (!numeric || tid <= 0)
            return;
        perf_event_attr attributes{};
        attributes.type = PERF_TYPE_TRACEPOINT;
        attributes.size = sizeof attributes;
        attributes.config = config;
        m_fd = int(::syscall(SYS_perf_event_open, &attributes, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }
    ~DiscardCount()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DiscardCount(const DiscardCount &) = delete;
    DiscardCount &operator=(const DiscardCount &) = delete;

    bool known() const { return m_fd >= 0; }
    double value() const
    {
        quint64 count = 0;
        return m_fd >= 0 && ::read(m_fd, &count, sizeof count) == sizeof count ? double(count) : 0;
    }

private:
    int m_fd = -1;
};

// What a refresh inside a window costs each thread: the main thread's CPU, and the file writer's
// CPU and wake-ups for the snapshot and the widget stamp, on the disk the program writes to. The
// wake-ups are printed as the kernel counts them, and without the sleeps in the disk's synchronous
// discards (see DiscardCount), which the aim is judged on: those come from how the disk is mounted,
// not from the program, which wakes its writer once per refresh to hand it the refresh's files.
void writesFigure(const QString &fixture, const QByteArray &body)
{
    QTemporaryDir dir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("writes-XXXXXX")));
    BenchEngine engine(dir.path(), body);
    for (int i = 0; i < 60; ++i)
        engine.refresh();
    engine.flushWrites();
    const QString writer = writerTask();
    if (writer.isEmpty())
        qFatal("no file writer thread");
    const DiscardCount discards(writer);
    Series mainCpu, writerCpu, processCpu, wakeUps, discardWaits, ownWakeUps;
    for (int round = 0; round < 60; ++round) {
        const double main0 = threadCpuNs(), writer0 = taskCpuNs(writer), process0 = processCpuNs();
        const double wakeUps0 = taskWakeUps(writer);
        const double discards0 = discards.value();
        const double mainDone = [&] {
            engine.refresh();
            return threadCpuNs();
        }();
        // Waited out by sleeping, not by a flush: a flush would hand the writer one more piece of work.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        mainCpu.add(mainDone - main0);
        writerCpu.add(taskCpuNs(writer) - writer0);
        processCpu.add(processCpuNs() - process0);
        const double woken = taskWakeUps(writer) - wakeUps0;
        const double discarded = discards.value() - discards0;
        wakeUps.add(woken);
        discardWaits.add(discarded);
        ownWakeUps.add(std::max(0.0, woken - discarded));
        engine.flushWrites();
    }
    std::printf("(answer %s, %lld bytes)\n", qPrintable(QFileInfo(fixture).fileName()), qlonglong(body.size()));
    printFigure("refresh: file writer CPU / main", writerCpu, mainCpu, kMicroseconds, 1.0);
    printFigure("refresh: whole process CPU / main", processCpu, mainCpu, kMicroseconds, 2.0);
    const char *const perRefresh = "per refresh";
    if (!discards.known()) {
        std::printf("%-40s %10.1f / %10.1f %-57s (aim: one) %s\n", "refresh: file writer wake-ups", wakeUps.min(),
                    wakeUps.median(), "per refresh (the disk's discards not told apart)",
                    wakeUps.median() <= 1.0 ? "met" : "MISSED");
    } else {
        std::printf("%-40s %10.1f / %10.1f %s\n", "refresh: file writer wake-ups, all", wakeUps.min(),
                    wakeUps.median(), perRefresh);
        std::printf("%-40s %10.1f / %10.1f %s\n", "  of them in the disk's discards", discardWaits.min(),
                    discardWaits.median(), perRefresh);
        std::printf("%-40s %10.1f / %10.1f %-57s (aim: one) %s\n", "  the program's own", ownWakeUps.min(),
                    ownWakeUps.median(), perRefresh, ownWakeUps.median() <= 1.0 ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

// Every directions answer among the fixtures that has a route: the project's own and, when it is
// there, the third-party corpus's.
QStringList fixtureAnswers()
{
    QStringList answers;
    for (const QString &folder : {QStringLiteral(TOLVANE_FIXTURES_DIR "/mapbox-directions"),
                                  QStringLiteral(TOLVANE_CORPUS_DIR "/mapbox-directions")}) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const auto decoded = MapboxDirectionsProvider::routeResult(file.readAll(), 3, QDateTime());
            if (decoded && !decoded->routes.isEmpty())
                answers.append(dir.filePath(name));
        }
    }
    return answers;
}

void snapshotFigure(const QByteArray &body)
{
    QTemporaryDir dir;
    NoWidgetCenter widgets;
    CommuteHistoryRecorder recorder(CommuteHistoryStore(dir.path()), widgets);
    const QDateTime start = benchStart();
    const CommuteWindow window{CommuteWindowSlot::morning, start, start.addSecs(9000)};
    const RouteResult result = *MapboxDirectionsProvider::routeResult(body, 3, start);
    const QString snapshotPath = dir.filePath(QLatin1String("current.json"));
    const QString referencePath = dir.filePath(QLatin1String("reference.json"));
    int minute = 0;
    auto sample = [&] {
        ++minute;
        recorder.recordSample(result, window, CommuteDirection::toWork, 1500, TrafficMood::clear, 60,
                              start.addSecs(60 * minute));
    };
    for (int i = 0; i < 60; ++i)
        sample();
    flushRecorder(recorder);

    Series commit, commitCpu, mainThread, reference, referenceCpu;
    for (int round = 0; round < 60; ++round) {
        double t0 = wallNs();
        double cpu0 = processCpuNs();
        sample();
        const double queued = wallNs();
        flushRecorder(recorder);
        const double done = wallNs();
        commitCpu.add(processCpuNs() - cpu0);
        mainThread.add(queued - t0);
        commit.add(done - t0);

        const QByteArray bytes = readAnswer(snapshotPath);
        t0 = wallNs();
        cpu0 = processCpuNs();
        QSaveFile file(referencePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            qFatal("reference write failed");
        referenceCpu.add(processCpuNs() - cpu0);
        reference.add(wallNs() - t0);
    }
    std::printf("(snapshot of %lld bytes at the end)\n", qlonglong(readAnswer(snapshotPath).size()));
    printFigure("snapshot commit / QSaveFile", commit, reference, kMicroseconds, 2.0);
    printFigure("  its CPU, all threads", commitCpu, referenceCpu, kMicroseconds, 2.0);
    printFigure("  main thread waits", mainThread, reference, kMicroseconds, 2.0);
}

void polylineFigure(const QByteArray &body)
{
    const QString line = answerGeometry(body);
    constexpr int kPerRound = 10;
    Series subject, reference;
    for (int round = 0; round < 200; ++round) {
        double start = threadCpuNs();
        for (int i = 0; i < kPerRound; ++i)
            g_sink = g_sink + double(Polyline6::decode(line).size());
        subject.add((threadCpuNs() - start) / kPerRound);
        start = threadCpuNs();
        for (int i = 0; i < kPerRound; ++i)
            g_sink = g_sink + double(minimalDecode(line).size());
        reference.add((threadCpuNs() - start) / kPerRound);
    }
    std::printf("(line of %lld characters, %lld points)\n", qlonglong(line.size()),
                qlonglong(Polyline6::decode(line).size()));
    printFigure("Polyline6::decode / minimal loop", subject, reference, kMicroseconds, 1.5);
}

QByteArray runChild(const QString &mode, const QString &fixture)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, QStringLiteral("--fixture"), fixture});
    if (!child.waitForFinished(600'000) || child.exitCode() != 0)
        qFatal("child %s failed", qPrintable(mode));
    return child.readAllStandardOutput();
}

void heapFigure(const QString &fixture)
{
    // Three children, each from its own fresh start.
    Series at100, at5000, at10000, heap100, heap10000;
    for (int round = 0; round < 3; ++round) {
        QMap<int, QList<double>> figures;
        for (const QByteArray &line : runChild(QStringLiteral("heap"), fixture).trimmed().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            figures.insert(parts.value(0).toInt(), {parts.value(1).toDouble(), parts.value(2).toDouble()});
        }
        at100.add(figures.value(100).value(0));
        at5000.add(figures.value(5000).value(0));
        at10000.add(figures.value(10000).value(0));
        heap100.add(figures.value(100).value(1));
        heap10000.add(figures.value(10000).value(1));
    }
    std::printf("(anonymous memory after 100, 5,000 and 10,000 refreshes, medians: %.0f, %.0f and %.0f kB; "
                "%+.1f bytes per refresh over the last 5,000; malloc's in-use heap %.0f and %.0f kB)\n",
                at100.median(), at5000.median(), at10000.median(),
                (at10000.median() - at5000.median()) * 1024 / 5000, heap100.median() / 1024,
                heap10000.median() / 1024);
    printFigure("anonymous memory after 10,000 / 100", at10000, at100, kKilobytes, 1.5);
}

// The most memory the benchmark's process held at once, as the kernel counts it. Its children are
// not in it; the local servers' process prints its own.
void printPeakMemory()
{
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("(peak resident memory of the benchmark: %.0f MiB)\n", double(self.ru_maxrss) / 1024);
    std::fflush(stdout);
}

// MARK: children

int childHeap(const QByteArray &body)
{
    // Memory-backed, so ten thousand synchronised writes take seconds, not minutes.
    QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/tolvane-bench-XXXXXX")
                          : QString());
    BenchEngine engine(dir.path(), body);
    // From a fresh start: whatever the program keeps as it runs (the log store above all) counts.
    for (int i = 1; i <= 10'000; ++i) {
        if (!engine.refresh())
            return 1;
        if (i == 100 || i == 5000 || i == 10'000) {
            engine.flushWrites();
            std::printf("%d %lld %lld\n", i, anonymousKilobytes(), heapInUse());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Secrets stay in memory; windows are read in UTC.
    qputenv("TOLVANE_TEST_RUN", "1");
    qputenv("TZ", "UTC");
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);

    QString fixture = QStringLiteral(TOLVANE_FIXTURES_DIR "/mapbox-directions/long-drive.json");
    bool fixtureGiven = false;
    QString child;
    QString only;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--fixture")) {
            fixture = args.at(++i);
            fixtureGiven = true;
        }
        else if (args.at(i) == QLatin1String("--child"))
            child = args.at(++i);
        else if (args.at(i) == QLatin1String("--only"))
            only = args.at(++i);
    }
    if (child == QLatin1String("netpeak"))
        return childNetPeak(args);
    if (child == QLatin1String("netservers"))
        return childNetServers();
    const QByteArray body = readAnswer(fixture);
    if (const auto decoded = MapboxDirectionsProvider::routeResult(body, 3, QDateTime()); !decoded)
        cannotRun(QStringLiteral("%1 is not a directions answer with a route: %2")
                      .arg(fixture, decoded.error().errorDescription()));

    if (child == QLatin1String("heap"))
        return childHeap(body);
    if (child == QLatin1String("refresh")) {
        refreshFigure(body);
        return 0;
    }

    printLoad();
    std::printf("answer: %s (%lld bytes)\n", qPrintable(fixture), qlonglong(body.size()));
    std::printf("%-40s %10s / %10s     %10s / %10s\n", "figure", "min", "median", "min", "median");
    const auto wanted = [&](const char *figure) { return only.isEmpty() || only == QLatin1String(figure); };
    if (wanted("refresh")) {
        std::fputs(runChild(QStringLiteral("refresh"), fixture).constData(), stdout);
        std::fflush(stdout);
    }
    if (wanted("writes")) {
        // A fixture named on the command line alone; else every answer, small and large.
        for (const QString &answer : fixtureGiven ? QStringList{fixture} : fixtureAnswers())
            writesFigure(answer, readAnswer(answer));
    }
    if (wanted("snapshot"))
        snapshotFigure(body);
    if (wanted("polyline"))
        polylineFigure(body);
    if (wanted("heap"))
        heapFigure(fixture);
    if (wanted("net"))
        netFigures();
    printPeakMemory();
    return 0;
}
