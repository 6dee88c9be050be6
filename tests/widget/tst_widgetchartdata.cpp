/*
 * Checks the arithmetic behind the commute chart without drawing it: the spans of time and
 * minutes, their ticks, the split into runs at pauses in polling, and the curve through the
 * points. Each `_data` function fills a table, and the test of the same name runs once per row.
 * Instants are written as whole seconds from one fixed origin and turned back into seconds for
 * comparison, so a row can be worked out by hand. The curve is tested on random points instead,
 * against properties that must hold for any input.
 */
#include "widget/CommuteChartData.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace tolvane;
using namespace tolvane::CommuteChartData;

namespace {

// The origin of all instants here. Being in UTC, it has no clock change that could shift a sum of
// seconds.
const QDateTime S = QDateTime(QDate(2025, 3, 4), QTime(16, 0), Qt::UTC);

QDateTime at(qint64 seconds)
{
    return S.addSecs(seconds);
}

// Builds one sample per time. `minutes` may be shorter than `times`: the samples left over get
// 1800 seconds, half an hour. Minutes become seconds here, so 29 is stored as 1740.
QList<CommuteSample> samplesAt(const QList<qint64> &times, const QList<double> &minutes = {})
{
    QList<CommuteSample> samples;
    for (qsizetype i = 0; i < times.size(); ++i) {
        const double travel = i < minutes.size() ? minutes[i] * 60 : 1800;
        samples.append({at(times[i]), travel, 1680, TrafficMood::clear, QStringLiteral("via Elm St")});
    }
    return samples;
}

// The window's ends and the samples are independent, and nothing orders them. Some rows below use
// that to put the whole window before its first sample.
CommuteWindowRecord record(qint64 windowStart, qint64 windowEnd, const QList<qint64> &sampleTimes)
{
    CommuteWindowRecord result;
    result.window = {CommuteWindowSlot::evening, at(windowStart), at(windowEnd)};
    result.direction = CommuteDirection::toHome;
    result.pollingInterval = 180;
    result.samples = samplesAt(sampleTimes);
    return result;
}

// The inverse of `at`, in whole seconds: `secsTo` drops a fraction of a second.
QList<qint64> secondsOf(const QList<QDateTime> &instants)
{
    QList<qint64> result;
    for (const QDateTime &instant : instants)
        result.append(S.secsTo(instant));
    return result;
}

// The tolerance is relative for large values and absolute below 1, so an expected 0 can be
// compared too: 1e-9 there, about 6.8e-7 for 682.6.
bool close(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

// The cubic Bézier in its Bernstein form, applied to x and y alike. At t = 0 it gives `start`, at
// t = 1 `end`.
QPointF bezier(const CurvePiece &piece, double t)
{
    const double u = 1 - t;
    return u * u * u * piece.start + 3 * u * u * t * piece.control1 + 3 * u * t * t * piece.control2 +
           t * t * t * piece.end;
}

} // namespace

class WidgetChartDataTest : public QObject {
    Q_OBJECT
private slots:
    void timeDomainAndTicks_data()
    {
        QTest::addColumn<CommuteWindowRecord>("record");
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<qint64>("upper");
        QTest::addColumn<QList<qint64>>("fourTicks");

        // The four ticks split 2700 seconds into steps of 675. The upper end is not a tick.
        QTest::newRow("no samples: 45 minutes from the window's start, whatever its end")
            << record(0, 600, {}) << qint64(0) << qint64(2700) << QList<qint64>{0, 675, 1350, 2025};
        // Half an hour and a quarter would be 2250 seconds, less than the minimum of 2700, so the
        // minimum wins.
        QTest::newRow("half an hour sampled: the 45-minute minimum")
            << record(0, 10800, {0, 900, 1800}) << qint64(0) << qint64(2700)
            << QList<qint64>{0, 675, 1350, 2025};
        // 3600 seconds and a quarter make 4500, and the ticks stand 4500 / 4 = 1125 apart.
        QTest::newRow("an hour sampled: stretched by a quarter")
            << record(0, 10800, {0, 3600}) << qint64(0) << qint64(4500) << QList<qint64>{0, 1125, 2250, 3375};
        // The stretched span would reach 4500, past the window's end at 4000, so it stops there.
        QTest::newRow("cut at the window's end")
            << record(0, 4000, {0, 3600}) << qint64(0) << qint64(4000) << QList<qint64>{0, 1000, 2000, 3000};
        QTest::newRow("starts at the first sample, not the window")
            << record(-600, 10800, {300, 600}) << qint64(300) << qint64(3000)
            << QList<qint64>{300, 975, 1650, 2325};
        // Cutting at this window's end would put the upper bound before the lower one. The
        // expected span ignores that end and keeps its 45 minutes.
        QTest::newRow("window over before its first sample")
            << record(-3000, -1000, {0, 100}) << qint64(0) << qint64(2700)
            << QList<qint64>{0, 675, 1350, 2025};
        QTest::newRow("first sample at the window's end")
            << record(-3000, 0, {0}) << qint64(0) << qint64(2700) << QList<qint64>{0, 675, 1350, 2025};
    }

