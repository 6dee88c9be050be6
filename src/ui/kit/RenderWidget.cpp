#include "ui/kit/RenderWidget.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace tolvane {

namespace {

// Main thread only, like every widget; renders may nest (a view drawing a child into an image).
int g_settledRenders = 0;

void layOut(QWidget *widget)
{
    widget->ensurePolished();
    if (QLayout *layout = widget->layout()) {
        layout->activate();
    }
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        layOut(child);
    }
}

} // namespace

QImage renderWidget(QWidget *widget, double devicePixelRatio)
{
    if (!widget || devicePixelRatio <= 0) {
        return {};
    }
    // Posted layout requests and deferred deletes of the widget's tree settle first.
    QApplication::sendPostedEvents();
    layOut(widget);
    if (widget->size().isEmpty()) {
        widget->resize(widget->sizeHint().expandedTo(QSize(1, 1)));
        layOut(widget);
    }
    const QSize pixels(int(std::ceil(widget->width() * devicePixelRatio)),
                       int(std::ceil(widget->height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    ++g_settledRenders;
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    --g_settledRenders;
    return image;
}

bool isRenderingSettled()
{
    return g_settledRenders > 0;
}

} // namespace tolvane
