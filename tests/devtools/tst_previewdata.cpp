/*
 * Checks the sample commute data and the preview context built on it against literal expectations,
 * then checks that using them leaves stored user data unchanged. Results are flattened into short
 * text lines, so a table row can state a whole route and a mismatch prints readably. Places and
 * the route line are checked by distance and order rather than exact coordinates. The last test
 * seeds a settings file, a secret store and a container folder, runs the preview code over them,
 * and compares what is stored before and after.
 */
#include "engine/CommuteViewModel.h"
#include "model/TrafficMood.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/SecretStore.h"
#include "platform/storage/UserDefaults.h"
#include "settings/KeychainHelper.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "ui/devtools/PreviewData.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tolvane;

namespace {

// Great-circle distance by the haversine formula on a sphere of 6371 km. Latitudes and longitudes
// come in as degrees and are converted first, because the trigonometric functions take radians.
double kilometresBetween(const Coordinate &a, const Coordinate &b)
{
    constexpr double kEarthRadiusKm = 6371.0;
    const double toRadians = M_PI / 180.0;
    const double dLat = (b.latitude - a.latitude) * toRadians;
    const double dLon = (b.longitude - a.longitude) * toRadians;
    const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(a.latitude * toRadians) *
                                                           std::cos(b.latitude * toRadians) *
                                                           std::pow(std::sin(dLon / 2), 2);
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(h));
}

// One letter per congestion segment, in route order, so a stretch reads as a picture: low, low,
// heavy gives "LLH". A route without congestion data gives "absent", while an empty list gives an
// empty string, which keeps the two cases apart in a comparison.
QString levels(const std::optional<QList<CongestionSegment>> &segments)
{
    if (!segments)
        return QStringLiteral("absent");
    QString text;
    for (const CongestionSegment &segment : *segments) {
        switch (segment.level) {
        case CongestionLevel::low:
            text += u'L';
            break;
        case CongestionLevel::moderate:
            text += u'M';
            break;
        case CongestionLevel::heavy:
            text += u'H';
            break;
        case CongestionLevel::severe:
            text += u'S';
            break;
        case CongestionLevel::unknown:
            text += u'?';
            break;
        }
    }
    return text;
}

// "id minutes/normal minutes congestion" per route.
QStringList describe(const RouteResult &result)
{
    QStringList lines;
    // Times are divided by 60 to give minutes, so the first moderate route reads "SR 99-42000-9
    // 40/30 ..." in the table below. The order of routes is kept, so a reordering fails the
    // comparison too.
    for (const Route &route : result.routes)
        lines << QStringLiteral("%1 %2/%3 %4")
                     .arg(route.id)
                     .arg(route.travelTime / 60)
                     .arg(route.normalTravelTime / 60)
                     .arg(levels(route.segmentCongestion));
    return lines;
}

// The whole file as bytes. A file that cannot be opened gives a marker text instead of empty
// bytes, so a deleted file never compares equal to an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs the private slots as tests and feeds each row of a "_data" slot to the slot of the
// same name. A failed QVERIFY or QCOMPARE returns from its slot at once, so later checks there may
// rely on earlier ones.
class TestPreviewData : public QObject {
    Q_OBJECT

private slots:
    void results_data()
    {
        QTest::addColumn<RouteResult>("result");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<int>("incidents");
        // In each of the three results only the first route has congestion, always twenty
        // segments; the alternatives must report none at all, not an empty list.
        QTest::newRow("clear") << PreviewData::clearResult()
                               << QStringList{"via I-5-38000-9 31/30 LLLLLLLLLLLLLLLLLLLL",
                                              "via Aurora Ave N-32000-0 39/38 absent",
                                              "via I-405-45000-0 47/46 absent"}
                               << 0;
        QTest::newRow("moderate") << PreviewData::moderateResult()
                                  << QStringList{"SR 99-42000-9 40/30 LLLLLMMMMLLLLLLLLLLL",
                                                 "I-5-38000-0 47/35 absent",
                                                 "Rainier Ave S-35000-0 51/40 absent"}
                                  << 0;
        // Equal names, distinct identifiers.
        QTest::newRow("heavy") << PreviewData::heavyResult()
                               << QStringList{"via I-5, SR 99-44000-9 95/36 LMMHHSSHHSHMHHSMMLLL",
                                              "via I-5, SR 99-48000-0 103/40 absent"}
                               << 2;
    }
    void results()
    {
        QFETCH(RouteResult, result);
        QFETCH(QStringList, routes);
        QFETCH(int, incidents);
        QCOMPARE(describe(result), routes);
        QCOMPARE(result.incidents.size(), incidents);
        QCOMPARE(result.routes.first().polylineCoordinates, PreviewData::previewLine());
        // Fetched three minutes ago by the real clock.
        const qint64 age = result.fetchedAt.secsTo(QDateTime::currentDateTimeUtc());
        // The lower bound is the three minutes themselves. The five seconds above it allow for
        // time passing since the rows were built, as Qt Test fills the whole table before it runs
        // the first row.
        QVERIFY2(age >= 180 && age <= 185, qPrintable(QString::number(age)));
    }

