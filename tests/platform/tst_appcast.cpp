// Reading update feeds: the project's own feeds in every layout the format allows, real feeds of
// other programs when the third-party corpus is beside the project, feeds that must be refused, and
// the ordering of build versions.

#include "platform/net/Appcast.h"
#include "support/Fixtures.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace tolvane;

namespace {

QByteArray readCorpusFeed(const QString &relativePath)
{
    // Used only by corpusFeeds(), after its check that the corpus is there.
    return test::corpusFile(QStringLiteral("appcast/") + relativePath);
}

// "version/display/channel" per item, channel "-" for the default one.
QStringList summary(const QList<AppcastItem> &items)
{
    // Flattening the items lets one QCOMPARE check their number, order and three fields together.
    // Build 139 shown as 1.4b2 in channel beta becomes 139/1.4b2/beta.
    QStringList out;
    for (const AppcastItem &item : items)
        out.append(item.version + u'/' + item.displayVersion + u'/' +
                   item.channel.value_or(QStringLiteral("-")));
    return out;
}

// Each item's release page, "-" for none.
QStringList pages(const QList<AppcastItem> &items)
{
    // Items without a page still get an entry, so positions here match those in summary().
    QStringList out;
    for (const AppcastItem &item : items)
        out.append(item.releasePage ? item.releasePage->toString() : QStringLiteral("-"));
    return out;
}

// Passed to the parser as the address the feed came from, the base for relative links. Its last
// path segment is replaced, so ../notes/2.html leads from /app/appcast.xml to /notes/2.html.
const QUrl kFeed(QStringLiteral("https://updates.example.org/app/appcast.xml"));

// Wraps item markup in a minimal feed. The root binds the sparkle prefix to Appcast::kNamespace,
// so items passed in can use sparkle:version without declaring it. The markup is inserted as it is
// and has to be valid XML unless the test wants a failure.
QByteArray feedWith(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"" +
           QByteArray(Appcast::kNamespace) + "\"><channel><title>t</title>" + items + "</channel></rss>";
}

} // namespace

// Most tests hand bytes to Appcast::parse() with kFeed as the base address and compare the
// flattened result; the last two need no feed and test Appcast::compareVersions() alone.
class AppcastTest : public QObject {
    Q_OBJECT

private slots:
    void feeds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("pages");

