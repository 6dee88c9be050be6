/*
 * Checks how a panel label, a drive time followed by a mood glyph, is taken apart, laid out and
 * drawn. Most tests ask panelIconLayout for the lines of an icon, then either measure the pixels
 * renderPanelLabel inked or compare the form across many drive times. The layout is in unscaled
 * pixels and the image in device pixels, so boxes are multiplied by the ratio before measuring.
 * The remaining tests cover the split into drive time and glyph, the wide strip with text beside
 * the icon, and the glyph as SVG.
 */
#include "model/DurationFormat.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

using namespace tolvane;

namespace {

// The rows of `area` (in device pixels) that carry ink: a pixel at least half covered.
int inkRows(const QImage &image, const QRect &area)
{
    // -1 means no inked row yet. The result spans the first to the last inked row, blank rows
    // between them included: ink in rows 3 and 8 gives 6.
    int first = -1;
    int last = -1;
    // The area may reach past the image, so it is clipped here. QRect's bottom() and right() are
    // inclusive, hence `<=`.
    for (int y = qMax(0, area.top()); y <= qMin(image.height() - 1, area.bottom()); ++y) {
        for (int x = qMax(0, area.left()); x <= qMin(image.width() - 1, area.right()); ++x) {
            if (qAlpha(image.pixel(x, y)) >= 128) {
                if (first < 0)
                    first = y;
                last = y;
                // One inked pixel settles the row.
                break;
            }
        }
    }
    // Without this case an empty area would come out as -1 - -1 + 1, one row of ink.
    return first < 0 ? 0 : last - first + 1;
}

// Uses the same threshold as inkRows, half coverage, so faint antialiased fringes do not count.
int inkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = qMax(0, area.top()); y <= qMin(image.height() - 1, area.bottom()); ++y)
        for (int x = qMax(0, area.left()); x <= qMin(image.width() - 1, area.right()); ++x)
            count += qAlpha(image.pixel(x, y)) >= 128;
    return count;
}

// Sets size, ratio and ink and leaves the form and background at their defaults. The ink helpers
// read alpha, so they work only where the background is not painted opaque; hostTextStrip sets a
// background and counts by lightness instead.
PanelLabelStyle iconStyle(int size, double ratio = 1)
{
    PanelLabelStyle style;
    style.iconSize = size;
    style.devicePixelRatio = ratio;
    style.ink = PanelPalette::ink().resolved(ColorScheme::light);
    return style;
}

} // namespace

