// The widget program's host: the root view's one decision, the timeline kept on time without
// reading, reloads by stamp, clicks, and the placements record.
#include "WidgetStateText.h"

#include "model/CommuteHistoryCodec.h"
#include "model/CommuteWidgetKind.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/WidgetCenter.h"
#include "support/FakeClock.h"
#include "support/FolderWatch.h"
#include "ui/kit/Palette.h"
#include "widget/CommuteWidget.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/CommuteWidgetView.h"
#include "ui/kit/CompositorWatch.h"
#include "widget/WidgetBackground.h"
#include "widget/WidgetCommandLine.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetHostBus.h"
#include "widget/WidgetRegistry.h"
#include "widget/WidgetWindow.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using State = CommuteWidgetState;
using Content = CommuteWidgetContent;

// These types appear as columns in the data tables below, which pass values by metatype.
Q_DECLARE_METATYPE(tolvane::CommuteWidgetState)
Q_DECLARE_METATYPE(std::optional<tolvane::WidgetFamily>)
Q_DECLARE_METATYPE(tolvane::WidgetFamily)

namespace {

// The texts end in Z, so they are read as UTC and the instants do not depend on the machine's
// zone.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// The folder is set at build time. A missing fixture ends the whole program, because QVERIFY
// cannot be used in a function that returns a value.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(WIDGET_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The morning fixture is live and fresh at this instant.
const QDateTime kMorningNow = utc("2025-03-04T07:41:00Z");

// QSaveFile writes beside the target and renames on commit, so a host watching the folder sees the
// old content or the new, not a half-written file. A failed check marks the test as failed but
// leaves only this helper.
void replaceAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

QString snapshotPath(const QString &container)
{
    return QDir(container).filePath(QLatin1String(CommuteHistoryCodec::fileName));
}

QString registryPath(const QString &container)
{
    return QDir(container).filePath(QString::fromLatin1(kWidgetPlacementsFileName));
}

// Reads the placements from disk, not from a host's memory, to show what a later start would find.
// A missing or undecodable file gives an empty list as well, so a test that must tell these from
// an empty record decodes the file itself.
QList<WidgetPlacement> recorded(const QString &container)
{
    QFile file(registryPath(container));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeWidgetPlacements(file.readAll()).value_or(QList<WidgetPlacement>());
}

// A fingerprint of a folder: name, size and modification time of each entry, hidden ones included.
// Two equal listings mean that nothing was added, removed or rewritten directly inside it.
QStringList listing(const QString &folder)
{
    QStringList result;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        result << QStringLiteral("%1 %2 %3")
                      .arg(info.fileName())
                      .arg(info.size())
                      .arg(info.lastModified().toMSecsSinceEpoch());
    return result;
}

// Opens nothing; counts what it was asked to open.
struct RecordingOpener {
    QList<QUrl> urls;
    // The returned function keeps a pointer to this object, so the recorder has to outlive the
    // host that receives it. The tests declare it before the host for that reason.
    WidgetHost::Opener opener()
    {
        return [this](const QUrl &url) { urls.append(url); };
    }
};

// Turns the alternative held by the content into the word used in the data table. Whatever is
// neither a body nor an off-window view counts as a message.
const char *stateName(const CommuteWidgetContent &content)
{
    if (std::holds_alternative<Content::Body>(content.value))
        return "body";
    if (std::holds_alternative<Content::OffWindow>(content.value))
        return "offWindow";
    return "message";
}

} // namespace

