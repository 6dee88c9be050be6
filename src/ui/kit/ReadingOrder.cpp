#include "ui/kit/ReadingOrder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWidget>

#include <algorithm>

namespace tolvane::ReadingOrder {

namespace {

// Inside a control that manages its own parts (the editor of a spin box, a combo box's field).
bool isInnerPart(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *above = widget->parentWidget(); above && above != root;
         above = above->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox *>(above) || qobject_cast<const QComboBox *>(above))
            return true;
    }
    return false;
}

struct Placed {
    QWidget *widget;
    QRect box;
};

} // namespace

QList<QWidget *> tabStops(QWidget *root)
{
    QList<Placed> placed;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget->focusProxy() || !(widget->focusPolicy() & Qt::TabFocus) || widget->isWindow() ||
            !widget->isVisibleTo(root) || isInnerPart(widget, root))
            continue;
        placed.append({widget, QRect(widget->mapTo(root, QPoint(0, 0)), widget->size())});
    }
    // Top to bottom by the middle of each control; then lines of controls whose extents overlap.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.box.center().y() < b.box.center().y();
    });
    QList<QList<Placed>> lines;
    int lineBottom = 0;
    for (const Placed &control : std::as_const(placed)) {
        if (lines.isEmpty() || control.box.top() >= lineBottom) {
            lines.append(QList<Placed>());
            lineBottom = control.box.bottom() + 1;
        } else {
            lineBottom = std::max(lineBottom, control.box.bottom() + 1);
        }
        lines.last().append(control);
    }
    QList<QWidget *> order;
    for (QList<Placed> &line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Placed &a, const Placed &b) { return a.box.left() < b.box.left(); });
        for (const Placed &control : std::as_const(line))
            order.append(control.widget);
    }
    return order;
}

void apply(QWidget *root)
{
    const QList<QWidget *> order = tabStops(root);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace tolvane::ReadingOrder