    void timeDomainAndTicks()
    {
        QFETCH(CommuteWindowRecord, record);
        QFETCH(qint64, lower);
        QFETCH(qint64, upper);
        QFETCH(QList<qint64>, fourTicks);
        QCOMPARE(timeDomain(record), (DateRange{at(lower), at(upper)}));
        QCOMPARE(secondsOf(timeTicks(record, 4)), fourTicks);
        // Two ticks are the start and the middle. Asking for one or for none both give the start
        // alone.
        QCOMPARE(secondsOf(timeTicks(record, 2)), (QList<qint64>{lower, lower + (upper - lower) / 2}));
        QCOMPARE(secondsOf(timeTicks(record, 1)), QList<qint64>{lower});
        QCOMPARE(secondsOf(timeTicks(record, 0)), QList<qint64>{lower});
    }

    void segmentsAndGaps_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<double>("pollingInterval");
        QTest::addColumn<QList<QList<qint64>>>("runs");

        QTest::newRow("no samples") << QList<qint64>{} << 180.0 << QList<QList<qint64>>{};
        QTest::newRow("one sample") << QList<qint64>{0} << 180.0 << QList<QList<qint64>>{{0}};
        QTest::newRow("three intervals apart: one run")
            << QList<qint64>{0, 540} << 180.0 << QList<QList<qint64>>{{0, 540}};
        // The limit is three polling intervals, inclusive: 3 * 180 = 540 seconds still join, 541
        // part.
        QTest::newRow("a second more: a break")
            << QList<qint64>{0, 541} << 180.0 << QList<QList<qint64>>{{0}, {541}};
        QTest::newRow("two breaks") << QList<qint64>{0, 180, 360, 1000, 1180, 2000} << 180.0
                                    << QList<QList<qint64>>{{0, 180, 360}, {1000, 1180}, {2000}};
        // The same times as the row before, but the limit is now 3 * 240 = 720: the pause of 640
        // seconds no longer breaks the run, the one of 820 still does.
        QTest::newRow("the interval decides") << QList<qint64>{0, 180, 360, 1000, 1180, 2000} << 240.0
                                              << QList<QList<qint64>>{{0, 180, 360, 1000, 1180}, {2000}};
        QTest::newRow("samples at one instant stay together")
            << QList<qint64>{0, 0, 600} << 180.0 << QList<QList<qint64>>{{0, 0}, {600}};
    }

    void segmentsAndGaps()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(double, pollingInterval);
        QFETCH(QList<QList<qint64>>, runs);
        // Distinct travel times, so a sample moved or duplicated between runs shows.
        QList<double> minutes;
        for (qsizetype i = 0; i < times.size(); ++i)
            minutes.append(20 + i);
        const QList<CommuteSample> samples = samplesAt(times, minutes);

        const QList<QList<CommuteSample>> result = segments(samples, pollingInterval);
        QList<CommuteSample> flattened;
        QList<QList<qint64>> resultTimes;
        for (const QList<CommuteSample> &run : result) {
            QVERIFY(!run.isEmpty());
            flattened += run;
            QList<qint64> runTimes;
            for (const CommuteSample &sample : run)
                runTimes.append(S.secsTo(sample.at));
            resultTimes.append(runTimes);
        }
        QCOMPARE(resultTimes, runs);
        // Comparing the times shows where the breaks fall. Comparing the joined runs with the
        // input shows that whole samples came through in order, none lost or doubled.
        QCOMPARE(flattened, samples);

