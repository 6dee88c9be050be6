/*
 * Compares the sentence that explains a traffic mood with complete expected texts, which pins
 * rounding, signs and wording together. Records come from explanation(), which fixes the direction
 * and thresholds and takes the mood as given, so no test here depends on how a mood is chosen.
 * Decimal formatting, record equality and the raw texts of the baseline origins are checked beside
 * it. A slot ending in _data() fills a table, and Qt Test runs the slot of the same name once per
 * row.
 */
#include "model/BaselineOrigin.h"
#include "model/DecimalText.h"
#include "model/MoodExplanation.h"

#include <QLocale>
#include <QtTest>

#include <cmath>

using namespace tolvane;

// The macro has to stand outside any namespace, hence the full names. It lets the two enumerations
// travel as columns of summary_data().
Q_DECLARE_METATYPE(tolvane::BaselineOrigin)
Q_DECLARE_METATYPE(tolvane::TrafficMood)

namespace {

// The leading blank joins this to the sentence before it. The numbers restate what explanation()
// passes in: ratios 1.2 and 1.5, and a minimum delay of 300 seconds written as 5 minutes.
const QString kThresholds = QStringLiteral(" Yellow needs ≥1.20× and +5 min; red needs ≥1.50×.");

MoodExplanation explanation(double current, double baseline, BaselineOrigin origin, TrafficMood mood)
{
    return MoodExplanation{CommuteDirection::toWork, current, baseline, origin, 1.2, 1.5, 300, mood};
}

} // namespace

