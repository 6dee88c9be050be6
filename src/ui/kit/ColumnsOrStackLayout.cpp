/*
 * Lays out up to two items side by side or stacked, depending on the width. isStacked() makes the
 * choice and place() turns it into rectangles; heightForWidth() and setGeometry() both go through
 * place(), so the height asked for and the rectangles set follow the same rules. shown() filters
 * out missing and empty items first, which gives a lone item the full width without a gap. Margins
 * are removed before place() and added back around its result.
 */
#include "ui/kit/ColumnsOrStackLayout.h"

#include <algorithm>

namespace tolvane {

namespace {

int heightAt(const QLayoutItem *item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

ColumnsOrStackLayout::ColumnsOrStackLayout(int gap, int stackSpacing, QWidget *parent)
    : QLayout(parent), m_gap(gap), m_stackSpacing(stackSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ColumnsOrStackLayout::~ColumnsOrStackLayout()
{
    // The layout owns its items; takeAt() hands each one over for deletion.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ColumnsOrStackLayout::addLayout(QLayout *layout)
{
    addChildLayout(layout);
    addItem(layout);
}

void ColumnsOrStackLayout::addAlignedWidget(QWidget *widget, Qt::Alignment alignment)
{
    addWidget(widget);
    // Works only after addWidget, since the alignment is set on the item that holds the widget.
    setAlignment(widget, alignment);
}

void ColumnsOrStackLayout::addItem(QLayoutItem *item)
{
    Q_ASSERT(m_items.size() < 2);
    m_items.append(item);
    invalidate();
}

int ColumnsOrStackLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *ColumnsOrStackLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *ColumnsOrStackLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QLayoutItem *ColumnsOrStackLayout::shown(int index) const
{
    QLayoutItem *item = itemAt(index);
    return item && !item->isEmpty() ? item : nullptr;
}

bool ColumnsOrStackLayout::isStacked(int width) const
{
    const QLayoutItem *leading = shown(0);
    const QLayoutItem *trailing = shown(1);
    if (!leading || !trailing)
        return false;
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // With a leading minimum of 120, a gap of 10 and a trailing preferred width of 80, the items
    // need 210: an inner width of 210 keeps them side by side, 209 stacks them.
    return leading->minimumSize().width() + m_gap + trailing->sizeHint().width() > inner;
}

std::pair<QRect, QRect> ColumnsOrStackLayout::place(const QRect &inner) const
{
    const QLayoutItem *leading = shown(0);
    const QLayoutItem *trailing = shown(1);
    QRect first;
    QRect second;
    if (!trailing) {
        if (leading)
            first = QRect(inner.topLeft(), QSize(inner.width(), heightAt(leading, inner.width())));
        return {first, second};
    }
    if (!leading)
        return {first, QRect(inner.topLeft(), QSize(inner.width(), heightAt(trailing, inner.width())))};
    const QMargins margins = contentsMargins();
    // isStacked() takes the margins off again, so they are added back here.
    if (isStacked(inner.width() + margins.left() + margins.right())) {
        first = QRect(inner.topLeft(), QSize(inner.width(), heightAt(leading, inner.width())));
        // QRect::bottom() is the last row inside, hence the + 1: a first item of height 40 at 0
        // and a spacing of 8 put the second at 48.
        second = QRect(QPoint(inner.left(), first.bottom() + 1 + m_stackSpacing),
                       QSize(inner.width(), heightAt(trailing, inner.width())));
    } else {
        const int trailingWidth = trailing->sizeHint().width();
        const int leadingWidth = inner.width() - m_gap - trailingWidth;
        const int height = std::max(heightAt(leading, leadingWidth), heightAt(trailing, trailingWidth));
        first = QRect(inner.topLeft(), QSize(leadingWidth, height));
        second = QRect(QPoint(inner.right() + 1 - trailingWidth, inner.top()), QSize(trailingWidth, height));
    }
    return {first, second};
}

int ColumnsOrStackLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const QRect inner(0, 0, width - margins.left() - margins.right(), 0);
    const auto [first, second] = place(inner);
    // An absent item's rectangle is null and must not count as height.
    const int bottom =
        std::max(first.isNull() ? 0 : first.bottom() + 1, second.isNull() ? 0 : second.bottom() + 1);
    return bottom + margins.top() + margins.bottom();
}

QSize ColumnsOrStackLayout::sizeHint() const
{
    QSize size;
    const QLayoutItem *leading = shown(0);
    const QLayoutItem *trailing = shown(1);
    if (leading)
        size = leading->sizeHint();
    if (trailing) {
        const QSize other = trailing->sizeHint();
        size = QSize(size.width() + (leading ? m_gap : 0) + other.width(),
                     std::max(size.height(), other.height()));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ColumnsOrStackLayout::minimumSize() const
{
    QSize size;
    for (int i = 0; i < 2; ++i) {
        // The wider of the two is enough, not their sum, because the items can stack. The trailing
        // item counts with its preferred width, as it does in isStacked().
        if (const QLayoutItem *item = shown(i))
            size = size.expandedTo(i == 0 ? item->minimumSize() : item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void ColumnsOrStackLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // place() takes heights from the items, so spare height in `rect` stays empty below them.
    const auto [first, second] = place(rect.marginsRemoved(contentsMargins()));
    if (QLayoutItem *leading = shown(0))
        leading->setGeometry(first);
    if (QLayoutItem *trailing = shown(1))
        trailing->setGeometry(second);
}

} // namespace tolvane