// Slots ending in `_data` supply the rows for the slot of the same name, which runs once per row
// and picks its values up with QFETCH.
class KitPanelLabelTest : public QObject {
    Q_OBJECT
private slots:
    // The labels in a 22-pixel icon, whose form holds every drive time: the minutes without their
    // unit, hours over minutes, no glyph (the tool tip has it); text keeps 9 pixels of ink.
    void iconLayout_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("short drive time") << "5m \u25CF" << QStringList{"5"};
        QTest::newRow("two-digit minutes") << "25m \u25CF" << QStringList{"25"};
        QTest::newRow("moderate") << "59m \u25B2" << QStringList{"59"};
        QTest::newRow("hours: over minutes") << "1h25m \u203C" << QStringList{"1h", "25"};
        QTest::newRow("hours and one-digit minutes") << "1h5m \u203C" << QStringList{"1h", "5"};
        QTest::newRow("the longest") << "10h59m \u203C" << QStringList{"10h", "59"};
        QTest::newRow("whole hours") << "2h \u25CF" << QStringList{"2h"};
        QTest::newRow("unknown mood, no glyph") << "42m" << QStringList{"42"};
        QTest::newRow("no route") << "--" << QStringList{"--"};
        QTest::newRow("glyph alone") << "\u25CF" << QStringList{"\u25CF"};
        QTest::newRow("unknown glyph alone") << "\u25E6" << QStringList{"\u25E6"};
    }
    void iconLayout()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, lines);
        // The layout takes no ratio: the same boxes serve both images below.
        const QList<PanelIconLine> layout = panelIconLayout(label, 22);
        QStringList texts;
        for (const PanelIconLine &line : layout)
            texts.append(line.text);
        // Compares order as well as content, so hours have to come before minutes.
        QCOMPARE(texts, lines);

        // Measured on the drawn icon: every line of text is at least 9 pixels high, at ratio 1 and 2.
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = renderPanelLabel(label, iconStyle(22, ratio));
            QCOMPARE(image.size(), QSize(qRound(22 * ratio), qRound(22 * ratio)));
            for (const PanelIconLine &line : layout) {
                // toAlignedRect rounds outwards, which keeps partly covered edge pixels in the
                // box: a side from 1.5 to 10.5 becomes 1 to 11 at ratio 1, and 3 to 21 at ratio 2.
                const QRect box = QRectF(line.box.topLeft() * ratio, line.box.size() * ratio).toAlignedRect();
                QVERIFY2(inkPixels(image, box) > 0, qPrintable(line.text));
                // A glyph or the dashes need some ink, checked above, but not the height of text.
                if (line.isGlyph || line.text == QLatin1String("--"))
                    continue;
                // At least 9 rows at ratio 1 and 18 at ratio 2.
                QVERIFY2(inkRows(image, box) >= qFloor(9 * ratio),
                         qPrintable(QStringLiteral("%1 at %2: %3 rows")
                                        .arg(line.text)
                                        .arg(ratio)
                                        .arg(inkRows(image, box))));
            }
        }
    }

    // Every size trays use: something drawn, nothing cut at the edges, text at its size's minimum
    // where the size allows it.
    void iconAtEverySize_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("drive time and glyph") << "42m \u25CF";
        QTest::newRow("long drive time") << "1h25m \u203C";
        QTest::newRow("glyph alone") << "\u25E6";
        QTest::newRow("no route") << "--";
    }
    void iconAtEverySize()
    {
        QFETCH(QString, label);
        // Five sizes at two ratios make ten icons for each label.
        for (const int size : {16, 22, 24, 32, 48}) {
            for (const double ratio : {1.0, 2.0}) {
                const QImage image = renderPanelLabel(label, iconStyle(size, ratio));
                QCOMPARE(image.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
                QCOMPARE(image.devicePixelRatio(), ratio);
                QVERIFY(inkPixels(image, image.rect()) > 0);
                // One index walks the four edges together, which works because the size check
                // above has shown the image to be square. Alpha below 200 lets an antialiased
                // fringe touch the edge but not a solid stroke, which would mean a cut shape.
                for (int i = 0; i < image.width(); ++i) {
                    QVERIFY(qAlpha(image.pixel(i, 0)) < 200);
                    QVERIFY(qAlpha(image.pixel(0, i)) < 200);
                    QVERIFY(qAlpha(image.pixel(i, image.height() - 1)) < 200);
                    QVERIFY(qAlpha(image.pixel(image.width() - 1, i)) < 200);
                }
                // The minimum is checked from 22 pixels up, so at 16 text may be smaller. The 0.01
                // absorbs floating-point rounding.
                for (const PanelIconLine &line : panelIconLayout(label, size)) {
                    // Dashes are flat by nature.
                    if (!line.isGlyph && size >= 22 && line.text != QLatin1String("--"))
                        QVERIFY2(line.inkHeight + 0.01 >= panelIconMinimumInk(size),
                                 qPrintable(QStringLiteral("%1 at %2 px: %3").arg(line.text).arg(size).arg(line.inkHeight)));
                }
            }
        }
    }

    // One rule for the icon's label in each size trays use: every drive time from 5 minutes to
    // 10 hours 59 minutes, in every mood, takes the same form (the glyph shown or not, the minutes'
    // unit shown or not, hours over minutes or on one line), and its text keeps the size's minimum.
    void oneFormPerSize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48})
            QTest::addRow("%d px", size) << size;
    }
    void oneFormPerSize()
    {
        QFETCH(int, size);
        // The last mood is empty. In a size that shows the glyph, such a label must get a glyph
        // line too, or its form would differ from the others'.
        const QStringList moods = {QStringLiteral(" \u25CF"), QStringLiteral(" \u25B2"),
                                   QStringLiteral(" \u203C"), QString()};
        // Each stays empty until the first drive time that can answer its question; that answer
        // then binds the later ones.
        std::optional<bool> glyphShown;
        std::optional<bool> minutesUnitShown;
        std::optional<bool> hoursOverMinutes;
        QStringList forms;
        // The first call stores its answer and so cannot disagree. Later mismatches are collected
        // rather than failing at once, so one run reports several labels.
        const auto same = [&forms](std::optional<bool> &seen, bool now, const QString &label,
                                   const char *what) {
            if (!seen)
                seen = now;
            if (*seen != now)
                forms.append(
                    QStringLiteral("%1: %2 %3").arg(label, QString::fromLatin1(what), now ? "yes" : "no"));
        };
        // From 5 to 659 minutes, 655 drive times in all.
        for (int minutes = 5; minutes <= 10 * 60 + 59; ++minutes) {
            const QString driveTime = DurationFormat::compact(minutes);
            // The mood cycles with the minutes, one for each drive time. As 60 is a multiple of
            // the four moods, 25m and 1h25m get the same one.
            const QString label = driveTime + moods.at(minutes % moods.size());
            const QList<PanelIconLine> lines = panelIconLayout(label, size);
            QStringList texts;
            bool glyph = false;
            for (const PanelIconLine &line : lines) {
                if (line.isGlyph) {
                    glyph = true;
                    continue;
                }
                texts.append(line.text);
                if (size >= 22)
                    QVERIFY2(line.inkHeight + 0.01 >= panelIconMinimumInk(size),
                             qPrintable(QStringLiteral("%1: %2 px of ink").arg(label).arg(line.inkHeight)));
            }
            // A glyph line was skipped above, so this fails for an icon that shows nothing but the
            // glyph.
            QVERIFY2(!texts.isEmpty(), qPrintable(label));
            // Nothing of the drive time is lost but the minutes' unit.
            QVERIFY2(driveTime.startsWith(texts.join(QString())),
                     qPrintable(label + u':' + texts.join(u'|')));
            // The joined lines must be a prefix: "1h" and "25" give "1h25", which begins "1h25m".
            same(glyphShown, glyph, label, "glyph");
            // Whole hours such as "2h" have no minutes, so they say nothing about the minutes'
            // unit.
            if (minutes % 60 != 0)
                same(minutesUnitShown, texts.last().endsWith(u'm'), label, "minutes' unit");
            // Stacking concerns times with both parts; "59m" and "2h" are left out, since one line
            // is right for them in either form.
            if (minutes > 60 && minutes % 60 != 0)
                same(hoursOverMinutes, texts.size() == 2, label, "hours over minutes");
        }
        // The first five mismatches are enough for the message.
        QVERIFY2(forms.isEmpty(), qPrintable(forms.mid(0, 5).join(QStringLiteral("; "))));
        // The form is the size's, whatever the drive time.
        QCOMPARE(glyphShown.value(), panelIconForm(size) == PanelIconForm::driveTimeOverGlyph ||
                                         panelIconForm(size) == PanelIconForm::compactOverGlyph);
    }

    void driveTimeOfLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("driveTime");
        QTest::newRow("with glyph") << "42m \u25CF"
                                    << "42m";
        QTest::newRow("hours") << "1h25m \u203C"
                               << "1h25m";
        QTest::newRow("unknown mood, no glyph") << "42m"
                                                << "42m";
        QTest::newRow("glyph alone (the island shows)") << "\u25B2"
                                                        << "";
        QTest::newRow("no route") << "--"
                                  << "--";
    }
    void driveTimeOfLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, driveTime);
        // A glyph alone has an empty drive time, while the dashes come back whole as if they were
        // one.
        QCOMPARE(panelDriveTime(label), driveTime);
    }

    // As a host that draws labels shows the item: the glyph icon, then the text, on one row.
    void hostTextStrip()
    {
        // 22 pixels at ratio 2 make the strip 44 device pixels high and its icon square 44 wide.
        PanelLabelStyle style = iconStyle(22, 2);
        style.form = PanelLabelForm::hostText;
        style.background = PanelPalette::background().resolved(ColorScheme::dark);
        style.ink = PanelPalette::ink().resolved(ColorScheme::dark);
        const QImage strip = renderPanelLabel(QStringLiteral("1h25m \u203C"), style);
        QCOMPARE(strip.height(), 44);
        QVERIFY(strip.width() > 44 * 2);
        // The panel colour fills it; ink in the icon square and in the text beyond it.
        QCOMPARE(strip.pixel(0, 0), style.background.rgba());
        // The background is painted, so alpha cannot tell ink from panel. In the dark scheme the
        // ink is light, and lightness above 200 marks it.
        const auto inked = [&](const QRect &area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += strip.pixelColor(x, y).lightness() > 200;
            return count;
        };
        QVERIFY(inked(QRect(0, 0, 44, 44)) > 0);
        // Starting at 56 leaves 12 device pixels after the icon square, so the icon's ink is not
        // mistaken for text.
        QVERIFY(inked(QRect(56, 0, strip.width() - 56, 44)) > 0);
    }

    void glyphOfLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("clear") << "42m \u25CF" << "\u25CF";
        QTest::newRow("heavy") << "1h25m \u203C" << "\u203C";
        QTest::newRow("alone") << "\u25B2" << "\u25B2";
        // Without a mood the answer is the hollow glyph, not an empty string, and the dashes are
        // treated the same way.
        QTest::newRow("no glyph") << "42m" << "\u25E6";
        QTest::newRow("no route") << "--" << "\u25E6";
    }
    void glyphOfLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, glyph);
        QCOMPARE(panelGlyph(label), glyph);
    }

    // The symbolic icon is a valid SVG whose shape fills its square.
    void symbolicSvg()
    {
        for (const QString &glyph : {QStringLiteral("\u25CF"), QStringLiteral("\u25B2"), QStringLiteral("\u203C"),
                                     QStringLiteral("\u25E6")}) {
            const QByteArray svg = panelGlyphSymbolicSvg(glyph);
            QSvgRenderer renderer(svg);
            // On failure the SVG text itself is the message.
            QVERIFY2(renderer.isValid(), svg.constData());
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            QVERIFY(inkPixels(image, image.rect()) > 20);
            // The top row has no half-covered pixel, so the shape is not cut off there.
            QCOMPARE(inkPixels(image, QRect(0, 0, 32, 1)), 0);
        }
    }
};

QTEST_MAIN(KitPanelLabelTest)
#include "tst_kitpanellabel.moc"
