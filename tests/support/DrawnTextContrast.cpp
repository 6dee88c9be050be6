#include "support/DrawnTextContrast.h"

#include "support/Contrast.h"
#include "ui/kit/Palette.h"
#include "support/TextRecording.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolvane::test {

namespace {

// Draws nothing; notes every text item with where the painter puts it.
class TextRecorder : public TextOnlyEngine {
public:
    explicit TextRecorder(int dotsPerInch) : dpi(dotsPerInch) {}

    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const QString text = item.text().trimmed();
        if (text.isEmpty() || !takesTheInk(text))
            return;
        QPainter *p = painter();
        const QFont font = item.font();
        const QFontMetricsF metrics(font);
        const QRectF local(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                           metrics.ascent() + metrics.descent());
        // A text clipped away is not shown, so it is not measured.
        if (p->hasClipping() && !p->clipBoundingRect().intersects(local))
            return;
        const QRectF box = p->deviceTransform().mapRect(local);
        // Each widget's paint gets its visible part as the system clip, in device coordinates.
        if (const QRegion shown = systemClip(); !shown.isEmpty() && !shown.intersects(box.toAlignedRect()))
            return;
        QColor ink = p->pen().color();
        ink.setAlphaF(float(ink.alphaF() * p->opacity()));
        DrawnText drawn;
        drawn.text = text;
        drawn.box = box;
        drawn.ink = ink;
        drawn.pixelSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
        drawn.bold = font.weight() >= QFont::DemiBold;
        // The widget whose paint event draws the text: a disabled control's texts are left out.
        if (const auto *widget = dynamic_cast<const QWidget *>(p->device()))
            drawn.enabled = widget->isEnabled();
        texts.append(drawn);
    }

    // Pictographs (emoji) keep the colours of their font, not the pen's: a text made of nothing
    // else has no ink to measure.
    static bool takesTheInk(const QString &text)
    {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c.isPunct() ||
                   (c.category() == QChar::Symbol_Math || c.category() == QChar::Symbol_Currency);
        });
    }

    int dpi;
    QList<DrawnText> texts;
};

class RecordingDevice : public ScreenMetricDevice {
public:
    explicit RecordingDevice(QSize size) : ScreenMetricDevice(size), m_engine(screenDpi()) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<DrawnText> texts() const { return m_engine.texts; }

private:
    mutable TextRecorder m_engine;
};

// The widget under `point` (in `root`'s coordinates), or `root`.
bool enabledAt(QWidget *root, const QPointF &point)
{
    QWidget *under = root->childAt(point.toPoint());
    return under ? under->isEnabled() : root->isEnabled();
}

QColor over(const QColor &top, const QColor &ground)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(ground.redF() + a * (top.redF() - ground.redF())),
                            float(ground.greenF() + a * (top.greenF() - ground.greenF())),
                            float(ground.blueF() + a * (top.blueF() - ground.blueF())));
}

double distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

QList<DrawnText> drawnTexts(QWidget *widget)
{
    renderWidget(widget, 1); // lays the widget out as a render does
    RecordingDevice device(widget->size());
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    QList<DrawnText> texts = device.texts();
    for (DrawnText &text : texts)
        text.enabled = text.enabled && enabledAt(widget, text.box.center());
    return texts;
}

static QColor groundAround(const QImage &image, const QRect &box, const QColor &ink, const QColor &backdrop)
{
    // The ground is what lies around the glyphs: a ring of one point outside the text's line box,
    // where no glyph reaches. (Inside the box a large or bold text's own pixels can outnumber the
    // ground's.)
    const int ring = std::max(1, int(std::lround(image.devicePixelRatio())));
    const QRect outer = box.adjusted(-ring, -ring, ring, ring).intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (box.contains(x, y))
                continue;
            counts[over(image.pixelColor(x, y), backdrop).rgb()] += 1;
        }
    }
    // The commonest colour there that is not the ink laid over it (a glyph reaching out).
    QColor ground;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor candidate = QColor::fromRgb(it.key());
        if (it.value() > best && distance(candidate, over(ink, candidate)) > 24) {
            best = it.value();
            ground = candidate;
        }
    }
    return best < 0 ? backdrop : ground;
}

