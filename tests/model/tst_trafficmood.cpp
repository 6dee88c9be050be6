/*
 * Holds the traffic moods to fixed tables: text form and back, glyph, phrase list and colours,
 * then how a phrase is drawn. A table-driven test gets its rows from the slot of the same name
 * ending in _data, which Qt Test calls first. The pinned phrase index is state outside the test
 * object and is shared by the tests that draw phrases. The tests of random draws use no fixed
 * seed, so they judge by wide bounds.
 */
#include "model/SecureRandom.h"
#include "model/TrafficMood.h"

#include <QSet>
#include <QtTest>

using namespace tolvane;

class TrafficMoodTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, even a failed one, so a pin
    // can't outlive the row that set it.
    void cleanup() { setPinnedPhraseIndex(std::nullopt); }

    void moods_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("phraseCount");
        QTest::addColumn<QString>("firstPhrase");
        QTest::addColumn<QString>("lastPhrase");
        QTest::addColumn<QString>("glyph");
        // Each row fixes the length and both ends of a list, so adding or dropping a phrase fails
        // here until the row is updated.
        QTest::newRow("clear") << TrafficMood::clear << "clear" << 46 << "Smooth sailing" << "Pure momentum"
                               << u8"\u25CF";
        QTest::newRow("moderate") << TrafficMood::moderate << "moderate" << 46 << "A bit sluggish"
                                  << "A polite amount of traffic" << u8"\u25B2";
        QTest::newRow("heavy") << TrafficMood::heavy << "heavy" << 46 << "Buckle up, buttercup" << "Deep breaths"
                               << u8"\u203C";
        // This list is shorter than the other three, 41 phrases against 46, which is why the same
        // pinned index can wrap to another position here.
        QTest::newRow("unknown") << TrafficMood::unknown << "unknown" << 41 << "Scouting the roads..."
                                 << "Getting the lay of the land..." << u8"\u25E6";
    }
    void moods()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(QString, raw);
        QFETCH(int, phraseCount);
        QFETCH(QString, firstPhrase);
        QFETCH(QString, lastPhrase);
        QFETCH(QString, glyph);
        QCOMPARE(rawValue(mood), raw);
        QCOMPARE(fromRawValue<TrafficMood>(raw), mood);
        QCOMPARE(moodGlyph(mood), glyph);
        const QStringList &phrases = moodPhrases(mood);
        QCOMPARE(phrases.size(), phraseCount);
        QCOMPARE(phrases.first(), firstPhrase);
        QCOMPARE(phrases.last(), lastPhrase);
        QCOMPARE(QSet<QString>(phrases.begin(), phrases.end()).size(), phraseCount); // no repeats
        for (const QString &phrase : phrases) {
            QVERIFY(!phrase.isEmpty());
            // Printable ASCII only, from space to tilde. A typographic apostrophe or a
            // one-character ellipsis would fail, so the unknown phrases must end in three separate
            // full stops.
            for (QChar c : phrase)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, qPrintable(phrase));
            if (mood == TrafficMood::unknown)
                QVERIFY2(phrase.endsWith(QLatin1String("...")), qPrintable(phrase));
        }
    }

    void rawValuesAreCaseSensitive()
    {
        // Text that doesn't match exactly gives no mood at all; it doesn't fall back to unknown.
        QVERIFY(!fromRawValue<TrafficMood>(u"Heavy"));
        QVERIFY(!fromRawValue<TrafficMood>(u"CLEAR"));
        QVERIFY(!fromRawValue<TrafficMood>(u""));
        const auto &cases = allCases<TrafficMood>();
        QCOMPARE(cases.size(), 4u);
        // The order of allCases() is fixed at both ends, not just its length.
        QCOMPARE(cases[0], TrafficMood::clear);
        QCOMPARE(cases[3], TrafficMood::unknown);
    }

    void colours_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<double>("darkRed");
        QTest::addColumn<double>("darkGreen");
        QTest::addColumn<double>("darkBlue");
        QTest::addColumn<double>("lightRed");
        QTest::addColumn<double>("lightGreen");
        QTest::addColumn<double>("lightBlue");
        // The first three numbers of a row are checked against darkAccentColor(), the last three
        // against lightTextColor().
        QTest::newRow("clear") << TrafficMood::clear << 0.29 << 0.68 << 0.50 << 0.09 << 0.64 << 0.29;
        QTest::newRow("moderate") << TrafficMood::moderate << 0.98 << 0.75 << 0.14 << 0.85 << 0.47 << 0.02;
        QTest::newRow("heavy") << TrafficMood::heavy << 0.97 << 0.44 << 0.44 << 0.86 << 0.15 << 0.15;
        QTest::newRow("unknown") << TrafficMood::unknown << 0.58 << 0.64 << 0.72 << 0.39 << 0.45 << 0.55;
    }
    void colours()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(double, darkRed);
        QFETCH(double, darkGreen);
        QFETCH(double, darkBlue);
        QFETCH(double, lightRed);
        QFETCH(double, lightGreen);
        QFETCH(double, lightBlue);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(darkAccentColor(mood), (RgbColor{darkRed, darkGreen, darkBlue}));
        QCOMPARE(lightTextColor(mood), (RgbColor{lightRed, lightGreen, lightBlue}));
    }

    void pinnedPhrases_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("0 clear") << 0 << TrafficMood::clear << "Smooth sailing";
        QTest::newRow("0 moderate") << 0 << TrafficMood::moderate << "A bit sluggish";
        QTest::newRow("0 heavy") << 0 << TrafficMood::heavy << "Buckle up, buttercup";
        QTest::newRow("0 unknown") << 0 << TrafficMood::unknown << "Scouting the roads...";
        // An index past the end wraps by the list's length: 46 % 46 = 0 gives the first clear
        // phrase, while 46 % 41 = 5 gives the sixth unknown one.
        QTest::newRow("46 clear wraps") << 46 << TrafficMood::clear << "Smooth sailing";
        QTest::newRow("46 unknown wraps to sixth") << 46 << TrafficMood::unknown << "Consulting the oracle...";
        // 45 and 40 are the highest indexes that don't wrap in lists of 46 and 41, so a wrap that
        // starts one too early fails here.
        QTest::newRow("45 heavy last") << 45 << TrafficMood::heavy << "Deep breaths";
        QTest::newRow("40 unknown last") << 40 << TrafficMood::unknown << "Getting the lay of the land...";
        QTest::newRow("1 moderate") << 1 << TrafficMood::moderate << "Dragging a little";
    }
    void pinnedPhrases()
    {
        QFETCH(int, index);
        QFETCH(TrafficMood, mood);
        QFETCH(QString, phrase);
        setPinnedPhraseIndex(index);
        QCOMPARE(pinnedPhraseIndex(), index);
        // Repeated draws show that the pin decides: five random draws would hardly all hit the
        // expected phrase.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(randomPhrase(mood), phrase);
    }

    void negativePinClears()
    {
        // A pin is set first so that the check can tell clearing from never having been set.
        setPinnedPhraseIndex(3);
        setPinnedPhraseIndex(-1);
        QVERIFY(!pinnedPhraseIndex());
    }

    void randomPhrasesComeFromTheListAndVary()
    {
        // A pin would make all draws below equal, so its absence is checked before the loop.
        QVERIFY(!pinnedPhraseIndex());
        const QStringList &phrases = moodPhrases(TrafficMood::heavy);
        QSet<QString> seen;
        for (int i = 0; i < 400; ++i) {
            const QString phrase = randomPhrase(TrafficMood::heavy);
            QVERIFY(phrases.contains(phrase));
            seen.insert(phrase);
        }
        // 400 fair draws from 46 phrases leave more than 15 unseen practically never.
        QVERIFY2(seen.size() > 30, qPrintable(QString::number(seen.size())));
    }

    void secureDrawStaysInRange()
    {
        // No number lies below 0, yet that bound gives 0, the same result as a bound of 1.
        QCOMPARE(secureRandomBelow(0), 0u);
        QCOMPARE(secureRandomBelow(1), 0u);
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < 3000; ++i) {
            const quint32 draw = secureRandomBelow(3);
            // Must come before the array access: QVERIFY returns on failure, so an out-of-range
            // draw never indexes counts.
            QVERIFY(draw < 3);
            ++counts[draw];
        }
        // Each value is expected 1000 times with a standard deviation of about 26, so limits 200
        // away are more than seven deviations out and a fair source practically never fails.
        for (int count : counts)
            QVERIFY2(count > 800 && count < 1200, qPrintable(QString::number(count)));
        // This bound is just over half the 32-bit range, so nearly half of all raw 32-bit values
        // are too large for it. It also doesn't fit a signed 32-bit integer.
        QVERIFY(secureRandomBelow(0x80000001u) < 0x80000001u);
    }
};

// Starts a QCoreApplication without a GUI, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TrafficMoodTest)
#include "tst_trafficmood.moc"
