// The Traffic pane's rules without widgets: the masked key, the two provider rows in each key and
// error state, the baseline summary, the typed-minutes field, and the threshold summaries with
// their hints.

#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "ui/preferences/SchedulePresenter.h"
#include "ui/preferences/TrafficPanePresenter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
namespace P = TrafficPanePresenter;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(tolvane::ProviderRowModel::Mark)
Q_DECLARE_METATYPE(tolvane::ProviderRowModel::Action)

namespace {

struct Store {
    QTemporaryDir dir;
    test::FakeClock clock{QDateTime(QDate(2026, 12, 15), QTime(17, 0), Qt::UTC)};
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore settings{defaults, clock};
};

const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QString kBullets = QString(12, QChar(0x2022));

} // namespace

class TrafficPanePresenterTest : public QObject {
    Q_OBJECT

private slots:
    // The provider without a key is an open routing server here: it is named for what it is, and
    // nothing claims a request limit it does not have or the other platform's maps service.
    void keylessProviderTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("row name") << TrafficText::appleMaps;
        QTest::newRow("row detail") << TrafficText::appleMapsDetail;
        QTest::newRow("footer with a key") << TrafficText::footerWithKey;
        QTest::newRow("footer without a key") << TrafficText::footerWithoutKey;
        QTest::newRow("schedule footer without a key") << ScheduleText::footerWithoutKey;
    }
    void keylessProviderTexts()
    {
        QFETCH(QString, text);
        QVERIFY(!text.contains(QStringLiteral("Apple")));
        QVERIFY(!text.contains(QStringLiteral("no request limit")));
        QVERIFY(!text.contains(QStringLiteral("Built in")));
        QCOMPARE(TrafficText::appleMaps, QStringLiteral("OpenStreetMap routing"));
        QCOMPARE(TrafficText::footerWithKey,
                 QStringLiteral("Mapbox adds live congestion colors, traffic incidents, and a truer free-flow "
                                "time. Removing the key falls back to OpenStreetMap routing."));
    }

    void maskedKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("masked");
        QTest::newRow("own key") << "pk.eyJ1IjoiYSJ9.xyz"
                                 << "byok"
                                 << "pk.e " + kBullets + " \u00b7 your key";
        QTest::newRow("other source") << "pk.eyJ1IjoiYSJ9.xyz"
                                      << "bundled"
                                      << "pk.e " + kBullets + " \u00b7 included";
        QTest::newRow("short key") << "abc"
                                   << "byok"
                                   << "abc " + kBullets + " \u00b7 your key";
        QTest::newRow("combining accent is one character") << "e\u0301abcdef"
                                                           << "byok"
                                                           << "e\u0301abc " + kBullets + " \u00b7 your key";
        QTest::newRow("emoji with skin tone") << "\U0001F44D\U0001F3FDabcd"
                                              << "byok"
                                              << "\U0001F44D\U0001F3FDabc " + kBullets + " \u00b7 your key";
    }

    void maskedKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, source);
        QFETCH(QString, masked);
        QCOMPARE(P::maskedKey(key, source), masked);
    }

    void providerRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<std::optional<QString>>("errorKind");
        QTest::addColumn<bool>("mapboxActive");
        QTest::addColumn<ProviderRowModel::Mark>("appleMark");
        QTest::addColumn<ProviderRowModel::Mark>("mapboxMark");
        using Mark = ProviderRowModel::Mark;
        const std::optional<QString> none;
        const std::optional<QString> rejected = QStringLiteral("invalid_api_key");
        QTest::newRow("no key") << ""
                                << "none" << none << false << Mark::checkmark << Mark::none;
        QTest::newRow("key with source none") << "pk.abcdef"
                                              << "none" << none << false << Mark::checkmark << Mark::none;
        QTest::newRow("own source without key") << ""
                                                << "byok" << none << false << Mark::checkmark << Mark::none;
        QTest::newRow("own key") << "pk.abcdef"
                                 << "byok" << none << true << Mark::none << Mark::checkmark;
        QTest::newRow("own key rejected") << "pk.abcdef"
                                          << "byok" << rejected << true << Mark::none << Mark::keyRejected;
        QTest::newRow("other failure") << "pk.abcdef"
                                       << "byok" << std::optional<QString>(QStringLiteral("network")) << true
                                       << Mark::none << Mark::checkmark;
        QTest::newRow("rejection without a key shows nothing")
            << ""
            << "none" << rejected << false << Mark::checkmark << Mark::none;
    }

    void providerRows()
    {
        QFETCH(QString, key);
        QFETCH(QString, source);
        QFETCH(std::optional<QString>, errorKind);
        QFETCH(bool, mapboxActive);
        QFETCH(ProviderRowModel::Mark, appleMark);
        QFETCH(ProviderRowModel::Mark, mapboxMark);
        Store store;
        store.settings.setMapboxAPIKey(key);
        store.settings.setMapboxKeySource(source);
        const TrafficPaneModel model = P::present(store.settings, errorKind, {}, kUS);

        QCOMPARE(model.keyInEffect, mapboxActive);
        QCOMPARE(model.appleMaps.isActive, !mapboxActive);
        QCOMPARE(model.mapbox.isActive, mapboxActive);
        QCOMPARE(model.appleMaps.mark(), appleMark);
        QCOMPARE(model.mapbox.mark(), mapboxMark);
        QCOMPARE(model.appleMaps.labelOpacity(), mapboxActive ? 0.75 : 1.0);
        QCOMPARE(model.mapbox.labelOpacity(), mapboxActive ? 1.0 : 0.75);
        QCOMPARE(model.appleMaps.detail, TrafficText::appleMapsDetail);
        QCOMPARE(model.appleMaps.symbol, QStringLiteral("map.fill"));
        QCOMPARE(model.appleMaps.action, ProviderRowModel::Action::none);
        QCOMPARE(model.mapbox.detailIsKey, mapboxActive);
        QCOMPARE(model.mapbox.symbol,
                 mapboxActive ? QStringLiteral("bolt.fill") : QStringLiteral("key.fill"));
        QCOMPARE(model.mapbox.detail,
                 mapboxActive ? P::maskedKey(key, source) : TrafficText::mapboxDetailWithoutKey);
        QCOMPARE(model.mapbox.action,
                 mapboxActive ? ProviderRowModel::Action::none : ProviderRowModel::Action::addKey);
        QCOMPARE(model.showKeyActions, mapboxActive);
        QCOMPARE(model.showMapboxBaselineSwitch, mapboxActive);
        QCOMPARE(model.trafficFooter,
                 mapboxActive ? TrafficText::footerWithKey : TrafficText::footerWithoutKey);
        QVERIFY(
            TrafficText::footerWithoutKey.endsWith(TrafficText::accountPageAddress + QStringLiteral(".")));
    }

    void summaries_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<double>>("toWork");
        QTest::addColumn<std::optional<double>>("toHome");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("detail");
        const std::optional<QString> none;
        const std::optional<double> absent;
        QTest::newRow("nothing") << none << absent << absent << false << "Not measured yet" << none;
        QTest::newRow("one direction")
            << none << std::optional(2400.0) << absent << true << "Not measured yet" << none;
        QTest::newRow("both, dated") << none << std::optional(2400.0) << std::optional(2700.0) << true
                                     << "40 min to work \u00b7 45 min to home"
                                     << std::optional<QString>(QStringLiteral("measured Dec 15, 2026"));
        QTest::newRow("both, undated") << none << std::optional(2400.0) << std::optional(2700.0) << false
                                       << "40 min to work \u00b7 45 min to home" << none;
        QTest::newRow("fraction dropped, hours") << none << std::optional(3599.0) << std::optional(4500.0)
                                                 << false << "59 min to work \u00b7 1h 15m to home" << none;
        QTest::newRow("whole hour") << none << std::optional(3600.0) << std::optional(3659.0) << false
                                    << "1h to work \u00b7 1h to home" << none;
        QTest::newRow("failed measurement")
            << std::optional<QString>(QStringLiteral("Baseline not available \u2014 try again"))
            << std::optional(2400.0) << std::optional(2700.0) << true
            << "Baseline not available \u2014 try again" << none;
    }

    void summaries()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<double>, toWork);
        QFETCH(std::optional<double>, toHome);
        QFETCH(bool, dated);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, detail);
        const std::optional<QDateTime> at =
            dated ? std::optional(QDateTime(QDate(2026, 12, 15), QTime(12, 0))) : std::nullopt;
        const BaselineSummaryModel summary = P::baselineSummary(error, toWork, toHome, at, kUS);
        QCOMPARE(summary.isError, error.has_value());
        QCOMPARE(summary.text, text);
        QCOMPARE(summary.detail, detail);
    }

    void typedMinutes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<std::optional<double>>("stored");
        QTest::addColumn<bool>("stamped");
        const std::optional<double> removed;
        QTest::newRow("minutes") << "45" << true << std::optional(2700.0) << true;
        QTest::newRow("grouped") << "1,234" << true << std::optional(74040.0) << true;
        QTest::newRow("empty removes") << "" << true << removed << false;
        QTest::newRow("zero removes") << "0" << true << removed << false;
        QTest::newRow("negative removes") << "-3" << true << removed << false;
        QTest::newRow("words are refused") << "soon" << false << std::optional(1800.0) << false;
        QTest::newRow("fractions are refused") << "4.5" << false << std::optional(1800.0) << false;
        QTest::newRow("too large for seconds")
            << "999999999999999999" << false << std::optional(1800.0) << false;
    }

    void typedMinutes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, applied);
        QFETCH(std::optional<double>, stored);
        QFETCH(bool, stamped);
        Store store;
        const QDateTime earlier(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC);
        store.settings.setBaselineToWorkTime(1800.0);
        store.settings.setBaselineFetchedAt(earlier);
        const auto minutes = P::parseTypedMinutes(typed, kUS);
        QCOMPARE(minutes.has_value(), applied);
        if (minutes)
            P::applyTypedMinutes(store.settings, CommuteDirection::toWork, *minutes, store.clock.now());
        QCOMPARE(store.settings.baselineToWorkTime(), stored);
        QCOMPARE(store.settings.baselineFetchedAt(), std::optional(stamped ? store.clock.now() : earlier));
    }

    void minuteView_data()
    {
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<std::optional<qint64>>("minutes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << std::optional<double>() << std::optional<qint64>() << "";
        QTest::newRow("rounds up") << std::optional(3599.0) << std::optional<qint64>(60) << "60";
        QTest::newRow("half away from zero") << std::optional(90.0) << std::optional<qint64>(2) << "2";
        QTest::newRow("just under half") << std::optional(89.9) << std::optional<qint64>(1) << "1";
        QTest::newRow("grouping") << std::optional(74040.0) << std::optional<qint64>(1234) << "1,234";
    }

    void minuteView()
    {
        QFETCH(std::optional<double>, seconds);
        QFETCH(std::optional<qint64>, minutes);
        QFETCH(QString, shown);
        QCOMPARE(P::minutesOf(seconds), minutes);
        QCOMPARE(P::typedMinutesText(minutes, kUS), shown);
    }

    void thresholds_data()
    {
        QTest::addColumn<double>("yellow");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("floor");
        QTest::addColumn<std::optional<double>>("toWork");
        QTest::addColumn<std::optional<double>>("toHome");
        QTest::addColumn<QString>("sluggish");
        QTest::addColumn<std::optional<QString>>("sluggishHint");
        QTest::addColumn<QString>("heavy");
        QTest::addColumn<std::optional<QString>>("heavyHint");
        const std::optional<QString> none;
        const auto hint = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const std::optional<double> absent;
        QTest::newRow("defaults") << 1.2 << 1.5 << 5.0 << std::optional(2400.0) << absent
                                  << "1.20\u00d7 and at least 5 min lost"
                                  << hint("+8 min on your 40-min drive") << "1.50\u00d7"
                                  << hint("+20 min on your 40-min drive");
        QTest::newRow("no baseline") << 1.2 << 1.5 << 5.0 << absent << absent
                                     << "1.20\u00d7 and at least 5 min lost" << none << "1.50\u00d7" << none;
        QTest::newRow("home baseline only")
            << 1.2 << 1.5 << 5.0 << absent << std::optional(3000.0) << "1.20\u00d7 and at least 5 min lost"
            << hint("+10 min on your 50-min drive") << "1.50\u00d7" << hint("+25 min on your 50-min drive");
        QTest::newRow("to-work baseline wins")
            << 1.2 << 1.5 << 5.0 << std::optional(2400.0) << std::optional(3000.0)
            << "1.20\u00d7 and at least 5 min lost" << hint("+8 min on your 40-min drive") << "1.50\u00d7"
            << hint("+20 min on your 40-min drive");
        QTest::newRow("ratio of one")
            << 1.0 << 1.5 << 5.0 << std::optional(2400.0) << absent << "1.00\u00d7 and at least 5 min lost"
            << none << "1.50\u00d7" << hint("+20 min on your 40-min drive");
        QTest::newRow("extra rounds to zero")
            << 1.2 << 1.2 << 5.0 << std::optional(120.0) << absent << "1.20\u00d7 and at least 5 min lost"
            << none << "1.20\u00d7" << none;
        QTest::newRow("floor fraction dropped")
            << 1.35 << 1.75 << 7.9 << std::optional(0.0) << absent << "1.35\u00d7 and at least 7 min lost"
            << none << "1.75\u00d7" << none;
    }

    void thresholds()
    {
        QFETCH(double, yellow);
        QFETCH(double, red);
        QFETCH(double, floor);
        QFETCH(std::optional<double>, toWork);
        QFETCH(std::optional<double>, toHome);
        QFETCH(QString, sluggish);
        QFETCH(std::optional<QString>, sluggishHint);
        QFETCH(QString, heavy);
        QFETCH(std::optional<QString>, heavyHint);
        Store store;
        store.settings.setMoodYellowRatio(yellow);
        store.settings.setMoodRedRatio(red);
        store.settings.setMoodMinimumDelayMinutes(floor);
        store.settings.setBaselineSource(BaselineSource::manual);
        store.settings.setBaselineToWorkTime(toWork);
        store.settings.setBaselineToHomeTime(toHome);
        // The ratio is written with a full stop whatever the user's locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const TrafficPaneModel model = P::present(store.settings, std::nullopt, {});
        QLocale::setDefault(previous);
        QCOMPARE(model.sluggish.name, TrafficText::sluggish);
        QCOMPARE(model.sluggish.summary, sluggish);
        QCOMPARE(model.sluggish.hint, sluggishHint);
        QCOMPARE(model.heavy.summary, heavy);
        QCOMPARE(model.heavy.hint, heavyHint);
    }

    void measureAgain_data()
    {
        QTest::addColumn<bool>("places");
        QTest::addColumn<bool>("fetching");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no places") << false << false << false;
        QTest::newRow("places") << true << false << true;
        QTest::newRow("measuring") << true << true << false;
    }

    void measureAgain()
    {
        QFETCH(bool, places);
        QFETCH(bool, fetching);
        QFETCH(bool, enabled);
        Store store;
        if (places) {
            store.settings.setHomeCoordinate(Coordinate{42.0, -83.0});
            store.settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        }
        const TrafficPaneModel model =
            P::present(store.settings, std::nullopt, {fetching, std::nullopt}, kUS);
        QCOMPARE(model.measureEnabled, enabled);
        QCOMPARE(model.isFetchingBaseline, fetching);
        QCOMPARE(model.baselineSource, BaselineSource::auto_);
        QCOMPARE(model.summary.text, TrafficText::notMeasuredYet);
    }
};

QTEST_MAIN(TrafficPanePresenterTest)
#include "tst_trafficpanepresenter.moc"
