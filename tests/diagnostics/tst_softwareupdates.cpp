// Software updates: the update checker against a feed on the local test server with the diagnostics
// delegate, the delegate's transient-network rule over nested errors, and the view model.

#include "diagnostics/CheckForUpdatesViewModel.h"
#include "diagnostics/UpdaterDiagnosticsDelegate.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UpdateChecker.h"
#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/ClosedPort.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

// Lets Error be a column type, since transientChain_data passes whole error values to addColumn
// and transientChain reads them back with QFETCH.
Q_DECLARE_METATYPE(tolvane::Error)

namespace {

// Serves both as the route the tests set on the local server and as the path makeChecker asks for
// by default, so the two cannot drift apart.
const QString kFeedPath = QStringLiteral("/appcast.xml");
// Only the fixed beginning of the notice. transientChain cuts this prefix off and parses the
// error_code and phase that follow it.
const QString kOfflineLine = QStringLiteral("update check skipped: network unavailable");

// Binds the su prefix to Appcast::kNamespace, which the su:version and su:channel names written by
// item() depend on. Empty `items` still gives a well-formed feed with an empty channel.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- release feed -->\n"
           "<rss version=\"2.0\" xmlns:su=\"" +
           QByteArray(Appcast::kNamespace) + "\"><channel><title>Tolvane</title>" + items +
           "</channel></rss>";
}

// The link becomes the release page that newerStableReleaseIsFound expects, and the version sits
// on the enclosure. No separate display version is written, yet that test expects displayVersion
// to equal this version.
QByteArray item(const QByteArray &version, const QByteArray &channel = {})
{
    QByteArray out = "<item><title>Tolvane " + version + "</title><link>https://tolvane.example/releases/" +
                     version + "</link><enclosure url=\"https://tolvane.example/t.tar\" su:version=\"" +
                     version + "\"/>";
    // Leaving the element out altogether, rather than writing an empty one, is what makes an item
    // a stable release, offered whatever channels are allowed.
    if (!channel.isEmpty())
        out += "<su:channel>" + channel + "</su:channel>";
    return out + "</item>";
}

// An error wrapped `depth` times in outer errors; the outermost has the checker's load-failure code.
Error nested(const Error &inner, int depth)
{
    // `depth` counts the errors around `inner`. With depth 3 the loop adds two wrappers and the
    // return adds the checker's error, so `inner` is the third error below the outermost. Depth 0
    // returns `inner` unwrapped.
    Error error = inner;
    for (int i = 1; i < depth; ++i)
        error = Error(QStringLiteral("app.test.Wrapper"), 7, QStringLiteral("wrapper"), error);
    return depth == 0 ? error : updateCheckerError(UpdateCheckerError::appcastError, error);
}

// Reported as -1009 when passed on its own, but as 1002 once nested() has wrapped it, because the
// delegate reports the outermost code.
const Error kOffline = Error::url(UrlError::notConnectedToInternet);

} // namespace