namespace {

enum class Measure { ink, pixels };

// The strongest contrast of a pixel in `box` (laid over the backdrop) with `ground`.
double strongestPixel(const QImage &image, const QRect &box, const QColor &backdrop, const QColor &ground)
{
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, contrast(over(image.pixelColor(x, y), backdrop), ground));
    }
    return best;
}

QList<TextContrast> measure(QWidget *widget, double devicePixelRatio, Measure how)
{
    const QImage image = renderWidget(widget, devicePixelRatio);
    const QColor backdrop = Palette::windowBackground().resolved(ViewEnvironment::of(widget)->colorScheme());
    QList<TextContrast> measured;
    for (const DrawnText &text : drawnTexts(widget)) {
        if (!text.enabled)
            continue;
        const QRect box = QRectF(text.box.topLeft() * devicePixelRatio, text.box.size() * devicePixelRatio)
                              .toAlignedRect()
                              .intersected(image.rect());
        if (box.isEmpty())
            continue;
        TextContrast result;
        result.text = text;
        result.ground = groundAround(image, box, text.ink, backdrop);
        result.ratio = how == Measure::ink ? contrast(over(text.ink, result.ground), result.ground)
                                           : strongestPixel(image, box, backdrop, result.ground);
        const bool large = text.pixelSize >= 24 || (text.bold && text.pixelSize >= 19);
        result.required = large ? 3.0 : 4.5;
        measured.append(result);
    }
    return measured;
}

} // namespace

QList<TextContrast> measureDrawnTexts(QWidget *widget, double devicePixelRatio)
{
    return measure(widget, devicePixelRatio, Measure::ink);
}

QList<TextContrast> measureDrawnPixels(QWidget *widget, double devicePixelRatio)
{
    return measure(widget, devicePixelRatio, Measure::pixels);
}

FocusIndicator measureFocusIndicator(QWidget *window, QWidget *control, QRect outline,
                                     double devicePixelRatio)
{
    FocusIndicator result;
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return result;
    // Both renders as after a Tab, so nothing but the control's focus differs between them.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    control->clearFocus();
    QCoreApplication::processEvents();
    const QImage before = renderWidget(window, devicePixelRatio);
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    if (!control->hasFocus())
        return result;
    const QImage after = renderWidget(window, devicePixelRatio);
    const QColor backdrop = Palette::windowBackground().resolved(ViewEnvironment::of(window)->colorScheme());

    if (outline.isEmpty())
        outline = QRect(control->mapTo(window, QPoint()), control->size());
    const QRect box =
        QRectF(QPointF(outline.topLeft()) * devicePixelRatio, QSizeF(outline.size()) * devicePixelRatio)
            .toAlignedRect();
    const int reach = int(std::ceil(devicePixelRatio));
    const int margin = 6 * reach;
    const QRect area = box.adjusted(-margin, -margin, margin, margin).intersected(after.rect());
    const auto shownBefore = [&](int x, int y) { return over(before.pixelColor(x, y), backdrop); };
    const auto shownAfter = [&](int x, int y) { return over(after.pixelColor(x, y), backdrop); };

    // The ring is the commonest colour of the pixels that changed by 3:1; of those that changed at
    // all when none did, so a faint ring is still described.
    QHash<QRgb, int> strongColours;
    QHash<QRgb, int> changedColours;
    int strong = 0;
    QRect strongArea;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor was = shownBefore(x, y);
            const QColor is = shownAfter(x, y);
            if (was.rgb() == is.rgb())
                continue;
            changedColours[is.rgb()] += 1;
            if (contrast(was, is) >= 3) {
                ++strong;
                strongColours[is.rgb()] += 1;
                strongArea |= QRect(x, y, 1, 1);
            }
        }
    }
    // Spread along the outline of what it surrounds: a ring all around is as thick as its lines,
    // a mark on one side half as thick at most.
    if (!strongArea.isEmpty())
        result.thickness = strong / double(2 * (strongArea.width() + strongArea.height())) / devicePixelRatio;
    const QHash<QRgb, int> &candidates = strongColours.isEmpty() ? changedColours : strongColours;
    if (candidates.isEmpty())
        return result;
    QRgb ring = candidates.cbegin().key();
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        if (it.value() > candidates.value(ring))
            ring = it.key();
    }
    result.ring = QColor::fromRgb(ring);

    // The ring's pixels: what they showed before, and the unchanged pixels right beside them.
    QList<double> changes;
    QHash<QRgb, int> beside;
    int besideCount = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (shownAfter(x, y).rgb() != ring)
                continue;
            changes.append(contrast(shownBefore(x, y), result.ring));
            // Outwards from the ring's edge, over its blended rim, to the first pixel the focus
            // left as it was.
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                for (int k = 1; k <= 2 * reach; ++k) {
                    const QPoint next = QPoint(x, y) + k * step;
                    if (!area.contains(next))
                        break;
                    const QColor is = shownAfter(next.x(), next.y());
                    if (is.rgb() == ring)
                        break;
                    if (is.rgb() == shownBefore(next.x(), next.y()).rgb()) {
                        beside[is.rgb()] += 1;
                        ++besideCount;
                        break;
                    }
                }
            }
        }
    }
    std::sort(changes.begin(), changes.end());
    result.change = changes.at(changes.size() / 2);
    result.adjacent = 21;
    for (auto it = beside.cbegin(); it != beside.cend(); ++it) {
        // The grounds beside the ring, not a stray pixel of a glyph or an edge nearby.
        if (it.value() * 10 < besideCount)
            continue;
        const QColor next = QColor::fromRgb(it.key());
        result.neighbours.append(next);
        result.adjacent = std::min(result.adjacent, contrast(result.ring, next));
    }
    return result;
}

