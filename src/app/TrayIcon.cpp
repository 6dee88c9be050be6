#include "app/TrayIcon.h"

#include "ui/kit/PanelLabel.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace tolvane {

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48};

// Draws the label at the size the tray asks for, when it asks: a tray shows one size, and the
// label changes with every refresh, so drawing all of them each time would be wasted work (and the
// text drawing would load the fonts before the icon is up).
class PanelLabelIconEngine final : public QIconEngine {
public:
    PanelLabelIconEngine(QString label, QColor ink) : m_label(std::move(label)), m_ink(std::move(ink)) {}

    QIconEngine *clone() const override { return new PanelLabelIconEngine(m_label, m_ink); }
    QString key() const override { return QStringLiteral("tolvane.panellabel"); }
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : kIconSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::max(1, std::min(size.width(), size.height()));
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels, as QIcon asks.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1.0;
        const int side = std::max(1, qRound(std::min(size.width(), size.height()) / ratio));
        const QString cacheKey = QString::number(side) + u'@' + QString::number(ratio);
        if (const auto found = m_drawn.constFind(cacheKey); found != m_drawn.cend())
            return *found;
        PanelLabelStyle style;
        style.iconSize = side;
        style.devicePixelRatio = ratio;
        style.ink = m_ink;
        const QPixmap drawn = QPixmap::fromImage(renderPanelLabel(m_label, style));
        m_drawn.insert(cacheKey, drawn);
        return drawn;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::max(1, std::min(rect.width(), rect.height()));
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int pixels = qRound(side * ratio);
        const QPixmap drawn = scaledPixmap(QSize(pixels, pixels), mode, state, ratio);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, drawn);
    }

private:
    QString m_label;
    QColor m_ink;
    QHash<QString, QPixmap> m_drawn;
};

} // namespace

QIcon makeTrayIcon(const QString &label, const QColor &ink)
{
    return QIcon(new PanelLabelIconEngine(label, ink));
}

} // namespace tolvane
