#include "app/DeepLink.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"

#include <QtTest>

using namespace tolvane;

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

// The link format, the launch arguments and what the single-instance socket lets through.
class DeepLinksTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<OptionalText>("from");

        const OptionalText none;
        QTest::newRow("widget tap") << "tolvane://map?from=widget" << true << "map" << OptionalText("widget");
        QTest::newRow("island preferences") << "tolvane://preferences" << true << "preferences" << none;
        QTest::newRow("empty from value") << "tolvane://map?from=" << true << "map" << OptionalText("");
        QTest::newRow("from without equals") << "tolvane://map?from" << true << "map" << none;
        QTest::newRow("first from without equals wins")
            << "tolvane://map?from&from=widget" << true << "map" << none;
        QTest::newRow("first from item wins")
            << "tolvane://map?x=1&from=a&from=b" << true << "map" << OptionalText("a");
        QTest::newRow("capital widget kept")
            << "tolvane://map?from=Widget" << true << "map" << OptionalText("Widget");
        QTest::newRow("percent-decoded value")
            << "tolvane://map?from=wid%67et" << true << "map" << OptionalText("widget");
        QTest::newRow("host case kept") << "tolvane://MAP" << true << "MAP" << none;
        QTest::newRow("unknown host") << "tolvane://settings" << true << "settings" << none;
        QTest::newRow("no host") << "tolvane:" << true << "" << none;
        QTest::newRow("empty authority") << "tolvane:///map" << true << "" << none;
        QTest::newRow("path and fragment ignored")
            << "tolvane://map/x/y?from=widget#top" << true << "map" << OptionalText("widget");
        QTest::newRow("query only in fragment") << "tolvane://map#?from=widget" << true << "map" << none;
        QTest::newRow("port and user dropped")
            << "tolvane://me@map:80?from=widget" << true << "map" << OptionalText("widget");
        QTest::newRow("capital scheme") << "TOLVANE://map" << false << "" << none;
        QTest::newRow("mixed-case scheme") << "Tolvane://map" << false << "" << none;
        QTest::newRow("other scheme") << "https://map?from=widget" << false << "" << none;
        QTest::newRow("no scheme") << "map?from=widget" << false << "" << none;
        QTest::newRow("empty") << "" << false << "" << none;
        // A page chooses up to 2 KB of text: kept to 64 characters with an ellipsis.
        QTest::newRow("long from value") << QStringLiteral("tolvane://map?from=") + QString(2000, u'x') << true
                                         << "map" << OptionalText(QString(63, u'x') + QChar(0x2026));
        QTest::newRow("long host") << QStringLiteral("tolvane://") + QString(300, u'h') << true
                                   << QString(63, u'h') + QChar(0x2026) << none;
    }
    void parse()
    {
        QFETCH(QString, raw);
        QFETCH(bool, accepted);
        QFETCH(QString, host);
        QFETCH(OptionalText, from);
        const auto link = DeepLink::parse(raw);
        QCOMPARE(link.has_value(), accepted);
        if (!link)
            return;
        QCOMPARE(link->host, host);
        QCOMPARE(link->from, from);
        QCOMPARE(link->source(), from.value_or(QStringLiteral("app")));
    }

    void launchArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("capture");
        QTest::addColumn<OptionalText>("exportFolder");
        QTest::addColumn<QStringList>("links");

        const OptionalText none;
        QTest::newRow("plain") << QStringList{} << false << none << QStringList{};
        QTest::newRow("a link") << QStringList{"tolvane://map?from=widget"} << false << none
                                << QStringList{"tolvane://map?from=widget"};
        QTest::newRow("capture") << QStringList{"--capture-hero"} << true << none << QStringList{};
        QTest::newRow("export with folder") << QStringList{"--export-screenshots", "out:dir"} << false
                                            << OptionalText("out:dir") << QStringList{};
        QTest::newRow("export last") << QStringList{"tolvane://map", "--export-screenshots"} << false
                                     << OptionalText(QString()) << QStringList{"tolvane://map"};
        QTest::newRow("export folder joined") << QStringList{"--export-screenshots=out:dir", "tolvane://map"}
                                              << false << OptionalText("out:dir") << QStringList{"tolvane://map"};
        QTest::newRow("first export flag")
            << QStringList{"--export-screenshots", "a", "--export-screenshots", "b"} << false
            << OptionalText("a") << QStringList{};
        QTest::newRow("qt option values are no links")
            << QStringList{"-platform", "offscreen", "x:y"} << false << none << QStringList{"x:y"};
    }
    void launchArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, capture);
        QFETCH(OptionalText, exportFolder);
        QFETCH(QStringList, links);
        const LaunchArguments launch{arguments};
        QCOMPARE(launch.captureHero(), capture);
        QCOMPARE(launch.exportScreenshotsFolder(), exportFolder);
        QCOMPARE(launch.links(), links);
    }

    void socketMessages_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("reopen") << QByteArray("reopen") << true;
        QTest::newRow("widget link") << QByteArray("tolvane://map?from=widget") << true;
        QTest::newRow("longest link") << QByteArray("tolvane://map?from=").leftJustified(2048, 'x') << true;
        QTest::newRow("too long") << QByteArray("tolvane://map?from=").leftJustified(2049, 'x') << false;
        QTest::newRow("other scheme") << QByteArray("https://example.com") << false;
        QTest::newRow("capital scheme") << QByteArray("TOLVANE://map") << false;
        QTest::newRow("reopen with blank") << QByteArray("reopen ") << false;
        QTest::newRow("command text") << QByteArray("quit") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("control character") << QByteArray("tolvane://map\x1b[2J") << false;
        QTest::newRow("carriage return") << QByteArray("tolvane://map\r") << false;
        QTest::newRow("invalid utf-8") << QByteArray("tolvane://map\xff\xfe") << false;
        QTest::newRow("blank in link") << QByteArray("tolvane://map x") << false;
        QTest::newRow("direction mark") << QByteArray("tolvane://map\xe2\x80\xae") << false;
    }
    void socketMessages()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        const auto message = SingleInstance::acceptMessage(line);
        QCOMPARE(message.has_value(), accepted);
        if (message)
            QCOMPARE(message->toUtf8(), line);
    }

    void launchMessages()
    {
        QCOMPARE(SingleInstance::messagesForLaunch({}), QStringList{"reopen"});
        QCOMPARE(SingleInstance::messagesForLaunch(
                     {"tolvane://map?from=widget", "https://x", "tolvane://preferences"}),
                 (QStringList{"tolvane://map?from=widget", "tolvane://preferences"}));
        // A link the running instance would refuse is not sent, and is no reopen either.
        QCOMPARE(SingleInstance::messagesForLaunch({"https://x"}), QStringList{});
    }
};

QTEST_GUILESS_MAIN(DeepLinksTest)
#include "tst_deeplinks.moc"
