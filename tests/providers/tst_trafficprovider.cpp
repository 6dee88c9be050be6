/*
 * Checks the error type and the interface that traffic providers share, with an in-process
 * provider instead of a network. errorTexts_data() makes one row per entry of cases(), and
 * errorTexts() builds the same list again to find the error by index, so both depend on the order
 * in cases(). The later tests run RecordingProvider's tasks through await() and read back what it
 * stored, which shows how a call without options reaches the override that takes them.
 */
#include "providers/TrafficProvider.h"

#include <QtTest>

#include <QCoroTask>

using namespace tolvane;

namespace {

// Records the options it was asked with and answers with that many routes.
class RecordingProvider : public TrafficProvider {
public:
    using TrafficProvider::fetchRoutes;

    QString name() const override { return QStringLiteral("mock"); }
    ProviderCapabilities capabilities() const override { return {true, false}; }

    // Stores the arguments before it looks at the token, so a cancelled call leaves its record
    // too. With the default options it answers R0, R1 and R2, with 60, 120 and 180 as the second
    // argument; a maxRoutes of 0 or less gives an empty result that still counts as success.
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                CancelToken token) override
    {
        lastFrom = from;
        lastTo = to;
        lastOptions = options;
        if (token.isCancelled())
            co_return std::unexpected(TrafficProviderError::network(Error::url(UrlError::cancelled)));
        RouteResult result;
        for (int i = 0; i < options.maxRoutes; ++i)
            result.routes.append(Route::make(QStringLiteral("R%1").arg(i), 60.0 * (i + 1), 60, 1000, {from, to}));
        co_return result;
    }

    FreeFlowTimeTask fetchFreeFlowTime(Coordinate, Coordinate, CancelToken) override
    {
        co_return std::unexpected(TrafficProviderError::noRoute());
    }

    Coordinate lastFrom;
    Coordinate lastTo;
    // Empty until the first fetchRoutes() call, so comparing it with default options also proves
    // that the override ran.
    std::optional<RouteRequestOptions> lastOptions;
};

