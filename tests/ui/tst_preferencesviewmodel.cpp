// The preferences view model on fakes: look-ups against a local geocoding server, "use where I am"
// on a driven position source, baseline measurements against a local directions server, the login
// item in a private folder, and the diagnostics copy and export with a recording desktop.

#include "PreferencesFixture.h"

#include "diagnostics/DiagnosticsExporter.h"
#include "logging/AnalyticsEvents.h"
#include "support/DiagnosticsRecorder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;
using namespace std::chrono_literals;
using AddressKind = SettingsStore::AddressKind;
using Response = LocalHttpServer::Response;

// Makes optional texts usable as table columns. An empty optional means "no error" or "no
// address", which stays distinct from an empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

std::optional<Coordinate> storedCoordinate(const SettingsStore &settings, AddressKind kind)
{
    return kind == AddressKind::home ? settings.homeCoordinate() : settings.workCoordinate();
}

void setAddress(SettingsStore &settings, AddressKind kind, const QString &text)
{
    if (kind == AddressKind::home)
        settings.setHomeAddress(text);
    else
        settings.setWorkAddress(text);
}

// Returns one entry for each use, in order, so count() on the result tells how often a feature was
// reported; other events are left out.
QStringList featuresUsed(const DiagnosticsRecorder &recorder)
{
    QStringList features;
    for (const auto &event : recorder.events) {
        if (event.name == AnalyticsEvent::featureUsed)
            features << event.properties.value(QStringLiteral("feature"));
    }
    return features;
}

} // namespace

