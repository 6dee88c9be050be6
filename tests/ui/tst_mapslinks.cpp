// The links into the outside maps applications, byte for byte, and how they are opened: a "maps"
// link the desktop cannot open goes to Apple Maps' web host with the same query.

#include "model/Route.h"
#include "settings/SettingsTypes.h"
#include "ui/parts/MapsLinkOpener.h"
#include "ui/parts/MapsURLBuilder.h"

#include <QDesktopServices>
#include <QtTest>

// Checks the links built for driving directions and which of them reach the opener. Data rows
// supply an app, a point count and two ends; routeOf turns the count into a route, MapsLinkOpener
// gets a RecordingOpener in place of the desktop, and the recorded bytes are compared with literal
// links. Other tests call MapsURLBuilder directly, or let the desktop opener run with a fake
// xdg-mime and with UrlReceiver registered for the schemes. Tests that change process-wide state,
// such as PATH, URL handlers or the locale, set it back themselves, because later tests share the
// process.
Q_DECLARE_METATYPE(tolvane::MapsApp)
Q_DECLARE_METATYPE(tolvane::Coordinate)

using namespace tolvane;

namespace {

// Both ends use binary fractions (halves and quarters), so their six-decimal text involves no
// rounding and a mismatch points at the link format.
const Coordinate kOrigin{47.5, 8.25};
const Coordinate kDestination{47.25, 8.5};

// Point i sits at (i / 2, -i / 4), so every picked index can be read off the link.
Route routeOf(int points)
{
    // With 0 points the line stays empty; the rows that expect no waypoints from such a route rely
    // on that. Multiples of 0.5 and 0.25 are exact doubles, so point 25 prints as
    // 12.500000,-6.250000.
    QList<Coordinate> line;
    for (int i = 0; i < points; ++i) {
        line.append({i * 0.5, -i * 0.25});
    }
    return Route::make(QStringLiteral("A1"), 1800, 1500, 30000, line);
}

// Records every link and answers from `accepts`.
struct RecordingOpener {
    QList<QByteArray> opened;
    // Accepts by default. A test replaces it to act as a desktop that refuses some or all links.
    std::function<bool(const QUrl &)> accepts = [](const QUrl &) { return true; };

    // The returned function captures this object by pointer, so the recorder must stay alive and
    // in place while the opener is in use. `accepts` is looked up at call time, so it may be
    // replaced after this call too.
    UrlOpener opener()
    {
        return [this](const QUrl &url) {
            // Recorded before the answer is given, so refused links count as attempts as well. The
            // encoded form is kept because the tests compare bytes, including escapes such as %7C.
            opened << url.toEncoded();
            return accepts(url);
        };
    }
};

const QByteArray kGoogleBase = "https://www.google.com/maps/dir/?api=1&origin=47.500000,8.250000"
                               "&destination=47.250000,8.500000&travelmode=driving";
// Has no "//" after the scheme: the query follows "maps:" directly. The web fallback expected
// further down carries the same query after its host and a slash.
const QByteArray kApple = "maps:?saddr=47.500000,8.250000&daddr=47.250000,8.500000&dirflg=d";

// Takes the links QDesktopServices would hand to the desktop.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QByteArray> received;
public slots:
    // Has to be a slot of a QObject, since QDesktopServices::setUrlHandler finds its target by
    // method name.
    void receive(const QUrl &url) { received << url.toEncoded(); }
};

} // namespace