// Runs the event loop until the task has finished and hands back its result, so a test can stay an
// ordinary function. The task is moved because it can't be copied.
template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TrafficProviderTest : public QObject {
    Q_OBJECT
private slots:
    void errorTexts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("utf8");
        const std::vector<TrafficProviderError> errors = cases();
        // The texts stand in the order of cases(). \xE2\x80\x94 is the UTF-8 form of a long dash;
        // the space after it also ends the hex escape, which would otherwise take in following hex
        // digits.
        const QList<QByteArray> texts{
            "Too many requests \xE2\x80\x94 the traffic service asked us to slow down.",
            "Too many requests \xE2\x80\x94 the traffic service asked us to slow down.",
            "The traffic service returned an error (HTTP 503).",
            "The traffic service returned an error (HTTP 0).",
            "The traffic service returned an error (HTTP -1).",
            "The traffic service returned an error (InvalidInput).",
            "The traffic service returned an error ().",
            "Network error: The request timed out.",
            "Network error: Could not connect to the server.",
            "Network error: custom text",
            "Couldn't read the traffic service's response.",
            "Couldn't read the traffic service's response.",
            "No route found between the two locations.",
            "Couldn't find a location for that address.",
            "Invalid API key. Check your Mapbox key in Settings.",
        };
        // Needs one name for each text, in the same order: the loop below reads it with the index
        // of texts, and the size comparison doesn't look at it.
        const char *names[] = {"rate limited with wait", "rate limited without wait", "http 503", "http 0",
                               "http negative", "api error", "api error empty", "network time-out",
                               "network url error without text", "network other error", "decoding",
                               "decoding from reader", "no route", "geocoding failed", "invalid key"};
        QCOMPARE(errors.size(), size_t(texts.size()));
        for (int i = 0; i < texts.size(); ++i)
            QTest::newRow(names[i]) << i << texts[i];
    }
    void errorTexts()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, utf8);
        QCOMPARE(cases().at(index).errorDescription().toUtf8(), utf8);
    }

    void payloads()
    {
        QCOMPARE(TrafficProviderError::rateLimited(12.5).retryAfter(), 12.5);
        QVERIFY(!TrafficProviderError::rateLimited().retryAfter());
        QCOMPARE(TrafficProviderError::httpStatus(429).statusCode(), 429);
        QCOMPARE(TrafficProviderError::apiError(QStringLiteral("NoSegment")).apiCode(), "NoSegment");
        const TrafficProviderError network = TrafficProviderError::network(Error::url(UrlError::timedOut));
        QCOMPARE(network.kind(), TrafficProviderError::Kind::network);
        QCOMPARE(network.underlying()->code, UrlError::timedOut);
        QVERIFY(!TrafficProviderError::noRoute().underlying());
        // A DecodingError becomes a general Error in the Cocoa domain, and its path,
        // routes.0.distance, has to survive in the description.
        const TrafficProviderError decoding =
            TrafficProviderError::decoding(DecodingError{QStringLiteral("routes.0.distance"), QStringLiteral("missing")});
        QCOMPARE(decoding.kind(), TrafficProviderError::Kind::decoding);
        QCOMPARE(decoding.underlying()->domain, QString::fromLatin1(kCocoaErrorDomain));
        QVERIFY(decoding.underlying()->description.contains(QLatin1String("routes.0.distance")));
    }

    void cancellation()
    {
        QVERIFY(TrafficProviderError::network(Error::url(UrlError::cancelled)).isCancellation());
        QVERIFY(!TrafficProviderError::network(Error::url(UrlError::timedOut)).isCancellation());
        // The kind counts as well as the code: the same cancelled error under decoding is no
        // cancellation.
        QVERIFY(!TrafficProviderError::decoding(Error::url(UrlError::cancelled)).isCancellation());
        QVERIFY(!TrafficProviderError::noRoute().isCancellation());
    }

    void defaultOptions()
    {
        const RouteRequestOptions options;
        QCOMPARE(options.maxRoutes, 3);
        QVERIFY(options.includeAlternatives);
    }

    void engineRequestUsesDefaultOptions()
    {
        RecordingProvider provider;
        // Through the base reference the call uses the overload without options, which must fill
        // in the defaults: 3 routes are asked for, so 3 come back.
        TrafficProvider &asInterface = provider;
        const Coordinate home{47.6, -122.3}, work{47.7, -122.2};
        const auto result = await(asInterface.fetchRoutes(home, work, CancelToken()));
        QVERIFY(result.has_value());
        QCOMPARE(result->routes.size(), 3);
        QCOMPARE(provider.lastOptions, RouteRequestOptions{});
        QCOMPARE(provider.lastFrom, home);
        QCOMPARE(provider.lastTo, work);

        // This call compiles because of the using-declaration in RecordingProvider; its
        // four-argument override would otherwise hide the base overload.
        const auto viaDerived = await(provider.fetchRoutes(work, home, CancelToken()));
        QCOMPARE(provider.lastFrom, work);
        QCOMPARE(viaDerived->routes.size(), 3);
    }

    void errorsPassThroughUnchanged()
    {
        RecordingProvider provider;
        CancelToken token;
        // Cancelled before the call, so the provider's first check ends it; the error has to come
        // back through the base overload still recognisable as a cancellation.
        token.cancel();
        const auto result = await(static_cast<TrafficProvider &>(provider).fetchRoutes({}, {}, token));
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isCancellation());
        const auto freeFlow = await(provider.fetchFreeFlowTime({}, {}, CancelToken()));
        QCOMPARE(freeFlow.error().kind(), TrafficProviderError::Kind::noRoute);
        QCOMPARE(provider.capabilities(), (ProviderCapabilities{true, false}));
    }

private:
    // Builds a fresh list per call. A new entry needs a text and a name at the same position in
    // errorTexts_data().
    static std::vector<TrafficProviderError> cases()
    {
        return {
            TrafficProviderError::rateLimited(30),
            TrafficProviderError::rateLimited(),
            TrafficProviderError::httpStatus(503),
            TrafficProviderError::httpStatus(0),
            TrafficProviderError::httpStatus(-1),
            TrafficProviderError::apiError(QStringLiteral("InvalidInput")),
            TrafficProviderError::apiError(QString()),
            TrafficProviderError::network(Error::url(UrlError::timedOut)),
            TrafficProviderError::network(Error(QString::fromLatin1(kUrlErrorDomain), UrlError::cannotConnectToHost)),
            TrafficProviderError::network(Error(QStringLiteral("Other"), 7, QStringLiteral("custom text"))),
            TrafficProviderError::decoding(Error(QStringLiteral("Other"), 1, QStringLiteral("bad"))),
            TrafficProviderError::decoding(DecodingError{QStringLiteral("code"), QStringLiteral("missing")}),
            TrafficProviderError::noRoute(),
            TrafficProviderError::geocodingFailed(),
            TrafficProviderError::invalidAPIKey(),
        };
    }
};

QTEST_GUILESS_MAIN(TrafficProviderTest)
#include "tst_trafficprovider.moc"
