// The popover header's type: the hero time in proportional digits (a "1" takes less room than an
// "8", so "31" closes up); the arrive-by placeholder "—:——" in the secondary tone, so it reads as a
// missing time, in a typeface whose dashes join into one rule.

#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/HeroTimeView.h"
#include "ui/popover/PopoverHeader.h"

#include <QDateTime>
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

// How many separate pieces the darkest row of `text`, drawn in `font`, falls into.
int inkRuns(const QString &text, const QFont &font)
{
    QImage image(160, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, 34), text);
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
    return runs;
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
        const double narrower =
            metrics.horizontalAdvance(QStringLiteral("48")) - metrics.horizontalAdvance(QStringLiteral("11"));
        // As wide as the text set plainly, not as two equal digit cells.
        QVERIFY(narrower > 2);
        QVERIFY2(eights - ones >= int(narrower) - 1,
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
        // The same size and typeface as a time, whose em dashes meet: two draw one unbroken rule.
        QCOMPARE(Typeface::points(style.font), 22.0);
        QCOMPARE(inkRuns(QStringLiteral("\u2014\u2014"), style.font), 1);
    }
};

QTEST_MAIN(PopoverTypeTest)
#include "tst_popovertype.moc"
