#pragma once

#include <QLayout>

namespace tolvane {

// Two items, a leading and a trailing one (the first and second added): side by side, the trailing
// one at its preferred width against the right edge and the leading one taking the rest, while the
// leading one still gets at least its minimum width; otherwise the trailing one goes below the
// leading one, both at the full width. Large text thus moves a column down instead of squeezing it
// until its text is cut. Side by side both share the taller one's height. An item with an alignment
// (QLayout::setAlignment, or a widget added with one) keeps its preferred size and sits in its cell
// by it; one without fills its cell. A hidden item takes no room.
class ColumnsOrStackLayout : public QLayout {
    Q_OBJECT
public:
    ColumnsOrStackLayout(int gap, int stackSpacing, QWidget *parent = nullptr);
    ~ColumnsOrStackLayout() override;

    // Whether the items are one above the other at `width` (the layout's own width, margins included).
    bool isStacked(int width) const;

    // Adds a nested layout (taking it over) as the next item.
    void addLayout(QLayout *layout);
    // Adds a widget as the next item, placed by `alignment` in its cell.
    void addAlignedWidget(QWidget *widget, Qt::Alignment alignment);
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Side by side.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QLayoutItem *shown(int index) const;
    // The two items' rectangles inside `inner` (an absent item gets an empty one).
    std::pair<QRect, QRect> place(const QRect &inner) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
    int m_stackSpacing;
};

} // namespace tolvane