// Each test builds its own fixture, so servers, settings and clock start fresh for every table
// row. The tests that wait for an answer do so through settle with a condition on the model or the
// settings, rather than by a fixed sleep.
class PreferencesViewModelTest : public QObject {
    Q_OBJECT
private slots:
    void shouldGeocode_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<QString>>("lastResolved");
        QTest::addColumn<bool>("expected");
        const std::optional<QString> none;
        QTest::newRow("empty") << "" << none << false;
        QTest::newRow("spaces and tabs") << " \t  " << none << false;
        // Blank is wider than ASCII: a no-break space alone counts as no address and is not sent.
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << none << false;
        // Line breaks are not trimmed: such a text is looked up (and refused by the geocoder).
        QTest::newRow("line break") << "\n" << none << true;
        QTest::newRow("never resolved") << "1 Main St" << none << true;
        QTest::newRow("same as resolved") << "1 Main St" << std::optional<QString>("1 Main St") << false;
        QTest::newRow("edited") << "2 Main St" << std::optional<QString>("1 Main St") << true;
        // The comparison with the last resolved text is exact. Trimming serves only to recognise a
        // blank address, so one added space is enough for a new look-up.
        QTest::newRow("trailing space differs")
            << "1 Main St " << std::optional<QString>("1 Main St") << true;
        // Blankness is decided first: the text differs from the resolved one, yet there is nothing
        // to look up.
        QTest::newRow("blank though resolved") << "  " << std::optional<QString>("1 Main St") << false;
    }
    void shouldGeocode()
    {
        QFETCH(QString, address);
        QFETCH(std::optional<QString>, lastResolved);
        QFETCH(bool, expected);
        QCOMPARE(PreferencesViewModel::shouldGeocode(address, lastResolved), expected);
    }

    // One look-up of each address kind, with every outcome: what is asked of the server, what is
    // stored, the flag, the error text and whether the engine is asked to poll.
    void geocode_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("otherPlaceKnown");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<int>("configured");
        const int home = int(AddressKind::home);
        const int work = int(AddressKind::work);
        const std::optional<QString> none;
        const std::optional<QString> notFound = PreferencesViewModel::kAddressNotFoundText;
        const QByteArray found = searchAnswer(kWork);
        // The coordinate is stored but the engine is not asked to poll, because the other place is
        // still missing. The next row differs in having it, and there the count becomes 1.
        QTest::newRow("home found, work unknown")
            << home << "1 Home Road" << false << false << 200 << found << 1 << true << none << 0;
        QTest::newRow("work found, home known: poll")
            << work << "2 Work Street" << false << true << 200 << found << 1 << true << none << 1;
        // The other place is known here, so a stored coordinate would lead to a poll. The 0 at the
        // end therefore shows that a failed look-up does not ask for one.
        QTest::newRow("no result") << home << "Nowhere" << false << true << 200 << QByteArray("[]") << 1
                                   << false << notFound << 0;
        QTest::newRow("server error") << work << "Somewhere" << false << true << 503 << QByteArray("{}") << 1
                                      << false << std::optional(LookUpFailureText::serverFailed.arg(503)) << 0;
        QTest::newRow("unreadable answer") << home << "Somewhere" << false << true << 200
                                           << QByteArray("<html>") << 1 << false
                                           << std::optional(LookUpFailureText::unreadable) << 0;
        QTest::newRow("blank: not looked up")
            << home << " \t " << false << true << 200 << found << 0 << false << none << 0;
        // The address has never been resolved and would otherwise be looked up; the pin alone
        // stops it, without a request and without an error.
        QTest::newRow("pinned: not looked up")
            << work << "2 Work Street" << true << true << 200 << found << 0 << false << none << 0;
    }
    void geocode()
    {
        QFETCH(int, kind);
        QFETCH(QString, address);
        QFETCH(bool, pinned);
        QFETCH(bool, otherPlaceKnown);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, requests);
        QFETCH(bool, stored);
        QFETCH(std::optional<QString>, error);
        QFETCH(int, configured);
        const auto addressKind = AddressKind(kind);
        const auto otherKind = addressKind == AddressKind::home ? AddressKind::work : AddressKind::home;

        PreferencesFixture f;
        f.geocodingServer.setRoute("/search", Response::json(answer, status));
        // The other place is given the home test coordinate whichever kind it is. Only its
        // presence counts, and it differs from the coordinate the server's answer carries.
        if (otherPlaceKnown)
            f.settings->applyGeocodedCoordinate(kHome, otherKind);
        setAddress(*f.settings, addressKind, address);
        if (addressKind == AddressKind::home)
            f.settings->setHomeCoordinatePinned(pinned);
        else
            f.settings->setWorkCoordinatePinned(pinned);
        PreferencesViewModel &model = f.makeModel();

        model.geocode(addressKind);
        // The flag has to rise inside the call, before any answer can arrive. In the rows without
        // a request it must not rise at all, and the wait below is then satisfied at once.
        QCOMPARE(model.isGeocoding(addressKind), requests > 0);
        QVERIFY(!model.isGeocoding(otherKind));
        QVERIFY(PreferencesFixture::settle([&] { return !model.isGeocoding(addressKind); }));

        QCOMPARE(f.geocodingServer.requestCount(), requests);
        // The query is compared in decoded form, since the spaces of an address are escaped on the
        // way. The typed text has to reach the server unchanged.
        if (requests)
            QCOMPARE(f.geocodingServer.requests().first().query.queryItemValue("q", QUrl::FullyDecoded),
                     address);
        QCOMPARE(storedCoordinate(*f.settings, addressKind).has_value(), stored);
        if (stored)
            QCOMPARE(*storedCoordinate(*f.settings, addressKind), kWork);
        QCOMPARE(model.geocodingError(addressKind), error);
        QVERIFY(!model.failedToLocate(addressKind));
        QCOMPARE(model.geocodingError(otherKind), std::nullopt);
        // Only a successful look-up records its text. After a failure the same text still counts
        // as unresolved, which is what allows another try.
        QCOMPARE(model.lastGeocoded(addressKind), stored ? std::optional(address) : std::nullopt);
        QCOMPARE(f.addressesConfigured, configured);
    }

    // Each way a look-up can fail against a real server reads differently: nothing found, the
    // service unreachable (refused connection, no answer in time, 5xx) or refusing (429, 4xx). No
    // failure is retried: exactly one request reaches the server.
    void lookUpFailureKinds_data()
    {
        // The status and body columns matter only for "answer"; a stopped or stalled server sends
        // neither, so those rows hold 0 and an empty body.
        QTest::addColumn<QString>("server"); // "stopped", "stall" or "answer"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("requests");
        // Nothing listens any more, so the server counts 0 requests. The stalled server in the
        // next row does receive the request and counts 1, though both end without an answer.
        QTest::newRow("refused connection") << "stopped" << 0 << QByteArray() << LookUpFailureText::unreachable << 0;
        QTest::newRow("time-out") << "stall" << 0 << QByteArray() << LookUpFailureText::timedOut << 1;
        QTest::newRow("500") << "answer" << 500 << QByteArray("oops")
                             << LookUpFailureText::serverFailed.arg(500) << 1;
        QTest::newRow("429") << "answer" << 429 << QByteArray("slow down") << LookUpFailureText::rateLimited << 1;
        QTest::newRow("403") << "answer" << 403 << QByteArray("no") << LookUpFailureText::refused.arg(403) << 1;
        QTest::newRow("empty result") << "answer" << 200 << QByteArray("[]") << LookUpFailureText::notFound << 1;
        QTest::newRow("unreadable") << "answer" << 200 << QByteArray("<html>") << LookUpFailureText::unreadable
                                    << 1;
    }
    void lookUpFailureKinds()
    {
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        PreferencesFixture f;
        // Keeps the time-out row short. It is set before the look-up starts, and the other rows
        // answer without delay, well inside it.
        f.http.setTimeout(200ms);
        if (server == u"stopped") {
            f.geocodingServer.stop();
        } else if (server == u"stall") {
            Response response;
            // The request is taken and left without an answer, so only the client's own time-out
            // can end the look-up.
            response.stall = true;
            f.geocodingServer.setRoute("/search", response);
        } else {
            f.geocodingServer.setRoute("/search", Response::text(body, status));
        }
        f.settings->setHomeAddress(QStringLiteral("1 Home Road"));
        PreferencesViewModel &model = f.makeModel();

        model.geocode(AddressKind::home);
        QVERIFY(PreferencesFixture::settle([&] { return !model.isGeocodingHome(); }));
        QCOMPARE(model.homeGeocodingError(), std::optional(expected));
        QTest::qWait(50); // nothing else goes out
        // Read after the short wait, so a retry sent just after the first failure would be counted
        // too.
        QCOMPARE(f.geocodingServer.requestCount(), requests);
        QCOMPARE(f.settings->homeCoordinate(), std::nullopt);
    }

    // An address found in an earlier run is not looked up until its text changes; a failed look-up
    // keeps the stored coordinate and tries the same text again; an error is cleared by the next try.
    void lookUpsFollowTheResolvedText()
    {
        PreferencesFixture f;
        f.storeBothPlaces();
        // The first request finds nothing and the second finds the work test coordinate. As the
        // stored home place has a different one, a replacement is visible in the comparisons
        // below.
        f.geocodingServer.setRouteSequence("/search",
                                           {Response::json("[]"), Response::json(searchAnswer(kWork))});
        PreferencesViewModel &model = f.makeModel();

        // Both stored addresses count as resolved already, so neither call may raise a flag or
        // send a request, even though this model has looked up nothing itself.
        model.geocode(AddressKind::home);
        model.geocode(AddressKind::work);
        QVERIFY(!model.isGeocodingHome() && !model.isGeocodingWork());
        QCOMPARE(f.geocodingServer.requestCount(), 0);

        f.settings->setHomeAddress(QStringLiteral("3 New Road"));
        model.geocode(AddressKind::home);
        QVERIFY(PreferencesFixture::settle([&] { return !model.isGeocodingHome(); }));
        QCOMPARE(model.homeGeocodingError(), PreferencesViewModel::kAddressNotFoundText);
        // The failed look-up leaves the old coordinate in place although the address text has
        // changed.
        QCOMPARE(f.settings->homeCoordinate(), kHome);

        // Attached after the failure, so it counts from an error that is set. The next try clears
        // it, one change, and its success leaves it cleared, which adds none.
        QSignalSpy errorChanges(&model, &PreferencesViewModel::homeGeocodingErrorChanged);
        model.geocode(AddressKind::home);
        QCOMPARE(model.homeGeocodingError(), std::nullopt); // cleared as the new try starts
        QVERIFY(PreferencesFixture::settle([&] { return !model.isGeocodingHome(); }));
        QCOMPARE(f.geocodingServer.requestCount(), 2);
        QCOMPARE(f.settings->homeCoordinate(), kWork);
        QCOMPARE(model.lastGeocoded(AddressKind::home), QStringLiteral("3 New Road"));
        QCOMPARE(errorChanges.count(), 1);
        // Two look-ups were made, but only the one that found a coordinate asks the engine to
        // poll.
        QCOMPARE(f.addressesConfigured, 1);
    }

    // Of two overlapping look-ups of one address only the later call's answer is applied, whichever
    // answer arrives last, and the flag stays up until that call ends.
    void staleLookUpIsIgnored_data()
    {
        QTest::addColumn<int>("olderDelay");
        QTest::addColumn<int>("newerDelay");
        // The newer answer comes at once and ends the look-up; the older one follows about 250 ms
        // later and must be dropped. In the second row the older answer comes first and must
        // neither be stored nor lower the flag.
        QTest::newRow("older answer arrives last") << 250 << 0;
        QTest::newRow("older answer arrives first") << 0 << 250;
    }
    void staleLookUpIsIgnored()
    {
        QFETCH(int, olderDelay);
        QFETCH(int, newerDelay);
        PreferencesFixture f;
        // Picks the answer by the address asked for, not by order of arrival, so each look-up gets
        // its own coordinate and delay even if the requests reach the server in the other order.
        f.geocodingServer.setRouteHandler("/search", [&](const LocalHttpServer::Request &request) {
            const bool older = request.query.queryItemValue("q", QUrl::FullyDecoded) == u"Old Road";
            Response response = Response::json(searchAnswer(older ? kHome : kWork));
            response.delayMs = older ? olderDelay : newerDelay;
            return response;
        });
        PreferencesViewModel &model = f.makeModel();
        QSignalSpy coordinateChanges(f.settings.get(), &SettingsStore::homeCoordinateChanged);
        QSignalSpy flagChanges(&model, &PreferencesViewModel::isGeocodingHomeChanged);

        f.settings->setHomeAddress(QStringLiteral("Old Road"));
        model.geocode(AddressKind::home);
        f.settings->setHomeAddress(QStringLiteral("New Road"));
        model.geocode(AddressKind::home);
        // Both requests have to be seen at the server; otherwise the test could pass without any
        // overlap.
        QVERIFY(f.geocodingServer.waitForRequests(2));
        QVERIFY(PreferencesFixture::settle([&] { return !model.isGeocodingHome(); }));
        // The flag may already be down while the older answer is under way. Waiting 250 + 50 = 300
        // ms gives it time to arrive and do harm before the checks.
        QTest::qWait(std::max(olderDelay, newerDelay) + 50); // the other answer, if still on its way

        QCOMPARE(f.settings->homeCoordinate(), kWork);
        // A single change shows that the older coordinate was not even stored for a moment and
        // then overwritten; the final value alone could not tell.
        QCOMPARE(coordinateChanges.count(), 1);
        QCOMPARE(flagChanges.count(), 2); // up once, down once
        QCOMPARE(model.lastGeocoded(AddressKind::home), QStringLiteral("New Road"));
    }

    // "Use where I am" with every outcome of the fix and of the reverse look-up.
    void useCurrentLocation_data()
    {
        // Holds an authorization status, or -1 for a desktop without a location service. The body
        // tests for a negative value before passing it on as a status.
        QTest::addColumn<int>("authorization");
        QTest::addColumn<bool>("fix");
        QTest::addColumn<int>("reverseStatus");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<QString>>("address");
        const std::optional<QString> none;
        const int denied = LocationAuthorization::denied;
        const int granted = LocationAuthorization::authorizedAlways;
        QTest::newRow("access off") << denied << false << 200
                                    << std::optional(PreferencesViewModel::kLocationAccessOffText) << none;
        QTest::newRow("no fix in time")
            << granted << false << 200 << std::optional(PreferencesViewModel::kNoLocationFixText) << none;
        // No location service on the desktop: said at once, not after waiting out the time-out.
        QTest::newRow("no location service")
            << -1 << false << 200 << std::optional(LocationFailureText::unavailable) << none;
        QTest::newRow("fix with address")
            << granted << true << 200 << none << std::optional<QString>("18 Lindower Str., Berlin, BE");
        // A failed reverse look-up is not an error here: the position is kept and a fixed text
        // stands in for the address.
        QTest::newRow("fix without address")
            << granted << true << 503 << none << std::optional(PreferencesViewModel::kCurrentLocationAddress);
    }
    void useCurrentLocation()
    {
        QFETCH(int, authorization);
        QFETCH(bool, fix);
        QFETCH(int, reverseStatus);
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<QString>, address);
        PreferencesFixture f;
        // The expected address is put together from the parts of this answer: house number and
        // road, then city, then state, which gives "18 Lindower Str., Berlin, BE". The status
        // decides whether the model gets to use it.
        f.geocodingServer.setRoute(
            "/reverse",
            Response::json(
                R"({"lat":"52.5","lon":"13.25","address":{"house_number":"18","road":"Lindower Str.","city":"Berlin","state":"BE"}})",
                reverseStatus));
        // With work known, a successful fix for home completes the pair, so the engine is asked to
        // poll exactly once.
        f.settings->applyGeocodedCoordinate(kWork, AddressKind::work);
        f.settings->setHomeAddress(QStringLiteral("typed text"));
        if (authorization < 0)
            f.positions.setServiceAvailable(false);
        else
            f.positions.setStatus(authorization);
        DiagnosticsRecorder recorder;
        PreferencesViewModel &model = f.makeModel();

        QSignalSpy flagChanges(&model, &PreferencesViewModel::isGeocodingHomeChanged);
        model.useCurrentLocation(AddressKind::home);
        // Time is the fixture's clock, so 21 s pass without real waiting. Without a location
        // service the clock is not moved at all, and the error has to appear all the same.
        if (fix) {
            f.positions.deliver(kHome.latitude, kHome.longitude, f.clock.now());
            f.clock.advance(250ms);
        } else if (authorization >= 0) {
            f.clock.advance(21s);
        }
        QVERIFY(PreferencesFixture::settle([&] { return !model.isGeocodingHome(); }));

        QCOMPARE(flagChanges.count(), 2); // up for the request, down at its end
        QCOMPARE(model.homeGeocodingError(), error);
        // A failure to get a position, told apart from a failed look-up.
        QCOMPARE(model.failedToLocate(AddressKind::home), error.has_value());
        QCOMPARE(f.settings->homeCoordinate().has_value(), fix);
        // On failure the typed address survives. On success the text is replaced and the place is
        // pinned, and a pinned address is not looked up, so the measured position is not exchanged
        // for one derived from the text.
        QCOMPARE(f.settings->homeAddress(), address.value_or(QStringLiteral("typed text")));
        QCOMPARE(f.settings->homeCoordinatePinned(), fix);
        QCOMPARE(model.lastGeocoded(AddressKind::home), address);
        QCOMPARE(featuresUsed(recorder).count(AnalyticsFeature::useCurrentLocation), fix ? 1 : 0);
        QCOMPARE(f.addressesConfigured, fix ? 1 : 0);
        QVERIFY(!model.isGeocodingWork());
    }

    void withoutLocationManagerUseWhereIAmDoesNothing()
    {
        PreferencesFixture f;
        // The false makes a model without a location manager. The request is then ignored: not
        // even a short rise of the flag may reach the pane.
        PreferencesViewModel &model = f.makeModel(false);
        QSignalSpy flagChanges(&model, &PreferencesViewModel::isGeocodingHomeChanged);
        model.useCurrentLocation(AddressKind::home);
        QCOMPARE(flagChanges.count(), 0);
    }

    // A baseline measurement: work-bound first, home-bound only after it, both stored or neither.
    void fetchBaseline_data()
    {
        QTest::addColumn<bool>("bothPlaces");
        QTest::addColumn<int>("toWorkStatus");
        QTest::addColumn<int>("toHomeStatus");
        QTest::addColumn<int>("requests");
        QTest::addColumn<std::optional<QString>>("error");
        const std::optional<QString> none;
        const auto rejected = std::optional(PreferencesViewModel::kBaselineKeyRejectedText);
        const auto unavailable = std::optional(PreferencesViewModel::kBaselineUnavailableText);
        QTest::newRow("measured") << true << 200 << 200 << 2 << none;
        // The request count shows where the measurement stops. A failure on the way out means the
        // way back is never asked, so 1; a failure on the way back has both requests behind it, so
        // 2.
        QTest::newRow("key rejected on the way out") << true << 401 << 200 << 1 << rejected;
        QTest::newRow("key rejected on the way back") << true << 200 << 403 << 2 << rejected;
        QTest::newRow("service error") << true << 500 << 200 << 1 << unavailable;
        // 401 and 403 are told apart from other failures as a rejected key; 500 and 422 share the
        // general text.
        QTest::newRow("no route back") << true << 200 << 422 << 2 << unavailable;
        // Nothing to measure between is not a failure: no request, no flag and no error text.
        QTest::newRow("one place missing") << false << 200 << 200 << 0 << none;
    }
    void fetchBaseline()
    {
        QFETCH(bool, bothPlaces);
        QFETCH(int, toWorkStatus);
        QFETCH(int, toHomeStatus);
        QFETCH(int, requests);
        QFETCH(std::optional<QString>, error);
        PreferencesFixture f;
        f.settings->setHomeCoordinate(kHome);
        if (bothPlaces)
            f.settings->setWorkCoordinate(kWork);
        // Recognisable old values, different from each other and from the answers, so that an
        // untouched, a swapped and a freshly measured value can all be told apart.
        f.settings->setBaselineToWorkTime(100);
        f.settings->setBaselineToHomeTime(200);
        f.answerDirections(Response::json(freeFlowAnswer(1500), toWorkStatus),
                           Response::json(freeFlowAnswer(1700), toHomeStatus));
        PreferencesViewModel &model = f.makeModel();

        model.fetchBaseline();
        QCOMPARE(model.isFetchingBaseline(), bothPlaces);
        QVERIFY(PreferencesFixture::settle([&] { return !model.isFetchingBaseline(); }));

        QCOMPARE(f.directionsServer.requestCount(), requests);
        // The paths are checked by position, which pins the order: the way to work is the first
        // request and the way home the second.
        if (requests > 0)
            QVERIFY(f.directionsServer.requests().at(0).rawTarget.contains(kToWorkPath));
        if (requests > 1)
            QVERIFY(f.directionsServer.requests().at(1).rawTarget.contains(kToHomePath));
        QCOMPARE(model.baselineFetchError(), error);
        // Two requests alone do not make a measurement. With 200 out and 403 back, 1500 has been
        // received, yet the settings keep 100 and 200 and no time of measurement is recorded.
        const bool measured = requests == 2 && !error;
        QCOMPARE(f.settings->baselineToWorkTime(), measured ? 1500.0 : 100.0);
        QCOMPARE(f.settings->baselineToHomeTime(), measured ? 1700.0 : 200.0);
        // The clock is not advanced in this test, so the recorded time can be compared exactly.
        QCOMPARE(f.settings->baselineFetchedAt(), measured ? std::optional(f.clock.now()) : std::nullopt);
    }

    // The measuring provider: Mapbox only with the Mapbox baseline on and a key in effect.
    void baselineProvider_data()
    {
        QTest::addColumn<bool>("useMapboxBaseline");
        QTest::addColumn<QString>("keySource");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto key = std::optional<QString>("pk.user-key-1234");
        QTest::newRow("mapbox baseline with key") << true << "user" << key;
        QTest::newRow("mapbox baseline off") << false << "user" << std::optional<QString>();
        // The key text is stored in this row too; its source is what says that no key is in
        // effect.
        QTest::newRow("no key in effect") << true << "none" << std::optional<QString>();
    }
    void baselineProvider()
    {
        QFETCH(bool, useMapboxBaseline);
        QFETCH(QString, keySource);
        QFETCH(std::optional<QString>, expected);
        PreferencesFixture f;
        f.storeBothPlaces();
        f.settings->setMapboxKey(QStringLiteral("pk.user-key-1234"), keySource);
        f.settings->setUseMapboxBaseline(useMapboxBaseline);
        // The rule is checked twice: here as a function of the settings, and at the end through
        // the key the measurement really asked a provider for. The list there must hold exactly
        // one entry.
        QCOMPARE(PreferencesViewModel::baselineProviderKey(*f.settings), expected);
        f.answerDirections(Response::json(freeFlowAnswer(60)), Response::json(freeFlowAnswer(60)));
        PreferencesViewModel &model = f.makeModel();
        model.fetchBaseline();
        QVERIFY(PreferencesFixture::settle([&] { return !model.isFetchingBaseline(); }));
        QCOMPARE(f.baselineProviderKeys, QList<std::optional<QString>>{expected});
    }

    // Two overlapping measurements: the later call's values are stored, the flag stays up until it
    // ends, and the earlier one changes nothing when it ends last.
    void staleMeasurementIsIgnored()
    {
        PreferencesFixture f;
        f.storeBothPlaces();
        int requestNumber = 0;
        // Request 1 is the first measurement's way out, held for 250 ms. Meanwhile the second
        // measurement makes requests 2 and 3 and gets 600 and 700. Request 4 is the first
        // measurement's way back, sent once its delayed 999 has arrived.
        f.directionsServer.setFallback([&](const LocalHttpServer::Request &request) {
            ++requestNumber;
            const bool toWork = request.rawTarget.contains(kToWorkPath);
            // The first measurement's out-bound answer is slow and its values differ.
            Response response =
                Response::json(freeFlowAnswer(requestNumber == 1 ? 999 : (toWork ? 600 : 700)));
            if (requestNumber == 1)
                response.delayMs = 250;
            return response;
        });
        PreferencesViewModel &model = f.makeModel();
        QSignalSpy flagChanges(&model, &PreferencesViewModel::isFetchingBaselineChanged);
        QSignalSpy storedChanges(f.settings.get(), &SettingsStore::baselineToWorkTimeChanged);

        model.fetchBaseline();
        model.fetchBaseline();
        QVERIFY(f.directionsServer.waitForRequests(3));
        QVERIFY(PreferencesFixture::settle([&] { return !model.isFetchingBaseline(); }));
        // Without the fourth request the first measurement would not have finished, and the checks
        // below would say nothing about ignoring it.
        QVERIFY(f.directionsServer.waitForRequests(4)); // the first measurement goes on and ends
        QTest::qWait(50);

        QCOMPARE(f.settings->baselineToWorkTime(), 600.0);
        QCOMPARE(f.settings->baselineToHomeTime(), 700.0);
        // One change only: the 999 of the first measurement was never stored, neither before nor
        // after the 600.
        QCOMPARE(storedChanges.count(), 1);
        // Up at the first call and down when the second measurement ends. The second call does not
        // raise it again, and the late end of the first does not touch it.
        QCOMPARE(flagChanges.count(), 2);
    }

    // Work started by a model whose window is gone still lands in the settings and still asks the
    // engine to poll.
    void workOutlivesTheWindow()
    {
        PreferencesFixture f;
        // Home is known beforehand, so finding the work place completes the pair and the poll
        // request can be observed after the model's owner has let go.
        f.settings->applyGeocodedCoordinate(kHome, AddressKind::home);
        Response slow = Response::json(searchAnswer(kWork));
        // The delay makes sure that the answer is still outstanding when the fixture gives up the
        // model.
        slow.delayMs = 100;
        f.geocodingServer.setRoute("/search", slow);
        f.makeModel();
        // Watches the model without keeping it alive. It has to outlast the reset until the answer
        // is stored, and then go away by itself; the last check waits for that.
        QPointer<PreferencesViewModel> watched(f.model.get());
        f.settings->setWorkAddress(QStringLiteral("2 Work Street"));
        f.model->geocode(AddressKind::work);
        f.model.reset();
        QVERIFY(PreferencesFixture::settle([&] { return f.settings->workCoordinate().has_value(); }));
        QCOMPARE(f.addressesConfigured, 1);
        QVERIFY(PreferencesFixture::settle([&] { return watched.isNull(); }));
    }

    void launchAtLogin_data()
    {
        QTest::addColumn<bool>("registeredBefore");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("blockFolder");
        QTest::addColumn<bool>("settingAfter");
        QTest::newRow("enable") << false << true << false << true;
        QTest::newRow("disable") << true << false << false << false;
        QTest::newRow("enable fails: falls back to off") << false << true << true << false;
    }
    void launchAtLogin()
    {
        QFETCH(bool, registeredBefore);
        QFETCH(bool, enable);
        QFETCH(bool, blockFolder);
        QFETCH(bool, settingAfter);
        PreferencesFixture f;
        // The registration and the setting start in agreement, so each row shows a real change or,
        // where the folder is blocked, a real return to the old state.
        if (registeredBefore)
            QVERIFY(f.loginItem->registerItem());
        if (blockFolder) {
            // A plain file where the autostart folder should be: the entry cannot be written.
            QFile blocker(f.dir.path() + QStringLiteral("/autostart"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        f.settings->setLaunchAtLogin(registeredBefore);
        PreferencesViewModel &model = f.makeModel();

        model.setLaunchAtLogin(enable);
        QCOMPARE(f.settings->launchAtLogin(), enable); // stored first, whatever follows
        // The change of the login item follows in a later turn of the event loop. Before it the
        // setting holds what was asked for; after it, what was achieved: in the blocked row it
        // goes from on back to off.
        QCoreApplication::processEvents();
        QCOMPARE(f.settings->launchAtLogin(), settingAfter);
        QCOMPARE(f.loginItem->status() == LoginItem::Status::enabled, settingAfter);
    }

    // The copy confirmation is cleared by the check 2.1 s after a copy when it is 2 s old by then: a
    // second copy in between keeps the newer one until its own check.
    void copyConfirmation_data()
    {
        // Milliseconds from the first copy to the second, or -1 for no second copy.
        QTest::addColumn<int>("secondCopyAfterMs");
        QTest::addColumn<bool>("shownAfterFirstCheck");
        QTest::newRow("single copy") << -1 << false;
        // At the first copy's check, 2100 ms, the newer confirmation is 2050 ms old, past the 2 s
        // limit, so it goes already then and not at its own check.
        QTest::newRow("second copy within 0.1 s") << 50 << false;
        // At 2100 ms this confirmation is only 1100 ms old and stays; its own check at 3100 ms
        // clears it.
        QTest::newRow("second copy after 1 s") << 1000 << true;
    }
    void copyConfirmation()
    {
        QFETCH(int, secondCopyAfterMs);
        QFETCH(bool, shownAfterFirstCheck);
        PreferencesFixture f;
        DiagnosticsRecorder recorder;
        PreferencesViewModel &model = f.makeModel();

        const QDateTime start = f.clock.now();
        model.copyRecentDiagnostics();
        // The confirmation is the time of the copy itself, which is what lets a later check work
        // out its age.
        QCOMPARE(model.diagnosticsCopyConfirmation(), start);
        if (secondCopyAfterMs >= 0) {
            f.clock.advance(std::chrono::milliseconds(secondCopyAfterMs));
            model.copyRecentDiagnostics();
        }
        // Brings the clock to exactly 2100 ms after the first copy, whatever was spent before the
        // second: after 1000 ms, another 1100. For a single copy, max() turns the -1 into 0.
        f.clock.advance(2100ms - std::chrono::milliseconds(std::max(secondCopyAfterMs, 0)));
        QCOMPARE(model.diagnosticsCopyConfirmation().has_value(), shownAfterFirstCheck);
        // Moves on by the gap between the copies, which lands 2100 ms after the second one. For a
        // single copy this is 0 and nothing changes.
        f.clock.advance(std::chrono::milliseconds(std::max(secondCopyAfterMs, 0)));
        QCOMPARE(model.diagnosticsCopyConfirmation(), std::nullopt);

        const int copies = secondCopyAfterMs >= 0 ? 2 : 1;
        QCOMPARE(f.desktop.clipboard.size(), copies);
        QVERIFY(f.desktop.clipboard.first().startsWith(QStringLiteral("Tolvane")));
        QCOMPARE(featuresUsed(recorder).count(AnalyticsFeature::diagnosticsCopy), copies);
    }

    void savedToText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("text");
        QTest::newRow("in Documents") << "/home/ann/Documents/tolvane-diagnostics-2025-03-09-0705" << "/home/ann"
                                      << "Saved to ~/Documents/tolvane-diagnostics-2025-03-09-0705";
        // A home folder given with a trailing slash must shorten the path just the same, without
        // losing or doubling the separator after the tilde.
        QTest::newRow("home with a slash") << "/home/ann/b" << "/home/ann/" << "Saved to ~/b";
        // A home folder matches only up to a separator. Comparing bare prefixes would turn
        // /home/anna/b into ~a/b.
        QTest::newRow("a neighbour of home") << "/home/anna/b" << "/home/ann" << "Saved to /home/anna/b";
        // The path is tidied before it is shown, so /tmp/x/../b reads /tmp/b, also outside the
        // home folder.
        QTest::newRow("elsewhere") << "/tmp/x/../b" << "/home/ann" << "Saved to /tmp/b";
        // With the root as home every absolute path would lie inside it, so no tilde is used.
        QTest::newRow("home is the root") << "/b" << "/" << "Saved to /b";
    }
    void savedToText()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, text);
        QCOMPARE(PreferencesViewModel::savedToText(path, home), text);
    }

    void exportDiagnosticsBundle_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("saved") << "saved";
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("place taken") << "taken";
        QTest::newRow("saved, no file manager") << "saved unshown";
    }
    void exportDiagnosticsBundle()
    {
        QFETCH(QString, outcome);
        // A fixed local time, because the suggested name is made from it: 9 March 2025, 07:05
        // becomes 2025-03-09-0705.
        PreferencesFixture f(QDateTime(QDate(2025, 3, 9), QTime(7, 5), Qt::LocalTime));
        DiagnosticsRecorder recorder;
        PreferencesViewModel &model = f.makeModel();

        model.exportDiagnosticsBundle();
        QCOMPARE(f.desktop.saveRequests.size(), 1);
        // A short title, and the dialog opens where documents are kept.
        QCOMPARE(f.desktop.saveRequests.first(),
                 (SavePanelRequest{QStringLiteral("tolvane-diagnostics-2025-03-09-0705"), QStringLiteral("Export"),
                                   QStringLiteral("Choose where to save your Tolvane diagnostics bundle."), true,
                                   QStringLiteral("Export Diagnostics"), PreferencesViewModel::exportStartFolder()}));
        // The folder comes from the machine the test runs on, so beyond matching the model's own
        // answer it is checked to exist and to lie in the user's home.
        QVERIFY(QFileInfo(f.desktop.saveRequests.first().startFolder).isDir());
        QVERIFY(f.desktop.saveRequests.first().startFolder.startsWith(QDir::homePath()));
        // The recording desktop keeps the callback instead of opening a dialog. The export is
        // halfway at this point, and the test prepares the outcome before calling it with a path,
        // or with nothing for a cancelled dialog.
        QVERIFY(f.desktop.pendingSave);

        const QString target = f.dir.path() + QStringLiteral("/bundle");
        // The bundle is a folder with files in it, so a plain file at the same path makes the
        // export fail after the user has already chosen the place.
        if (outcome == u"taken") {
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("not a bundle");
        }
        f.desktop.fileManager = outcome != u"saved unshown";
        f.desktop.pendingSave(outcome == u"cancelled" ? std::nullopt : std::optional(target));

        // True for both "saved" and "saved unshown": the bundle is written either way, and only
        // the way the user learns of it differs.
        const bool saved = outcome.startsWith(u"saved");
        // Shown by the file manager, or said in the pane when nothing could show it.
        QCOMPARE(model.exportedBundleNote(), outcome == u"saved unshown"
                                                 ? std::optional(PreferencesViewModel::savedToText(target, QDir::homePath()))
                                                 : std::nullopt);
        QCOMPARE(QFileInfo(target + u'/' + DiagnosticsExporter::kSettingsFileName).exists(), saved);
        // The desktop is asked to show the bundle even when it has no file manager. It is that
        // failed attempt which leads to the note in the pane.
        QCOMPARE(f.desktop.revealed, saved ? QStringList{target} : QStringList{});
        QCOMPARE(featuresUsed(recorder).count(AnalyticsFeature::diagnosticsExport), saved ? 1 : 0);
        // Only a real failure makes a sound and is recorded. A cancelled dialog stays silent: no
        // note, no reported use and no error.
        QCOMPARE(f.desktop.alertSounds, outcome == u"taken" ? 1 : 0);
        QCOMPARE(recorder.errors.size(), outcome == u"taken" ? 1 : 0);
        if (outcome == u"taken") {
            QCOMPARE(recorder.errors.first().kind, PreferencesViewModel::kExportFailedKind);
            QCOMPARE(recorder.errors.first().category, LogCategory::ui);
        }
    }
};

// As in the view's test, the generated moc code has to follow, because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(PreferencesViewModelTest)
#include "tst_preferencesviewmodel.moc"
