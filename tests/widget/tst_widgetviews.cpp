// Targeted probes of the widget's drawings: dimming fades a layout as a whole (its texts no
// fainter than they still read), the chart breaks at
// polling pauses, an earlier window is drawn in grey, and an awaited chart is only a skeleton.

#include "ui/kit/Palette.h"
#include "widget/CommuteChartData.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/views/CommuteChartView.h"
#include "widget/views/CommuteFamilyLayouts.h"
#include "widget/views/WidgetColors.h"

#include <QPainter>
#include <QtTest>

#include <functional>

using namespace tolvane;

namespace {

constexpr double kRatio = 2;
const QRectF kChartBox(0, 0, 300, 120);

QImage draw(const QSizeF &size, ColorScheme scheme, const std::function<void(const WidgetCanvas &)> &paint)
{
    QImage image((size * kRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const WidgetEnvironment environment{scheme, QTimeZone(QByteArrayLiteral("UTC")), QLocale::c()};
    paint(WidgetCanvas(painter, environment));
    return image;
}

// Whether some nearly opaque pixel inside `points` (layout points) has about `color`.
bool shows(const QImage &image, const QRectF &points, const QColor &color)
{
    const QRect pixels =
        QRectF(points.topLeft() * kRatio, points.size() * kRatio).toAlignedRect() & image.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 240 && std::abs(pixel.red() - color.red()) < 12 &&
                std::abs(pixel.green() - color.green()) < 12 && std::abs(pixel.blue() - color.blue()) < 12)
                return true;
        }
    }
    return false;
}

// How the opaque pixels of `fresh` came out in `stale`: faded to `alpha` (within 3), or not, and
// how many pixels of `stale` are stronger than in `fresh`.
struct Fading {
    int opaque = 0;
    int faded = 0;
    int stronger = 0;
};

Fading fading(const QImage &fresh, const QImage &stale, int alpha)
{
    Fading result;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width(); ++x) {
            const int before = qAlpha(fresh.pixel(x, y));
            const int after = qAlpha(stale.pixel(x, y));
            if (after > before + 2)
                ++result.stronger;
            if (before == 255) {
                ++result.opaque;
                if (std::abs(after - alpha) <= 3)
                    ++result.faded;
            }
        }
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(tolvane::WidgetFamily)
Q_DECLARE_METATYPE(tolvane::ColorScheme)

class WidgetViewsTest : public QObject {
    Q_OBJECT
private slots:
    void dimmedLayoutFadesAsAWhole_data()
    {
        QTest::addColumn<WidgetFamily>("family");
        QTest::newRow("small") << WidgetFamily::systemSmall;
        QTest::newRow("medium") << WidgetFamily::systemMedium;
        QTest::newRow("large") << WidgetFamily::systemLarge;
    }
    void dimmedLayoutFadesAsAWhole()
    {
        QFETCH(WidgetFamily, family);
        const QSizeF size = widgetFamilySize(family);
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        const auto body = [&](bool dimmed) {
            return draw(size, ColorScheme::dark, [&](const WidgetCanvas &canvas) {
                CommuteBodyView{record, dimmed, false, family}.paint(canvas, QRectF(QPointF(), size));
            });
        };
        // The layout fades to 70 % as one picture: overlapping marks do not show through each
        // other, and nothing comes out stronger. Only the mood-coloured text keeps its tone (a
        // fainter one would not read), so nearly every opaque pixel ends at 70 %.
        const Fading result = fading(body(false), body(true), 178);
        QVERIFY(result.opaque > 0);
        QCOMPARE(result.stronger, 0);
        QVERIFY2(result.faded >= result.opaque * 8 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(result.faded).arg(result.opaque)));
    }

    void chartBreaksAtPollingPauses()
    {
        // Polling every 180 s: four samples, a pause of 1500 s, four more.
        CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        record.samples = record.samples.mid(0, 8);
        for (qsizetype i = 4; i < record.samples.size(); ++i)
            record.samples[i].at = record.samples[i].at.addSecs(1500 - 180);
        const QList<CommuteChartData::Gap> gaps =
            CommuteChartData::gaps(record.samples, record.pollingInterval);
        QCOMPARE(gaps.size(), 1);

        const QColor accent = WidgetColors::chartAccent(record, false).dark;
        QRectF plot;
        const QImage image = draw(kChartBox.size(), ColorScheme::dark, [&](const WidgetCanvas &canvas) {
            const CommuteChartView chart{record, false};
            plot = chart.plotRect(canvas, kChartBox);
            chart.paint(canvas, kChartBox);
        });
        const CommuteChartData::DateRange domain = CommuteChartData::timeDomain(record);
        const auto x = [&](const QDateTime &at) {
            return plot.left() + double(domain.lower.msecsTo(at)) /
                                     double(domain.lower.msecsTo(domain.upper)) * plot.width();
        };
        const double gapStart = x(gaps[0].start);
        const double gapEnd = x(gaps[0].end);
        const QRectF insideGap(gapStart + 3, plot.top(), gapEnd - gapStart - 6, plot.height());
        QVERIFY(!shows(image, insideGap, accent));
        QVERIFY(shows(image, QRectF(plot.left() + 2, plot.top(), gapStart - plot.left() - 4, plot.height()),
                      accent));
        QVERIFY(
            shows(image, QRectF(gapEnd + 2, plot.top(), plot.right() - gapEnd - 4, plot.height()), accent));
        // The pause is shaded from floor to ceiling.
        const QColor shade =
            image.pixelColor(QPointF(insideGap.center().x(), plot.top() + 2).toPoint() * kRatio);
        QVERIFY(shade.alpha() > 0);
    }

    void earlierWindowIsGrey_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("dark") << ColorScheme::dark;
        QTest::newRow("light") << ColorScheme::light;
    }
    void earlierWindowIsGrey()
    {
        QFETCH(ColorScheme, scheme);
        CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        record.samples.last().mood = TrafficMood::heavy;
        const QColor heavy = Palette::moodMark(TrafficMood::heavy).resolved(scheme);
        const auto chart = [&](bool historical) {
            return draw(kChartBox.size(), scheme, [&](const WidgetCanvas &canvas) {
                CommuteChartView{record, historical}.paint(canvas, kChartBox);
            });
        };
        QVERIFY(shows(chart(false), kChartBox, heavy));
        QVERIFY(!shows(chart(true), kChartBox, heavy));
    }

    void awaitedChartIsASkeleton()
    {
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        const QColor accent = WidgetColors::chartAccent(record, false).dark;
        const auto slot = [&](const CommuteWindowRecord &shown, bool awaiting) {
            return draw(kChartBox.size(), ColorScheme::dark, [&](const WidgetCanvas &canvas) {
                CommuteChartSlot{shown, awaiting, std::nullopt}.paint(canvas, kChartBox);
            });
        };
        QVERIFY(shows(slot(record, false), kChartBox, accent));
        QVERIFY(!shows(slot(record, true), kChartBox, accent));
        CommuteWindowRecord empty = record;
        empty.samples.clear();
        // The skeleton's three lines, and nothing else: no axis labels.
        const QImage skeleton = slot(empty, false);
        int rowsWithInk = 0;
        for (int y = 0; y < skeleton.height(); ++y) {
            if (qAlpha(skeleton.pixel(skeleton.width() / 2, y)) > 0)
                ++rowsWithInk;
        }
        QCOMPARE(rowsWithInk, 3 * int(kRatio));
    }
};

QTEST_MAIN(WidgetViewsTest)
#include "tst_widgetviews.moc"
