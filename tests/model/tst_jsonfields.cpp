/*
 * Checks how the JSON helpers turn values into Decoded results and how they name the place of a
 * failure. Small JSON texts go through `parse` into the readers, with Coordinate as the sample
 * record type. On failure the error key is a dotted path that grows from the inside out, each
 * enclosing field or list index being put in front of it.
 */
#include "model/Coordinate.h"
#include "model/JsonFields.h"

#include <QJsonDocument>
#include <QtTest>

using namespace tolvane;

namespace {
// Text that is malformed or isn't an object becomes an empty object, so a slip in a test literal
// would look like a missing field.
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

class JsonFieldsTest : public QObject {
    Q_OBJECT
private slots:
    void optionalRecord_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("errorKey");
        // A missing field and a null one both read successfully as absent. A field that is present
        // but wrong is an error, never treated as absent.
        QTest::newRow("missing") << "{}" << true << false << "";
        QTest::newRow("null") << R"({"at":null})" << true << false << "";
        QTest::newRow("present") << R"({"at":{"latitude":1,"longitude":2}})" << true << true << "";
        QTest::newRow("not an object") << R"({"at":[1,2]})" << false << false << "at";
        // The inner record reports "longitude", and the reader puts its own field name before it.
        QTest::newRow("broken inside") << R"({"at":{"latitude":1}})" << false << false << "at.longitude";
    }
    void optionalRecord()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(bool, present);
        QFETCH(QString, errorKey);
        const auto value =
            json::readOptionalRecord<Coordinate>(parse(json), QLatin1String("at"), &Coordinate::fromJson);
        QCOMPARE(value.has_value(), readable);
        if (!readable) {
            QCOMPARE(value.error().key, errorKey);
            return;
        }
        QCOMPARE(value->has_value(), present);
        // The first star unwraps the decoding result and the second the optional inside it.
        if (present)
            QCOMPARE(**value, (Coordinate{1, 2}));
    }

    void listOfRecords()
    {
        const QJsonObject object = parse(QStringLiteral(
            R"({"points":[{"latitude":1,"longitude":2},{"latitude":3,"longitude":4}],)"
            R"("broken":[{"latitude":1,"longitude":2},{"latitude":"3","longitude":4}],)"
            R"("mixed":[{"latitude":1,"longitude":2},7]})"));
        const auto points = json::readList<Coordinate>(object, QLatin1String("points"), &Coordinate::fromJson);
        QVERIFY(points.has_value());
        QCOMPARE(*points, (QList<Coordinate>{{1, 2}, {3, 4}}));
        const auto broken = json::readList<Coordinate>(object, QLatin1String("broken"), &Coordinate::fromJson);
        // Indexes count from zero. The second point has its latitude as text, which isn't
        // converted to a number.
        QCOMPARE(broken.error().key, QStringLiteral("broken.1.latitude"));
        const auto mixed = json::readList<Coordinate>(object, QLatin1String("mixed"), &Coordinate::fromJson);
        // The element itself isn't an object, so the path ends at its index.
        QCOMPARE(mixed.error().key, QStringLiteral("mixed.1"));
        const auto missing = json::readList<Coordinate>(object, QLatin1String("none"), &Coordinate::fromJson);
        // Unlike an optional record, a list has to be there.
        QCOMPARE(missing.error().key, QStringLiteral("none"));
    }

    void integers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("value");
        QTest::newRow("integer") << R"({"n":1})" << true << 1;
        // JSON has a single number type, so 1.0 counts as an integer because it has no fraction.
        QTest::newRow("whole double") << R"({"n":1.0})" << true << 1;
        QTest::newRow("negative") << R"({"n":-40})" << true << -40;
        QTest::newRow("fraction") << R"({"n":1.5})" << false << 0;
        QTest::newRow("text") << R"({"n":"1"})" << false << 0;
        QTest::newRow("boolean") << R"({"n":true})" << false << 0;
        // 3000000000 is whole but above the int maximum of 2147483647, so it is refused instead of
        // being wrapped or clamped.
        QTest::newRow("too large") << R"({"n":3000000000})" << false << 0;
        QTest::newRow("null") << R"({"n":null})" << false << 0;
        QTest::newRow("missing") << R"({})" << false << 0;
    }
    void integers()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(int, value);
        const Decoded<int> number = json::readInt(parse(json), QLatin1String("n"));
        QCOMPARE(number.has_value(), readable);
        if (readable)
            QCOMPARE(*number, value);
        else
            QCOMPARE(number.error().key, QStringLiteral("n"));
    }

    void errorMessages()
    {
        const DecodingError inner{QStringLiteral("type"), QStringLiteral("unknown value \"Accident\"")};
        QCOMPARE(inner.message(), QStringLiteral("data corrupted at type: unknown value \"Accident\""));
        QCOMPARE(inner.nestedIn(QStringLiteral("incidents.0")).key, QStringLiteral("incidents.0.type"));
        // With an empty inner key the outer name stands alone, without a trailing dot.
        QCOMPARE(DecodingError{}.nestedIn(QStringLiteral("window")).key, QStringLiteral("window"));
    }
};

QTEST_GUILESS_MAIN(JsonFieldsTest)
#include "tst_jsonfields.moc"
