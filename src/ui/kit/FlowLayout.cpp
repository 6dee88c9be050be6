/*
 * Wraps items into rows with one greedy pass, arrange(), which works on plain sizes and touches no
 * widget. The size queries reach it through arrangeWithin(), which takes the margins off the width
 * first and adds them to the result; setGeometry() takes them off the rectangle and hands each
 * offset to its item. Both feed it the size hints of the same shown items, so the height reported
 * for a width is the height the rows take when placed at it. Changing the items or the centring
 * invalidates the layout.
 */
#include "ui/kit/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace tolvane {

FlowLayout::Arrangement FlowLayout::arrange(const QList<QSize> &sizes, int spacing, std::optional<int> width,
                                            bool centreRows)
{
    Arrangement result;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int widestRow = 0;
    qsizetype rowStart = 0;
    // A row's height is known only after its last item, so centring moves the finished row's
    // offsets afterwards: in a row 30 high, an item 21 high goes down by 4. It has to run before
    // rowStart and rowHeight are reset for the next row.
    const auto endRow = [&](qsizetype end) {
        if (!centreRows)
            return;
        for (qsizetype i = rowStart; i < end; ++i)
            result.offsets[i].ry() += (rowHeight - sizes[i].height()) / 2;
    };
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSize &size = sizes[i];
        // `x` already holds the gap after the previous item. Three items 40 wide with spacing 10
        // in a width of 100: the second ends at 90, the third would end at 140 and so wraps.
        if (x > 0 && width && x + size.width() > *width) {
            endRow(i);
            rowStart = i;
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.offsets.append(QPoint(x, y));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
        // The gap after the last item of a row takes no room.
        widestRow = std::max(widestRow, x - spacing);
    }
    endRow(sizes.size());
    result.size = QSize(widestRow, y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting a widget's item
    // leaves the widget itself alive.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setCentresRows(bool centres)
{
    m_centresRows = centres;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    // The layout owns the item from here until takeAt() gives it up.
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership passes to the caller.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem *> FlowLayout::shownItems() const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        // A hidden widget's item counts as empty, so it leaves neither a hole nor a double gap.
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

QList<QSize> FlowLayout::sizesOf(const QList<QLayoutItem *> &items)
{
    QList<QSize> sizes;
    sizes.reserve(items.size());
    for (const QLayoutItem *item : items)
        sizes.append(item->sizeHint());
    return sizes;
}

FlowLayout::Arrangement FlowLayout::arrangeWithin(std::optional<int> width) const
{
    const QMargins margins = contentsMargins();
    if (width)
        width = *width - margins.left() - margins.right();
    Arrangement arrangement = arrange(sizesOf(shownItems()), m_spacing, width, m_centresRows);
    arrangement.size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    return arrangement;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrangeWithin(width).size.height();
}

QSize FlowLayout::sizeHint() const
{
    return arrangeWithin(std::nullopt).size;
}

QSize FlowLayout::minimumSize() const
{
    QSize smallest;
    for (const QLayoutItem *item : shownItems())
        smallest = smallest.expandedTo(item->sizeHint());
    const QMargins margins = contentsMargins();
    return smallest + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QLayoutItem *> items = shownItems();
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const Arrangement arrangement = arrange(sizesOf(items), m_spacing, inner.width(), m_centresRows);
    // Offsets and items share their indices because both come from the one list taken above.
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGeometry(QRect(inner.topLeft() + arrangement.offsets[i], items[i]->sizeHint()));

    // A container that sizes its rows from their preferred heights (a form row of fixed height)
    // never asks for a height at a width; the widget keeps at least what its rows take at this one.
    QWidget *owner = parentWidget();
    const QMargins margins = contentsMargins();
    const int needed = arrangement.size.height() + margins.top() + margins.bottom();
    // Nested in another layout, this one would know only part of the widget's height, so just the
    // widget's own layout sets the minimum. It is lowered too, when a wider rectangle needs fewer
    // rows.
    if (owner && owner->layout() == this && owner->minimumHeight() != needed)
        owner->setMinimumHeight(needed);
}

} // namespace tolvane