class MoodExplanationTest : public QObject {
    Q_OBJECT
private slots:
    void summary_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<BaselineOrigin>("origin");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QString>("text");
        // 1920 s is 32 min and 1500 s is 25 min; 1920 / 1500 = 1.28 and the 420 s between them
        // make +7 min.
        QTest::newRow("slower than usual")
            << 1920.0 << 1500.0 << BaselineOrigin::auto_ << TrafficMood::moderate
            << "Moderate — 32 min vs 25 min baseline (auto-calibrated) = 1.28×, +7 min." + kThresholds;
        QTest::newRow("ahead of the baseline")
            << 1380.0 << 1500.0 << BaselineOrigin::manual << TrafficMood::clear
            << "Clear — 23 min vs 25 min baseline (manual) = 0.92×, 2 min ahead." + kThresholds;
        // A zero baseline must not be divided by: the ratio is written as 0.00, while the
        // difference still counts the full 25 minutes.
        QTest::newRow("no baseline")
            << 1500.0 << 0.0 << BaselineOrigin::providerFallback << TrafficMood::unknown
            << "Unknown — 25 min vs 0 min baseline (provider typical — no calibration "
               "stored) = 0.00×, +25 min." +
                   kThresholds;
        // The difference is rounded from the seconds, not taken from the two rounded times. Both
        // 1529 s and 1471 s show as 25 min, yet 58 s apart gives +1 min.
        QTest::newRow("58 seconds round to a minute")
            << 1529.0 << 1471.0 << BaselineOrigin::auto_ << TrafficMood::clear
            << "Clear — 25 min vs 25 min baseline (auto-calibrated) = 1.04×, +1 min." + kThresholds;
        QTest::newRow("plus 30 seconds")
            << 1530.0 << 1500.0 << BaselineOrigin::manual << TrafficMood::clear
            << "Clear — 26 min vs 25 min baseline (manual) = 1.02×, +1 min." + kThresholds;
        // Half a minute rounds away from zero on both sides: 24.5 becomes 25 and -0.5 becomes 1
        // min ahead. One second less, in the next row, rounds to zero and takes the plus form.
        QTest::newRow("minus 30 seconds")
            << 1470.0 << 1500.0 << BaselineOrigin::manual << TrafficMood::clear
            << "Clear — 25 min vs 25 min baseline (manual) = 0.98×, 1 min ahead." + kThresholds;
        QTest::newRow("minus 29 seconds")
            << 1471.0 << 1500.0 << BaselineOrigin::manual << TrafficMood::clear
            << "Clear — 25 min vs 25 min baseline (manual) = 0.98×, +0 min." + kThresholds;
        QTest::newRow("provider fallback")
            << 2700.0 << 1500.0 << BaselineOrigin::providerFallback << TrafficMood::heavy
            << "Heavy — 45 min vs 25 min baseline (provider typical — no calibration "
               "stored) = 1.80×, +20 min." +
                   kThresholds;
    }
    void summary()
    {
        QFETCH(double, current);
        QFETCH(double, baseline);
        QFETCH(BaselineOrigin, origin);
        QFETCH(TrafficMood, mood);
        QFETCH(QString, text);
        QCOMPARE(explanation(current, baseline, origin, mood).summary(), text);
    }

    void summaryCharacters()
    {
        const QString text = explanation(1920, 1500, BaselineOrigin::auto_, TrafficMood::moderate).summary();
        // Code points given as numbers do not depend on how the compiler reads this source file,
        // unlike the literals in summary_data().
        QVERIFY(text.contains(QChar(0x2014)));
        QVERIFY(text.contains(QChar(0x00D7)));
        QVERIFY(text.contains(QChar(0x2265)));
        QVERIFY(!text.contains(u'\n'));
    }

    void summaryIgnoresTheLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        MoodExplanation record = explanation(1920, 1500, BaselineOrigin::auto_, TrafficMood::moderate);
        record.currentTime = 1234567;
        const QString text = record.summary();
        // The default locale is process-wide, and a failing check returns from the slot at once.
        // Restoring it before the checks keeps German formatting out of later tests.
        QLocale::setDefault(previous);
        // 1234567 s is 20576.1 min, and divided by 1500 it is 823.04. German rules would group the
        // thousands and write a decimal comma.
        QVERIFY2(text.startsWith(QStringLiteral("Moderate — 20576 min vs 25 min")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("= 823.04×")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("≥1.20×")));
    }

    void thresholdsAreWrittenWithTwoDecimals()
    {
        MoodExplanation record = explanation(600, 1200, BaselineOrigin::auto_, TrafficMood::clear);
        record.yellowRatio = 1.125;
        record.redRatio = 2;
        record.minimumDelay = 90;
        // 1.125 is exact in binary, so it is a true tie and goes to the even digit, 1.12. The
        // delay of 90 s is 1.5 min and rounds up to 2, so minutes and ratios follow different tie
        // rules.
        QCOMPARE(record.summary(),
                 QStringLiteral("Clear — 10 min vs 20 min baseline (auto-calibrated) = 0.50×, "
                                "10 min ahead. Yellow needs ≥1.12× and +2 min; red needs ≥2.00×."));
    }

    void fixedDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("exact tie rounds to even") << 1.125 << 2 << "1.12";
        QTest::newRow("binary value below the tie") << 1.135 << 2 << "1.14";
        QTest::newRow("whole") << 2.0 << 2 << "2.00";
        QTest::newRow("one decimal") << 1.26 << 1 << "1.3";
        QTest::newRow("no decimals, half to even") << 2.5 << 0 << "2";
        // The sign survives even when the digits round to zero.
        QTest::newRow("negative zero") << -0.001 << 2 << "-0.00";
        QTest::newRow("large") << 1e20 << 1 << "100000000000000000000.0";
        QTest::newRow("nan") << std::nan("") << 2 << "nan";
        QTest::newRow("infinity") << -HUGE_VAL << 2 << "-inf";
    }
    void fixedDecimals()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(fixedDecimalText(value, decimals), text);
    }

    void equality()
    {
        const MoodExplanation a = explanation(1920, 1500, BaselineOrigin::auto_, TrafficMood::moderate);
        MoodExplanation b = a;
        QCOMPARE(a, b);
        b.baselineOrigin = BaselineOrigin::manual;
        QVERIFY(a != b);
        b = a;
        b.direction = CommuteDirection::toHome;
        QVERIFY(a != b);
    }

    void baselineOriginTexts()
    {
        QCOMPARE(rawValue(BaselineOrigin::manual), QStringLiteral("manual"));
        // The trailing underscore exists because auto is a C++ keyword; the raw text goes without
        // it.
        QCOMPARE(rawValue(BaselineOrigin::auto_), QStringLiteral("auto"));
        QCOMPARE(rawValue(BaselineOrigin::providerFallback), QStringLiteral("providerFallback"));
        QCOMPARE(fromRawValue<BaselineOrigin>(u"auto"), BaselineOrigin::auto_);
        QCOMPARE(fromRawValue<BaselineOrigin>(u"Auto"), std::nullopt);
        QCOMPARE(allCases<BaselineOrigin>().size(), size_t(3));
    }
};

QTEST_GUILESS_MAIN(MoodExplanationTest)
#include "tst_moodexplanation.moc"
