#include "providers/Polyline6.h"
#include "support/Fixtures.h"
#include "support/PolylineEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using tolvane::Coordinate;
using tolvane::Polyline6::decode;
using tolvane::test::encodePolyline6;
using tolvane::test::encodePolylineValue;

namespace {

QList<Coordinate> points(const QList<std::pair<qint64, qint64>> &micro)
{
    QList<Coordinate> list;
    for (const auto &[lat, lon] : micro)
        list.append(Coordinate{double(lat) / 1e6, double(lon) / 1e6});
    return list;
}

} // namespace

class Polyline6Test : public QObject {
    Q_OBJECT
private slots:
    void decodes_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QList<Coordinate>>("expected");

        const auto line =
            QList<std::pair<qint64, qint64>>{{38'500'000, -120'200'000}, {40'700'000, -120'950'000}};
        const QString lineText = encodePolyline6(line);
        QCOMPARE(lineText, QStringLiteral("_izlhA~rlgdF_{geC~ywl@"));

        QTest::newRow("empty text") << QString() << QList<Coordinate>();
        QTest::newRow("two points") << lineText << points(line);
        QTest::newRow("repeated point kept") << encodePolyline6({{1, 2}, {1, 2}}) << points({{1, 2}, {1, 2}});
        QTest::newRow("edge latitudes and longitudes kept")
            << encodePolyline6({{90'000'000, -180'000'000}, {-90'000'000, 180'000'000}})
            << points({{90'000'000, -180'000'000}, {-90'000'000, 180'000'000}});
        QTest::newRow("out of range skipped, sums kept")
            << encodePolyline6(
                   {{89'000'000, 10}, {91'000'000, 20}, {45'000'000, -180'000'001}, {45'000'000, 30}})
            << points({{89'000'000, 10}, {45'000'000, 30}});
        QTest::newRow("ends after a latitude change: longitude change 0")
            << encodePolyline6({{1'000'000, 2'000'000}}) + encodePolylineValue(500'000)
            << points({{1'000'000, 2'000'000}, {1'500'000, 2'000'000}});
        QTest::newRow("ends inside a value: completed with the chunks read")
            << QStringLiteral("_") // one chunk with the continuation bit: accumulator 0
            << points({{0, 0}});
        QTest::newRow("non-ASCII character ends the list")
            << lineText + QStringLiteral("\u00e9") + encodePolyline6({{1, 1}}) << points(line);
        QTest::newRow("code 128 ends the list")
            << lineText + QString(QChar(char16_t(0x80))) + QStringLiteral("??") << points(line);
        QTest::newRow("second value of a pair fails: pair adds nothing")
            << lineText + encodePolylineValue(5) + QStringLiteral("\u00ff") << points(line);
        QTest::newRow("ASCII joined by a combining mark ends the list")
            << lineText + QStringLiteral("?\u0301?") << points(line);
        QTest::newRow("ASCII joined by a zero-width joiner ends the list")
            << lineText + QStringLiteral("?\u200d?") << points(line);
        // A line feed is code 10: chunk -53, low bits 11, value -6 millionths.
        QTest::newRow("line feed is a value") << QStringLiteral("\n?") << points({{-6, 0}});
        QTest::newRow("carriage return and line feed read as one line feed")
            << QStringLiteral("\r\n?") << points({{-6, 0}});
        // A lone carriage return is code 13: low bits 14, value 7.
        QTest::newRow("lone carriage return") << QStringLiteral("\r?") << points({{7, 0}});
        QTest::newRow("carriage return at the end") << QStringLiteral("?\r") << points({{0, 7}});
        // A character outside ASCII later in the text changes how the text is walked, not what the
        // characters before it read as.
        QTest::newRow("carriage return and line feed, non-ASCII later")
            << QStringLiteral("\r\n?\u00e9") << points({{-6, 0}});
        QTest::newRow("carriage return at the end, non-ASCII later")
            << QStringLiteral("?\r\u00e9") << points({{0, 7}});
        // Codes below 63 give negative chunks: their low five bits count and the value ends.
        QTest::newRow("characters below 63 end a value") << QStringLiteral(" !") << points({{-1, 1}});
        // Sums past the 64-bit range come only from malformed text; nothing after them is returned.
        // (Wrapped around, the fourth sum would land back in range at -4 millionths.)
        constexpr qint64 huge = std::numeric_limits<qint64>::max() / 2;
        const QString hugeStep = encodePolylineValue(huge) + encodePolylineValue(0);
        QTest::newRow("overflowing sums stop the list")
            << encodePolyline6({{1, 1}}) + hugeStep + hugeStep + hugeStep + hugeStep << points({{1, 1}});
        // Twenty chunks of all ones: bits past the 64-bit accumulator are lost, leaving -1 as a
        // signed accumulator, which reads as 0.
        QTest::newRow("over-long value drops the high bits")
            << QString(20, QChar(u'~')) + QStringLiteral("??") << points({{0, 0}});
    }