QString describe(const FocusIndicator &indicator)
{
    QStringList neighbours;
    for (const QColor &color : indicator.neighbours)
        neighbours << color.name();
    return QStringLiteral("ring %1, %2 pt thick, changes by %3, against %4 beside it (%5)")
        .arg(indicator.ring.isValid() ? indicator.ring.name() : QStringLiteral("none"))
        .arg(indicator.thickness, 0, 'f', 2)
        .arg(indicator.change, 0, 'f', 2)
        .arg(indicator.adjacent, 0, 'f', 2)
        .arg(neighbours.join(QStringLiteral(", ")));
}

double drawnMarkContrast(QWidget *window, QWidget *mark, double devicePixelRatio)
{
    const QImage image = renderWidget(window, devicePixelRatio);
    const QColor backdrop = Palette::windowBackground().resolved(ViewEnvironment::of(window)->colorScheme());
    const QRect box = QRectF(QPointF(mark->mapTo(window, QPoint())) * devicePixelRatio,
                             QSizeF(mark->size()) * devicePixelRatio)
                          .toAlignedRect()
                          .intersected(image.rect());
    if (box.isEmpty())
        return 1;
    // The ground: the commonest colour on the box's edge, where the mark does not reach.
    QHash<QRgb, int> edge;
    for (int x = box.left(); x <= box.right(); ++x) {
        edge[over(image.pixelColor(x, box.top()), backdrop).rgb()] += 1;
        edge[over(image.pixelColor(x, box.bottom()), backdrop).rgb()] += 1;
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        edge[over(image.pixelColor(box.left(), y), backdrop).rgb()] += 1;
        edge[over(image.pixelColor(box.right(), y), backdrop).rgb()] += 1;
    }
    QRgb ground = edge.cbegin().key();
    for (auto it = edge.cbegin(); it != edge.cend(); ++it) {
        if (it.value() > edge.value(ground))
            ground = it.key();
    }
    return strongestPixel(image, box, backdrop, QColor::fromRgb(ground));
}

QStringList contrastFailures(const QList<TextContrast> &measured)
{
    QStringList lines;
    for (const TextContrast &item : measured) {
        if (item.passes())
            continue;
        lines << QStringLiteral("\"%1\" %2 < %3 (ink %4, ground %5, %6 px)")
                     .arg(item.text.text)
                     .arg(item.ratio, 0, 'f', 2)
                     .arg(item.required, 0, 'f', 1)
                     .arg(item.text.ink.name(QColor::HexArgb), item.ground.name())
                     .arg(item.text.pixelSize, 0, 'f', 0);
    }
    return lines;
}

} // namespace tolvane::test