        QList<Gap> expectedGaps;
        // A gap reaches from the last sample of one run to the first of the next, so the two-break
        // row expects 360 to 1000 and 1180 to 2000. With one run or none the loop adds nothing and
        // no gap is expected.
        for (qsizetype i = 1; i < runs.size(); ++i)
            expectedGaps.append({at(runs[i - 1].last()), at(runs[i].first())});
        QCOMPARE(gaps(samples, pollingInterval), expectedGaps);
    }

    void minutesDomainAndTicks_data()
    {
        QTest::addColumn<QList<double>>("minutes");
        QTest::addColumn<double>("baseline"); // NaN for none
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QList<double>>("threeTicks");

        const double none = std::nan("");
        QTest::newRow("nothing") << QList<double>{} << none << 0.0 << 6.0 << QList<double>{2, 4};
        QTest::newRow("a baseline alone")
            << QList<double>{} << 25.0 << 23.0 << 29.0 << QList<double>{24, 26, 28};
        // The baseline counts towards the range: 28 to 41 is 13 minutes. 6% of that is added below
        // and 14% above, giving 28 - 0.78 and 41 + 1.82.
        QTest::newRow("the preview's evening") << QList<double>{29, 30, 32, 31, 34, 36, 39, 41, 40, 38, 37}
                                               << 28.0 << 27.22 << 42.82 << QList<double>{30, 35, 40};
        // One value has no spread, so six minutes are laid around it, two below and four above.
        QTest::newRow("one sample: six minutes, a third below")
            << QList<double>{30} << none << 28.0 << 34.0 << QList<double>{30, 32};
        QTest::newRow("floor at zero keeps the top")
            << QList<double>{1} << none << 0.0 << 5.0 << QList<double>{2, 4};
        // 60 minutes of spread give 3.6 below and 8.4 above. The step is 20, yet 20 itself is no
        // tick: it lies only 3.6 above the bottom edge.
        QTest::newRow("a wide range")
            << QList<double>{20, 80} << none << 16.4 << 88.4 << QList<double>{40, 60, 80};
        QTest::newRow("hours apart: the largest step")
            << QList<double>{10, 600} << none << 0.0 << 682.6
            << QList<double>{120, 180, 240, 300, 360, 420, 480, 540, 600};
    }

    void minutesDomainAndTicks()
    {
        QFETCH(QList<double>, minutes);
        QFETCH(double, baseline);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QList<double>, threeTicks);
        // NaN stands for "no baseline" in the table, whose column holds plain doubles, and becomes
        // an empty optional here.
        const std::optional<double> baselineMinutes =
            std::isnan(baseline) ? std::nullopt : std::optional(baseline);
        const MinutesRange domain =
            minutesDomain(samplesAt(QList<qint64>(minutes.size(), 0), minutes), baselineMinutes);
        QVERIFY2(close(domain.lower, lower) && close(domain.upper, upper),
                 qPrintable(QStringLiteral("%1 ... %2").arg(domain.lower).arg(domain.upper)));
        const QList<double> ticks = minutesTicks(domain, 3);
        // Comes before the loop because a failed comparison leaves the test, which keeps the index
        // within `threeTicks`.
        QCOMPARE(ticks.size(), threeTicks.size());
        for (qsizetype i = 0; i < ticks.size(); ++i)
            QVERIFY2(close(ticks[i], threeTicks[i]), qPrintable(QString::number(ticks[i])));
    }

    void minutesTicksEdges()
    {
        // An empty range, a reversed one and a request for no ticks all give an empty list.
        QCOMPARE(minutesTicks({30, 30}, 3), QList<double>{});
        QCOMPARE(minutesTicks({34, 28}, 3), QList<double>{});
        QCOMPARE(minutesTicks({28, 34}, 0), QList<double>{});
        QCOMPARE(minutesTicks({28, 34}, 1), QList<double>{30}); // a coarser step for fewer ticks
        // A damaged travel time of centuries still gives a drawable number of ticks, at once.
        const MinutesRange absurd = minutesDomain(samplesAt({0, 60}, {1, 1e12}), std::nullopt);
        // With steps of 60 minutes, the largest in the table above, this range would take billions
        // of ticks.
        const QList<double> ticks = minutesTicks(absurd, 3);
        QVERIFY(!ticks.isEmpty());
        QVERIFY(ticks.size() <= 100);
    }

    // The drawn curve passes through every sample and never rises above or dips below the two
    // samples it joins: no invented peaks, no drive time under zero.
    void smoothCurveNeverOvershoots()
    {
        // The fixed seed repeats the same rounds on each run, so the round number in a failure can
        // be found again. The distributions may give other points with another standard library.
        std::mt19937 random(1755100800);
        std::uniform_real_distribution<double> minutes(1, 120);
        std::uniform_int_distribution<int> pick(0, 9);
        for (int round = 0; round < 5000; ++round) {
            // Zero and one point are included; neither has anything to join.
            const int count = std::uniform_int_distribution<int>(0, 14)(random);
            QList<QPointF> points;
            double x = 0;
            for (int i = 0; i < count; ++i) {
                // Kind 0 keeps x and, after the first point, y as well, which makes two equal
                // points. Kind 1 makes a pause of 10 minutes to 2 hours, and kinds below 4 repeat
                // the last y.
                const int kind = pick(random);
                // Mostly regular polls, sometimes a long pause or two at one instant.
                x += kind == 0 ? 0 : kind == 1 ? std::uniform_int_distribution<int>(600, 7200)(random) : 180;
                // Plateaus and steps as well as arbitrary values.
                const double y =
                    !points.isEmpty() && kind < 4 ? points.last().y() : std::round(minutes(random) * 4) / 4;
                points.append({x, y});
            }
            const QList<CurvePiece> pieces = smoothCurve(points);
            // One piece joins each pair of neighbours. The maximum keeps the expected count for no
            // points at 0 instead of -1.
            QCOMPARE(pieces.size(), std::max<qsizetype>(0, points.size() - 1));
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                const CurvePiece &piece = pieces[i];
                QCOMPARE(piece.start, points[i]);
                QCOMPARE(piece.end, points[i + 1]);
                const double low = std::min(piece.start.y(), piece.end.y());
                const double high = std::max(piece.start.y(), piece.end.y());
                double previousX = piece.start.x();
                for (int step = 0; step <= 64; ++step) {
                    const QPointF p = bezier(piece, step / 64.0);
                    if (p.y() < low - 1e-9 || p.y() > high + 1e-9) {
                        QFAIL(qPrintable(QStringLiteral("round %1 piece %2: %3 outside %4..%5")
                                             .arg(round)
                                             .arg(i)
                                             .arg(p.y())
                                             .arg(low)
                                             .arg(high)));
                    }
                    // x must not run backwards within a piece, or the line would show two drive
                    // times for one instant.
                    QVERIFY(p.x() >= previousX - 1e-9 && p.x() <= piece.end.x() + 1e-9);
                    previousX = p.x();
                }
                // Smooth: both pieces leave a shared point with the same slope.
                if (i > 0 && piece.end.x() > piece.start.x() &&
                    pieces[i - 1].end.x() > pieces[i - 1].start.x()) {
                    // The slope on either side of a shared point is read from the control point
                    // next to it. Pieces without width are skipped above, since their slope would
                    // divide by zero.
                    const QPointF in = piece.start - pieces[i - 1].control2;
                    const QPointF out = piece.control1 - piece.start;
                    QVERIFY(std::abs(in.y() / in.x() - out.y() / out.x()) <=
                            1e-9 * std::max(1.0, std::abs(out.y() / out.x())));
                }
            }

            // The same curve in pixel coordinates, y pointing down.
            QList<QPointF> pixels;
            // The axes are scaled differently and y is flipped: (180, 30) becomes (21, 149).
            // Curving the mapped points must give the mapped control points, so the shape does not
            // depend on the units it is computed in.
            const auto toPixel = [](QPointF p) { return QPointF(12 + p.x() * 0.05, 200 - p.y() * 1.7); };
            for (const QPointF &p : points)
                pixels.append(toPixel(p));
            const QList<CurvePiece> drawn = smoothCurve(pixels);
            for (qsizetype i = 0; i < drawn.size(); ++i) {
                for (const auto &[actual, expected] :
                     {std::pair{drawn[i].control1, toPixel(pieces[i].control1)},
                      std::pair{drawn[i].control2, toPixel(pieces[i].control2)}})
                    QVERIFY((actual - expected).manhattanLength() <= 1e-6);
            }
        }
    }
};

// The points and dates need no window system, so a plain core application is enough.
QTEST_GUILESS_MAIN(WidgetChartDataTest)
#include "tst_widgetchartdata.moc"
