/*
 * Runs UserDefaults against real property list files, with a new temporary folder in each test, so
 * no test sees the files of another. Values usually go in through one instance and are checked
 * through a second one, through the raw bytes or in a separate process, because the first instance
 * could answer from memory alone. Tests that look at log messages or count saves start their
 * capture or folder watch before the instance under test exists, so nothing from its loading is
 * missed. The locale test is the one that changes process-wide state, and it puts the old setting
 * back.
 */
#include "platform/storage/UserDefaults.h"
#include "platform/system/PlatformLog.h"
#include "support/FolderWatch.h"
#include "support/PlatformLogCapture.h"
#include "support/RawPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

using namespace tolvane;

// QTest::addColumn and QFETCH pass cell values through the meta-type system, so the optional types
// used as columns in readingRules_data are declared to it here.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

using LogCapture = test::PlatformLogCapture;

// Gives an empty array both for an empty file and for one that cannot be opened. A caller that
// expects empty content has to check separately that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the helper program on the file and returns its standard output as lines, with empty ones
// dropped. A helper that cannot start or takes more than 30 seconds yields a single explanatory
// line, so the caller's comparison fails with a readable message instead of hanging.
QStringList probe(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral(TOLVANE_STORAGE_PROBE), {QStringLiteral("defaults"), file});
    if (!process.waitForFinished(30000))
        return {QStringLiteral("probe did not finish")};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test calls the private slots as test functions. A slot whose name ends in _data is not a test
// itself but fills the table for the slot of the same name without the suffix, which then runs
// once per row.
class UserDefaultsTest : public QObject {
    Q_OBJECT
private slots:
    // Writes one value of each kind and lets another process print them with their types. That
    // process has only the file to go by, so a type kept merely in memory here would show up as a
    // difference.
    void everyTypeSurvivesANewProcess()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        {
            // The inner scope ends this instance before the helper opens the file.
            UserDefaults defaults(file);
            QVERIFY(defaults.set(QStringLiteral("flag"), true));
            QVERIFY(defaults.set(QStringLiteral("off"), false));
            QVERIFY(defaults.set(QStringLiteral("hour"), 6));
            QVERIFY(defaults.set(QStringLiteral("negative"), qint64(-42)));
            // The largest qint64 has no exact double, so a detour through floating point on the
            // way to the file or back would change its digits.
            QVERIFY(defaults.set(QStringLiteral("big"), std::numeric_limits<qint64>::max()));
            QVERIFY(defaults.set(QStringLiteral("ratio"), 6.5));
            // A whole number stored as a double has to stay a double. Its digits alone look like
            // an integer, which is why the expected line names the type: double:48.
            QVERIFY(defaults.set(QStringLiteral("whole"), 48.0));
            QVERIFY(defaults.set(QStringLiteral("tiny"), 0.1));
            QVERIFY(defaults.set(QStringLiteral("digit"), QStringLiteral("6")));
            // The text holds characters that XML must escape as well as some outside ASCII, so
            // both escaping and encoding have to survive the round trip.
            QVERIFY(defaults.set(QStringLiteral("markup"), QStringLiteral("<a & \"b\"> Zürich ☕")));
            QVERIFY(defaults.set(QStringLiteral("days"), QVariantList{2, 3, 4, 5, 6}));
            QVERIFY(defaults.set(QStringLiteral("nested"),
                                 QVariantMap{{QStringLiteral("n"), 1.25},
                                             {QStringLiteral("list"), QStringList{QStringLiteral("x")}}}));
            // Stored and then removed, so this key must be missing from the helper's output and
            // from the instance opened at the end.
            QVERIFY(defaults.set(QStringLiteral("gone"), 1));
            QVERIFY(defaults.remove(QStringLiteral("gone")));
        }
        // The lines are compared in order, so they are listed sorted by key, and so are the
        // entries inside the nested dictionary: list comes before n.
        const QStringList expected = {
            QStringLiteral("big\tinteger:9223372036854775807"),
            QStringLiteral("days\tarray[integer:2,integer:3,integer:4,integer:5,integer:6]"),
            QStringLiteral("digit\ttext:6"),
            QStringLiteral("flag\tbool:true"),
            QStringLiteral("hour\tinteger:6"),
            QStringLiteral("markup\ttext:<a & \"b\"> Zürich ☕"),
            QStringLiteral("negative\tinteger:-42"),
            QStringLiteral("nested\tdictionary{list=array[text:x],n=double:1.25}"),
            QStringLiteral("off\tbool:false"),
            QStringLiteral("ratio\tdouble:6.5"),
            QStringLiteral("tiny\tdouble:0.1"),
            QStringLiteral("whole\tdouble:48"),
        };
        QCOMPARE(probe(file), expected);

