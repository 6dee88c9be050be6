#include "ui/kit/SectionHeader.h"

#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvane {

namespace {
constexpr double headerPoints = 11;
constexpr double headerTracking = 0.6;
} // namespace

SectionHeader::SectionHeader(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followEnvironment();
}

QFont SectionHeader::headerFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(headerPoints * Typeface::desktopTextScale() * Typeface::qtPointsPerLayoutPoint);
    font.setWeight(QFont::Bold);
    font.setKerning(true);
    return Typeface::tracked(font, headerTracking);
}

QSize SectionHeader::sizeHint() const
{
    const QFontMetricsF metrics(headerFont(font()));
    return QSize(int(std::ceil(metrics.horizontalAdvance(displayedText()))),
                 int(std::ceil(metrics.height())));
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(headerFont(font()));
    painter.setPen(Palette::secondaryLabel().resolved(ViewEnvironment::of(this)->colorScheme()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, displayedText());
}

void SectionHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    else if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

// Redraw when the colour scheme of the surrounding environment changes.
void SectionHeader::followEnvironment()
{
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

} // namespace tolvane