class MapsLinksTest : public QObject {
    Q_OBJECT
private slots:
    void directionsLink_data()
    {
        QTest::addColumn<MapsApp>("app");
        QTest::addColumn<int>("points");
        QTest::addColumn<Coordinate>("origin");
        QTest::addColumn<Coordinate>("destination");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("google, 4 points: no waypoints")
            << MapsApp::googleMaps << 4 << kOrigin << kDestination << kGoogleBase;
        // The smallest count with waypoints. The expected indices equal points * k / 4 rounded
        // down for k = 1, 2, 3: here 5/4, 10/4 and 15/4 give 1, 2 and 3. Points are joined by an
        // encoded bar, %7C.
        QTest::newRow("google, 5 points: indices 1, 2, 3")
            << MapsApp::googleMaps << 5 << kOrigin << kDestination
            << kGoogleBase + "&waypoints=0.500000,-0.250000%7C1.000000,-0.500000%7C1.500000,-0.750000";
        QTest::newRow("google, 8 points: indices 2, 4, 6")
            << MapsApp::googleMaps << 8 << kOrigin << kDestination
            << kGoogleBase + "&waypoints=1.000000,-0.500000%7C2.000000,-1.000000%7C3.000000,-1.500000";
        QTest::newRow("google, 100 points: indices 25, 50, 75")
            << MapsApp::googleMaps << 100 << kOrigin << kDestination
            << kGoogleBase + "&waypoints=12.500000,-6.250000%7C25.000000,-12.500000%7C37.500000,-18.750000";
        // -34.0000004 has more than six decimals and must come out as -34.000000, so the row
        // covers rounding as well as the sign.
        QTest::newRow("google, negative coordinates keep their sign")
            << MapsApp::googleMaps << 0 << Coordinate{-33.8688, 151.2093} << Coordinate{-34.0000004, -58.3816}
            << QByteArray("https://www.google.com/maps/dir/?api=1&origin=-33.868800,151.209300"
                          "&destination=-34.000000,-58.381600&travelmode=driving");
        QTest::newRow("apple, the two ends only")
            << MapsApp::appleMaps << 0 << kOrigin << kDestination << kApple;
        // Uses a route long enough to give Google three waypoints, which shows that the Apple link
        // leaves them out by design and not for want of points.
        QTest::newRow("apple, never waypoints")
            << MapsApp::appleMaps << 100 << kOrigin << kDestination << kApple;
        QTest::newRow("apple, negative coordinates")
            << MapsApp::appleMaps << 8 << Coordinate{-33.8688, 151.2093} << Coordinate{51.5072, -0.1276}
            << QByteArray("maps:?saddr=-33.868800,151.209300&daddr=51.507200,-0.127600&dirflg=d");
    }

    // What the directions buttons open, exactly.
    void directionsLink()
    {
        QFETCH(MapsApp, app);
        QFETCH(int, points);
        QFETCH(Coordinate, origin);
        QFETCH(Coordinate, destination);
        QFETCH(QByteArray, expected);

        RecordingOpener recorder;
        MapsLinkOpener::openDirections(app, routeOf(points), origin, destination, recorder.opener());
        // Comparing the whole list also proves that exactly one link was opened, with no second
        // attempt after an accepted one.
        QCOMPARE(recorder.opened, QList<QByteArray>{expected});

        // Calls the builder directly as well, so a failure tells a wrongly built link from one
        // altered on its way to the opener. The Apple builder takes no route at all.
        const std::optional<QUrl> built =
            app == MapsApp::googleMaps ? MapsURLBuilder::googleMapsURL(routeOf(points), origin, destination)
                                       : MapsURLBuilder::appleMapsURL(origin, destination);
        QVERIFY(built);
        QCOMPARE(built->toEncoded(), expected);
        // The text form a user would copy is the same link.
        QCOMPARE(QUrl::fromEncoded(built->toString().toUtf8()).toEncoded(), expected);
    }