// Each test sets a route, creates a DiagnosticsRecorder where it looks at reports, and only then
// makes its checker, so the recorder outlives the checker and sees whatever it reports. A check
// then runs over real local HTTP while schedules run on the fake clock; for this reason the tests
// both advance m_clock and wait on signals. The checker is a local of the test and is gone before
// cleanup() takes its collaborators away.
class SoftwareUpdatesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The one collaborator that init() does not rebuild: its time carries on from test to test, so
    // tests may only rely on how far they advance it, not on an absolute time.
    test::FakeClock m_clock;
    // This and the members below are rebuilt for each test. Their order follows their
    // dependencies: the settings are built on the defaults, and the delegate's callback reads the
    // settings.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<UpdaterDiagnosticsDelegate> m_delegate;

    // Without a feedURL the checker reads kFeedPath on the local server; a given URL replaces that
    // unchanged, which feedAddresses uses to try unacceptable ones. The default version 1.1 lies
    // between the 1.0 and 1.2.0 items used in the feeds. The checker gets the delegate as a plain
    // pointer and does not own it, so it must not outlive m_delegate.
    std::unique_ptr<UpdateChecker> makeChecker(const QString &currentVersion = QStringLiteral("1.1"),
                                               std::optional<QUrl> feedURL = std::nullopt)
    {
        UpdateChecker::Configuration configuration;
        configuration.feedURL = feedURL.value_or(m_server->url(kFeedPath));
        configuration.currentVersion = currentVersion;
        return std::make_unique<UpdateChecker>(configuration, *m_http, m_clock, *m_defaults,
                                               m_delegate.get());
    }

    // Starts a user check and waits for its end.
    static bool checkNow(UpdateChecker &checker)
    {
        // QSignalSpy::wait() counts only signals that arrive while it runs, so this helper relies
        // on the check ending from the event loop and not inside checkForUpdates().
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        // Fails at once for a checker that is not started, has no usable feed or is busy, instead
        // of sitting out the five-second wait.
        if (!checker.canCheckForUpdates())
            return false;
        checker.checkForUpdates();
        return finished.wait(5000);
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // share a server, settings or request counts.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The directory lasts as long as the test object. Without the removal, a switch saved by
        // an earlier test, such as the automatic checks turned off in
        // scheduledChecksFollowTheAutomaticSwitch, would still be in force here.
        QFile::remove(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_settings = std::make_unique<SettingsStore>(*m_defaults, m_clock);
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->start());
        m_http = std::make_unique<HttpClient>();
        // The callback captures this raw pointer and asks for the value at each call, so a changed
        // beta switch counts from the next check on. It also means that m_settings has to outlive
        // m_delegate.
        SettingsStore *settings = m_settings.get();
        m_delegate = std::make_unique<UpdaterDiagnosticsDelegate>(
            [settings] { return settings->betaUpdatesEnabled(); });
    }

    void cleanup()
    {
        // The delegate goes first because its callback points into m_settings, and the settings go
        // before the defaults they were built on. The client is released before the server it
        // talks to.
        m_delegate.reset();
        m_http.reset();
        m_server.reset();
        m_settings.reset();
        m_defaults.reset();
    }

    void newerStableReleaseIsFound()
    {
        // The newest release stands in the middle, so picking simply the first or the last item
        // would fail here.
        m_server->setRoute(kFeedPath,
                           LocalHttpServer::Response::text(feed(item("1.0") + item("1.2.0") + item("0.9"))));
        DiagnosticsRecorder recorder;
        auto checker = makeChecker();
        // Attached before startUpdater() so that the change to true at start is counted as the
        // first of the three signals checked below.
        QSignalSpy canCheck(checker.get(), &UpdateChecker::canCheckForUpdatesChanged);
        // A valid feed is not enough: checks stay disallowed until startUpdater() has run.
        QVERIFY(!checker->canCheckForUpdates());
        checker->startUpdater();
        QVERIFY(checkNow(*checker));

        QCOMPARE(checker->lastOutcome(), UpdateChecker::Outcome::updateAvailable);
        QVERIFY(checker->availableUpdate());
        QCOMPARE(checker->availableUpdate()->displayVersion, QStringLiteral("1.2.0"));
        QCOMPARE(checker->availableUpdate()->releasePage,
                 std::optional<QUrl>(QUrl(QStringLiteral("https://tolvane.example/releases/1.2.0"))));
        // Allowed at start, busy while the check runs, free again after.
        QCOMPARE(canCheck.size(), 3);
        QCOMPARE(canCheck.at(1).at(0).toBool(), false);
        QVERIFY(checker->canCheckForUpdates());

        // Comparing with a one-element list checks the text and also that the line was written
        // only once.
        QCOMPARE(recorder.linesStartingWith(QStringLiteral("update found")),
                 QStringList{QStringLiteral("update found new_version=1.2.0")});
        QCOMPARE(recorder.eventNames(), QStringList{QStringLiteral("update_found")});
        QCOMPARE(recorder.events.first().properties.value(QStringLiteral("new_version")),
                 QStringLiteral("1.2.0"));
        QCOMPARE(recorder.breadcrumbMessages().count(QStringLiteral("update check started")), 1);
        QCOMPARE(recorder.breadcrumbs.first().data.value(QStringLiteral("kind")).toString(),
                 QStringLiteral("user_initiated"));
        QVERIFY(recorder.errors.isEmpty());
        // The request is a plain GET of the feed, nothing else.
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->requests().first().method, QByteArray("GET"));
    }

    void betaItemOnlyWhileBetaIsOn()
    {
        // 1.4 is the highest version, but its channel is never allowed, so it must not win in any
        // step. The item without a channel stays eligible even while beta is on and loses there
        // only because 1.3.0b1 ranks above 1.2.0.
        m_server->setRoute(kFeedPath, LocalHttpServer::Response::text(feed(
                                          item("1.3.0b1", "beta") + item("1.2.0") + item("1.4", "nightly"))));
        DiagnosticsRecorder recorder;
        auto checker = makeChecker();
        checker->startUpdater();

        // The return to false at the end shows that an allowed channel, or an update offered
        // earlier, does not stick.
        const QList<std::pair<bool, QString>> steps{{false, QStringLiteral("1.2.0")},
                                                    {true, QStringLiteral("1.3.0b1")},
                                                    {false, QStringLiteral("1.2.0")}};
        for (const auto &[beta, offered] : steps) {
            // The switch is read at each check, with no restart in between.
            m_settings->setBetaUpdatesEnabled(beta);
            // Asks the delegate directly first, so a failure tells a wrong channel set apart from
            // a wrong choice among the items.
            QCOMPARE(m_delegate->allowedChannels(*checker),
                     beta ? QSet<QString>{QStringLiteral("beta")} : QSet<QString>{});
            QVERIFY(checkNow(*checker));
            QVERIFY(checker->availableUpdate());
            QCOMPARE(checker->availableUpdate()->version, offered);
        }
        // One request for each step: a later check fetches the feed again instead of reusing the
        // earlier answer.
        QCOMPARE(m_server->requestCount(), 3);
    }

    void olderOrEqualIsNotOffered_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("current");
        QTest::newRow("equal") << item("1.2.0") << "1.2.0";
        // A missing component counts as zero, so 1.2.0 is not newer than 1.2.
        QTest::newRow("equal with trailing zero") << item("1.2.0") << "1.2";
        QTest::newRow("older only") << (item("1.0") + item("0.9")) << "1.1";
        // The freshly built settings leave beta off, so 2.0 is passed over and only the older 1.0
        // remains.
        QTest::newRow("newer only on an unchosen channel") << (item("1.0") + item("2.0", "beta")) << "1.1";
        // A pre-release ranks below its final version: 1.1b2 comes before 1.1, though its text is
        // longer.
        QTest::newRow("pre-release of the running version") << item("1.1b2") << "1.1";
        // An empty channel is a valid answer that means up to date, not a failed feed.
        QTest::newRow("no items") << QByteArray() << "1.1";
    }

    void olderOrEqualIsNotOffered()
    {
        QFETCH(QByteArray, items);
        QFETCH(QString, current);
        m_server->setRoute(kFeedPath, LocalHttpServer::Response::text(feed(items)));
        DiagnosticsRecorder recorder;
        auto checker = makeChecker(current);
        checker->startUpdater();
        QVERIFY(checkNow(*checker));
        QCOMPARE(checker->lastOutcome(), UpdateChecker::Outcome::upToDate);
        QVERIFY(!checker->availableUpdate());
        // Finding nothing is the ordinary end of a check: nothing is reported.
        QVERIFY(recorder.eventNames().isEmpty());
        QVERIFY(recorder.errors.isEmpty());
        QVERIFY(recorder.linesStartingWith(QStringLiteral("update found")).isEmpty());
    }

    void failedFeedIsReportedOnce_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // Status 200 with a body whose item is never closed: the load succeeds and the parser
        // fails, hence the parse code and not the load code.
        QTest::newRow("malformed") << QByteArray("<rss><channel><item><title>1.2</channel>") << 200
                                   << UpdateCheckerError::appcastParseError;
        // The entity is declared but never used and the rest is well-formed, so it is the
        // declaration itself that gets the feed refused.
        QTest::newRow("entity declarations")
            << QByteArray("<!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss><channel/></rss>") << 200
            << UpdateCheckerError::appcastParseError;
        // The filler is an ordinary XML comment, so size is the only thing wrong. The filler alone
        // has kMaximumSize bytes and the markup around it takes the body over the limit. This
        // counts as a load failure, not a parse failure.
        QTest::newRow("over 1 MiB") << feed("<!--" + QByteArray(Appcast::kMaximumSize, 'x') + "-->") << 200
                                    << UpdateCheckerError::appcastError;
        QTest::newRow("not found") << QByteArray("no such feed") << 404 << UpdateCheckerError::appcastError;
    }

    void failedFeedIsReportedOnce()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        m_server->setRoute(kFeedPath, LocalHttpServer::Response::text(body, status));
        DiagnosticsRecorder recorder;
        auto checker = makeChecker();
        checker->startUpdater();
        QVERIFY(checkNow(*checker));

        QCOMPARE(checker->lastOutcome(), UpdateChecker::Outcome::failed);
        QCOMPARE(recorder.errors.size(), 1);
        QCOMPARE(recorder.errors.first().kind,
                 std::optional<QString>(QStringLiteral("appcast_fetch_failed")));
        QCOMPARE(recorder.errors.first().error.code, code);
        // The failure must surface as one feed event and not also as an install failure, which is
        // the name used for aborts and failed downloads.
        QCOMPARE(recorder.eventNames().count(QStringLiteral("appcast_fetch_failed")), 1);
        QVERIFY(!recorder.eventNames().contains(QStringLiteral("update_install_failed")));
        const QStringList signal = {recorder.events.last().properties.value(QStringLiteral("error_code"))};
        QCOMPARE(signal, QStringList{QString::number(code)});
        QCOMPARE(recorder.linesStartingWith(QStringLiteral("error:")).size(), 1);
        // A failed check has to release the busy state, or the user could not try again.
        QVERIFY(checker->canCheckForUpdates());
    }

    void unreachableFeedIsAnOfflineNotice()
    {
        DiagnosticsRecorder recorder;
        // Nothing listens on the closed port, so the connection fails without any outside network.
        // The notice carries the checker's own code 1002, not that of the URL error beneath it,
        // and its phase shows that it came from the end of the update cycle.
        auto checker =
            makeChecker(QStringLiteral("1.1"),
                        QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(test::closedLocalPort())));
        checker->startUpdater();
        QVERIFY(checkNow(*checker));
        QCOMPARE(recorder.linesStartingWith(kOfflineLine),
                 QStringList{kOfflineLine + QStringLiteral(" error_code=1002 phase=appcast_fetch")});
        QVERIFY(recorder.errors.isEmpty());
        QVERIFY(recorder.eventNames().isEmpty());
    }

    void scheduledChecksFollowTheAutomaticSwitch()
    {
        m_server->setRoute(kFeedPath, LocalHttpServer::Response::text(feed(item("1.0"))));
        DiagnosticsRecorder recorder;
        auto checker = makeChecker();
        QVERIFY(checker->automaticallyChecksForUpdates());
        QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);

        // Nothing happens before start.
        m_clock.advance(UpdateChecker::kScheduledCheckInterval);
        QCOMPARE(m_clock.pendingSleepers(), 0);
        checker->startUpdater();
        // Stops one millisecond short of the first delay; the single millisecond added below then
        // has to set off the check, which pins the delay exactly.
        m_clock.advance(UpdateChecker::kFirstScheduledCheckDelay - std::chrono::milliseconds(1));
        QCOMPARE(m_server->requestCount(), 0);
        m_clock.advance(std::chrono::milliseconds(1));
        // The fake clock only triggers the check. The HTTP exchange takes real time, so its end
        // has to be awaited before requests are counted.
        QVERIFY(finished.wait(5000));
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(recorder.breadcrumbs.first().data.value(QStringLiteral("kind")).toString(),
                 QStringLiteral("scheduled"));

        m_clock.advance(UpdateChecker::kScheduledCheckInterval);
        QVERIFY(finished.wait(5000));
        QCOMPARE(m_server->requestCount(), 2);

        QSignalSpy automatic(checker.get(), &UpdateChecker::automaticallyChecksForUpdatesChanged);
        checker->setAutomaticallyChecksForUpdates(false);
        QCOMPARE(automatic.size(), 1);
        m_clock.advance(UpdateChecker::kScheduledCheckInterval * 3);
        // With no sleeper left, turning the switch off has cancelled the pending check, rather
        // than letting the timer run on and ignoring it.
        QCOMPARE(m_clock.pendingSleepers(), 0);
        QCOMPARE(m_server->requestCount(), 2);
        // Kept in the user defaults, outside the settings.
        UserDefaults reread(m_defaults->filePath());
        // `reread` is a second object on the same file, so this proves that the value has reached
        // the disk and not just the memory of m_defaults.
        QCOMPARE(reread.object(UpdateChecker::kAutomaticChecksKey), QVariant(false));
        QVERIFY(!makeChecker()->automaticallyChecksForUpdates());

        checker->setAutomaticallyChecksForUpdates(true);
        // Turning the switch back on starts again with the short first delay and not with a full
        // interval.
        m_clock.advance(UpdateChecker::kFirstScheduledCheckDelay);
        QVERIFY(finished.wait(5000));
        QCOMPARE(m_server->requestCount(), 3);
    }

    void feedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << "" << false;
        QTest::newRow("https") << "https://tolvane.example/appcast.xml" << true;
        // Plain HTTP is accepted for a loopback address only, an exception that the other tests
        // here need because their feed comes from the local server.
        QTest::newRow("plain http") << "http://tolvane.example/appcast.xml" << false;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/appcast.xml" << true;
        QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
    }

    void feedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        auto checker = makeChecker(QStringLiteral("1.1"), QUrl(url));
        checker->startUpdater();
        QCOMPARE(checker->isConfigured(), accepted);
        QCOMPARE(checker->canCheckForUpdates(), accepted);
        if (!accepted) {
            // Without a feed nothing is ever asked for, on demand or on schedule.
            checker->checkForUpdates();
            m_clock.advance(UpdateChecker::kScheduledCheckInterval);
            QCOMPARE(m_clock.pendingSleepers(), 0);
            // The outcome keeps its initial value: a refused feed is not recorded as a failed
            // check.
            QCOMPARE(checker->lastOutcome(), UpdateChecker::Outcome::none);
        }
    }

    void goingAwayMidCheckReportsNothing()
    {
        LocalHttpServer::Response stall;
        stall.stall = true;
        m_server->setRoute(kFeedPath, stall);
        DiagnosticsRecorder recorder;
        auto checker = makeChecker();
        checker->startUpdater();
        checker->checkForUpdates();
        // Makes sure the request is really under way; without this the checker could be destroyed
        // before it had sent anything, and the test would prove nothing.
        QVERIFY(m_server->waitForRequests(1));
        checker.reset();
        // Runs the event loop for a moment, so that a late callback from the dropped request would
        // have its chance to show up in the recorder.
        QTest::qWait(50);
        QVERIFY(recorder.errors.isEmpty());
        QVERIFY(recorder.eventNames().isEmpty());
        QVERIFY(recorder.linesStartingWith(kOfflineLine).isEmpty());
    }

    // What each callback reports for an error; "offline:<phase>:<code>", "captured:<kind>:<code>" or
    // "nothing".
    void transientChain_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("expected");

        const Error badResponse = Error::url(UrlError::badServerResponse);
        QTest::newRow("abort: offline as the third nested error")
            << "abort" << nested(kOffline, 3) << "offline:abort:1002";
        // This row and the next fix the search depth: an offline error is still found 15 levels
        // below the outermost error, but not at 16. Both report 1002, the outermost code, so only
        // the kind of report differs.
        QTest::newRow("abort: offline at the fifteenth nesting level")
            << "abort" << nested(kOffline, 15) << "offline:abort:1002";
        QTest::newRow("abort: offline at the sixteenth is beyond the limit")
            << "abort" << nested(kOffline, 16) << "captured:update_aborted:1002";
        QTest::newRow("abort: offline itself") << "abort" << kOffline << "offline:abort:-1009";
        // The CFNetwork domain is treated like the URL error domain, with the same code numbers.
        QTest::newRow("abort: CFNetwork time-out")
            << "abort" << Error(UpdaterDiagnosticsDelegate::kCFNetworkErrorDomain, UrlError::timedOut)
            << "offline:abort:-1001";
        // The code alone does not decide: -1009 from an unrelated domain is captured as a real
        // error.
        QTest::newRow("abort: offline code in another domain")
            << "abort" << Error(QStringLiteral("app.test.Other"), UrlError::notConnectedToInternet)
            << "captured:update_aborted:-1009";
        // A URL error does not count as offline merely by its domain. A bad response means that a
        // server was reached, and a cancelled load, in the next row, says nothing about the
        // network.
        QTest::newRow("abort: bad server response")
            << "abort" << nested(badResponse, 1) << "captured:update_aborted:1002";
        QTest::newRow("abort: cancelled URL load")
            << "abort" << Error::url(UrlError::cancelled) << "captured:update_aborted:-999";
        QTest::newRow("abort: no update")
            << "abort" << updateCheckerError(UpdateCheckerError::noUpdateFound) << "nothing";
        QTest::newRow("abort: check cancelled")
            << "abort" << updateCheckerError(UpdateCheckerError::checkCancelled) << "nothing";
        // The same cancellation that an abort passes over in silence is captured here and at the
        // end of a cycle: which errors are ignored depends on the callback.
        QTest::newRow("download: check cancelled is still a failure")
            << "download" << updateCheckerError(UpdateCheckerError::checkCancelled)
            << "captured:download_failed:4001";
        QTest::newRow("download: connection lost")
            << "download" << nested(Error::url(UrlError::networkConnectionLost), 2)
            << "offline:download:1002";
        QTest::newRow("cycle: no update")
            << "cycle" << updateCheckerError(UpdateCheckerError::noUpdateFound) << "nothing";
        QTest::newRow("cycle: check cancelled is a failure")
            << "cycle" << updateCheckerError(UpdateCheckerError::checkCancelled)
            << "captured:appcast_fetch_failed:4001";
        QTest::newRow("cycle: host not found nested")
            << "cycle" << nested(Error::url(UrlError::cannotFindHost), 3) << "offline:appcast_fetch:1002";
        QTest::newRow("cycle: parse error")
            << "cycle" << updateCheckerError(UpdateCheckerError::appcastParseError)
            << "captured:appcast_fetch_failed:1000";
    }

    void transientChain()
    {
        QFETCH(QString, callback);
        QFETCH(Error, error);
        QFETCH(QString, expected);
        DiagnosticsRecorder recorder;
        AppcastItem update;
        update.version = update.displayVersion = QStringLiteral("1.2.0");
        // Any callback name other than abort or download falls through to the end of a cycle, so a
        // new callback needs its own branch here.
        if (callback == QLatin1String("abort"))
            m_delegate->didAbortWithError(error);
        else if (callback == QLatin1String("download"))
            m_delegate->failedToDownloadUpdate(update, error);
        else
            m_delegate->didFinishUpdateCycle(UpdateCheckKind::scheduled, error);

        const QStringList offline = recorder.linesStartingWith(kOfflineLine);
        QString seen = QStringLiteral("nothing");
        // The offline notice replaces the other reports: one line, with no captured error and no
        // event beside it.
        if (!offline.isEmpty()) {
            QCOMPARE(offline.size(), 1);
            QVERIFY(recorder.errors.isEmpty());
            QVERIFY(recorder.eventNames().isEmpty());
            const QString tail = offline.first().mid(kOfflineLine.size());
            // The anchors admit exactly these two pairs in this order, so an extra field in the
            // notice fails the test. The code may be negative, as in -1009. The captures are
            // swapped below because `expected` names the phase first.
            const QRegularExpression pair(QStringLiteral("^ error_code=(-?\\d+) phase=(\\w+)$"));
            const auto match = pair.match(tail);
            QVERIFY2(match.hasMatch(), qPrintable(tail));
            seen = QStringLiteral("offline:%1:%2").arg(match.captured(2), match.captured(1));
        } else if (!recorder.errors.isEmpty()) {
            QCOMPARE(recorder.errors.size(), 1);
            const auto &captured = recorder.errors.first();
            QCOMPARE(captured.category, LogCategory::update);
            seen = QStringLiteral("captured:%1:%2")
                       .arg(captured.kind.value_or(QString()))
                       .arg(captured.error.code);
            // The matching signal carries the outer error's own code.
            const QString signalName = callback == QLatin1String("cycle")
                                           ? QStringLiteral("appcast_fetch_failed")
                                           : QStringLiteral("update_install_failed");
            // Aborts and failed downloads share one event name; only the end of a cycle has its
            // own. For a download, the phase property checked below tells the two apart.
            QCOMPARE(recorder.events.last().name, signalName);
            QCOMPARE(recorder.events.last().properties.value(QStringLiteral("error_code")),
                     QString::number(error.code));
            if (callback == QLatin1String("download")) {
                QCOMPARE(recorder.events.last().properties.value(QStringLiteral("phase")),
                         QStringLiteral("download"));
                QCOMPARE(captured.properties.value(QStringLiteral("new_version")).toString(),
                         QStringLiteral("1.2.0"));
            }
        } else {
            // Silence has to be complete: an ignored error leaves not even a log line.
            QVERIFY(recorder.eventNames().isEmpty());
            QVERIFY(recorder.lines().isEmpty());
        }
        QCOMPARE(seen, expected);
    }

    void finishedCycleWithoutErrorReportsNothing()
    {
        DiagnosticsRecorder recorder;
        // A cycle that ends without an error passes nullopt; even a check started by the user then
        // leaves no line, event or breadcrumb.
        m_delegate->didFinishUpdateCycle(UpdateCheckKind::userInitiated, std::nullopt);
        QVERIFY(recorder.lines().isEmpty());
        QVERIFY(recorder.eventNames().isEmpty());
        QVERIFY(recorder.breadcrumbs.isEmpty());
    }

    void viewModelFollowsTheChecker()
    {
        m_server->setRoute(kFeedPath, LocalHttpServer::Response::text(feed(item("1.0"))));
        auto checker = makeChecker();
        checker->setAutomaticallyChecksForUpdates(true);
        // Started before the view model exists, so both values are already true in the checker
        // while the new model still shows false.
        checker->startUpdater();
        QVERIFY(checker->canCheckForUpdates());

        auto model = std::make_unique<CheckForUpdatesViewModel>(checker.get());
        QSignalSpy canCheck(model.get(), &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
        // Both start false; the first notifications arrive asynchronously with the current values.
        QVERIFY(!model->canCheckForUpdates());
        QVERIFY(!model->automaticallyChecksForUpdates());
        QCoreApplication::processEvents();
        QVERIFY(model->canCheckForUpdates());
        QVERIFY(model->automaticallyChecksForUpdates());

        checker->setAutomaticallyChecksForUpdates(false);
        // Still the old value: the change is queued and reaches the model only when events are
        // processed.
        QVERIFY(model->automaticallyChecksForUpdates());
        QCoreApplication::processEvents();
        QVERIFY(!model->automaticallyChecksForUpdates());

        // Drops the signals from the initial notifications. The two counted below are then the
        // change to false when the check begins and back to true when it ends.
        canCheck.clear();
        QVERIFY(checkNow(*checker));
        // checkNow() returns as soon as the check finishes, when the last notification may still
        // be queued for the model.
        QCoreApplication::processEvents();
        QCOMPARE(canCheck.size(), 2);
        QVERIFY(model->canCheckForUpdates());

        // Notifications already queued for a released view model are dropped.
        checker->setAutomaticallyChecksForUpdates(true);
        // Released between queuing and delivery. There is nothing to compare afterwards; the test
        // passes if processing the events does not touch the destroyed model.
        model.reset();
        QCoreApplication::processEvents();
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that the signals and
// sockets need without requiring a display.
QTEST_GUILESS_MAIN(SoftwareUpdatesTest)
#include "tst_softwareupdates.moc"