    void heavyRouteCarriesItsNoticeAndIncidents()
    {
        const RouteResult heavy = PreviewData::heavyResult();
        QCOMPARE(heavy.routes[0].advisoryNotices, QStringList{"Construction on Airport Way S"});
        QVERIFY(heavy.routes[1].advisoryNotices.isEmpty());
        const TrafficIncident &accident = heavy.incidents[0];
        QCOMPARE(accident.description, QStringLiteral("Multi-vehicle accident on I-5 near exit 164"));
        QCOMPARE(accident.severity, IncidentSeverity::severe);
        QCOMPARE(accident.type, IncidentType::accident);
        QVERIFY(accident.isClosed);
        QCOMPARE(accident.lanesBlocked, (QStringList{"left", "left center"}));
        const TrafficIncident &works = heavy.incidents[1];
        QCOMPARE(works.description, QStringLiteral("Road construction on Airport Way S"));
        QCOMPARE(works.severity, IncidentSeverity::major);
        QCOMPARE(works.type, IncidentType::construction);
        QVERIFY(!works.isClosed);
        QCOMPARE(works.lanesBlocked, QStringList{"right"});

        // The accident lies beside the middle of the line, the works north of it.
        const QList<Coordinate> line = PreviewData::previewLine();
        // Index 4 is the middle of the nine points; index 2, used for the works, is a quarter of
        // the way along.
        QVERIFY(kilometresBetween(accident.location, line[4]) < 1.0);
        QVERIFY(works.location.latitude > accident.location.latitude);
        QVERIFY(kilometresBetween(works.location, line[2]) < 1.0);
    }

    void lineRunsSouthFromHomeToWork()
    {
        const QList<Coordinate> line = PreviewData::previewLine();
        QCOMPARE(line.size(), 9);
        QCOMPARE(line.first(), PreviewData::homePlace());
        QCOMPARE(line.last(), PreviewData::workPlace());
        const double straight = kilometresBetween(PreviewData::homePlace(), PreviewData::workPlace());
        QVERIFY2(straight > 29.5 && straight < 32.5, qPrintable(QString::number(straight)));
        const double west = std::min(PreviewData::homePlace().longitude, PreviewData::workPlace().longitude);
        const double east = std::max(PreviewData::homePlace().longitude, PreviewData::workPlace().longitude);
        // Starts at 1 because each point is compared with the one before. The strict comparison
        // also rules out repeated latitudes. The 0.03 degrees let the road bend a little outside
        // the span between the two ends.
        for (qsizetype i = 1; i < line.size(); ++i) {
            QVERIFY(line[i].latitude < line[i - 1].latitude);
            QVERIFY(line[i].longitude > west - 0.03 && line[i].longitude < east + 0.03);
        }
    }

    void readsAreFreshValues()
    {
        // Equal answers; each read takes its own fetch time (checked against the clock above).
        const RouteResult first = PreviewData::heavyResult();
        const RouteResult second = PreviewData::heavyResult();
        QCOMPARE(first.routes, second.routes);
        QCOMPARE(first.incidents, second.incidents);
        // Not strictly less: both reads can fall within the same clock tick.
        QVERIFY(first.fetchedAt <= second.fetchedAt);
    }

    void viewModelShowsAFreshFetch()
    {
        QTemporaryDir dir;
        // Nothing creates this file, so no stored preference can shift the mood thresholds checked
        // below.
        PreviewContext context(dir.filePath("no-defaults.plist"));
        const RouteResult heavy = PreviewData::heavyResult();
        const auto viewModel = context.makeViewModel(heavy);
        QVERIFY(viewModel->currentResult());
        QCOMPARE(describe(*viewModel->currentResult()), describe(heavy));
        QVERIFY(!viewModel->isLoading());
        QCOMPARE(viewModel->consecutiveFailures(), 0);
        // The time shown is the result's own fetch time, three minutes back, not the moment the
        // view model was made.
        QCOMPARE(viewModel->lastUpdated(), std::optional<QDateTime>(heavy.fetchedAt));
        QCOMPARE(viewModel->direction(), CommuteDirection::toWork);
        QVERIFY(!viewModel->isPolling());
        QVERIFY(!viewModel->isDevMode());
        // The engine's own rule against the default thresholds: 95 against 36 minutes is heavy.
        QCOMPARE(viewModel->mood(), TrafficMood::heavy);
        // The views read the preview places from the settings.
        QCOMPARE(context.settings().effectiveHomeCoordinate(), std::optional(PreviewData::homePlace()));
        QCOMPARE(context.settings().effectiveWorkCoordinate(), std::optional(PreviewData::workPlace()));
    }

