/*
 * Turns a timeline entry into pixels in three steps, each calling the next: one sizes an image and
 * opens a painter on it, one lays the gradient and insets the bounds, and one picks a view from
 * the entry's state. Drawing coordinates stay in points throughout; only the image buffer is
 * counted in pixels. The painter's state is saved and restored around the content alone.
 */
#include "widget/views/WidgetEntryView.h"

#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteFamilyLayouts.h"
#include "widget/views/OffWindowView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvane {

void paintWidgetEntry(QPainter &painter, const QRectF &content, const CommuteEntry &entry,
                      WidgetFamily family, const WidgetEnvironment &environment)
{
    // The render hints set below would otherwise outlast this call on the caller's painter, so
    // every path has to reach the matching restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const WidgetCanvas canvas(painter, environment);
    const CommuteWidgetState &state = entry.state;
    // The two flags are stale and awaiting, in that order: this branch passes false and true, the
    // live one its own staleness and false.
    if (const auto *awaiting = state.as<CommuteWidgetState::AwaitingFirstSample>())
        CommuteBodyView{awaiting->record, false, true, family}.paint(canvas, content);
    else if (const auto *live = state.as<CommuteWidgetState::Live>())
        CommuteBodyView{live->record, live->isStale, false, family}.paint(canvas, content);
    else if (const auto *off = state.as<CommuteWidgetState::OffWindow>())
        OffWindowView{off->next, off->last, entry.date, family}.paint(canvas, content);
    else
        CommuteMessageView::notConfigured().paint(canvas, content);
    painter.restore();
}

void paintWholeWidget(QPainter &painter, const QRectF &bounds, const CommuteEntry &entry, WidgetFamily family,
                      const WidgetEnvironment &environment)
{
    QPainterPath surface;
    surface.addRect(bounds);
    Painting::fillVerticalGradient(painter, surface,
                                   Palette::backgroundTop().resolved(environment.colorScheme),
                                   Palette::backgroundBottom().resolved(environment.colorScheme));
    // With the margin of 16, a medium widget of 364 x 170 leaves 332 x 138 for its content.
    paintWidgetEntry(painter,
                     bounds.adjusted(kWidgetContentMargin, kWidgetContentMargin, -kWidgetContentMargin,
                                     -kWidgetContentMargin),
                     entry, family, environment);
}

QImage renderWidgetEntry(const CommuteEntry &entry, WidgetFamily family, const WidgetEnvironment &environment,
                         double devicePixelRatio)
{
    const QSizeF size = widgetFamilySize(family);
    // At a ratio of 1.25, 364 x 170 points become 455 x 212.5 pixels, rounded to 455 x 213.
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing in points fills the scaled buffer.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage starts with uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintWholeWidget(painter, QRectF(QPointF(0, 0), size), entry, family, environment);
    return image;
}

} // namespace tolvane