        // The same types come back in this process through a fresh instance.
        UserDefaults again(file);
        // The key hour was set from a plain int but comes back as a 64-bit integer, since the file
        // only records that it is an integer. The double 48.0 must not turn into one.
        QCOMPARE(again.object(QStringLiteral("whole")).typeId(), int(QMetaType::Double));
        QCOMPARE(again.object(QStringLiteral("hour")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(again.object(QStringLiteral("flag")).typeId(), int(QMetaType::Bool));
        QVERIFY(!again.contains(QStringLiteral("gone")));
    }

    // Each row gives one stored value and what seven ways of reading it return. The columns
    // boolean, integer and number belong to the lenient getters, which have an answer for
    // everything, if need be false or zero. The three columns starting with "as" belong to the
    // strict conversions, which return nothing unless the value converts without loss.
    void readingRules_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("number");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<bool>>("asBool");
        QTest::addColumn<std::optional<qint64>>("asInteger");
        QTest::addColumn<std::optional<double>>("asDouble");

        using OS = std::optional<QString>;
        using OB = std::optional<bool>;
        using OI = std::optional<qint64>;
        using OD = std::optional<double>;
        const auto none = std::nullopt;
        // clang-format off
        QTest::newRow("integer 6")      << QVariant(qint64(6)) << true  << qint64(6) << 6.0 << OS("6")    << OB(none)  << OI(6)    << OD(6.0);
        // The lenient getter drops the fraction and returns 6, while the strict one returns
        // nothing because 6.5 is not a whole number.
        QTest::newRow("double 6.5")     << QVariant(6.5)       << true  << qint64(6) << 6.5 << OS("6.5")  << OB(none)  << OI(none) << OD(6.5);
        // A double without a fraction passes the strict integer conversion, and its text is "6"
        // rather than "6.0".
        QTest::newRow("double 6.0")     << QVariant(6.0)       << true  << qint64(6) << 6.0 << OS("6")    << OB(none)  << OI(6)    << OD(6.0);
        // The lenient getters parse text, but the strict conversions take no text at all, even
        // when it is a clean number.
        QTest::newRow("text 6")         << QVariant("6")       << true  << qint64(6) << 6.0 << OS("6")    << OB(none)  << OI(none) << OD(none);
        // A stored bool reads as the text "1" or "0", not as a word.
        QTest::newRow("bool true")      << QVariant(true)      << true  << qint64(1) << 1.0 << OS("1")    << OB(true)  << OI(1)    << OD(1.0);
        QTest::newRow("bool false")     << QVariant(false)     << false << qint64(0) << 0.0 << OS("0")    << OB(false) << OI(0)    << OD(0.0);
        QTest::newRow("integer 0")      << QVariant(qint64(0)) << false << qint64(0) << 0.0 << OS("0")    << OB(false) << OI(0)    << OD(0.0);
        QTest::newRow("integer 1")      << QVariant(qint64(1)) << true  << qint64(1) << 1.0 << OS("1")    << OB(true)  << OI(1)    << OD(1.0);
        // The strict bool conversion accepts the integers 0 and 1 only. For 2 it returns nothing,
        // although the lenient getter says true.
        QTest::newRow("integer 2")      << QVariant(qint64(2)) << true  << qint64(2) << 2.0 << OS("2")    << OB(none)  << OI(2)    << OD(2.0);
        // The truth of a double is not taken from its truncated integer: 0.5 is true while its
        // integer value is 0.
        QTest::newRow("double 0.5")     << QVariant(0.5)       << true  << qint64(0) << 0.5 << OS("0.5")  << OB(none)  << OI(none) << OD(0.5);
        // Truncation goes toward zero, so -2.7 becomes -2 and not -3.
        QTest::newRow("double -2.7")    << QVariant(-2.7)      << true  << qint64(-2) << -2.7 << OS("-2.7") << OB(none) << OI(none) << OD(-2.7);
        // Words such as YES and true count as true in either case, yet their numeric value is 0,
        // so the bool getter has to look at the text itself.
        QTest::newRow("text YES")       << QVariant("YES")     << true  << qint64(0) << 0.0 << OS("YES")  << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text yes")       << QVariant("yes")     << true  << qint64(0) << 0.0 << OS("yes")  << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text true")      << QVariant("true")    << true  << qint64(0) << 0.0 << OS("true") << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text TRUE")      << QVariant("TRUE")    << true  << qint64(0) << 0.0 << OS("TRUE") << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text NO")        << QVariant("NO")      << false << qint64(0) << 0.0 << OS("NO")   << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text 0")         << QVariant("0")       << false << qint64(0) << 0.0 << OS("0")    << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text 01")        << QVariant("01")      << true  << qint64(1) << 1.0 << OS("01")   << OB(none)  << OI(none) << OD(none);
        // Parsing skips the leading space and stops at the first character that cannot belong to
        // the number, which leaves 7. The string getter still returns the text unchanged, space
        // included.
        QTest::newRow("text 7 days")    << QVariant(" 7 days") << true  << qint64(7) << 7.0 << OS(" 7 days") << OB(none) << OI(none) << OD(none);
        QTest::newRow("text 6.5")       << QVariant("6.5")     << true  << qint64(6) << 6.5 << OS("6.5")  << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text -3")        << QVariant("-3")      << true  << qint64(-3) << -3.0 << OS("-3") << OB(none)  << OI(none) << OD(none);
        // The two numeric getters parse differently. The integer one stops at the point and
        // returns 1, while the double one also takes the exponent and returns 1500.
        QTest::newRow("text 1.5e3")     << QVariant("1.5e3")   << true  << qint64(1) << 1500.0 << OS("1.5e3") << OB(none) << OI(none) << OD(none);
        // Unlike the stored double 0.5, the text "0.9" is false, although its double value is not
        // zero.
        QTest::newRow("text 0.9")       << QVariant("0.9")     << false << qint64(0) << 0.9 << OS("0.9")  << OB(none)  << OI(none) << OD(none);
        QTest::newRow("text words")     << QVariant("abc")     << false << qint64(0) << 0.0 << OS("abc")  << OB(none)  << OI(none) << OD(none);
        // A container has no scalar reading: the lenient getters fall back to false and zero, and
        // the string getter returns nothing.
        QTest::newRow("array")          << QVariant(QVariantList{1}) << false << qint64(0) << 0.0 << OS(none) << OB(none) << OI(none) << OD(none);
        QTest::newRow("absent")         << QVariant()          << false << qint64(0) << 0.0 << OS(none)   << OB(none)  << OI(none) << OD(none);
        // A double beyond the integer range is clamped to the largest qint64 instead of
        // overflowing. The strict conversion refuses it.
        QTest::newRow("huge double")    << QVariant(1e300)     << true  << std::numeric_limits<qint64>::max() << 1e300 << OS("1e+300") << OB(none) << OI(none) << OD(1e300);
        // This is 2^53 + 1, the first positive integer a double cannot hold. The lenient getter
        // returns the neighbour 9007199254740992, and the strict conversion returns nothing
        // because the value would change.
        QTest::newRow("inexact integer") << QVariant(qint64(9007199254740993)) << true << qint64(9007199254740993) << 9007199254740992.0 << OS("9007199254740993") << OB(none) << OI(9007199254740993) << OD(none);
        // clang-format on
    }

    void readingRules()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, boolean);
        QFETCH(qint64, integer);
        QFETCH(double, number);
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<bool>, asBool);
        QFETCH(std::optional<qint64>, asInteger);
        QFETCH(std::optional<double>, asDouble);

        // Through a real file, so the stored type is what a reload gives.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        // An invalid variant stands for the absent key: nothing is written, so the instance below
        // starts without a file.
        if (stored.isValid())
            QVERIFY(UserDefaults(file).set(QStringLiteral("k"), stored));
        const UserDefaults defaults(file);
        const QVariant object = defaults.object(QStringLiteral("k"));

        QCOMPARE(defaults.boolValue(QStringLiteral("k")), boolean);
        QCOMPARE(defaults.integerValue(QStringLiteral("k")), integer);
        QCOMPARE(defaults.doubleValue(QStringLiteral("k")), number);
        QCOMPARE(defaults.stringValue(QStringLiteral("k")), text);
        QCOMPARE(UserDefaults::asBool(object), asBool);
        QCOMPARE(UserDefaults::asInteger(object), asInteger);
        QCOMPARE(UserDefaults::asDouble(object), asDouble);
        // The array getter must answer exactly when the reloaded object is a list, so it must not
        // wrap a single value into one.
        QCOMPARE(defaults.arrayValue(QStringLiteral("k")).has_value(),
                 object.typeId() == QMetaType::QVariantList);
    }

    // Rows give the bytes of a damaged file and the reason the log must name: "format" for content
    // that cannot be used, "size" for a file that is too long.
    void unreadableFileIsMovedAsideBeforeAnyWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QString format = QStringLiteral("format");
        // The explicit length is needed because the first byte is NUL, where a QByteArray built
        // from the bare literal would end. The eleventh byte is the literal's own terminator.
        QTest::newRow("garbage") << QByteArray("\x00\x01garbage\xff", 11) << format;
        QTest::newRow("truncated xml")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a") << format;
        // This is well-formed, but the root has to be a dictionary for there to be keys at all.
        QTest::newRow("array root") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                                  "<integer>1</integer></array></plist>")
                                    << format;
        QTest::newRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02", 11) << format;
        // A file of zero length counts as unreadable, unlike a missing file, which is only logged
        // as absent.
        QTest::newRow("empty") << QByteArray() << format;
        // XML 1.0 does not allow a reference to the NUL character, so the whole file is refused,
        // not just this entry.
        QTest::newRow("xml with &#0;") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                     "<key>a</key><string>x&#0;y</string></dict></plist>")
                                       << format;
        // A binary list can carry a NUL inside a key, but the XML that UserDefaults saves cannot.
        // Such a file is set aside like a damaged one.
        QTest::newRow("utf-16 key with NUL")
            << test::oneEntryDictionary(test::utf16Object(QStringLiteral("a") + QChar(u'\0')),
                                        test::integerObject(1))
            << format;
        // One byte more than 16 MiB, that is 16777217 bytes.
        QTest::newRow("over the size cap") << QByteArray(16 * 1024 * 1024 + 1, ' ') << QStringLiteral("size");
    }

    // The next write would replace the user's settings for good: they are kept under another name.
    void unreadableFileIsMovedAsideBeforeAnyWrite()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        {
            // The file is closed at the end of this scope, so its content is on disk before the
            // instance reads it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            // Group and others get read access on purpose. The check further down then proves that
            // moving the file narrows its permissions rather than keeping them.
            f.setPermissions(f.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        }
        LogCapture log;
        UserDefaults defaults(file);
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QVERIFY(!defaults.contains(QStringLiteral("a")));
        QVERIFY(!QFileInfo::exists(file));
        // Exactly one file may remain, which shows that the damaged one was renamed and that
        // loading did not create a new one.
        const QStringList aside = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^defaults\\.plist\\.unreadable-\\d{8}T\\d{6}Z$"))
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        const QString kept = dir.filePath(aside.first());
        QCOMPARE(readAll(kept), content);
        // The mask keeps the user, group and other bits and leaves out Qt's separate owner bits,
        // so the result can be compared with the user flags alone.
        QCOMPARE(QFileInfo(kept).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(log.count(QStringLiteral("user defaults file unreadable")), 1);
        QCOMPARE(log.value(QStringLiteral("user defaults file unreadable"), QStringLiteral("reason")),
                 reason);
        QCOMPARE(log.value(QStringLiteral("user defaults file unreadable"), QStringLiteral("movedTo")),
                 aside.first());

        // Saving works again under the original name, and the copy set aside keeps its bytes.
        QVERIFY(defaults.set(QStringLiteral("a"), 1));
        QCOMPARE(UserDefaults(file).integerValue(QStringLiteral("a")), 1);
        QCOMPARE(readAll(kept), content);
    }

    // A value read that could not be written again would make every later save fail.
    void everyValueReadIsWrittenBack()
    {
        LogCapture log;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The key d holds a date whose time is not a number, next to an ordinary integer under
            // k.
            f.write(test::rawBinaryPlist(
                {QByteArray("\xD2\x01\x02\x03\x04", 5), test::asciiObject("d"), test::asciiObject("k"),
                 test::dateObject(std::numeric_limits<double>::quiet_NaN()), test::integerObject(7)}));
        }
        UserDefaults defaults(file);
        // A save writes the whole dictionary, so it would fail here if the odd date had been kept
        // in a form that cannot be written. The test leaves open what becomes of d and only
        // requires k and x to survive.
        QVERIFY(defaults.set(QStringLiteral("x"), 2));
        const UserDefaults reread(file);
        QCOMPARE(reread.integerValue(QStringLiteral("k")), 7);
        QCOMPARE(reread.integerValue(QStringLiteral("x")), 2);
    }

    void strayCopiesOfAnInterruptedSaveAreRemoved()
    {
        LogCapture log;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        QVERIFY(UserDefaults(file).set(QStringLiteral("k"), 1));
        // Leftovers are recognised by the file's own name followed by a dot and exactly six
        // letters or digits.
        const QStringList strays{QStringLiteral("defaults.plist.AbC123"),
                                 QStringLiteral("defaults.plist.zz09ZZ")};
        // Near misses that must stay: a suffix of three characters, one of seven, another base
        // name, and a damaged file that was set aside earlier. Too loose a pattern would delete
        // the user's data.
        const QStringList others{QStringLiteral("defaults.plist.bak"),
                                 QStringLiteral("defaults.plist.AbC1234"),
                                 QStringLiteral("other.plist.AbC123"),
                                 QStringLiteral("defaults.plist.unreadable-20261216T091500Z")};
        for (const QString &name : strays + others) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<?xml");
        }
        const UserDefaults defaults(file);
        QCOMPARE(defaults.integerValue(QStringLiteral("k")), 1);
        for (const QString &name : strays)
            QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
        // A single message covers the cleanup, and its count of 2 takes in the strays alone.
        QCOMPARE(log.value(QStringLiteral("user defaults removed copies of an interrupted save"),
                           QStringLiteral("count")),
                 QStringLiteral("2"));
    }

    // Every save is a full atomic write: one that changes nothing is left out, and a batch of
    // changes is one save.
    void savesOnlyWhatChanges()
    {
        LogCapture log;
        QTemporaryDir dir;
        const QString name = QStringLiteral("defaults.plist");
        const QString file = dir.filePath(name);
        // The counts expected below, 0, 1, 0 and later 0 and 1, fit together because each query
        // reports only the replacements since the previous one.
        test::FolderWatch watch(dir.path());
        QVERIFY(watch.isValid());
        UserDefaults defaults(file);
        // Removing a key that is not there succeeds without a save, so it does not even create the
        // file.
        QVERIFY(defaults.remove(QStringLiteral("absent")));
        QCOMPARE(watch.replacements(name), 0);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(defaults.setValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2.5}}));
        QCOMPARE(watch.replacements(name), 1);
        // The int 1 stored before and the qint64 1 given here are the same integer in the file, so
        // this is no change.
        QVERIFY(defaults.setValues({{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), 2.5}}));
        QVERIFY(defaults.set(QStringLiteral("a"), 1));
        QCOMPARE(watch.replacements(name), 0);
        {
            // While a batch is open, changes apply in memory at once but are not saved. The end of
            // the outermost batch does the saving.
            UserDefaults::Batch batch(defaults);
            QVERIFY(defaults.set(QStringLiteral("a"), 2));
            QVERIFY(defaults.remove(QStringLiteral("b")));
            {
                // The end of a nested batch must not save, which the count of 0 right after this
                // scope confirms.
                UserDefaults::Batch inner(defaults);
                QVERIFY(defaults.set(QStringLiteral("c"), QStringLiteral("x")));
            }
            QCOMPARE(watch.replacements(name), 0);
            QCOMPARE(defaults.integerValue(QStringLiteral("a")), 2);
        }
        QCOMPARE(watch.replacements(name), 1);
        QCOMPARE(UserDefaults(file).dictionaryRepresentation(),
                 (QVariantMap{{QStringLiteral("a"), qint64(2)}, {QStringLiteral("c"), QStringLiteral("x")}}));
    }

    // Neither the file nor its folder exists. That is the normal state before the first save, so
    // it is logged as absent and not as unreadable.
    void missingFileIsEmptyAndNotCreatedByReading()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sub/defaults.plist"));
        LogCapture log;
        UserDefaults defaults(file);
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QCOMPARE(log.count(QStringLiteral("user defaults file absent")), 1);
        QCOMPARE(log.count(QStringLiteral("user defaults file unreadable")), 0);
        QVERIFY(!QFileInfo::exists(file));
    }

    void writesAreOwnerOnly()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        const QString file = folder + QStringLiteral("/defaults.plist");
        UserDefaults defaults(file);
        QVERIFY(defaults.set(QStringLiteral("k"), QStringLiteral("v")));
        // The wider mask takes in the owner bits too. Qt reports owner and user separately, and
        // both are set when the file belongs to the current user.
        QCOMPARE(QFileInfo(file).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ReadUser | QFileDevice::WriteUser);
        // The save creates two levels of folders, and the outer one has to be closed to group and
        // others just like the inner one.
        for (const QString &created : {dir.filePath(QStringLiteral("a")), folder}) {
            const QFile::Permissions p = QFileInfo(created).permissions();
            QVERIFY2(!(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)),
                     qPrintable(created));
        }
        QVERIFY(readAll(file).startsWith("<?xml"));
    }

    void failedWriteKeepsValueInMemoryAndLogs()
    {
        QTemporaryDir dir;
        // The file's folder cannot be created: its parent is a regular file.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogCapture log;
        UserDefaults defaults(dir.filePath(QStringLiteral("blocker/defaults.plist")));
        // A false result here means only that the value is not on disk. It stays in effect in
        // memory, unlike a value refused for its type.
        QVERIFY(!defaults.set(QStringLiteral("k"), 3));
        QCOMPARE(defaults.integerValue(QStringLiteral("k")), 3);
        QCOMPARE(log.count(QStringLiteral("user defaults write failed")), 1);
    }

    // A QPoint cannot be expressed in a property list, neither directly nor inside a list. The
    // check has to come before the value is stored: once in memory, it would spoil the later saves
    // of the whole dictionary.
    void valueWithoutPropertyListFormIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        UserDefaults defaults(file);
        QVERIFY(defaults.set(QStringLiteral("keep"), 1));
        const QByteArray before = readAll(file);
        QVERIFY(!defaults.set(QStringLiteral("point"), QPoint(1, 2)));
        QVERIFY(!defaults.set(QStringLiteral("list"), QVariantList{1, QPoint(1, 2)}));
        QVERIFY(!defaults.contains(QStringLiteral("point")));
        QVERIFY(!defaults.contains(QStringLiteral("list")));
        QCOMPARE(readAll(file), before);
    }

    void numbersDoNotFollowTheLocale()
    {
        // The name is copied into a QByteArray because a later setlocale call may overwrite the
        // string it returned.
        const QByteArray previous = setlocale(LC_NUMERIC, nullptr);
        if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
            QSKIP("no locale with a decimal comma is installed");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.plist"));
        QVERIFY(UserDefaults(file).set(QStringLiteral("ratio"), 1.5));
        const double read = UserDefaults(file).doubleValue(QStringLiteral("ratio"));
        const QByteArray written = readAll(file);
        // The locale is restored before the comparisons, since a failing one leaves the function
        // at once and later tests would run with a decimal comma.
        setlocale(LC_NUMERIC, previous.constData());
        QCOMPARE(read, 1.5);
        // Reading back 1.5 is not enough, because a writer and a reader that both used the comma
        // would agree with each other. The bytes must contain a point.
        QVERIFY(written.contains("<real>1.5</real>"));
    }
};

// This main creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
