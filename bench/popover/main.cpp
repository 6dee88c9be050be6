// What opening the popover costs the user who clicks the tray icon: wall time from the click's
// handling to the popover painted on screen (its window exposed, every part painted and the frame
// handed to the display), against showing an empty frameless window of the same size the same way.
// Rounds alternate between the popover and the reference; each figure shows the minimum and the
// median of the rounds and their ratios.
//
//   first click   the popover window and its content built over the engine (developer mode, the
//                 mock provider's sample commute), placed beside the icon, shown and painted.
//                 Reference: an empty frameless window made, shown and painted.
//   later clicks  the kept popover shown again and painted (a new opening: phrases picked, the
//                 parts refreshed). Reference: the kept empty window shown again and painted.
//
// Runs on the display it is given (offscreen when there is none).
//
// Usage: tolvane-bench-popover [--rounds N]

#include "Measure.h"

#include "app/Scenes.h"
#include "app/TrayItem.h"
#include "engine/CommuteViewModel.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/Clock.h"
#include "platform/system/PositionSource.h"
#include "platform/system/RunEnvironment.h"
#include "providers/LocationManager.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "ui/kit/Animation.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tolvane;
using namespace tolvane::bench;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &)
{}

// Notes when the watched window's first full paint after a show has been delivered: the window's
// expose or update request returns only after every widget in it was painted and the frame flushed.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    void watch(QWidget *window)
    {
        m_watched = window;
        m_painted = false;
        m_paintedAt = 0;
    }
    double paintedAt() const { return m_paintedAt; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paintOfWatched = m_watched && receiver == m_watched && event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paintOfWatched)
            m_painted = true;
        if (m_painted && m_paintedAt == 0 && m_watched && receiver == m_watched->windowHandle() &&
            (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest))
            m_paintedAt = wallNs();
        return result;
    }

private:
    QWidget *m_watched = nullptr;
    bool m_painted = false;
    double m_paintedAt = 0;
};

BenchApplication *benchApp()
{
    return static_cast<BenchApplication *>(QCoreApplication::instance());
}

// Runs `make` (which returns the window, built or kept) and `show`, then turns the event loop until
// the window is painted; returns the wall time from before `make` to the end of that paint.
template <typename Make, typename Show> double timeToPainted(Make make, Show show)
{
    const double start = wallNs();
    QWidget *window = make();
    // Watched before the show: some platforms expose and paint inside it.
    benchApp()->watch(window);
    show(window);
    QElapsedTimer guard;
    guard.start();
    while (benchApp()->paintedAt() == 0 && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double painted = benchApp()->paintedAt();
    benchApp()->watch(nullptr);
    if (painted == 0)
        qFatal("the window was never painted");
    return painted - start;
}

void closeAndSettle(QWidget *window)
{
    window->close();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

const QRect kTrayIcon(700, 0, 24, 24);

// The engine as a user trying the program in developer mode has it: the mock provider's sample
// commute with an alternative route, a result on show.
struct Engine {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore settings{defaults, Clock::system()};
    QtPositionSource positions{nullptr, nullptr};
    LocationManager location{positions};
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>();
    CommuteViewModel viewModel{settings, location};
    DevDesignOverrides overrides;
    ViewEnvironment environment{nullptr};

    Engine()
    {
        settings.setHomeCoordinate(MockTrafficProvider::samplePolyline().first());
        settings.setWorkCoordinate(MockTrafficProvider::samplePolyline().last());
        viewModel.enableDevMode(mock);
        viewModel.stopPolling();
        mock->setAlternateRouteCount(1);
        mock->setIncludeCongestion(true);
        const RouteResult result = mock->makeResult();
        viewModel.setCurrentResult(result);
        viewModel.setLastUpdated(result.fetchedAt);
        viewModel.updateMood();
        environment.setDevDesignOverrides(&overrides);
    }

    SceneServices services() { return SceneServices{viewModel, settings, *mock, overrides}; }
};

// What the tray item does on a click: the panel and its content built once, then placed and shown.
PopoverWindow *buildPopover(Engine &engine)
{
    auto *window = new PopoverWindow();
    auto *environment = new ViewEnvironment(&engine.environment, window);
    ViewEnvironment::install(window, environment);
    window->setContent(makePopoverContent(engine.services(), environment));
    return window;
}

QWidget *buildEmpty(const QSize &size)
{
    auto *window = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    window->resize(size);
    return window;
}

void showEmptyBeside(QWidget *window)
{
    window->move(kTrayIcon.center().x() - window->width() / 2, kTrayIcon.bottom() + 4);
    window->show();
}

} // namespace

int main(int argc, char **argv)
{
    // Secrets stay in memory and nothing of the user's is read; animations run as in the program.
    qputenv(RunEnvironment::kTestRunVariable, "1");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication application(argc, argv);
    Animation::setEnabled(true);
    qInstallMessageHandler(quietMessages);
    int rounds = 40;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rounds"));
        at >= 0 && at + 1 < arguments.size())
        rounds = std::max(3, arguments.at(at + 1).toInt());

    Engine engine;
    std::printf("platform %s, %d rounds each\n", qPrintable(QGuiApplication::platformName()), rounds);

    const auto showPopover = [](QWidget *window) {
        static_cast<PopoverWindow *>(window)->showBeside(kTrayIcon);
    };

    // The popover's size, for the reference window.
    QSize popoverSize;
    {
        std::unique_ptr<PopoverWindow> probe(buildPopover(engine));
        timeToPainted([&] { return probe.get(); }, showPopover);
        popoverSize = probe->size();
        closeAndSettle(probe.get());
    }
    std::printf("popover %dx%d\n", popoverSize.width(), popoverSize.height());

    Series coldPopover, coldEmpty, warmPopover, warmEmpty;
    std::unique_ptr<PopoverWindow> kept(buildPopover(engine));
    std::unique_ptr<QWidget> keptEmpty(buildEmpty(popoverSize));
    for (int round = 0; round < rounds; ++round) {
        {
            std::unique_ptr<PopoverWindow> window;
            coldPopover.add(timeToPainted(
                [&] {
                    window.reset(buildPopover(engine));
                    return window.get();
                },
                showPopover));
            closeAndSettle(window.get());
        }
        {
            std::unique_ptr<QWidget> window;
            coldEmpty.add(timeToPainted(
                [&] {
                    window.reset(buildEmpty(popoverSize));
                    return window.get();
                },
                showEmptyBeside));
            closeAndSettle(window.get());
        }
        warmPopover.add(timeToPainted([&] { return kept.get(); }, showPopover));
        closeAndSettle(kept.get());
        warmEmpty.add(timeToPainted([&] { return keptEmpty.get(); }, showEmptyBeside));
        closeAndSettle(keptEmpty.get());
    }
    printFigure("first click to painted popover", coldPopover, coldEmpty, kMicroseconds, 2);
    printFigure("later click to painted popover", warmPopover, warmEmpty, kMicroseconds, 2);
    return 0;
}
