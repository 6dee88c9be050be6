#include "app/TrayIcon.h"

#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tolvane {

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48};

// The largest pixel size (down to 1) at which `text` fits into `box`.
QFont fittedFont(const QString &text, const QSizeF &box)
{
    QFont font(QString::fromLatin1(Typeface::family));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::DemiBold);
    for (int pixels = int(box.height()); pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font);
        const QRectF bounds = metrics.tightBoundingRect(text);
        if (bounds.width() <= box.width() && metrics.capHeight() <= box.height() * 0.8)
            return font;
    }
    font.setPixelSize(1);
    return font;
}

void drawCentred(QPainter &painter, const QString &text, const QRectF &box)
{
    const QFont font = fittedFont(text, box.size());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.tightBoundingRect(text);
    // Centre the ink, not the line box: digits and glyphs have no descenders.
    const QPointF origin(box.center().x() - bounds.center().x(), box.center().y() - bounds.center().y());
    painter.drawText(origin, text);
}

} // namespace

QImage renderTrayIcon(const QString &label, int size, double devicePixelRatio, ColorScheme scheme)
{
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Palette::primaryLabel().resolved(scheme));

    const QRectF square(0, 0, size, size);
    const qsizetype blank = label.lastIndexOf(u' ');
    if (blank <= 0) {
        drawCentred(painter, label, square.adjusted(size * 0.04, size * 0.1, -size * 0.04, -size * 0.1));
        return image;
    }
    const QString driveTime = label.left(blank);
    const QString glyph = label.mid(blank + 1);
    const double split = size * 0.58;
    drawCentred(painter, driveTime,
                QRectF(0, 0, size, split).adjusted(size * 0.02, size * 0.04, -size * 0.02, 0));
    drawCentred(painter, glyph,
                QRectF(0, split, size, size - split).adjusted(0, size * 0.02, 0, -size * 0.04));
    return image;
}

QIcon makeTrayIcon(const QString &label, ColorScheme scheme)
{
    QIcon icon;
    for (const int size : kIconSizes) {
        for (const double ratio : {1.0, 2.0})
            icon.addPixmap(QPixmap::fromImage(renderTrayIcon(label, size, ratio, scheme)));
    }
    return icon;
}

} // namespace tolvane
