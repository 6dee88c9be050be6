#include "logging/LogScrubber.h"

#include <QtTest>

using namespace tolvane;

namespace {

const QString kMapboxToken =
    QStringLiteral("pk.eyJ1IjoiZXhhbXBsZSIsImEiOiJjbHRlc3QwMDAwMDAwMnBvZGV4YW1wbGUifQ.Zm9vYmFyLWJh_ei");

} // namespace

class LogScrubberTest : public QObject {
    Q_OBJECT
private slots:
    void scrub_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QString &in, const QString &out) {
            QTest::newRow(name) << in << out;
        };
        const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
        // A text that comes back as it is.
        const auto same = [&](const char *name, QStringView text) {
            row(name, text.toString(), text.toString());
        };

        // Coordinate pairs.
        row("coords with blank", s(u"40.7128, -74.0060"), s(u"[coords]"));
        row("coords in a sentence", s(u"fix at 40.7128,-74.0060 now"), s(u"fix at [coords] now"));
        row("no boundary before the first number", s(u"1234.5, 6.7"), s(u"1[coords]"));
        row("coords with a no-break space", s(u"40.7128,\u00A0-74.0060"), s(u"[coords]"));
        row("coords in Arabic-Indic digits", s(u"\u0664\u0660.\u0667\u0661,\u0667\u0664.\u0660\u0660"),
            s(u"[coords]"));
        row("coords in digits beyond the basic plane",
            s(u"at \U0001D7D2\U0001D7CE.\U0001D7D5,\U0001D7D5\U0001D7D2.\U0001D7CE"), s(u"at [coords]"));
        row("whole numbers are not coordinates", s(u"40, -74"), s(u"40, -74"));
        row("pair with a blank", s(u"42.2808 -83.743"), s(u"[coords]"));
        row("pair with blanks in a sentence", s(u"parked at 42.2808   -83.743 today"),
            s(u"parked at [coords] today"));
        row("version numbers are no pair", s(u"upgrade 1.2.3 4.5.6"), s(u"upgrade 1.2.3 4.5.6"));
        row("degrees, minutes, seconds", s(u"42°16′51″N 83°44′35″W"), s(u"[coord] [coord]"));
        row("degrees with ASCII marks", s(u"at 42° 16' 51.3\" N, 83° 44' 35\" W"), s(u"at [coord], [coord]"));
        row("degrees and minutes", s(u"42°16.85′N"), s(u"[coord]"));
        row("decimal degrees with a hemisphere", s(u"42.2808° N 83.743° W"), s(u"[coord] [coord]"));
        row("a temperature stays", s(u"outside 25°C"), s(u"outside 25°C"));
        row("hemispheres after the numbers", s(u"parked at 42.2808N 83.743W"), s(u"parked at [coords]"));
        row("hemispheres after blanks", s(u"42.2808 N, 83.743 W"), s(u"[coords]"));
        row("hemispheres before the numbers", s(u"N42.2808 W83.743"), s(u"[coords]"));
        row("one number with a hemisphere", s(u"north of 42.2808N"), s(u"north of [coord]"));
        row("degrees, minutes, seconds without marks", s(u"42 16 51 N 83 44 35.2 W"), s(u"[coord] [coord]"));
        row("degrees and decimal minutes without marks", s(u"42 16.85N"), s(u"[coord]"));
        row("degrees, minutes, seconds with colons", s(u"42:16:51N, 83-44-35W"), s(u"[coord], [coord]"));
        row("degrees with the ordinal sign", s(u"42º16'51\"N 83º44'35\"W"), s(u"[coord] [coord]"));
        row("degrees with the ring", s(u"42˚ 16' N"), s(u"[coord]"));

        // Latitude and longitude assignments.
        row("latitude colon", s(u"latitude: 40.7"), s(u"[coord]"));
        row("upper-case lon", s(u"LON=-74.01"), s(u"[coord]"));
        row("longitude spaced", s(u"Longitude = 12.5 east"), s(u"[coord] east"));
        row("lat without decimals stays", s(u"lat: 40"), s(u"lat: 40"));
        row("assignment followed by a pair", s(u"lat=40.71,-74.00"), s(u"lat=[coords]"));
        row("four integer digits stay", s(u"lat=1234.5"), s(u"lat=1234.5"));
        row("named without a sign", s(u"lat 42.2808 lon -83.743"), s(u"[coord] [coord]"));
        row("lng named", s(u"Lng -83.743"), s(u"[coord]"));
        row("lng assigned", s(u"?lat=42.2808&lng=-83.743"), s(u"?[coord]&[coord]"));
        row("long assigned", s(u"long: -83.743"), s(u"[coord]"));
        row("JSON keys", s(u"{\"lat\":42.2808,\"lng\":-83.743}"), s(u"{\"[coord],\"[coord]}"));
        row("JSON keys with text values", s(u"{\"longitude\": \"-83.743\"}"), s(u"{\"[coord]\"}"));
        row("a word ending in lat stays", s(u"flat 12.5"), s(u"flat 12.5"));

        // Mapbox public tokens (case-sensitive) and access_token values (any case).
        row("public token", s(u"key pk.eyJ1IjoiYSJ9.abc-DEF_123 set"), s(u"key [api_key] set"));
        row("token without word boundary", s(u"xpk.eyJhbGci"), s(u"x[api_key]"));
        row("upper-case token shape stays", s(u"PK.EYJ1IJOIYSJ9"), s(u"PK.EYJ1IJOIYSJ9"));
        row("secret token", s(u"old key sk.eyJ1IjoiYSJ9.abc-DEF_123 failed"), s(u"old key [api_key] failed"));
        row("temporary token", s(u"tk.eyJ1IjoiYSJ9.x_y-z"), s(u"[api_key]"));
        row("secret token without boundary", s(u"key=sk.eyJhbGci"), s(u"key=[api_key]"));
        row("upper-case secret token shape stays", s(u"SK.EYJ1IJOIYSJ9"), s(u"SK.EYJ1IJOIYSJ9"));
        row("access_token lower case", s(u"?access_token=abc123&steps=true"),
            s(u"?access_token=[redacted]&steps=true"));
        row("ACCESS_TOKEN upper case", s(u"?ACCESS_TOKEN=Secret-Value&x=1"),
            s(u"?access_token=[redacted]&x=1"));
        row("access_token ends at a quote", s(u"{\"url\":\"access_token=abc\"}"),
            s(u"{\"url\":\"access_token=[redacted]\"}"));
        row("access_token ends at white space", s(u"access_token=abc def"),
            s(u"access_token=[redacted] def"));
        row("empty access_token stays", s(u"access_token=&a=1"), s(u"access_token=&a=1"));
        row("access_token spelt with the Kelvin sign", s(u"?access_to\u212Aen=abc"),
            s(u"?access_token=[redacted]"));

        // Street addresses.
        row("main street", s(u"123 Main Street"), s(u"[address]"));
        row("abbreviation with dot", s(u"4 Elm St."), s(u"[address]"));
        row("several words", s(u"home: 12 Old Mill Creek Road, Springfield"),
            s(u"home: [address], Springfield"));
        row("avenue in a sentence", s(u"Meet at 350 Fifth Avenue today"), s(u"Meet at [address] today"));
        row("lower case", s(u"123 main street"), s(u"[address]"));
        row("lower case in a sentence", s(u"from 221 baker street"), s(u"from [address]"));
        row("street word in small letters", s(u"221 Baker street"), s(u"[address]"));
        row("upper case", s(u"221 BAKER STREET"), s(u"[address]"));
        row("numbered street", s(u"350 5th ave"), s(u"[address]"));
        row("hyphenated name in small letters", s(u"9 martin-luther-king blvd."), s(u"[address]"));
        row("six-digit house number stays", s(u"123456 Main Street"), s(u"123456 Main Street"));
        row("street type must be a whole word", s(u"4 Elm Stone"), s(u"4 Elm Stone"));
        row("five words stay", s(u"9 One Two Three Four Five St"), s(u"9 One Two Three Four Five St"));
        row("Arabic-Indic house number", s(u"\u0661\u0662\u0663 Main Street"), s(u"[address]"));
        row("house number before a line break", s(u"12\nMain Street"), s(u"[address]"));
        row("house number before a tab", s(u"at 12\t Elm Road"), s(u"at [address]"));
        row("coords after an accented word", s(u"caf\u00E9 40.7128,-74.0060"), s(u"caf\u00E9 [coords]"));
        row("house number after the street", s(u"from Hauptstraße 12 to work"), s(u"from [address] to work"));
        row("street of two words", s(u"Berliner Straße 5a"), s(u"[address]"));
        row("abbreviated street", s(u"Hauptstr. 7"), s(u"[address]"));
        row("Dutch street", s(u"Keizersgracht 123"), s(u"[address]"));
        row("Swedish street", s(u"Drottninggatan 5"), s(u"[address]"));
        row("Italian street", s(u"Via Roma 10"), s(u"[address]"));
        row("Spanish street", s(u"Calle de Alcalá 42"), s(u"[address]"));
        row("French street", s(u"at 12 rue de la Paix"), s(u"at [address]"));
        row("French avenue", s(u"5 avenue des Champs-Élysées"), s(u"[address]"));
        row("postal code before the town", s(u"10115 Berlin"), s(u"[address]"));
        row("French postal code", s(u"75008 Paris"), s(u"[address]"));
        row("four-digit postal code", s(u"1010 Wien"), s(u"[address]"));
        row("Dutch postal code", s(u"1012 AB Amsterdam"), s(u"[address]"));
        row("Polish postal code", s(u"00-950 Warszawa"), s(u"[address]"));
        row("Swedish postal code", s(u"114 55 Stockholm"), s(u"[address]"));
        row("postal code with a country mark", s(u"D-10115 Berlin"), s(u"[address]"));
        row("a whole German address", s(u"Hauptstraße 12, 10115 Berlin"), s(u"[address], [address]"));
        row("a whole French address", s(u"12 rue de la Paix, 75002 Paris"), s(u"[address], [address]"));
        row("state and ZIP code", s(u"Ann Arbor, MI 48104"), s(u"Ann Arbor, [address]"));
        row("British postcode", s(u"London SW1A 1AA"), s(u"London [address]"));
        row("Canadian postcode", s(u"Toronto M5V 3L9"), s(u"Toronto [address]"));
        row("state and ZIP code in small letters", s(u"ann arbor, mi 48104-1234"),
            s(u"ann arbor, [address]"));
        row("state and ZIP code before the country", s(u"new york, ny 10118 usa"),
            s(u"new york, [address] usa"));
        row("a whole US address in small letters", s(u"apt 4b, 350 5th ave, new york, ny 10118"),
            s(u"[address], new york, [address]"));
        row("suite after the street", s(u"at 350 Fifth Avenue, Suite 200."), s(u"at [address]."));
        row("unit with a number sign", s(u"#12 221 baker st"), s(u"[address]"));
        row("PO box", s(u"PO Box 123"), s(u"[address]"));
        row("PO box with dots", s(u"send to p.o. box 4521, Springfield"),
            s(u"send to [address], Springfield"));
        row("post office box", s(u"Post Office Box #77"), s(u"[address]"));
        row("Postfach", s(u"Postfach 1234"), s(u"[address]"));
        row("Postfach before the town", s(u"an Postfach 1234, 10115 Berlin"), s(u"an [address], [address]"));
        row("house number with a letter", s(u"221B Baker St"), s(u"[address]"));
        row("house number with a small letter", s(u"from 221b baker street"), s(u"from [address]"));
        row("house number with a half", s(u"12 1/2 Main St"), s(u"[address]"));
        row("house number with a half sign", s(u"at 12\u00BD Main St"), s(u"at [address]"));

        // Inside a URL "+", "-" and "%20" stand for blanks.
        row("PO box in a query", s(u"?q=PO+Box+12"), s(u"?q=[address]"));
        row("PO box in a path", s(u"/place/PO-Box-12/"), s(u"/place/[address]/"));
        row("PO box in a whole URL", s(u"GET https://geocoder.invalid/search?q=PO+Box+12&format=jsonv2"),
            s(u"GET https://geocoder.invalid/search?q=[address]&format=jsonv2"));
        row("address with encoded blanks", s(u"/search?q=221B%20Baker%20St&limit=1"),
            s(u"/search?q=[address]&limit=1"));
        row("address in a path", s(u"/place/12-Main-Street/@42,-83"), s(u"/place/[address]/@42,-83"));
        row("Postfach in a query", s(u"?q=Postfach+1234&countrycodes=de"),
            s(u"?q=[address]&countrycodes=de"));

        // Numbers that are no place stay.
        row("minutes", s(u"arrives in 31 min (+4 min)"), s(u"arrives in 31 min (+4 min)"));
        row("times", s(u"left at 08:30, back 17:45:10"), s(u"left at 08:30, back 17:45:10"));
        row("version and build", s(u"version 1.2.3 (build 4521)"), s(u"version 1.2.3 (build 4521)"));
        row("a year before a name", s(u"since 2024 Tolvane shows it"), s(u"since 2024 Tolvane shows it"));
        row("a status line", s(u"HTTP 503 Service Unavailable"), s(u"HTTP 503 Service Unavailable"));
        row("a duration in milliseconds", s(u"took 1500 ms"), s(u"took 1500 ms"));
        row("a road number", s(u"via I-94 W and Route 66"), s(u"via I-94 W and Route 66"));
        row("an HTTP date", s(u"Sun, 06 Nov 1994 08:49:37 GMT"), s(u"Sun, 06 Nov 1994 08:49:37 GMT"));
        row("counts", s(u"1 of 3 Routes, 2 North"), s(u"1 of 3 Routes, 2 North"));
        same("durations before a street word", u"a 5 min drive, stuck 20 minutes down the road");
        same("counts before a street word", u"4 routes each way, 2 lane road, 3 mi on the highway");
        same("a time before a street word", u"left at 8:05 for the drive, 25 min");
        same("road numbers", u"I-95 north, then A40 and M25 to exit 12 off the highway");
        same("a version on the way", u"updated to 1.2.3 on the way");
        same("a small word and a number after a comma", u"retrying, in 30000 ms, or 12345 more");
        same("a unit alone", u"unit 3 of 5 failed, apt 4b");
        same("a box that is no post box", u"tick box 3");
        same("durations before a street", u"delay 42m Main St, 2h High Street, 30s Elm Rd");
        same("halves that are no house number", u"1 1/2 min drive, 2 1/2 lanes");
        same("a URL of versions, durations and times",
             u"https://tolvane.app/appcast-beta.xml?v=1.2.3+45&delay=42m+2h&at=08:30-17:45");
        same("a URL of a duration", u"/help/5-min-drive-alerts/");
        same("a map style URL", u"/styles/v1/mapbox/navigation-day-v1/tiles/512/12/1205/1539@2x?fresh=true");
        same("a feature name in a URL", u"?feature=use-current-location+2");
        same("hyphens outside a URL", u"12-Main-St");

        // Nothing to scrub.
        row("plain message", s(u"route fetch succeeded"), s(u"route fetch succeeded"));
        row("empty text", s(u""), s(u""));

        // Long texts shaped like the start of a match take no longer than their length.
        same("long text of numbers and words", QStringLiteral("1 aaaa bbbb cccc dddd ").repeated(20000));
        same("long word after a number", QStringLiteral("1 ") + QString(200000, u'a'));
        same("long run of numbers", QStringLiteral("1 ").repeated(100000));
        same("long run of units", QStringLiteral("apt 4b, ").repeated(20000));
        same("long run of boxes", QStringLiteral("po box ").repeated(20000));
        same("long run of number signs", QString(200000, u'#'));
        same("long run of URLs", QStringLiteral("/a-1+b%20c ").repeated(20000));
        same("long URL", QStringLiteral("/") + QStringLiteral("1-Aa+").repeated(40000));

        // A complete route request as the Mapbox provider builds it.
        const QString url = QStringLiteral("https://api.mapbox.com/directions/v5/mapbox/driving-traffic/"
                                           "-84.0,33.7489954;-84.3879824,33.7489954?access_token=") +
                            kMapboxToken +
                            QStringLiteral("&alternatives=true&annotations=congestion,congestion_numeric"
                                           "&geometries=polyline6&overview=full");
        row("Mapbox request URL", url,
            QStringLiteral(
                "https://api.mapbox.com/directions/v5/mapbox/driving-traffic/[coords];[coords]"
                "?access_token=[redacted]&alternatives=true&annotations=congestion,congestion_numeric"
                "&geometries=polyline6&overview=full"));
    }

    void scrub()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString result = LogScrubber::scrub(input);
        QCOMPARE(result, expected);
        if (input.contains(QStringLiteral("api.mapbox.com"))) {
            QVERIFY(!result.contains(QStringLiteral("eyJ")));
            QVERIFY(!result.contains(QStringLiteral("33.74")));
            QVERIFY(!result.contains(QStringLiteral("84.38")));
        }
    }

    // The user's own addresses are known: they go by value, in any case and language, also in
    // parts, and with their words in any order.
    void storedAddressesAreScrubbed_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QStringList stored{QStringLiteral("Hauptstraße 12, 80331 München"),
                                 QStringLiteral("12 rue de la Paix"), QStringLiteral("221 baker street"),
                                 QStringLiteral("Elm"), QStringLiteral("Gut Rosenhof bei Dorfen")};
        QTest::newRow("German address")
            << stored << QStringLiteral("geocoding Hauptstraße 12, 80331 München failed")
            << QStringLiteral("geocoding [address] failed");
        QTest::newRow("one line of it")
            << stored << QStringLiteral("near 80331 München") << QStringLiteral("near [address]");
        QTest::newRow("French address")
            << stored << QStringLiteral("from 12 rue de la Paix") << QStringLiteral("from [address]");
        QTest::newRow("lower case") << stored << QStringLiteral("to 221 baker street.")
                                    << QStringLiteral("to [address].");
        QTest::newRow("other case") << stored << QStringLiteral("to 221 Baker Street")
                                    << QStringLiteral("to [address]");
        QTest::newRow("too short to replace")
            << stored << QStringLiteral("Elm tree") << QStringLiteral("Elm tree");
        QTest::newRow("no number in it")
            << stored << QStringLiteral("from Gut Rosenhof bei Dorfen") << QStringLiteral("from [address]");
        const QStringList london{QStringLiteral("221 Baker Street, London")};
        QTest::newRow("words in another order")
            << london << QStringLiteral("from Baker Street 221, London today")
            << QStringLiteral("from [address] today");
        QTest::newRow("another order, case and punctuation")
            << london << QStringLiteral("LONDON / baker-street 221") << QStringLiteral("[address]");
        QTest::newRow("a line of it in another order")
            << london << QStringLiteral("near Baker Street 221") << QStringLiteral("near [address]");
        QTest::newRow("street word abbreviated and number last")
            << london << QStringLiteral("from Baker St 221, London") << QStringLiteral("from [address]");
        QTest::newRow("street word abbreviated")
            << london << QStringLiteral("221 Baker St., London") << QStringLiteral("[address]");
        QTest::newRow("stored abbreviated, written out")
            << QStringList{QStringLiteral("221 Baker St, London")}
            << QStringLiteral("Baker Street 221 London") << QStringLiteral("[address]");
        QTest::newRow("German street word abbreviated")
            << QStringList{QStringLiteral("Berliner Straße 5, 10115 Berlin")}
            << QStringLiteral("from Berliner Str 5") << QStringLiteral("from [address]");
        QTest::newRow("in a URL with encoded blanks")
            << london << QStringLiteral("/search?q=221%20Baker%20St%20London&format=jsonv2")
            << QStringLiteral("/search?q=[address]&format=jsonv2");
        QTest::newRow("its town alone stays") << london << QStringLiteral("traffic in London is heavy")
                                              << QStringLiteral("traffic in London is heavy");
        QTest::newRow("its street without the number stays")
            << london << QStringLiteral("Baker Street, London") << QStringLiteral("Baker Street, London");
        QTest::newRow("its words apart stay")
            << london << QStringLiteral("221 cars on Baker Street in London")
            << QStringLiteral("221 cars on Baker Street in London");
        QTest::newRow("its words apart with the street word abbreviated stay")
            << london << QStringLiteral("221 cars on Baker St in London")
            << QStringLiteral("221 cars on Baker St in London");
        QTest::newRow("a long run of its words without the number")
            << london << QStringLiteral("Baker Street ").repeated(20000)
            << QStringLiteral("Baker Street ").repeated(20000);
        QTest::newRow("a place without a number is not looked for in any order")
            << QStringList{QStringLiteral("Current Location")}
            << QStringLiteral("feature=use_current_location")
            << QStringLiteral("feature=use_current_location");
        QTest::newRow("replaced by later ones")
            << QStringList{QStringLiteral("Other Road 5")} << QStringLiteral("from Gut Rosenhof bei Dorfen")
            << QStringLiteral("from Gut Rosenhof bei Dorfen");
    }

    void storedAddressesAreScrubbed()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        LogScrubber::setStoredAddresses(stored);
        const QString result = LogScrubber::scrub(input);
        LogScrubber::setStoredAddresses({});
        QCOMPARE(result, expected);
    }
};

QTEST_GUILESS_MAIN(LogScrubberTest)
#include "tst_logscrubber.moc"
