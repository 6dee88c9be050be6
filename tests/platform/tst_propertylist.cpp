#include "platform/storage/PropertyList.h"
#include "support/PlatformLogCapture.h"
#include "support/RawPropertyList.h"

#include <QDateTime>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace tolvane;
using namespace tolvane::test;

Q_DECLARE_METATYPE(std::optional<QVariant>)

namespace {

// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr qint64 kPlistEpochMs = 978307200000LL;
const QString kDateDropped = QStringLiteral("property list date out of range dropped");

// Decodes on a thread with a small stack, as a check that no parser recurses once per level.
std::optional<QVariant> decodeWithSmallStack(const QByteArray &bytes)
{
    std::optional<QVariant> result;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = PropertyList::decode(bytes); }));
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
    return result;
}

QByteArray sharedReferences(int levels)
{
    // Each array holds the next one twice: tiny on disk, 2^levels nodes once expanded.
    QList<QByteArray> objects;
    for (int i = 0; i < levels - 1; ++i)
        objects.append(QByteArray("\xA2") + char(i + 1) + char(i + 1));
    objects.append(QByteArray(1, char(0xA0)));
    return rawBinaryPlist(objects);
}

} // namespace

class PropertyListTest : public QObject {
    Q_OBJECT
private slots:
    // Files that libplist would abort on, overflow its stack with, expand without end, or read
    // with a text silently cut: refused before a tree is built.
    void refusedBeforeParsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString withNul = QStringLiteral("\u00e9") + QChar(u'\0') + u'x';
        const QByteArray a = asciiObject("a");
        QTest::newRow("utf-16 text with NUL") << oneEntryDictionary(a, utf16Object(withNul));
        QTest::newRow("utf-16 key with NUL") << oneEntryDictionary(utf16Object(withNul), integerObject(1));
        QTest::newRow("ascii text with NUL") << oneEntryDictionary(a, asciiObject(QByteArray("ab\0c", 4)));
        QTest::newRow("ascii key with NUL") << oneEntryDictionary(asciiObject(QByteArray("a\0b", 3)), a);
        const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
        QTest::newRow("xml text with NUL")
            << xml + "<key>a</key><string>x" + '\0' + "y</string></dict></plist>";
        QTest::newRow("xml key with NUL") << xml + "<key>a" + '\0' + "b</key><true/></dict></plist>";
        QTest::newRow("binary nested 16,000 deep") << nestedBinaryArrays(16000);
        QTest::newRow("xml nested 200,000 deep") << nestedXmlArrays(200000);
        QTest::newRow("binary nested 129 deep") << nestedBinaryArrays(130);
        QTest::newRow("shared references") << sharedReferences(40);
        QTest::newRow("reference cycle") << rawBinaryPlist({QByteArray("\xA1\x00", 2)});
        QTest::newRow("key that is no text")
            << rawBinaryPlist({QByteArray("\xD1\x01\x01", 3), integerObject(1)});
        QTest::newRow("reference past the end") << rawBinaryPlist({QByteArray("\xA1\x05", 2)});
        // A tag hidden from a count of the nesting by a comment that some reader ends earlier.
        QTest::newRow("markup inside a comment") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><!-- <array> --></array></plist>");
        QTest::newRow("CDATA section left open") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><string><![CDATA[<array></string></plist>");
        QTest::newRow("nesting hidden behind a CDATA end in a comment")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><!-- ]]> <array> --></array></plist>");
    }
    // CDATA sections are text (written so by some property-list tools and editors): a "<" inside one
    // hides no tag, and their contents read as written.
    void cdataSectionsRead_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("<string><![CDATA[Main St]]></string>") << "Main St";
        QTest::newRow("markup inside") << QByteArray("<string><![CDATA[<array><dict>&amp;]]></string>")
                                       << "<array><dict>&amp;";
        QTest::newRow("between text") << QByteArray("<string>a &lt; <![CDATA[<b>]]> c</string>") << "a < <b> c";
        QTest::newRow("two sections") << QByteArray("<string><![CDATA[x]]><![CDATA[]]]]><![CDATA[>]]></string>")
                                      << "x]]>";
    }
    void cdataSectionsRead()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, text);
        const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                 "\t<key>homeAddress</key>\n\t" +
                                 element + "\n</dict>\n</plist>\n";
        const std::optional<QVariant> decoded = PropertyList::decode(bytes);
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->toMap().value(QStringLiteral("homeAddress")).toString(), text);
    }

    void refusedBeforeParsing()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodeWithSmallStack(bytes), std::nullopt);
    }

    void nestingUpToTheLimitIsRead()
    {
        const std::optional<QVariant> binary = decodeWithSmallStack(nestedBinaryArrays(129));
        QVERIFY(binary.has_value());
        const std::optional<QVariant> xml = decodeWithSmallStack(nestedXmlArrays(129));
        QCOMPARE(xml, binary);
        QVERIFY(PropertyList::encode(*xml, PropertyList::Format::xml).has_value());
        // Ordinary sharing (the same text twice) is no expansion.
        const QByteArray shared = rawBinaryPlist({QByteArray("\xA3\x01\x01\x01", 4), asciiObject("x")});
        QCOMPARE(PropertyList::decode(shared), std::optional(QVariant(QVariantList{"x", "x", "x"})));
    }

    // Every date read can be written again: what libplist cannot hand out whole is left out (and
    // logged); dates before 2001 keep their sign.
    void datesAreWritableBack_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QVariant>("expected");
        const QVariant dropped;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << dropped;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << dropped;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << dropped;
        QTest::newRow("year 33,000") << 1e12 << dropped;
        QTest::newRow("before the 32-bit range") << -3e9 << dropped;
        QTest::newRow("a second and a half before 2001")
            << -1.5 << QVariant(QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58, 500), Qt::UTC));
        // 2027-12-31T23:59:59.992Z as written from whole milliseconds: 0.99199999... after the point.
        QTest::newRow("a fraction just short of a millisecond")
            << 851990399.992 << QVariant(QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59, 992), Qt::UTC));
        QTest::newRow("2032") << 1e9 + 0.25
                              << QVariant(QDateTime(QDate(2032, 9, 9), QTime(1, 46, 40, 250), Qt::UTC));
    }
    void datesAreWritableBack()
    {
        QFETCH(double, seconds);
        QFETCH(QVariant, expected);
        PlatformLogCapture log;
        const QByteArray bytes = rawBinaryPlist({QByteArray("\xD2\x01\x02\x03\x04", 5), asciiObject("d"),
                                                 asciiObject("k"), dateObject(seconds), integerObject(7)});
        const std::optional<QVariant> read = PropertyList::decode(bytes);
        QVERIFY(read.has_value());
        QVariantMap wanted{{QStringLiteral("k"), qint64(7)}};
        if (expected.isValid())
            wanted.insert(QStringLiteral("d"), expected);
        QCOMPARE(read->toMap(), wanted);
        QCOMPARE(log.count(kDateDropped), expected.isValid() ? 0 : 1);
        const std::optional<QByteArray> binary = PropertyList::encode(*read, PropertyList::Format::binary);
        QVERIFY(binary.has_value());
        QCOMPARE(PropertyList::decode(*binary), read);
        // XML dates hold whole seconds (libplist drops the fraction, toward 2001).
        if (expected.isValid()) {
            const qint64 ms = expected.toDateTime().toMSecsSinceEpoch() - kPlistEpochMs;
            wanted.insert(QStringLiteral("d"),
                          QDateTime::fromMSecsSinceEpoch(kPlistEpochMs + ms - ms % 1000, Qt::UTC));
        }
        const std::optional<QByteArray> xml = PropertyList::encode(*read, PropertyList::Format::xml);
        QVERIFY(xml.has_value());
        QCOMPARE(PropertyList::decode(*xml), std::optional(QVariant(wanted)));
    }

    // libplist takes texts as C strings: a NUL would cut them without a word.
    void textsWithNulHaveNoPropertyListForm()
    {
        const QString withNul = QStringLiteral("a") + QChar(u'\0') + u'b';
        QCOMPARE(PropertyList::normalized(withNul), std::nullopt);
        QCOMPARE(PropertyList::encode(QVariantMap{{withNul, 1}}, PropertyList::Format::xml), std::nullopt);
        QCOMPARE(PropertyList::encode(QVariantMap{{QStringLiteral("k"), QVariantList{withNul}}},
                                      PropertyList::Format::binary),
                 std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PropertyListTest)
#include "tst_propertylist.moc"