    void decodes()
    {
        QFETCH(QString, encoded);
        QFETCH(QList<Coordinate>, expected);
        const QList<Coordinate> decoded = decode(encoded);
        QCOMPARE(decoded.size(), expected.size());
        for (qsizetype i = 0; i < decoded.size(); ++i) {
            QVERIFY2(std::abs(decoded[i].latitude - expected[i].latitude) < 1e-9,
                     qPrintable(QString::number(i)));
            QVERIFY2(std::abs(decoded[i].longitude - expected[i].longitude) < 1e-9,
                     qPrintable(QString::number(i)));
        }
    }

    // Lines at precisions 0, 5 and 6 with their points, read at six places: coordinates scale by
    // the difference in precision and points that leave the valid range disappear.
    void vectors_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QJsonArray>("points");
        const QJsonArray vectors =
            QJsonDocument::fromJson(tolvane::test::fixture(QStringLiteral("polyline/vectors.json")))
                .object()
                .value("vectors")
                .toArray();
        QVERIFY(vectors.size() >= 15);
        for (const QJsonValue &value : vectors) {
            const QJsonObject vector = value.toObject();
            QTest::newRow(qPrintable(vector.value("name").toString()))
                << vector.value("encoded").toString() << vector.value("precision").toInt()
                << vector.value("points").toArray();
        }
    }
    void vectors()
    {
        QFETCH(QString, encoded);
        QFETCH(int, precision);
        QFETCH(QJsonArray, points);
        QVERIFY(!points.isEmpty());
        compareWithVector(encoded, precision, points);
    }

    // The published vectors of the third-party corpus, when it is beside the project.
    void corpusVectors()
    {
        TOLVANE_SKIP_WITHOUT_CORPUS();
        const QJsonArray vectors =
            QJsonDocument::fromJson(tolvane::test::corpusFile(QStringLiteral("polyline/vectors.json")))
                .object()
                .value("vectors")
                .toArray();
        QVERIFY(vectors.size() >= 20);
        for (const QJsonValue &value : vectors) {
            const QJsonObject vector = value.toObject();
            compareWithVector(vector.value("encoded").toString(), vector.value("precision").toInt(),
                              vector.value("coordinates").toArray());
            if (QTest::currentTestFailed())
                return;
        }
    }

private:
    static void compareWithVector(const QString &encoded, int precision, const QJsonArray &points)
    {
        const double scale = std::pow(10.0, precision - 6);
        QList<Coordinate> expected;
        for (const QJsonValue &pair : points) {
            const Coordinate point{pair[0].toDouble() * scale, pair[1].toDouble() * scale};
            if (std::abs(point.latitude) <= 90 && std::abs(point.longitude) <= 180)
                expected.append(point);
        }
        const QList<Coordinate> decoded = decode(encoded);
        QCOMPARE(decoded.size(), expected.size());
        for (qsizetype i = 0; i < decoded.size(); ++i) {
            QVERIFY2(std::abs(decoded[i].latitude - expected[i].latitude) < 1e-6, qPrintable(encoded));
            QVERIFY2(std::abs(decoded[i].longitude - expected[i].longitude) < 1e-6, qPrintable(encoded));
        }
    }
};

QTEST_GUILESS_MAIN(Polyline6Test)
#include "tst_polyline6.moc"
