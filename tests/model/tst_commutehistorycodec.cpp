/*
 * Pins down the history file format from both sides: what the encoder writes or refuses, and what
 * the strict decoder takes. One full snapshot is the base, and the reading tests encode it and
 * then change single pieces of its text, so its values and the edited strings must be kept in
 * step. decode() reports a failure, whereas read() and readFile() turn it into the not-configured
 * snapshot, so tests of bad input compare against that value.
 */
#include "model/CommuteHistoryCodec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tolvane;

namespace {

QDateTime utc(const char *text)
{
    // The trailing Z makes the parsed time UTC; a text that does not parse gives an invalid date,
    // which the encoder refuses.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

CommuteWindowRecord fullRecord()
{
    CommuteWindowRecord record;
    record.window = {CommuteWindowSlot::evening, utc("2025-03-04T16:00:00Z"), utc("2025-03-04T19:00:00Z")};
    record.direction = CommuteDirection::toHome;
    record.pollingInterval = 180;
    // The values are chosen to stress the format: whole and fractional numbers, a slash and quotes
    // in the names. The fractions are exact in binary, so they compare equal after a round trip.
    record.samples = {
        {utc("2025-03-04T16:05:00Z"), 1500, 1620, TrafficMood::clear, QStringLiteral("via A/B Road")},
        {utc("2025-03-04T16:08:00Z"), 1712.25, 1620, TrafficMood::moderate, QStringLiteral("via \"Ring\"")}};
    // A delay may be negative: 1500 seconds against the samples' baseline of 1620 is -120.
    record.alternates = {{QStringLiteral("via Elm"), 1500, -120}, {QStringLiteral("via Oak"), 2460.5, 540}};
    // The second incident has an empty detail, which must survive the round trip and which the
    // test of identities relies on.
    record.incidents = {{QStringLiteral("ACCIDENT"), QStringLiteral("Collision near Exit 4"),
                         IncidentSeverity::major, QStringLiteral("bolt.trianglebadge.exclamationmark")},
                        {QStringLiteral("CONSTRUCTION"), QString(), IncidentSeverity::minor,
                         QStringLiteral("wrench.and.screwdriver")}};
    return record;
}

CommuteHistorySnapshot fullSnapshot()
{
    CommuteHistorySnapshot snapshot;
    snapshot.isConfigured = true;
    snapshot.activeRecord = fullRecord();
    // The samples are carried over from the evening record, so a text such as a sample's date
    // occurs twice in the encoded file.
    CommuteWindowRecord last = fullRecord();
    last.window = {CommuteWindowSlot::morning, utc("2025-03-04T07:00:00Z"), utc("2025-03-04T09:30:00Z")};
    last.direction = CommuteDirection::toWork;
    // Leaves one record with an empty list, so that both empty and filled incidents are written.
    last.incidents.clear();
    snapshot.lastCompletedRecord = last;
    snapshot.nextWindow =
        CommuteWindow{CommuteWindowSlot::morning, utc("2025-03-05T07:00:00Z"), utc("2025-03-05T09:30:00Z")};
    // Differs from the 180 in the records, so an edit of "pollingInterval":300 can only hit the
    // snapshot's own value.
    snapshot.pollingInterval = 300;
    return snapshot;
}

// A valid version-1 file in the writer's own form; cases below edit it textually.
QByteArray validFile()
{
    // The optional is used unchecked, so the fixture must stay one that the encoder accepts.
    return *CommuteHistoryCodec::encode(fullSnapshot());
}

// Replaces the first occurrence and leaves later ones as they are, so one edit brings in one wrong
// value.
QByteArray edited(const QByteArray &file, const char *from, const char *to)
{
    QByteArray result = file;
    const qsizetype at = result.indexOf(from);
    // Aborts the run if the text is gone. Otherwise, after a change of the fixture, a row would
    // quietly test the unedited file.
    if (at < 0)
        qFatal("fixture text not found: %s", from);
    return result.replace(at, qstrlen(from), to);
}

} // namespace

class CommuteHistoryCodecTest : public QObject {
    Q_OBJECT
private slots:
    void minimalSnapshotHasExactlyItsRequiredKeys()
    {
        CommuteHistorySnapshot snapshot;
        snapshot.isConfigured = true;
        snapshot.pollingInterval = 900;
        const QByteArray bytes = *CommuteHistoryCodec::encode(snapshot);
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        // Absent optionals must leave out their keys altogether, not write them as null.
        QStringList keys = root.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"isConfigured", "pollingInterval", "schemaVersion"}));
        // Whole seconds are written without a decimal point, the schema as an integer.
        QVERIFY2(bytes.contains("\"pollingInterval\":900") && !bytes.contains("900.0"), bytes.constData());
        QVERIFY2(bytes.contains("\"schemaVersion\":1"), bytes.constData());
        QCOMPARE(CommuteHistoryCodec::decode(bytes), snapshot);
    }

    void fullSnapshotRoundTrips()
    {
        const CommuteHistorySnapshot snapshot = fullSnapshot();
        const QByteArray bytes = *CommuteHistoryCodec::encode(snapshot);
        QVERIFY2(bytes.contains("\"start\":\"2025-03-04T16:00:00Z\""), bytes.constData());
        QVERIFY2(bytes.contains("\"travelTime\":1712.25"), bytes.constData());
        // The file is a single line; a line break within a text would be written as an escape.
        QVERIFY(!bytes.contains('\n'));
        QCOMPARE(CommuteHistoryCodec::decode(bytes), snapshot);
        // read() must give the same snapshot as decode() when the file is good.
        QCOMPARE(CommuteHistoryCodec::read(bytes), snapshot);
    }

    // The file is written by hand, byte by byte: it must be the compact JSON QJsonDocument itself
    // writes, with keys in order, texts escaped where JSON needs it and numbers that read back
    // exactly.
    void writesCanonicalJson()
    {
        CommuteHistorySnapshot snapshot = fullSnapshot();
        // A reference into the local snapshot, so the edits below go into what is encoded.
        QList<CommuteSample> &samples = snapshot.activeRecord->samples;
        samples.first().routeName = QString::fromUtf8("via \"A\\B\"\n\t\r\b\f\u0001\u001f\u007f "
                                                      "Stra\u00dfe \u4e1c\u4eac \U0001F697 \u2028");
        // 0.1 has no exact binary form, so the writer must give enough digits to read the same
        // double back; the next value also calls for an exponent.
        samples.last().travelTime = 0.1;
        samples.last().baseline = 1e-05;
        snapshot.activeRecord->alternates.first().travelTime = 123456789.125;
        snapshot.activeRecord->alternates.first().delaySeconds = -1.5e300;
        // This is 2^53 + 1, which a double can't hold: the literal itself becomes
        // 9007199254740992, and that is the value that must come back.
        snapshot.activeRecord->alternates.last().delaySeconds = 9007199254740993.0;
        // A real backslash followed by u0041. Without escaping the backslash, it would read back
        // as the letter A.
        snapshot.activeRecord->incidents.first().detail = QStringLiteral("\\u0041 \"quoted\"");

        const QByteArray bytes = *CommuteHistoryCodec::encode(snapshot);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // Parsing and writing again with Qt must give the same bytes, which checks key order,
        // escapes and number forms at once.
        QCOMPARE(bytes, document.toJson(QJsonDocument::Compact));
        QCOMPARE(CommuteHistoryCodec::decode(bytes), snapshot);
    }

    void notConfiguredValue()
    {
        const CommuteHistorySnapshot &value = CommuteHistorySnapshot::notConfigured();
        QCOMPARE(value.schemaVersion, 1);
        QVERIFY(!value.isConfigured);
        QVERIFY(!value.activeRecord && !value.lastCompletedRecord && !value.nextWindow);
        QCOMPARE(value.pollingInterval, 60.0);
    }

    // Each row is a whole file; `readable` says whether the strict reader takes it, and a readable
    // file's `check` names what must hold of the result.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("check");

        const QByteArray valid = validFile();
        QTest::newRow("writer's own file") << valid << true << "full";
        QTest::newRow("minimal, keys in another order")
            << QByteArray(R"({"pollingInterval":120,"isConfigured":false,"schemaVersion":1})") << true
            << "minimal";
        QTest::newRow("whole numbers written with a point")
            << QByteArray(R"({"schemaVersion":1,"isConfigured":false,"pollingInterval":120.0})") << true
            << "minimal";
        QTest::newRow("null optionals read as absent")
            << QByteArray(R"({"schemaVersion":1,"isConfigured":false,"pollingInterval":120,)"
                          R"("activeRecord":null,"lastCompletedRecord":null,"nextWindow":null})")
            << true << "minimal";
        // Adds one unknown key at the root and one inside a record, as the reader must skip them
        // at any depth tried here.
        QTest::newRow("unknown keys ignored")
            << edited(edited(valid, "\"isConfigured\"", "\"future\":{\"x\":[1,2]},\"isConfigured\""),
                      "\"routeName\"", "\"note\":null,\"routeName\"")
            << true << "full";
        QTest::newRow("schema 2 decodes")
            << edited(valid, "\"schemaVersion\":1", "\"schemaVersion\":2") << true << "schema2";

        // The old array moves under the unknown key x, so the text stays valid JSON and the null
        // is the one thing wrong.
        QTest::newRow("samples null")
            << edited(valid, "\"samples\":[", "\"samples\":null,\"x\":[") << false << "";
        QTest::newRow("samples missing") << edited(valid, "\"samples\":[", "\"samplez\":[") << false << "";
        QTest::newRow("fractional date")
            << edited(valid, "2025-03-04T16:05:00Z", "2025-03-04T16:05:00.500Z") << false << "";
        // 17:05 at +01:00 is the same instant as 16:05Z, so it is refused for its form, not its
        // value.
        QTest::newRow("date with offset")
            << edited(valid, "2025-03-04T16:05:00Z", "2025-03-04T17:05:00+01:00") << false << "";
        QTest::newRow("date only") << edited(valid, "2025-03-04T16:05:00Z", "2025-03-04") << false << "";
        // 1741104300 is that same instant in seconds since 1970; a correct number is still not a
        // date text.
        QTest::newRow("date as number")
            << edited(valid, "\"2025-03-04T16:05:00Z\"", "1741104300") << false << "";
        QTest::newRow("schema as text")
            << edited(valid, "\"schemaVersion\":1", "\"schemaVersion\":\"1\"") << false << "";
        QTest::newRow("schema fractional")
            << edited(valid, "\"schemaVersion\":1", "\"schemaVersion\":1.5") << false << "";
        QTest::newRow("schema missing")
            << edited(valid, "\"schemaVersion\":1", "\"schemaVersio\":1") << false << "";
        QTest::newRow("configured as number")
            << edited(valid, "\"isConfigured\":true", "\"isConfigured\":1") << false << "";
        QTest::newRow("configured null")
            << edited(valid, "\"isConfigured\":true", "\"isConfigured\":null") << false << "";
        QTest::newRow("interval as text")
            << edited(valid, "\"pollingInterval\":300", "\"pollingInterval\":\"300\"") << false << "";
        // 1e999 is well-formed JSON but lies beyond the range of a double.
        QTest::newRow("interval overflows to infinity")
            << edited(valid, "\"pollingInterval\":300", "\"pollingInterval\":1e999") << false << "";
        QTest::newRow("travel time as text")
            << edited(valid, "\"travelTime\":1500", "\"travelTime\":\"1500\"") << false << "";
        QTest::newRow("route name as number")
            << edited(valid, "\"routeName\":\"via A/B Road\"", "\"routeName\":7") << false << "";
        QTest::newRow("mood in other case")
            << edited(valid, "\"mood\":\"clear\"", "\"mood\":\"Clear\"") << false << "";
        QTest::newRow("unknown direction")
            << edited(valid, "\"direction\":\"toHome\"", "\"direction\":\"home\"") << false << "";
        QTest::newRow("slot in other case")
            << edited(valid, "\"slot\":\"evening\"", "\"slot\":\"Evening\"") << false << "";
        QTest::newRow("unknown severity")
            << edited(valid, "\"severity\":\"major\"", "\"severity\":\"critical\"") << false << "";
        // Puts a number ahead of the good samples: one bad element fails the whole file, and is
        // not skipped.
        QTest::newRow("sample not an object")
            << edited(valid, "\"samples\":[", "\"samples\":[1,") << false << "";
        QTest::newRow("active record not an object")
            << QByteArray(
                   R"({"schemaVersion":1,"isConfigured":false,"pollingInterval":120,"activeRecord":[]})")
            << false << "";
        QTest::newRow("next window missing its end")
            << QByteArray(R"({"schemaVersion":1,"isConfigured":true,"pollingInterval":120,)"
                          R"("nextWindow":{"slot":"morning","start":"2025-03-05T07:00:00Z"}})")
            << false << "";
        QTest::newRow("cut short") << valid.left(valid.size() / 2) << false << "";
        QTest::newRow("empty") << QByteArray() << false << "";
        QTest::newRow("array root") << QByteArray("[]") << false << "";
        // The object is complete before the extra brace, so this shows that the reader looks past
        // its end.
        QTest::newRow("trailing garbage") << valid + "}" << false << "";
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QFETCH(QString, check);

        const Decoded<CommuteHistorySnapshot> decoded = CommuteHistoryCodec::decode(file);
        // On a mismatch the message shows the decoder's own error, or says that the file was
        // decoded.
        QVERIFY2(decoded.has_value() == readable,
                 decoded ? "decoded" : qPrintable(decoded.error().message()));
        const CommuteHistorySnapshot read = CommuteHistoryCodec::read(file);
        if (!readable) {
            // The caller of read() gets no partial snapshot, even if the fault lies deep in one
            // sample.
            QCOMPARE(read, CommuteHistorySnapshot::notConfigured());
            return;
        }
        if (check == "full") {
            QCOMPARE(read, fullSnapshot());
        } else if (check == "minimal") {
            QVERIFY(!read.isConfigured && !read.activeRecord && !read.lastCompletedRecord &&
                    !read.nextWindow);
            // The not-configured value also has no records, but its interval is 60, so 120 proves
            // that the file was really decoded.
            QCOMPARE(read.pollingInterval, 120.0);
        } else if (check == "schema2") {
            // Decodes, but every reader takes another schema version as nothing known.
            QCOMPARE(decoded->schemaVersion, 2);
            QCOMPARE(read, CommuteHistorySnapshot::notConfigured());
        } else {
            // Catches a misspelt check name in the table, which would otherwise pass without
            // checking anything.
            QFAIL("unknown check");
        }
    }

    void missingFileIsNotConfigured()
    {
        QTemporaryDir dir;
        // The directory is new and empty, so the path names a file that was never made.
        QCOMPARE(CommuteHistoryCodec::readFile(dir.filePath("current.json")),
                 CommuteHistorySnapshot::notConfigured());
    }

    // The reader takes no more than its cap: a huge file (planted or damaged) is not configured,
    // without being read into memory.
    void fileOverTheCapIsNotConfigured()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("current.json");
        const QByteArray valid = validFile();
        // Blanks after the object are still valid JSON.
        const auto writePadded = [&path, &valid](qint64 size) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Pads with size minus the object's length in blanks, so the file is exactly the
            // wanted size and its content stays good.
            const QByteArray bytes = valid + QByteArray(size - valid.size(), ' ');
            QCOMPARE(file.write(bytes), size);
        };
        // The cap itself is still allowed. One byte more is refused, and since the content is just
        // as valid, the size alone decides.
        writePadded(CommuteHistoryCodec::maxFileBytes);
        QCOMPARE(CommuteHistoryCodec::readFile(path), fullSnapshot());
        writePadded(CommuteHistoryCodec::maxFileBytes + 1);
        QCOMPARE(CommuteHistoryCodec::readFile(path), CommuteHistorySnapshot::notConfigured());
    }

    // A value that cannot be written fails the whole write, wherever it sits.
    void refusedWrites_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        // JSON has no number form for NaN or infinity, so these values can't be written at all.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Seven fields with two values each make fourteen rows. A name added here needs its own
        // branch in refusedWrites(), or the snapshot stays valid and the row fails.
        for (const char *field :
             {"pollingInterval", "record.pollingInterval", "sample.travelTime", "sample.baseline",
              "alternate.travelTime", "alternate.delaySeconds", "last.sample.travelTime"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 NaN").arg(field)))
                << QString::fromLatin1(field) << nan;
            QTest::newRow(qPrintable(QStringLiteral("%1 -inf").arg(field)))
                << QString::fromLatin1(field) << -inf;
        }
    }
    void refusedWrites()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        // The branches spread the bad value over first and last elements and over both records, so
        // a check of just the first entry would not be enough.
        CommuteHistorySnapshot snapshot = fullSnapshot();
        if (field == "pollingInterval")
            snapshot.pollingInterval = value;
        else if (field == "record.pollingInterval")
            snapshot.activeRecord->pollingInterval = value;
        else if (field == "sample.travelTime")
            snapshot.activeRecord->samples.last().travelTime = value;
        else if (field == "sample.baseline")
            snapshot.activeRecord->samples.first().baseline = value;
        else if (field == "alternate.travelTime")
            snapshot.activeRecord->alternates.last().travelTime = value;
        else if (field == "alternate.delaySeconds")
            snapshot.activeRecord->alternates.first().delaySeconds = value;
        else if (field == "last.sample.travelTime")
            snapshot.lastCompletedRecord->samples.first().travelTime = value;
        QVERIFY(!CommuteHistoryCodec::encode(snapshot));
    }

    void instantsOutsideTheFileFormAreRefused_data()
    {
        QTest::addColumn<QDateTime>("instant");
        // The file form has a four-digit year. An invalid date has no text at all, and the other
        // two years don't fit that form.
        QTest::newRow("invalid") << QDateTime();
        QTest::newRow("five-digit year") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("before year 0") << QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC);
    }
    void instantsOutsideTheFileFormAreRefused()
    {
        QFETCH(QDateTime, instant);
        CommuteHistorySnapshot snapshot = fullSnapshot();
        // The optional window is present in the full snapshot, so its end can be set directly.
        snapshot.nextWindow->end = instant;
        QVERIFY(!CommuteHistoryCodec::encode(snapshot));
    }

    void fractionOfASecondIsNotKept()
    {
        CommuteHistorySnapshot snapshot = fullSnapshot();
        CommuteSample &sample = snapshot.activeRecord->samples.last();
        // The sample moves to 16:08:00.750. Encoding still succeeds, unlike for the refused dates
        // above.
        sample.at = sample.at.addMSecs(750);
        const CommuteHistorySnapshot back = CommuteHistoryCodec::read(*CommuteHistoryCodec::encode(snapshot));
        const CommuteSample &readSample = back.activeRecord->samples.last();
        QVERIFY(readSample != sample);
        // The fraction is cut off, not rounded: 16:08:00.750 reads back as 16:08:00, where
        // rounding would give 16:08:01.
        QCOMPARE(readSample.at, sample.at.addMSecs(-750));
    }

    void identities()
    {
        const CommuteWindowRecord record = fullRecord();
        QCOMPARE(record.alternates.first().id(), "via Elm");
        // An incident's identity is its type followed directly by its detail, with no separator,
        // so an empty detail leaves the type alone.
        QCOMPARE(record.incidents.first().id(), "ACCIDENTCollision near Exit 4");
        QCOMPARE(record.incidents.last().id(), "CONSTRUCTION");
    }
};

QTEST_GUILESS_MAIN(CommuteHistoryCodecTest)
#include "tst_commutehistorycodec.moc"