// Tests that need a host build a real one, with a fake clock that stands still until it is
// advanced. The container, clock and opener are declared before the host, so they are destroyed
// after it.
class WidgetHostTest : public QObject {
    Q_OBJECT
private slots:
    void registration()
    {
        const WidgetConfiguration &widget = CommuteWidget::configuration();
        QCOMPARE(widget.kind, QString::fromLatin1(kCommuteWidgetKind));
        // The literal is checked beside the constant because the name is stored in placement
        // records. After a rename, existing records would count as belonging to another kind of
        // widget.
        QCOMPARE(widget.kind, "TolvaneCommuteWidget");
        QCOMPARE(widget.displayName, "Commute");
        QCOMPARE(widget.description, "Your drive time, and how it moved through the commute.");
        QCOMPARE(widget.supportedFamilies,
                 (QList<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemMedium,
                                      WidgetFamily::systemLarge}));
        QCOMPARE(TolvaneWidgetBundle::widgets().size(), 1);
        QCOMPARE(CommuteWidget::widgetUrl().toString(), "tolvane://map?from=widget");
    }

    void rootViewChoosesThePresentation_data()
    {
        QTest::addColumn<CommuteWidgetState>("state");
        QTest::addColumn<std::optional<WidgetFamily>>("familyOverride");
        QTest::addColumn<WidgetFamily>("environmentFamily");
        QTest::addColumn<QString>("presentation");
        QTest::addColumn<bool>("dimmed");
        QTest::addColumn<bool>("awaiting");
        QTest::addColumn<WidgetFamily>("family");

        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        // Typed, not a bare `std::nullopt`, because the type of a cell has to match the type of
        // its column.
        const auto none = std::optional<WidgetFamily>();
        const auto small = std::optional<WidgetFamily>(WidgetFamily::systemSmall);
        QTest::newRow("live, fresh") << State::live(record, false) << none << WidgetFamily::systemLarge
                                     << "body" << false << false << WidgetFamily::systemLarge;
        // Staleness dims the body and changes nothing else about it. The family still comes from
        // the environment, as there is no override.
        QTest::newRow("live, stale: dimmed")
            << State::live(record, true) << none << WidgetFamily::systemMedium << "body" << true << false
            << WidgetFamily::systemMedium;
        QTest::newRow("awaiting: never dimmed")
            << State::awaitingFirstSample(record) << none << WidgetFamily::systemMedium << "body" << false
            << true << WidgetFamily::systemMedium;
        // The environment says large and the override small; small is what has to be laid out.
        QTest::newRow("override beats the environment")
            << State::live(record, false) << small << WidgetFamily::systemLarge << "body" << false << false
            << WidgetFamily::systemSmall;
        // `dimmed` and `awaiting` belong to the body. For the other presentations the two cells
        // are fillers that no check reads.
        QTest::newRow("between windows")
            << State::offWindow(record.window, record) << none << WidgetFamily::systemSmall << "offWindow"
            << false << false << WidgetFamily::systemSmall;
        QTest::newRow("not configured") << State::notConfigured() << none << WidgetFamily::systemMedium
                                        << "message" << false << false << WidgetFamily::systemMedium;
    }

    void rootViewChoosesThePresentation()
    {
        QFETCH(CommuteWidgetState, state);
        QFETCH(std::optional<WidgetFamily>, familyOverride);
        QFETCH(WidgetFamily, environmentFamily);
        QFETCH(QString, presentation);
        QFETCH(bool, dimmed);
        QFETCH(bool, awaiting);
        QFETCH(WidgetFamily, family);

        // An entry laid out for later: the off-window view words its day from the entry's date.
        const CommuteEntry entry{utc("2025-08-14T09:00:01Z"), state};
        const Content content = presentCommuteWidget(entry, familyOverride, environmentFamily);
        // The kind of content is checked first. Each block below then applies to its own kind and
        // is passed over for the rest.
        QCOMPARE(stateName(content), presentation);
        QCOMPARE(content.family, family);
        if (const auto *body = std::get_if<Content::Body>(&content.value)) {
            QCOMPARE(body->isDimmed, dimmed);
            QCOMPARE(body->isAwaiting, awaiting);
        }
        if (const auto *offWindow = std::get_if<Content::OffWindow>(&content.value))
            QCOMPARE(offWindow->now, entry.date);
        if (const auto *message = std::get_if<Content::Message>(&content.value)) {
            QCOMPARE(message->icon, "mappin.and.ellipse");
            QCOMPARE(message->title, "Open Tolvane");
            QCOMPARE(message->message, "Set your addresses to start tracking the commute.");
        }
        // The view takes its family from the host it sits in.
        QWidget host;
        // Set on the parent before the view is created, so that the family is already there when
        // the view looks for it.
        CommuteWidgetView::setEnvironmentFamily(&host, environmentFamily);
        CommuteWidgetView view(entry, familyOverride, &host);
        // The view has to arrive at the same content as the function called directly above, which
        // keeps the decision in one place.
        QCOMPARE(view.content(), content);
        QCOMPARE(view.widgetUrl(), CommuteWidget::widgetUrl(entry.state));
        QCOMPARE(view.widgetUrl().host(),
                 entry.state.as<CommuteWidgetState::NotConfigured>() ? "preferences" : "map");
    }

    void backgroundRunsTopToBottom_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::newRow("dark") << ColorScheme::dark << QColor::fromRgbF(0.059f, 0.071f, 0.098f)
                              << QColor::fromRgbF(0.086f, 0.106f, 0.149f);
        QTest::newRow("light") << ColorScheme::light << QColor::fromRgbF(0.976f, 0.976f, 0.986f)
                               << QColor::fromRgbF(0.945f, 0.953f, 0.965f);
    }

    void backgroundRunsTopToBottom()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        // A square of 170 points makes the direction visible: x stays at 0 while y runs over the
        // full height, so the gradient is vertical.
        const QLinearGradient gradient = WidgetBackground::gradient(QRectF(0, 0, 170, 170), scheme);
        QCOMPARE(gradient.start(), QPointF(0, 0));
        QCOMPARE(gradient.finalStop(), QPointF(0, 170));
        QCOMPARE(gradient.stops().size(), 2);
        QCOMPARE(gradient.stops().first(), qMakePair(0.0, top));
        QCOMPARE(gradient.stops().last(), qMakePair(1.0, bottom));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        // The action is carried as an int and cast back in the test. Rows that are not valid hold
        // 0, medium and an empty file as fillers, since only their failure is checked.
        QTest::addColumn<int>("action");
        QTest::addColumn<WidgetFamily>("family");
        QTest::addColumn<QString>("file");
        using A = WidgetCommand::Action;
        // No arguments at all is a valid command: run the host. Its family is the default, medium.
        QTest::newRow("host") << QStringList{} << true << int(A::host) << WidgetFamily::systemMedium << "";
        QTest::newRow("add small") << QStringList{"--add", "small"} << true << int(A::add)
                                   << WidgetFamily::systemSmall << "";
        QTest::newRow("add large") << QStringList{"--add", "large"} << true << int(A::add)
                                   << WidgetFamily::systemLarge << "";
        QTest::newRow("render") << QStringList{"--render-png", "medium", "out.png"} << true
                                << int(A::renderPng) << WidgetFamily::systemMedium << "out.png";
        QTest::newRow("help") << QStringList{"--help"} << true << int(A::help) << WidgetFamily::systemMedium
                              << "";
        QTest::newRow("add without size")
            << QStringList{"--add"} << false << 0 << WidgetFamily::systemMedium << "";
        QTest::newRow("unknown size")
            << QStringList{"--add", "huge"} << false << 0 << WidgetFamily::systemMedium << "";
        QTest::newRow("render without file")
            << QStringList{"--render-png", "small"} << false << 0 << WidgetFamily::systemMedium << "";
        QTest::newRow("extra argument")
            << QStringList{"--add", "small", "x"} << false << 0 << WidgetFamily::systemMedium << "";
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << false << 0 << WidgetFamily::systemMedium << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QFETCH(int, action);
        QFETCH(WidgetFamily, family);
        QFETCH(QString, file);
        const auto command = parseWidgetCommand(arguments);
        QCOMPARE(command.has_value(), valid);
        // The whole command is compared, including fields the action does not use, so `--help`
        // must leave the family at medium and the file empty. A refused command must come with an
        // error text.
        if (valid)
            QCOMPARE(*command, (WidgetCommand{WidgetCommand::Action(action), family, file}));
        else
            QVERIFY(!command.error().isEmpty());
    }

    void renderPngHasTheFamilySize_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QSize>("pixels");
        // The picture has two pixels per point: 340 is twice 170. The test compares these literals
        // with the family's size as well, so neither can change alone.
        QTest::newRow("small") << "small" << QSize(340, 340);
        QTest::newRow("medium") << "medium" << QSize(728, 340);
        QTest::newRow("large") << "large" << QSize(728, 764);
    }

    void renderPngHasTheFamilySize()
    {
        QFETCH(QString, family);
        QFETCH(QSize, pixels);
        QTemporaryDir dir;
        replaceAtomically(snapshotPath(dir.path()), fixture("morning-in-progress.json"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the child process at the temporary folder, so it reads the fixture and not the
        // data of whoever runs the test.
        environment.insert("TOLVANE_CONTAINER_DIR", dir.path());
        // As a script would run it: the real container lookup, no display.
        environment.remove("TOLVANE_TEST_RUN");
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        const QString file = dir.filePath("widget.png");
        QProcess program;
        program.setProcessEnvironment(environment);
        // The program's error output goes straight to the test's own, where it explains a failed
        // run.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(TOLVANE_WIDGET_PROGRAM, {"--render-png", family, file});
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which has no meaning after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QImage image(file);
        QCOMPARE(image.size(), pixels);
        QCOMPARE(pixels, (widgetFamilySize(*widgetFamilyFromName(family)) * 2).toSize());
        // The corners are the desktop's, the middle is the widget's.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Two pixels below the top edge at half width the picture is already opaque, so the
        // transparency at (0, 0) belongs to the rounded corner and not to a margin.
        QCOMPARE(image.pixelColor(pixels.width() / 2, 2).alpha(), 255);
        // The snapshot was only read.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"current.json", "widget.png"}));

        QProcess wrong;
        wrong.setProcessEnvironment(environment);
        wrong.start(TOLVANE_WIDGET_PROGRAM, {"--render-png", "huge", file});
        QVERIFY(wrong.waitForFinished(30000));
        // A command line it cannot use ends the program with 2, which a script can tell from the 0
        // of a finished render.
        QCOMPARE(wrong.exitCode(), 2);
    }

    // Off X11 (here the offscreen platform) there is no compositor to ask: the window keeps its
    // translucent rounded corners and takes no shape.
    void offX11TheCornersStayTranslucent()
    {
        CompositorWatch compositor;
        // The answer is optional: empty means that the question cannot be answered here, which
        // differs from a clear "not compositing".
        QVERIFY(!compositor.isCompositing().has_value());
        WidgetWindow window(WidgetFamily::systemMedium, CommuteEntry{}, &compositor);
        window.show();
        QVERIFY(window.mask().isEmpty());
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    }

    void entriesSwitchAtTheirDatesWithoutReading()
    {
        QTemporaryDir container;
        replaceAtomically(snapshotPath(container.path()), fixture("morning-in-progress.json"));
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        WidgetHost host(container.path(), clock, opener.opener());
        host.start();
        // Copied before time moves, so the loop compares the window with the timeline as it stood
        // at the start.
        const QList<CommuteEntry> entries = host.driver().timeline().entries;
        QCOMPARE(entries.size(), 5); // now, stale, window end, next start, next end
        QCOMPARE(host.windows().size(), 1);
        WidgetWindow *window = host.windows().first();
        QCOMPARE(window->rootView()->entry(), entries.first());

        // Set up after `start()`, so the host's first read of the snapshot is not counted and any
        // later open would be.
        test::FolderWatch watch(container.path(), true);
        QVERIFY(watch.isValid());
        // Each round stops twice, a second before the entry's date and on it. For an entry 600
        // seconds ahead the clock goes forward 599 seconds, then 1.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            // One second short of the date the entry before still shows; at the date the next one.
            clock.advance(std::chrono::milliseconds(clock.now().msecsTo(entries.at(i).date) - 1000));
            QCOMPARE(window->rootView()->entry(), entries.at(i - 1));
            clock.advance(std::chrono::seconds(1));
            QVERIFY2(window->rootView()->entry() == entries.at(i),
                     qPrintable(describeState(entries.at(i).state)));
        }
        // No opens means that all the switches came from the timeline already in memory.
        QCOMPARE(watch.opens(QLatin1String(CommuteHistoryCodec::fileName)), 0);
        // The last entry stays: nothing more is waited for.
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void reloadStampRedrawsWithinASecond_data()
    {
        QTest::addColumn<bool>("containerLater");
        QTest::newRow("container there") << false;
        QTest::newRow("container made after the widget started") << true;
    }

    void reloadStampRedrawsWithinASecond()
    {
        QFETCH(bool, containerLater);
        QTemporaryDir home;
        // Two levels deep, so in the later-made case the parent folder is missing too, and the
        // host must notice the container although there was nothing at that path to watch.
        const QString container = home.filePath("data/app.tolvane.Tolvane");
        if (!containerLater)
            QVERIFY(QDir().mkpath(container));
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        WidgetHost host(container, clock, opener.opener());
        host.start();
        WidgetWindow *window = host.windows().first();
        // Without a snapshot the widget shows the not-configured state, and this gives the wait
        // below a change to see.
        QVERIFY(window->rootView()->entry().state.as<State::NotConfigured>());

        // What the main program does: the container, the snapshot replaced atomically, then the stamp.
        QVERIFY(QDir().mkpath(container));
        // The snapshot comes before the stamp. The stamp tells the host to read, so the new
        // content must already be in place by then.
        replaceAtomically(snapshotPath(container), fixture("morning-in-progress.json"));
        StampFileWidgetCenter center(container);
        center.reloadTimelines(QString::fromLatin1(kCommuteWidgetKind));
        // Empties the shared write queue first, so the wait that follows measures the host's
        // reaction and not a write still pending.
        FileWriteQueue::shared().flush();
        // Runs the event loop in real time for up to 10 seconds. The fake clock stands still
        // meanwhile, so the change cannot come from an entry falling due.
        QTRY_VERIFY_WITH_TIMEOUT(window->rootView()->entry().state.as<State::Live>(), 10000);
        // The placement made while there was no container is recorded once it is there.
        QCOMPARE(recorded(container).size(), 1);

        // And the next save replaces the timeline again.
        replaceAtomically(snapshotPath(container), fixture("garbage.json"));
        // A snapshot that cannot be read takes the widget back to not configured; the live state
        // from the earlier read is not kept.
        center.reloadTimelines(QString::fromLatin1(kCommuteWidgetKind));
        FileWriteQueue::shared().flush();
        QTRY_VERIFY_WITH_TIMEOUT(window->rootView()->entry().state.as<State::NotConfigured>(), 10000);
    }

    void clickOpensTheLinkOnceInEveryState_data()
    {
        QTest::addColumn<CommuteWidgetState>("state");
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        QTest::newRow("live") << State::live(record, false);
        QTest::newRow("stale") << State::live(record, true);
        QTest::newRow("awaiting") << State::awaitingFirstSample(record);
        QTest::newRow("between windows") << State::offWindow(record.window, record);
        QTest::newRow("nothing to show") << State::offWindow(std::nullopt, std::nullopt);
        QTest::newRow("not configured") << State::notConfigured();
    }

    void clickOpensTheLinkOnceInEveryState()
    {
        QFETCH(CommuteWidgetState, state);
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        // Without any container the host still places its one widget, which is all this test
        // needs.
        WidgetHost host(std::nullopt, clock, opener.opener());
        host.start();
        WidgetWindow *window = host.windows().first();
        // Replaces the shown entry by hand, so each state can be clicked without a snapshot that
        // leads to it.
        window->setEntry({clock.now(), state});
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(60, 60));
        // "Set your addresses" leads to Settings, where they are entered; every other state to the map.
        const QUrl expected(state.as<CommuteWidgetState::NotConfigured>() ? "tolvane://preferences?from=widget"
                                                                          : "tolvane://map?from=widget");
        // Comparing the whole list checks the link and that the click opened it exactly once.
        QCOMPARE(opener.urls, QList<QUrl>{expected});
        // From the keyboard too.
        window->setFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(opener.urls.size(), 2);

        // A drag moves the widget and opens nothing.
        const QPoint before = window->pos();
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 20));
        // Built by hand to carry the held button: a move has no button of its own, so the left one
        // appears in the set of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 50), window->mapToGlobal(QPointF(80, 50)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(80, 50));
        QCOMPARE(opener.urls.size(), 2);
        // The pointer went from (20, 20) to (80, 50), and the window must have followed by the
        // same (60, 30).
        QCOMPARE(window->pos(), before + QPoint(60, 30));
    }

    void readOnlyContainerIsNeverWritten()
    {
        QTemporaryDir container;
        replaceAtomically(snapshotPath(container.path()), fixture("morning-in-progress.json"));
        const QStringList before = listing(container.path());
        // The owner keeps the right to list and enter the folder but not to write, so creating or
        // renaming a file inside it fails while the snapshot stays readable.
        QVERIFY(QFile::setPermissions(container.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            // The host lives in an inner block and is gone before the permissions return. A write
            // on shutdown would therefore be tried while the folder is still closed.
            test::FakeClock clock(kMorningNow);
            RecordingOpener opener;
            WidgetHost host(container.path(), clock, opener.opener());
            host.start(); // no record: one widget placed, and not recorded
            host.addWidget(WidgetFamily::systemSmall);
            WidgetWindow *window = host.windows().first();
            // The signals stand in for a user's drag, menu choice and removal. Each changes the
            // placements, which is when the host would save them.
            emit window->moved(QPoint(40, 40));
            emit window->familyChosen(WidgetFamily::systemLarge);
            QCOMPARE(host.windows().size(), 2);
            QVERIFY(host.windows().first()->rootView()->entry().state.as<State::Live>());
            emit window->removeRequested();
            QCOMPARE(host.windows().size(), 1);
        }
        // Write access has to return before the end of the test, or the temporary folder could not
        // be removed with its content.
        QVERIFY(QFile::setPermissions(container.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner));
        QCOMPARE(listing(container.path()), before);
    }

    void placementsSurviveARestart()
    {
        QTemporaryDir container;
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        QList<WidgetPlacement> placed;
        {
            WidgetHost host(container.path(), clock, opener.opener());
            // `start()` tells whether placements were restored. False is no failure: the host runs
            // with the default widget.
            QVERIFY(!host.start()); // nothing to restore: one medium widget
            host.addWidget(WidgetFamily::systemSmall);
            host.addWidget(WidgetFamily::systemLarge);
            const QList<WidgetWindow *> windows = host.windows();
            QCOMPARE(windows.size(), 3);
            // No two share a spot.
            QVERIFY(!windows.at(0)->geometry().intersects(windows.at(1)->geometry()));
            QVERIFY(!windows.at(1)->geometry().intersects(windows.at(2)->geometry()));
            // Resized and moved through the menu and by dragging.
            QMenu *menu = windows.at(1)->makeContextMenu();
            const QList<QAction *> actions = menu->actions();
            // The menu starts with the sizes, and the current one is checked. This window was
            // added as small, so the first action carries the mark.
            QCOMPARE(actions.at(0)->text(), "Small");
            QVERIFY(actions.at(0)->isChecked());
            actions.at(1)->trigger(); // Medium
            // The menu belongs to the caller of `makeContextMenu`, so it is deleted here once its
            // action has run.
            delete menu;
            QCOMPARE(windows.at(1)->size(), widgetFamilySize(WidgetFamily::systemMedium).toSize());
            windows.at(2)->move(50, 60);
            // The test moves the window itself and then sends the signal that reports a finished
            // drag; the host takes the new position from it.
            emit windows.at(2)->moved(QPoint(50, 60));
            placed = host.placements();
            // Read while the host is still running: the record is already up to date after the
            // last change and does not wait for the host to end.
            QCOMPARE(recorded(container.path()), placed);
        }
        QCOMPARE(placed.size(), 3);
        // The widget placed second was small and is recorded with the size chosen in the menu.
        // Placements keep the order in which they were added.
        QCOMPARE(placed.at(1).family, "medium");
        QCOMPARE(placed.at(2).position, QPoint(50, 60));

        WidgetHost again(container.path(), clock, opener.opener());
        // True this time, because the record left by the first host was read.
        QVERIFY(again.start());
        QCOMPARE(again.placements(), placed);
        const QList<WidgetWindow *> windows = again.windows();
        QCOMPARE(windows.size(), 3);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            QCOMPARE(widgetFamilyName(windows.at(i)->family()), placed.at(i).family);
            QCOMPARE(windows.at(i)->pos(), placed.at(i).position);
        }
    }

    void withoutUsableRecordOneMediumWidget_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("keptOthers");
        // A null array means that no file is written at all, which is why the test asks `isNull()`
        // and not `isEmpty()`.
        QTest::newRow("no record") << QByteArray() << 0;
        QTest::newRow("damaged") << QByteArray("{\"schema\":1,\"placements\":[{\"kind\":") << 0;
        QTest::newRow("another schema") << QByteArray(R"({"schema":2,"placements":[]})") << 0;
        // A sound record that lists nothing. The host still places one medium widget, so a start
        // does not end with an empty screen.
        QTest::newRow("no widgets") << QByteArray(R"({"schema":1,"placements":[]})") << 0;
        // This entry is not the host's to show, but it must stay in the record: one kept and one
        // new make two.
        QTest::newRow("another kind only")
            << QByteArray(R"({"schema":1,"placements":[{"kind":"Other","family":"large","x":5,"y":5}]})")
            << 1;
    }

    void withoutUsableRecordOneMediumWidget()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, keptOthers);
        QTemporaryDir container;
        if (!record.isNull())
            replaceAtomically(registryPath(container.path()), record);
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        WidgetHost host(container.path(), clock, opener.opener());
        QVERIFY(!host.start());
        QCOMPARE(host.windows().size(), 1);
        QCOMPARE(host.windows().first()->family(), WidgetFamily::systemMedium);
        const QList<WidgetPlacement> now = recorded(container.path());
        QCOMPARE(now.size(), 1 + keptOthers);
        // The host's own placement follows the ones it kept for other kinds, so it is the last in
        // the list.
        QCOMPARE(now.last().family, "medium");
        QCOMPARE(now.last().kind, "TolvaneCommuteWidget");
    }

    void unreadableRecordIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("record");
        const QByteArray whole =
            R"({"schema":1,"placements":[{"kind":"TolvaneCommuteWidget","family":"small","x":5,"y":5}]})";
        QTest::newRow("damaged") << QByteArray("{\"schema\":1,\"placements\":[{\"kind\":");
        // Cuts the closing `}]}`. Each value is still there, but the text is no longer complete
        // JSON.
        QTest::newRow("truncated") << whole.left(whole.size() - 3);
        QTest::newRow("another schema") << QByteArray(R"({"schema":2,"placements":[]})");
        // 5e12 is a proper JSON number, but too large for the 32-bit coordinate of a point, so the
        // record must be refused and not wrapped around.
        QTest::newRow("number out of range")
            << QByteArray(R"({"schema":1,"placements":[{"kind":"TolvaneCommuteWidget","family":"small",)"
                          R"("x":5e12,"y":5}]})");
        QByteArray large = whole;
        // The padding goes in before the last brace, so the JSON stays well formed and its 307200
        // bytes of filler are the one reason to refuse it.
        large.insert(large.size() - 1, QByteArray(",\"pad\":\"") + QByteArray(300 * 1024, 'a') + '"');
        QTest::newRow("over the size limit") << large;
    }

    // A record the host cannot read is still the user's layout: it is renamed, never replaced.
    void unreadableRecordIsKeptAside()
    {
        QFETCH(QByteArray, record);
        QTemporaryDir container;
        replaceAtomically(registryPath(container.path()), record);
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        WidgetHost host(container.path(), clock, opener.opener());
        QVERIFY(!host.start());
        QCOMPARE(host.windows().size(), 1);
        // A new record with the default widget now stands at the usual path, while the old one has
        // moved to another name.
        QCOMPARE(recorded(container.path()).size(), 1);
        const QStringList aside = QDir(container.path()).entryList({QStringLiteral("widgets.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        // The suffix is a moment in UTC, eight digits for the day and six for the time, without
        // colons.
        QVERIFY(QRegularExpression(QStringLiteral("^widgets\\.json\\.unreadable-\\d{8}T\\d{6}Z$"))
                    .match(aside.first())
                    .hasMatch());
        QFile kept(QDir(container.path()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Byte for byte as it was, including the row over the size limit, so nothing was cut or
        // written anew on the way.
        QCOMPARE(kept.readAll(), record);
    }

    // A record listing thousands of placements (written by hand, or by anything else): the first
    // ones the host ever places come back, the record is kept aside whole as it was, and what is
    // written next holds only those shown.
    void overfullRecordIsCutToItsFirstPlacements()
    {
        QTemporaryDir container;
        QList<WidgetPlacement> many;
        // Sizes alternate and positions vary, so the comparison below would notice placements that
        // came back in another order.
        for (int i = 0; i < 3000; ++i)
            many.append({QStringLiteral("TolvaneCommuteWidget"),
                         i % 2 ? QStringLiteral("small") : QStringLiteral("medium"),
                         {i % 40, i % 30},
                         {}});
        const QByteArray record = encodeWidgetPlacements(many);
        // Makes sure that the number of placements is what the host objects to here, and not the
        // size of the file.
        QVERIFY(record.size() <= kWidgetPlacementsMaxBytes);
        replaceAtomically(registryPath(container.path()), record);
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        {
            WidgetHost host(container.path(), clock, opener.opener());
            QVERIFY(host.start());
            QCOMPARE(host.windows().size(), kWidgetPlacementsMaxCount);
            QCOMPARE(host.placements(), many.first(kWidgetPlacementsMaxCount));
            // The shortened record is on disk while the host still runs, without any change made
            // by a user.
            QCOMPARE(recorded(container.path()), host.placements());
        }
        const QStringList aside =
            QDir(container.path()).entryList({QStringLiteral("widgets.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(container.path()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), record);

        // The next start finds the shortened record and leaves the one kept aside alone.
        WidgetHost again(container.path(), clock, opener.opener());
        QVERIFY(again.start());
        QCOMPARE(again.placements(), many.first(kWidgetPlacementsMaxCount));
        // The same list of names as before: the second start set nothing more aside.
        QCOMPARE(QDir(container.path()).entryList({QStringLiteral("widgets.json.unreadable-*")}), aside);
        // The file is still open from the first check, so it is rewound to read it again.
        kept.seek(0);
        QCOMPARE(kept.readAll(), record);
    }

    // Requests from other processes cannot grow the record past what its readers take.
    void placementsAreBounded()
    {
        QTemporaryDir container;
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        {
            WidgetHost host(container.path(), clock, opener.opener());
            host.start();
            int refused = 0;
            // `start()` has already placed one widget. Of the limit + 10 requests, limit - 1 fit
            // and the other 11 are refused.
            for (int i = 0; i < kWidgetPlacementsMaxCount + 10; ++i)
                refused += host.addWidget(WidgetFamily::systemSmall) ? 0 : 1;
            QCOMPARE(host.placements().size(), kWidgetPlacementsMaxCount);
            QCOMPARE(refused, 11);
            QCOMPARE(recorded(container.path()), host.placements());
        }
        // A record filled to the limit must still be accepted on the next start, so the two bounds
        // have to agree.
        WidgetHost again(container.path(), clock, opener.opener());
        QVERIFY(again.start());
        QCOMPARE(again.windows().size(), kWidgetPlacementsMaxCount);
    }

    // The record is never written larger than its readers take; the last good one stays.
    void oversizedRecordIsNotWritten()
    {
        QTemporaryDir container;
        const WidgetRegistry registry(container.path());
        const QList<WidgetPlacement> few{{QStringLiteral("TolvaneCommuteWidget"), QStringLiteral("small"), {5, 5}, {}}};
        // A small record is saved first, so there is a good one on disk that the refused save
        // could damage.
        QCOMPARE(registry.save(few), WidgetRegistry::SaveResult::written);
        QList<WidgetPlacement> many;
        // The number of entries and the screen name in each push the encoded text past the byte
        // limit. The registry is used directly here, as a host would stop adding long before.
        for (int i = 0; i < 4301; ++i)
            many.append({QStringLiteral("TolvaneCommuteWidget"), QStringLiteral("medium"), {i, i},
                         QStringLiteral("HDMI-1")});
        QCOMPARE(registry.save(many), WidgetRegistry::SaveResult::tooLarge);
        QCOMPARE(recorded(container.path()), few);
        // The registry's own reader agrees with the file: after a refused save the earlier
        // placements still load.
        QCOMPARE(registry.load(), few);
    }

    // A later launch asking a full host for one more widget is told why it was refused.
    void fullHostRefusesAddOverTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus there is nothing to ask, so the test is skipped and does not fail.
        if (!bus.isConnected())
            QSKIP("no session bus");
        // The process id keeps the name apart from those of other test runs on the same bus; a
        // name already taken would leave this object without the host role.
        const QString name = QStringLiteral("app.tolvane.Tolvane.WidgetTest%1").arg(QCoreApplication::applicationPid());
        WidgetHostBus host(bus, name);
        QCOMPARE(host.start(), WidgetHostBus::Role::host);
        int placed = 0;
        // Accepts the first request and refuses the next, which plays a full host without placing
        // the real number of widgets.
        host.setAddHandler([&placed](WidgetFamily) { return ++placed <= 1; });
        // A second, separate connection makes the request arrive over the bus as it would from
        // another program.
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        const auto call = [&] {
            QDBusMessage message = QDBusMessage::createMethodCall(name, WidgetHostBus::kObjectPath,
                                                                  WidgetHostBus::kServiceName, QStringLiteral("Add"));
            message << QStringLiteral("small");
            // Sent without blocking. Host and caller share this thread, so a blocking call would
            // stop the very code that has to answer it.
            QDBusPendingCallWatcher watcher(caller.asyncCall(message));
            // The host answers on this thread: wait while its events run.
            (void)QTest::qWaitFor([&] { return watcher.isFinished(); }, 20000);
            return watcher.reply();
        };
        QCOMPARE(call().type(), QDBusMessage::ReplyMessage);
        const QDBusMessage refused = call();
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        // The refusal has an error name of its own, so the caller can tell a full host from a
        // failure of the bus, and its text states the limit.
        QCOMPARE(refused.errorName(), WidgetHostBus::kTooManyWidgetsError);
        QCOMPARE(refused.errorMessage(), WidgetHostBus::tooManyWidgetsMessage());
        QVERIFY(refused.errorMessage().contains(QString::number(kWidgetPlacementsMaxCount)));
        // Qt keeps a named connection open until it is closed by that name.
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    }

    void removingTheLastWidgetEndsTheHost()
    {
        QTemporaryDir container;
        test::FakeClock clock(kMorningNow);
        RecordingOpener opener;
        WidgetHost host(container.path(), clock, opener.opener());
        host.start();
        // Attached before the removal, since a spy records only what is sent after it was made.
        QSignalSpy ended(&host, &WidgetHost::lastWidgetRemoved);
        QMenu *menu = host.windows().first()->makeContextMenu();
        QCOMPARE(menu->actions().last()->text(), "Remove Widget");
        menu->actions().last()->trigger();
        delete menu;
        // The signal must come exactly once, as it is the host's word that nothing is left to
        // show.
        QCOMPARE(ended.size(), 1);
        QVERIFY(host.windows().isEmpty());
        // The census then counts none.
        QFile file(registryPath(container.path()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Decoded here and not through `recorded`, which would give an empty list for a missing
        // file too. The record has to exist, be readable and list nothing.
        QCOMPARE(decodeWidgetPlacements(file.readAll()).value(), QList<WidgetPlacement>());
    }
};

// The hosts open real windows, so the tests run under a full widget application.
QTEST_MAIN(WidgetHostTest)
#include "tst_widgethost.moc"