    void waypointsByIndex_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QList<int>>("indices");
        // Four points would give indices 1, 2 and 3 by the same division, yet no waypoints are
        // expected, so the lower limit of five is a rule of its own.
        QTest::newRow("none below five") << 4 << QList<int>{};
        QTest::newRow("5") << 5 << QList<int>{1, 2, 3};
        QTest::newRow("8") << 8 << QList<int>{2, 4, 6};
        QTest::newRow("100") << 100 << QList<int>{25, 50, 75};
        // 101 * 3 / 4 is 75.75, which must give index 75 and not 76.
        QTest::newRow("101 rounds down") << 101 << QList<int>{25, 50, 75};
    }

    void waypointsByIndex()
    {
        QFETCH(int, points);
        QFETCH(QList<int>, indices);
        const Route route = routeOf(points);
        QList<Coordinate> expected;
        for (int index : indices) {
            expected << route.polylineCoordinates.at(index);
        }
        // The 3 is the number of waypoints asked for. Coordinates are compared instead of indices
        // because that is what the function returns.
        QCOMPARE(MapsURLBuilder::strategicWaypoints(route.polylineCoordinates, 3), expected);
    }

    // "maps:" has no handler on most Linux desktops: the same query opens on the web host.
    void refusedMapsLinkOpensOnTheWeb()
    {
        RecordingOpener recorder;
        recorder.accepts = [](const QUrl &url) { return url.scheme() != QStringLiteral("maps"); };
        MapsLinkOpener::openDirections(MapsApp::appleMaps, routeOf(8), kOrigin, kDestination,
                                       recorder.opener());
        // The list order matters: the maps link is tried first, the web link second. The extra
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(recorder.opened,
                 (QList<QByteArray>{kApple, "https://maps.apple.com/"
                                            "?saddr=47.500000,8.250000&daddr=47.250000,8.500000&dirflg=d"}));
    }

    void fallbackOnlyWhenNeeded_data()
    {
        QTest::addColumn<MapsApp>("app");
        QTest::addColumn<bool>("desktopAccepts");
        QTest::addColumn<int>("attempts");
        QTest::newRow("maps link taken") << MapsApp::appleMaps << true << 1;
        // Two attempts are the maps link and then the web link. A refused web link must not start
        // another round.
        QTest::newRow("nothing opens: web tried once") << MapsApp::appleMaps << false << 2;
        QTest::newRow("google link taken") << MapsApp::googleMaps << true << 1;
        QTest::newRow("google link refused: no fallback") << MapsApp::googleMaps << false << 1;
    }

    void fallbackOnlyWhenNeeded()
    {
        QFETCH(MapsApp, app);
        QFETCH(bool, desktopAccepts);
        QFETCH(int, attempts);
        RecordingOpener recorder;
        recorder.accepts = [desktopAccepts](const QUrl &) { return desktopAccepts; };
        MapsLinkOpener::openDirections(app, routeOf(8), kOrigin, kDestination, recorder.opener());
        QCOMPARE(recorder.opened.size(), attempts);
    }

    void desktopOpener_data()
    {
        QTest::addColumn<QByteArray>("registeredHandler");
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::newRow("no maps handler: refused without trying, then the web")
            << QByteArray()
            << QList<QByteArray>{"https://maps.apple.com/?saddr=47.500000,8.250000"
                                 "&daddr=47.250000,8.500000&dirflg=d"};
        QTest::newRow("a maps handler: the maps link")
            << QByteArray("org.example.Maps.desktop") << QList<QByteArray>{kApple};
    }

    // xdg-open reports success for a scheme nothing handles, so the desktop opener asks the XDG
    // associations first (a stand-in xdg-mime here) and refuses such a link itself.
    void desktopOpener()
    {
        QFETCH(QByteArray, registeredHandler);
        QFETCH(QList<QByteArray>, received);
        QTemporaryDir bin;
        QFile script(bin.filePath(QStringLiteral("xdg-mime")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The fake answers only when its third argument is the maps scheme type. It exits with 0
        // either way, so a missing handler shows up as blank output and not as a failed command.
        script.write("#!/bin/sh\n[ \"$3\" = x-scheme-handler/maps ] && echo " + registeredHandler +
                     "\nexit 0\n");
        // Closing flushes the text and releases the file; Linux refuses to execute a file that is
        // still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UrlReceiver receiver; // outlives its registration below
        const QByteArray path = qgetenv("PATH");
        // The temporary directory goes in front, so its xdg-mime is found before an installed one,
        // while sh and other tools stay reachable.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        // Runs on an early return from a failed check too. Being declared after `receiver`, it is
        // destroyed first, so the handlers are gone before the object they point to.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            QDesktopServices::unsetUrlHandler(QStringLiteral("maps"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        });
        // Registered in both rows. In the row without an association a maps link would therefore
        // still be received if it were handed over, so its absence shows that the opener refused
        // it beforehand.
        QDesktopServices::setUrlHandler(QStringLiteral("maps"), &receiver, "receive");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "receive");

        QVERIFY(MapsLinkOpener::open(*MapsURLBuilder::appleMapsURL(kOrigin, kDestination),
                                     MapsLinkOpener::desktopOpener()));
        QCOMPARE(receiver.received, received);
    }

    // The builder's text does not follow the process locale.
    void localeIndependent()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Returns null and changes nothing when this locale is not installed; the QLocale half of
        // the test still applies then. A decimal comma would be mixed up with the comma between
        // latitude and longitude.
        const char *numeric = setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QByteArray link = MapsURLBuilder::appleMapsURL(kOrigin, kDestination)->toEncoded();
        // The locale is put back before the comparison, because a failing QCOMPARE returns at once
        // and would leave German set for later tests.
        QLocale::setDefault(previous);
        setlocale(LC_NUMERIC, "C");
        Q_UNUSED(numeric);
        QCOMPARE(link, kApple);
    }
};

QTEST_MAIN(MapsLinksTest)
#include "tst_mapslinks.moc"
