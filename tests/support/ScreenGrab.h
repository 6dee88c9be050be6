#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QtTest>
#include <QWidget>

namespace tolvane::test {

// The screen's pixels in `area` of the primary screen.
inline QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The screen's pixels in `area` once they hold still (a panel lays itself out and draws in steps);
// a null image when they never do within `timeoutMs`.
inline QImage settledGrab(const QRect &area, int timeoutMs)
{
    QImage last = grab(area);
    for (int look = 0; look < timeoutMs / 200; ++look) {
        QTest::qWait(200);
        const QImage now = grab(area);
        if (now == last)
            return now;
        last = now;
    }
    return {};
}

// The commonest colour of an image (of every third pixel across and down): the ground its content
// is drawn on.
inline QColor commonestColor(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            counts[image.pixel(x, y)] += 1;
    }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

inline bool isDark(const QColor &color)
{
    return color.lightnessF() < 0.5;
}

// Where `widget` is on the screen.
inline QRect screenArea(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint()), widget->size()};
}

enum class Ground { notDrawn, light, dark };

// The ground of `area` on the screen: light or dark, or not drawn yet while it is black (a window
// Xvfb has mapped before the program drew it). `found` tells its colour, for a failure message.
inline Ground groundAt(const QRect &area, QString *found)
{
    const QColor ground = commonestColor(grab(area));
    *found = ground.name();
    if (ground == Qt::black)
        return Ground::notDrawn;
    return isDark(ground) ? Ground::dark : Ground::light;
}

// Whether the ground of `area` becomes `wanted` within `timeoutMs`; `found` tells the last colour.
inline bool groundBecomes(const QRect &area, Ground wanted, int timeoutMs, QString *found)
{
    return QTest::qWaitFor([&] { return groundAt(area, found) == wanted; }, timeoutMs);
}

// Where two images of the same size differ.
inline QRect differences(const QImage &before, const QImage &after)
{
    QRect box;
    for (int y = 0; y < qMin(before.height(), after.height()); ++y) {
        for (int x = 0; x < qMin(before.width(), after.width()); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace tolvane::test
