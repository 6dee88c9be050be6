// The popover header's type: the hero time in proportional digits (a "1" takes less room than an
// "8", so "31" closes up); the arrive-by placeholder "—:——" in the secondary tone, so it reads as a
// missing time, in a typeface whose dashes join into one rule.

#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/GlyphLabel.h"
#include "ui/popover/HeroTimeView.h"
#include "ui/popover/PopoverHeader.h"

#include <QDateTime>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace tolvane;

Q_DECLARE_METATYPE(tolvane::ColorScheme)

namespace {

struct Root {
    QWidget widget;
    ViewEnvironment *environment = new ViewEnvironment(nullptr);
    explicit Root(ColorScheme scheme = ColorScheme::dark)
    {
        ViewEnvironment::install(&widget, environment);
        environment->setColorScheme(scheme);
    }
};

int heroWidth(PopoverHeader *header, int minutes)
{
    header->setContent(CommuteDirection::toWork, false,
                       PopoverHeaderStatus::route(minutes, QDateTime::currentDateTime()), TrafficMood::clear);
    return header->heroView()->sizeHint().width();
}

} // namespace

class PopoverTypeTest : public QObject {
    Q_OBJECT

private slots:
    void heroDigitsAreProportional()
    {
        Root root;
        auto *header = new PopoverHeader(&root.widget);
        const int ones = heroWidth(header, 11);
        const int eights = heroWidth(header, 48);
        const QFontMetricsF metrics(header->heroView()->valueFont());
        // As wide as the text set plainly, not as two equal digit cells.
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("11")) <
                metrics.horizontalAdvance(QStringLiteral("48")));
        QVERIFY2(eights - ones >= int(metrics.horizontalAdvance(QStringLiteral("48")) -
                                      metrics.horizontalAdvance(QStringLiteral("11"))) -
                                      1,
                 qPrintable(QStringLiteral("%1 %2").arg(ones).arg(eights)));
    }

    void placeholder_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("dark") << ColorScheme::dark;
        QTest::newRow("light") << ColorScheme::light;
    }

    void placeholder()
    {
        QFETCH(ColorScheme, scheme);
        Root root(scheme);
        auto *header = new PopoverHeader(&root.widget);
        header->setContent(CommuteDirection::toWork, false,
                           PopoverHeaderStatus::loading(QStringLiteral("Hmm")), TrafficMood::clear);
        const GlyphLabel::Style &style = header->arriveByTime()->style();
        QCOMPARE(style.text, QStringLiteral("\u2014:\u2014\u2014"));
        QCOMPARE(style.textColor, Palette::secondaryLabel().resolved(scheme));
        // The same size and typeface as a time, whose em dashes meet: "——" draws one unbroken rule.
        QCOMPARE(Typeface::points(style.font), 22.0);
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(style.font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(10, 30), QStringLiteral("\u2014\u2014"));
        }
        int rule = 0;
        int inkiest = 0;
        for (int y = 0; y < image.height(); ++y) {
            int ink = 0;
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            if (ink > inkiest) {
                inkiest = ink;
                rule = y;
            }
        }
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool dark = qGray(image.pixel(x, rule)) < 200;
            runs += dark && !inRun ? 1 : 0;
            inRun = dark;
        }
        QCOMPARE(runs, 1);
    }
};

int heroWidth(PopoverHeader *header, int minutes)
{
    header->setContent(CommuteDirection::toWork, false,
                       PopoverHeaderStatus::route(minutes, QDateTime::currentDateTime()), TrafficMood::clear);
    return header->heroView()->sizeHint().width();
}

} // namespace

class PopoverTypeTest : public QObject {
    Q_OBJECT

private slots:
    void heroDigitsAreProportional()
    {
        Root root;
        auto *header = new PopoverHeader(&root.widget);
        const int ones = heroWidth(header, 11);
        const int eights = heroWidth(header, 48);
        const QFontMetricsF metrics(header->heroView()->valueFont());
        // As wide as the text set plainly, not as two equal digit cells.
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("11")) <
                metrics.horizontalAdvance(QStringLiteral("48")));
        QVERIFY2(eights - ones >= int(metrics.horizontalAdvance(QStringLiteral("48")) -
                                      metrics.horizontalAdvance(QStringLiteral("11"))) -
                                      1,
                 qPrintable(QStringLiteral("%1 %2").arg(ones).arg(eights)));
    }

    void placeholder_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("dark") << ColorScheme::dark;
        QTest::newRow("light") << ColorScheme::light;
    }

    void placeholder()
    {
        QFETCH(ColorScheme, scheme);
        Root root(scheme);
        auto *header = new PopoverHeader(&root.widget);
        header->setContent(CommuteDirection::toWork, false,
                           PopoverHeaderStatus::loading(QStringLiteral("Hmm")), TrafficMood::clear);
        const GlyphLabel::Style &style = header->arriveByTime()->style();
        QCOMPARE(style.text, QStringLiteral("\u2014:\u2014\u2014"));
        QCOMPARE(style.textColor, Palette::secondaryLabel().resolved(scheme));
        // The same size as a time; dashes drawn edge to edge (no gap at either side of the glyph).
        QCOMPARE(Typeface::points(style.font), 22.0);
        const QFontMetricsF metrics(style.font);
        const QChar dash(0x2014);
        QVERIFY2(std::abs(metrics.leftBearing(dash)) < 0.75 && std::abs(metrics.rightBearing(dash)) < 0.75,
                 qPrintable(QFontInfo(style.font).family()));
        // Inter, the surfaces' typeface, leaves a gap: the reason for the other font.
        const QFontMetricsF inter(Typeface::font(22, QFont::Medium));
        QVERIFY(inter.leftBearing(dash) + inter.rightBearing(dash) > 1.0);

        // A real time goes back to Inter.
        header->setContent(CommuteDirection::toWork, false,
                           PopoverHeaderStatus::route(20, QDateTime::currentDateTime().addSecs(1200)),
                           TrafficMood::clear);
        QCOMPARE(QFontInfo(header->arriveByTime()->style().font).family(),
                 QString::fromLatin1(Typeface::family));
    }
};

QTEST_MAIN(PopoverTypeTest)
#include "tst_popovertype.moc"
