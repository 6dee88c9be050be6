/*
 * Checks how a text is cut to a maximum number of visible characters, counted as grapheme clusters
 * and not as UTF-16 units. Each row gives a text, a maximum and the expected result.
 */
#include "model/BoundedText.h"

#include <QtTest>

using namespace tolvane;

class BoundedTextTest : public QObject {
    Q_OBJECT
private slots:
    void bounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter") << QStringLiteral("A1") << 5 << QStringLiteral("A1");
        QTest::newRow("exactly the maximum") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
        // The ellipsis counts towards the maximum: six letters with room for five keep four.
        QTest::newRow("longer") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd\u2026");
        // A family emoji (seven units) and an accent on its letter are one character each.
        QTest::newRow("whole clusters count as one")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301xyz") << 3
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301\u2026");
        // Five clusters must fit in three: the ellipsis takes the third place, so the emoji goes
        // as a whole.
        QTest::newRow("never inside a cluster")
            << QStringLiteral("ab\U0001F468\u200D\U0001F469\u200D\U0001F467cd") << 3
            << QStringLiteral("ab\u2026");
        // With no room at all, even the ellipsis is left out.
        QTest::newRow("nothing allowed") << QStringLiteral("abc") << 0 << QString();
    }

    void bounds()
    {
        QFETCH(QString, text);
        QFETCH(int, maximum);
        QFETCH(QString, expected);
        QCOMPARE(boundedText(text, maximum), expected);
    }
};

QTEST_GUILESS_MAIN(BoundedTextTest)
#include "tst_boundedtext.moc"
