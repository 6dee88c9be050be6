/*
 * Pins the colours, type and section heading of the UI kit to known values, then scans the sources
 * for colours written outside the kit. Plain tokens are compared component by component; adaptive
 * and mood colours are resolved for a scheme first and compared after that. The font tests ask Qt
 * what it really matched and measured, so they depend on the fonts available to the running test.
 * The scan reads files below TOLVANE_SOURCE_DIR, so the source tree has to be present at run time.
 */
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/Typeface.h"

#include <QDirIterator>
#include <QFontInfo>
#include <QRegularExpression>
#include <QtTest>

using namespace tolvane;

// Lets the enum be a column of a test data table; the macro has to stand at global scope, outside
// any namespace.
Q_DECLARE_METATYPE(tolvane::TrafficMood)

namespace {

// QColor keeps 16 bits per component: "exact" means the nearest 16-bit step.
bool componentIs(float actual, double expected)
{
    // Both sides are rounded to the same steps, since a stored component rarely equals its
    // decimal: 0.059 * 65535 is 3866.565, kept as 3867, which reads back as about 0.05901.
    return qRound(actual * 65535.0) == qRound(expected * 65535.0);
}

} // namespace

class KitTokensTest : public QObject {
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        QTest::newRow("darkBgTop") << Design::darkBgTop() << 0.059 << 0.071 << 0.098;
        QTest::newRow("darkBgBottom") << Design::darkBgBottom() << 0.086 << 0.106 << 0.149;
        QTest::newRow("lightBgTop") << Design::lightBgTop() << 0.976 << 0.976 << 0.986;
        QTest::newRow("lightBgBottom") << Design::lightBgBottom() << 0.945 << 0.953 << 0.965;
        QTest::newRow("darkText") << Design::darkText() << 0.102 << 0.102 << 0.18;
        QTest::newRow("incidentColor") << Design::incidentColor() << 0.96 << 0.62 << 0.04;
        QTest::newRow("severeIncidentColor") << Design::severeIncidentColor() << 0.9 << 0.25 << 0.2;
    }
    void tokens()
    {
        QFETCH(QColor, color);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        // redF and its siblings convert from other colour models, so the components alone would
        // not show that the token is held as RGB.
        QCOMPARE(color.spec(), QColor::Rgb);
        QVERIFY2(componentIs(color.redF(), red), qPrintable(QString::number(color.redF())));
        QVERIFY2(componentIs(color.greenF(), green), qPrintable(QString::number(color.greenF())));
        QVERIFY2(componentIs(color.blueF(), blue), qPrintable(QString::number(color.blueF())));
        QCOMPARE(color.alphaF(), 1.0f);
    }

    void tokensAreMadeOnce()
    {
        // The addresses are compared, not the colours: each accessor must hand out a reference to
        // one lasting object.
        QCOMPARE(&Design::darkBgTop(), &Design::darkBgTop());
        QCOMPARE(&Design::severeIncidentColor(), &Design::severeIncidentColor());
    }

    void adaptiveColorsResolvePerScheme()
    {
        const AdaptiveColor background = Palette::backgroundTop();
        QCOMPARE(background.resolved(ColorScheme::dark), Design::darkBgTop());
        QCOMPARE(background.resolved(ColorScheme::light), Design::lightBgTop());
        QCOMPARE(Palette::backgroundBottom().resolved(ColorScheme::dark), Design::darkBgBottom());
        // Labels are light on dark surfaces and dark on light ones.
        QVERIFY(Palette::primaryLabel().resolved(ColorScheme::dark).lightnessF() > 0.9);
        // Thresholds instead of exact values leave the tone of the label free to change as long as
        // it stays near white or near black.
        QVERIFY(Palette::primaryLabel().resolved(ColorScheme::light).lightnessF() < 0.1);
        // Opacity multiplies.
        const AdaptiveColor faint = Palette::secondaryLabel().withOpacity(0.5);
        // The factor applies to the alpha the label already has: a label at 0.6 would become 0.3,
        // not 0.5. The tolerance absorbs the rounding of stored alpha.
        QVERIFY(qAbs(faint.dark.alphaF() - Palette::secondaryLabel().dark.alphaF() * 0.5) < 0.01);
        QVERIFY(qAbs(Palette::white(0.3).alphaF() - 0.3) < 0.01);
    }

    void moodColours_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QList<double>>("accent");
        QTest::addColumn<QList<double>>("lightText");
        QTest::newRow("clear") << TrafficMood::clear << QList<double>{0.29, 0.68, 0.5}
                               << QList<double>{0.09, 0.64, 0.29};
        QTest::newRow("moderate") << TrafficMood::moderate << QList<double>{0.98, 0.75, 0.14}
                                  << QList<double>{0.85, 0.47, 0.02};
        QTest::newRow("heavy") << TrafficMood::heavy << QList<double>{0.97, 0.44, 0.44}
                               << QList<double>{0.86, 0.15, 0.15};
        QTest::newRow("unknown") << TrafficMood::unknown << QList<double>{0.58, 0.64, 0.72}
                                 << QList<double>{0.39, 0.45, 0.55};
    }
    void moodColours()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(QList<double>, accent);
        QFETCH(QList<double>, lightText);
        const auto matches = [](const QColor &color, const QList<double> &rgb) {
            // Alpha is part of the match, so a translucent colour with the right components still
            // fails.
            return componentIs(color.redF(), rgb[0]) && componentIs(color.greenF(), rgb[1]) &&
                   componentIs(color.blueF(), rgb[2]) && color.alphaF() == 1.0f;
        };
        QVERIFY(matches(Palette::moodAccent(mood), accent));
        // Mood-coloured marks take the accent on dark surfaces and the deeper tone on light ones
        // (mood-coloured text has tones of its own, measured in the contrast test).
        QVERIFY(matches(Palette::moodMark(mood).resolved(ColorScheme::dark), accent));
        QVERIFY(matches(Palette::moodMark(mood).resolved(ColorScheme::light), lightText));
    }

    void typefaceIsInter()
    {
        const QFont font = Typeface::font(12, QFont::Medium);
        // QFontInfo names the family that was really matched, while QFont only repeats the one
        // asked for, so a fallback font is caught here.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Inter"));
        QCOMPARE(Typeface::points(font), 12.0);
        // A 12-point text is 12 pixels tall on a 96 dpi image.
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        // At the usual 72 points to the inch, 12 points would be 16 pixels at 96 dpi; the typeface
        // must instead give one pixel per point.
        QCOMPARE(QFontInfo(QFont(font, &image)).pixelSize(), 12);
    }

    void fixedDigitsTakeEqualCells()
    {
        const QFont font = Typeface::font(20, QFont::Bold);
        // In proportional digits "11" is usually narrower than "88"; equal widths show that each
        // digit takes the same cell.
        QCOMPARE(Typeface::fixedDigitsWidth(QStringLiteral("11"), font),
                 Typeface::fixedDigitsWidth(QStringLiteral("88"), font));
        QVERIFY(Typeface::fixedDigitsWidth(QStringLiteral("1:11"), font) >
                Typeface::fixedDigitsWidth(QStringLiteral("111"), font));
        // An empty text has no cells and must measure exactly zero.
        QCOMPARE(Typeface::fixedDigitsWidth(QString(), font), 0.0);
    }

    void sectionHeader()
    {
        SectionHeader header(QStringLiteral("Updates"));
        QCOMPARE(header.displayedText(), QStringLiteral("UPDATES"));
        const QFont font = SectionHeader::headerFont(header.font());
        // It heads a form, so it is set in the desktop's font, not the drawn surfaces' typeface.
        QCOMPARE(font.family(), QGuiApplication::font().family());
        QVERIFY(font.family() != QLatin1String(Typeface::family));
        QFont desktop(QStringLiteral("DejaVu Serif"));
        // The heading must take its family from the font it is given. Only the requested name is
        // compared, so this family need not be installed.
        header.setFont(desktop);
        QCOMPARE(SectionHeader::headerFont(header.font()).family(), desktop.family());
        // This still looks at the font derived before setFont: size, weight and spacing belong to
        // the heading, whatever the family.
        QCOMPARE(Typeface::points(font), 11.0);
        QCOMPARE(font.weight(), QFont::Bold);
        // Qt keeps letter spacing in 1/64 pixel steps.
        QVERIFY(qAbs(font.letterSpacing() - 0.6) <= 1.0 / 64);
        QCOMPARE(font.letterSpacingType(), QFont::AbsoluteSpacing);
        QVERIFY(header.sizeHint().width() > 0);
    }

    // Views take every colour from the kit: no colour is written out anywhere else in the sources.
    void noColourLiteralOutsideTheKit()
    {
        const QString sources = QStringLiteral(TOLVANE_SOURCE_DIR);
        // With a wrong source path the loops below would find no files and the test would pass
        // without checking anything, so a known file is looked up first.
        QVERIFY(QFileInfo(sources + QStringLiteral("/ui/kit/Design.h")).exists());
        // Matches QColor followed by a bracket, its named factories, qRgb and qRgba calls, the
        // listed Qt:: colour names and quoted hex strings of 3 to 8 digits. It works on raw text,
        // so a colour inside a comment counts as well. Qt::transparent is not in the list and
        // stays allowed.
        const QRegularExpression literal(QStringLiteral(
            R"(QColor\s*[({]|QColor::from(Rgb|Hsv|Hsl|Cmyk)|qRgba?\s*\(|Qt::(white|black|red|green|)"
            R"(blue|cyan|magenta|yellow|gray|darkGray|lightGray|dark\w+)\b|"#[0-9a-fA-F]{3,8}")"));
        QStringList offenders;
        for (const QString &folder :
             {QStringLiteral("/ui"), QStringLiteral("/widget"), QStringLiteral("/app")}) {
            QDirIterator files(sources + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                               QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                // The kit lies below /ui and is walked with the rest, so its files are skipped by
                // path.
                if (path.contains(QStringLiteral("/ui/kit/"))) {
                    continue;
                }
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                int lineNumber = 0;
                for (const QByteArray &line : file.readAll().split('\n')) {
                    // Raised before the match, so the reported numbers start at 1 as in an editor.
                    ++lineNumber;
                    if (literal.match(QString::fromUtf8(line)).hasMatch()) {
                        // Offenders are collected instead of failing at the first, so one run
                        // lists them all as path and line.
                        offenders << QStringLiteral("%1:%2").arg(path).arg(lineNumber);
                    }
                }
            }
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }
};

QTEST_MAIN(KitTokensTest)
#include "tst_kittokens.moc"