        // The expected items aren't sorted by version: 139 stands after 128 here.
        QTest::newRow("this program's layout: deltas beside the archive, a beta channel")
            << "releases.xml" << QStringList{"130/1.3.0/-", "128/1.2.8/-", "139/1.4b2/beta"}
            << QStringList{"https://tolvane.app/releases/", "https://tolvane.app/releases/1.2.8.html",
                           "https://tolvane.app/beta/"};
        QTest::newRow("versions on the enclosure; the element wins; relative pages")
            << "enclosure-attributes.xml" << QStringList{"2100/2.1/-", "2010/2.0.1/-", "2000/2000/-"}
            << QStringList{"https://updates.example.org/app/notes/2.1.html", "-",
                           "https://updates.example.org/app/notes/2.0.html"};
        QTest::newRow("other systems, empty channel and delta alone left out; no file or program pages")
            << "platforms-and-channels.xml"
            << QStringList{"420/4.2/-", "431-2bd9e0c/4.3 (2bd9e0c)/nightly", "410/410/-"}
            << QStringList{"https://example.org/releases/4.2", "-", "https://example.org/releases/4.1"};
        QTest::newRow("namespace under another prefix, a look-alike prefix ignored")
            << "other-prefix.xml" << QStringList{"31/3.1/-", "29/2.9/-"}
            << QStringList{"https://example.org/3.1", "-"};
    }

    void feeds()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, items);
        QFETCH(QStringList, pages);
        const auto parsed = Appcast::parse(test::fixture(QStringLiteral("appcast/") + file), kFeed);
        // QVERIFY leaves the function on failure, so the dereferences below are reached only with
        // a value.
        QVERIFY(parsed.has_value());
        QCOMPARE(summary(*parsed), items);
        // QFETCH has declared a local variable called pages, which hides the helper function; the
        // leading :: reaches the function.
        QCOMPARE(::pages(*parsed), pages);
    }

    // Real feeds of other programs, when the third-party corpus is beside the project.
    void corpusFeeds()
    {
        // Has to come first, as everything below reads corpus files.
        TOLVANE_SKIP_WITHOUT_CORPUS();
        struct Expected {
            const char *file;
            QStringList items;
            const char *firstPage;
        };
        // Repeated versions are kept, not merged: the last entry expects 183/9.2.321/- twice.
        const QList<Expected> feeds{
            // The documented sample: build 241 shown as 1.4.
            {"sparkle-tests/SampleAppcast.xml",
             {"2.0/2.0/-", "1.5/1.5/-", "241/1.4/-"},
             "https://sparkle-project.org"},
            // Version as element or enclosure attribute; system filters ignored.
            {"sparkle-tests/testappcast.xml", {"2.0/2.0/-", "3.0/3.0/-", "4.0/4.0/-", "5.0/5.0/-"}, ""},
            // Channels: empty name, other system and delta-only items left out.
            {"sparkle-tests/testappcast_channels.xml", {"2.0/2.0/-", "4.0/4.0/beta", "5.0/5.0/nightly"}, ""},
            {"sparkle-tests/testnamespaces.xml",
             {"3.0/3.0/-", "2.0/2.0/-"},
             "https://sparkle-project.org/#works"},
            {"sparkle-tests/test-relative-urls.xml",
             {"3.0/3.0/-", "2.0/2.0/-", "1.0/1.0/-", "0.9/0.9/-"},
             "https://updates.example.org/app/notes/relnote-3.0.txt"},
            // Comments before and after the root.
            {"sparkle-tests/site-sparkletestcast-signed.xml",
             {"3.0/3.0/-", "2.0/2.0/-"},
             "https://sparkle-project.org"},
            // Unfilled template values.
            {"sparkle-tests/sparkletestcast.xml",
             {"2.2/2.2/automatic", "2.1/2.1/delta", "2.0/2.0/-"},
             "https://sparkle-project.org"},
            // Informational items, one without an enclosure.
            {"sparkle-tests/testappcast_info_updates.xml",
             {"2.0/2.0/-", "3.0/3.0/-", "4.0/4.0/-", "5.0/5.0/-"},
             ""},
            // A production feed: prerelease channel, display version unrelated to the build.
            {"real-world/assembled-macvim-latest.xml",
             {"183.1/9.2.699/prerelease", "183/9.2.321/-", "183/9.2.321/-"},
             "https://github.com/macvim-dev/macvim/releases"},
        };
        for (const Expected &feed : feeds) {
            const auto parsed = Appcast::parse(readCorpusFeed(QString::fromLatin1(feed.file)), kFeed);
            // One loop covers all the feeds and stops at the first failure, so the file name in
            // the message tells which feed it was.
            QVERIFY2(parsed.has_value(), feed.file);
            QCOMPARE(summary(*parsed), feed.items);
            // first() needs a list that isn't empty. The comparison above guarantees that, since
            // each expected list has at least two items. A missing page turns into an empty URL
            // and so into empty text.
            QCOMPARE(parsed->first().releasePage.value_or(QUrl()).toString(),
                     QString::fromLatin1(feed.firstPage));
        }

        // A second pass takes in each .xml file of the folder, including those the table doesn't
        // name. It asks only that parsing succeeds and finds at least one item.
        QDirIterator files(test::corpusPath(QStringLiteral("appcast")), {QStringLiteral("*.xml")},
                           QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto parsed = Appcast::parse(file.readAll(), kFeed);
            QVERIFY2(parsed.has_value() && !parsed->isEmpty(), qPrintable(file.fileName()));
            ++count;
        }
        // Without this, a folder with no feeds in it would pass. The table names nine files, so at
        // least three more have to be present.
        QVERIFY(count >= 12);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("failure");

        // The reasons are carried as int, and refused() casts the parser's error the same way
        // before comparing.
        const int dtd = int(Appcast::ParseFailure::documentTypeDeclaration);
        const int malformed = int(Appcast::ParseFailure::malformed);
        // Here &c; would expand to 8 x 10 x 10 = 800 characters, far below the size cap, so the
        // refusal has to come from the declaration and not from the amount of text.
        QTest::newRow("nested entity expansion")
            << QByteArray(
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">"
                   "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                   "<rss><channel><item><title>&c;</title></item></channel></rss>")
            << dtd;
        QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<rss><channel><item><title>&x;</title></item></channel></rss>")
            << dtd;
        // Nothing is defined here, so a parser that reacted only to entities would let this
        // through; the declaration alone has to be enough.
        QTest::newRow("document type without entities") << QByteArray("<!DOCTYPE rss><rss/>") << dtd;
        // XML knows just amp, lt, gt, apos and quot without a declaration. With no document type
        // present, another name is a plain syntax error and so counts as malformed.
        QTest::newRow("undeclared entity")
            << feedWith("<item><title>&nope;</title><sparkle:version>2</sparkle:version></item>")
            << malformed;
        // The first 90 bytes stop before the closing tags, as a broken download would.
        QTest::newRow("cut short") << feedWith("<item><title>x</title>").left(90) << malformed;
        // This input and the HTML page below are well-formed XML, so malformed also covers
        // documents whose root isn't that of a feed.
        QTest::newRow("not RSS") << QByteArray("<feed><entry/></feed>") << malformed;
        QTest::newRow("empty") << QByteArray() << malformed;
        QTest::newRow("HTML error page")
            << QByteArray("<html><body>502 Bad Gateway</body></html>") << malformed;
        // The title alone fills the cap and the tags around it go past it. The markup is valid, so
        // size is the only ground for refusal.
        QTest::newRow("over 1 MiB") << feedWith("<item><title>" + QByteArray(Appcast::kMaximumSize, 'x') +
                                                "</title></item>")
                                    << int(Appcast::ParseFailure::tooLarge);
    }

    void refused()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, failure);
        const auto parsed = Appcast::parse(data, kFeed);
        QVERIFY(!parsed.has_value());
        // The error is read only after the check above has shown that there is no value.
        QCOMPARE(int(parsed.error()), failure);
    }

    // The cap is inclusive: a feed of exactly kMaximumSize bytes is parsed, a longer one is
    // refused.
    void exactlyOneMebibyteIsRead()
    {
        // XML allows a comment after the root element, so the padding changes the size and not the
        // items.
        QByteArray data = feedWith("<item><sparkle:version>2</sparkle:version></item>") + "<!--";
        // The 3 leaves room for the closing marker: n bytes so far, kMaximumSize - n - 3 of filler
        // and 3 more make exactly kMaximumSize. The filler must not contain two hyphens in a row,
        // which XML forbids inside a comment.
        data += QByteArray(Appcast::kMaximumSize - data.size() - 3, 'x') + "-->";
        QCOMPARE(data.size(), Appcast::kMaximumSize);
        const auto parsed = Appcast::parse(data, kFeed);
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->size(), 1);
    }

    // A feed decides which page the browser opens, so only web pages are taken.
    void releasePages_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("page");
        QTest::newRow("https") << QByteArray("https://example.org/r/2") << "https://example.org/r/2";
        QTest::newRow("relative") << QByteArray("../notes/2.html")
                                  << "https://updates.example.org/notes/2.html";
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << "";
        QTest::newRow("script") << QByteArray("javascript:alert(1)") << "";
        QTest::newRow("program link") << QByteArray("tolvane://settings") << "";
        // Once trimmed, this is an empty reference, which would resolve to the feed's own address.
        // It has to count as no link instead.
        QTest::newRow("blank") << QByteArray("   ") << "";
    }

    void releasePages()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, page);
        // The link goes into the markup unescaped, so a row containing & or < would test the XML
        // parser and not the choice of page.
        const auto parsed = Appcast::parse(
            feedWith("<item><link>" + link + "</link><sparkle:version>2</sparkle:version></item>"), kFeed);
        QVERIFY(parsed.has_value());
        // A link that isn't accepted costs the item its page, not its place in the list.
        QCOMPARE(parsed->size(), 1);
        QCOMPARE(parsed->first().releasePage.value_or(QUrl()).toString(), page);
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // The expected order is exactly -1, 0 or 1, since compareVersions() tests for equality and
        // not just for the sign.
        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        // As text 1.10 would sort before 1.9; the parts are compared as numbers, and 10 is above
        // 9.
        QTest::newRow("numeric, not textual") << "1.10"
                                              << "1.9" << 1;
        QTest::newRow("longer release") << "1.0.1"
                                        << "1.0" << 1;
        // Parts missing at the end count as zero, so 1 stands for 1.0.0.
        QTest::newRow("trailing zeros") << "1.0.0"
                                        << "1" << 0;
        QTest::newRow("pre-release below release") << "1.0b1"
                                                   << "1.0" << -1;
        QTest::newRow("pre-release numbers") << "1.0b2"
                                             << "1.0b10" << -1;
        QTest::newRow("beta below release candidate") << "2.0b3"
                                                      << "2.0rc1" << -1;
        QTest::newRow("pre-release below next patch") << "1.0a"
                                                      << "1.0.1" << -1;
        QTest::newRow("build numbers") << "241"
                                       << "183" << 1;
        // The long part on the left is 10 x 2^64, the one on the right is 1 less. In wrapping
        // 64-bit arithmetic they would become 0 and 2^64 - 1, which reverses the order.
        QTest::newRow("digits beyond 64 bits") << "1.184467440737095516160"
                                               << "1.184467440737095516159" << 1;
        // A comparison by number of digits would put 007 above 7 unless the zeros are dropped
        // first.
        QTest::newRow("leading zeros") << "1.007"
                                       << "1.7" << 0;
        QTest::newRow("build suffix is older") << "2.4-fba3a7f"
                                               << "2.4" << -1;
        QTest::newRow("empty is oldest") << ""
                                         << "0.1" << -1;
        // From here on two rules meet: missing parts count as zero, and a pre-release ranks below
        // its release. Letting the version with more parts win would put 1.0b above 1.
        QTest::newRow("pre-release below a shorter release") << "1.0b"
                                                             << "1" << -1;
        QTest::newRow("pre-release below the release with more zeros") << "1b"
                                                                       << "1.0.0" << -1;
        QTest::newRow("pre-release of a longer version") << "1.0.0b2"
                                                         << "1.0" << -1;
        QTest::newRow("trailing zeros after a pre-release") << "1.0b.0"
                                                            << "1.0b" << 0;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(Appcast::compareVersions(a, b), order);
        // Swapping the arguments must flip the result, so the table needs no mirrored rows.
        QCOMPARE(Appcast::compareVersions(b, a), -order);
    }

    // Over random versions of the kinds feeds use, the order is antisymmetric and transitive: a
    // user on "1" is never offered "1.0b", whichever versions the feed lists besides.
    void versionOrderIsTotal()
    {
        // A fixed seed gives the same versions on each run, so a failure can be repeated.
        QRandomGenerator random(20241216);
        // Pieces are joined without regard to sense, so forms such as 1..b can come up; the order
        // has to hold for them too. The dot is listed three times to be drawn more often.
        const QStringList pieces{"0", "1", "2", "10", "00", ".", ".", ".", "b", "rc", "a", "-", "beta"};
        // Spellings that tie or nearly tie are put in by hand, as the random ones may miss them.
        QStringList versions{"1", "1.0", "1.0b", "1.0.0", "1b", "1.0b1", "", "0", "1.", "0.0"};
        // Ten fixed and 35 random versions make 45, hence up to 45 x 45 x 45 = 91,125 triples
        // below. Doubling the list would take eight times as long.
        for (int i = 0; i < 35; ++i) {
            QString version;
            // The upper bound is exclusive, so a version has one to six pieces.
            const int length = random.bounded(1, 7);
            for (int j = 0; j < length; ++j)
                version += pieces.at(random.bounded(pieces.size()));
            versions.append(version);
        }
        // Reduces a result to -1, 0 or 1, so the checks below depend only on its direction.
        const auto sign = [](int order) { return order < 0 ? -1 : order > 0 ? 1 : 0; };
        for (const QString &a : std::as_const(versions)) {
            QCOMPARE(Appcast::compareVersions(a, a), 0);
            for (const QString &b : std::as_const(versions)) {
                const int ab = sign(Appcast::compareVersions(a, b));
                if (ab != -sign(Appcast::compareVersions(b, a)))
                    QFAIL(qPrintable(QStringLiteral("not antisymmetric: %1 %2").arg(a, b)));
                for (const QString &c : std::as_const(versions)) {
                    const int bc = sign(Appcast::compareVersions(b, c));
                    const int ac = sign(Appcast::compareVersions(a, c));
                    // The first condition is plain transitivity: a <= b and b <= c must give a <=
                    // c. The second makes ties interchangeable: since 1 equals 1.0, both must
                    // compare alike with any third version, such as 1.0b.
                    if ((ab <= 0 && bc <= 0 && ac > 0) || (ab == 0 && ac != bc))
                        QFAIL(qPrintable(QStringLiteral("not transitive: %1 %2 %3").arg(a, b, c)));
                }
            }
        }
    }
};

// No GUI is started; a QCoreApplication is enough for these tests.
QTEST_GUILESS_MAIN(AppcastTest)
#include "tst_appcast.moc"