    // Everything preview renders run on leaves the user's stored settings, secrets, settings export
    // and the widget's snapshot exactly as they were, however the views change settings meanwhile.
    void leavesTheUsersFilesAlone()
    {
        QTemporaryDir dir;
        const QString container = dir.filePath("container");
        QVERIFY(QDir().mkpath(container));
        // Set before the preview context exists, so that the container it would resolve is the
        // folder watched here.
        qputenv(AppGroupContainer::kOverrideVariable, container.toUtf8());
        const QString snapshot = QDir(container).filePath("current.json");
        {
            // The inner scope closes the file, which flushes the text to disk before anything
            // reads it.
            QFile file(snapshot);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"schema":1,"user":"mine"})");
        }
        const QString defaultsPath = dir.filePath("defaults.plist");
        {
            UserDefaults defaults(defaultsPath);
            defaults.set("moodRedRatio", 1.9);
            defaults.set("moodTuningDefaultsVersion", 2);
            defaults.set("appTheme", "dark");
        }
        // These stand for the user's own secrets in the shared store. The preview context must
        // neither show them, hence the empty home address below, nor overwrite them.
        KeychainHelper::set(SecretStore::shared(), QStringLiteral("12 User Street"),
                            KeychainHelper::kHomeAddress);
        KeychainHelper::set(SecretStore::shared(), QStringLiteral("12.5,45.25"),
                            KeychainHelper::kHomeCoordinate);
        // Taken after all the seeding, so any later difference comes from the preview code. Hidden
        // files are listed as well, to catch a leftover temporary file.
        const QByteArray defaultsBefore = contents(defaultsPath);
        const QStringList containerBefore = QDir(container).entryList(QDir::Files | QDir::Hidden);

        {
            // Opened on the user's own settings path, the case where a stray write would do harm.
            // The scope destroys the context before the comparisons, so writes made during its
            // destruction would be caught too.
            PreviewContext context(defaultsPath);
            // The user's preferences as they stand...
            QCOMPARE(context.settings().moodRedRatio(), 1.9);
            // ...never their places or secrets.
            QVERIFY(context.settings().homeAddress().isEmpty());
            // Each view model is dropped as soon as it is made, which runs its construction and
            // destruction once for every sample result.
            for (const RouteResult &result :
                 {PreviewData::clearResult(), PreviewData::moderateResult(), PreviewData::heavyResult()})
                context.makeViewModel(result);
            SettingsStore &store = context.settings();
            // The new values differ from the seeded ones, for example 2.5 against 1.9, so a leak
            // into the user's storage would show.
            store.setHomeAddress(QStringLiteral("Sample Street 1"));
            store.setMoodRedRatio(2.5);
            store.setMapboxKey(QStringLiteral("pk.sample"), QStringLiteral("byok"));
            // Asks for pending writes now, so that they happen before the comparison rather than
            // after it.
            store.flushPendingWrites(true);
        }
        // Runs the event loop for a moment, giving work still queued after the context is gone a
        // chance to do its damage before the checks.
        QTest::qWait(50);

        QCOMPARE(contents(defaultsPath), defaultsBefore);
        QCOMPARE(KeychainHelper::get(SecretStore::shared(), KeychainHelper::kHomeAddress),
                 QStringLiteral("12 User Street"));
        QCOMPARE(KeychainHelper::get(SecretStore::shared(), KeychainHelper::kHomeCoordinate),
                 QStringLiteral("12.5,45.25"));
        // No Mapbox key was seeded, so the entry must still be absent, not merely empty.
        QCOMPARE(KeychainHelper::get(SecretStore::shared(), KeychainHelper::kMapboxAPIKey), std::nullopt);
        QCOMPARE(QDir(container).entryList(QDir::Files | QDir::Hidden), containerBefore);
        QCOMPARE(contents(snapshot), QByteArray(R"({"schema":1,"user":"mine"})"));
        qunsetenv(AppGroupContainer::kOverrideVariable);
    }
};

// The moc output is included after this because a class with Q_OBJECT declared in a .cpp file
// needs its generated code in the same translation unit.
QTEST_MAIN(TestPreviewData)
#include "tst_previewdata.moc"
