#include "widget/WidgetSurface.h"

#include "ui/kit/ViewEnvironment.h"
#include "widget/WidgetBackground.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane {

WidgetSurface::WidgetSurface(WidgetFamily family, CommuteEntry entry, ViewEnvironment *environment,
                             QWidget *parent)
    : QWidget(parent), m_family(family)
{
    if (environment)
        ViewEnvironment::install(this, new ViewEnvironment(environment));
    setAttribute(Qt::WA_TranslucentBackground);
    CommuteWidgetView::setEnvironmentFamily(this, family);
    setFixedSize(widgetFamilySize(family).toSize());
    auto *layout = new QVBoxLayout(this);
    const int margin = int(kWidgetContentMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    m_rootView = new CommuteWidgetView(std::move(entry), std::nullopt, this);
    layout->addWidget(m_rootView);
    connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &WidgetSurface::followScheme);
    connect(m_rootView, &CommuteWidgetView::contentChanged, this,
            [this] { AccessibleRoles::partsChanged(this); });
}

QList<AccessiblePart> WidgetSurface::accessibleParts() const
{
    if (!m_rootView)
        return {};
    QList<AccessiblePart> parts = m_rootView->accessibleParts();
    for (AccessiblePart &part : parts)
        part.rect.translate(m_rootView->pos());
    return parts;
}

void WidgetSurface::setFamily(WidgetFamily family)
{
    if (family == m_family)
        return;
    m_family = family;
    CommuteWidgetView::setEnvironmentFamily(this, family);
    setFixedSize(widgetFamilySize(family).toSize());
    m_rootView->refresh();
}

void WidgetSurface::setEntry(CommuteEntry entry)
{
    m_rootView->setEntry(std::move(entry));
}

std::optional<QRegion> WidgetSurface::cornerMask(const QSize &size, std::optional<bool> compositorRuns)
{
    if (compositorRuns != false || size.isEmpty())
        return std::nullopt;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(), size), kCornerRadius, kCornerRadius);
    return QRegion(shape.toFillPolygon().toPolygon());
}

void WidgetSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Inside a window shape the fill goes square: the shape makes the corners, and no half-covered
    // edge pixel is left to show dark.
    const double radius = isWindow() && !mask().isEmpty() ? 0 : kCornerRadius;
    WidgetBackground::paint(painter, QRectF(rect()), ViewEnvironment::of(this)->colorScheme(), radius);
}

void WidgetSurface::followScheme()
{
    m_rootView->refresh();
    update();
}

void WidgetSurface::changeEvent(QEvent *event)
{
    // A surface outside any environment reads its scheme from the palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        followScheme();
    QWidget::changeEvent(event);
}

} // namespace tolvane
