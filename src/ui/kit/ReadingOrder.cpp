#include "ui/kit/ReadingOrder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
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
    // Every widget that hands its focus on (a control wrapped with its read-out) is a Tab stop
    // wherever it sits in the chain, even when it takes no focus itself; left behind while its
    // control moves, it pulls Tab back into the middle of the form. It moves with its control, as
    // one compound stop (which needs a focus policy of its own for that).
    QHash<QWidget *, QWidget *> holders;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        QWidget *proxy = widget->focusProxy();
        while (proxy && proxy->focusProxy())
            proxy = proxy->focusProxy();
        if (proxy && widget->isAncestorOf(proxy) && !holders.contains(proxy)) {
            if (widget->focusPolicy() == Qt::NoFocus)
                widget->setFocusPolicy(proxy->focusPolicy());
            holders.insert(proxy, widget);
        }
    }
    // A spin box's editor keeps its own place in the chain too: each control's own parts go right
    // after it.
    QList<QWidget *> chain;
    for (QWidget *stop : tabStops(root)) {
        chain.append(holders.value(stop, stop));
        for (QWidget *part : stop->findChildren<QWidget *>()) {
            if (part->focusPolicy() != Qt::NoFocus && part->window() == stop->window())
                chain.append(part);
        }
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

} // namespace tolvane::ReadingOrder
