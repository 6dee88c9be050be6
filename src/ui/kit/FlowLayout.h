#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>

#include <optional>

namespace tolvane {

// Places its widgets left to right at their preferred sizes and starts a new row whenever the next
// one would pass the width it is given, like words in a paragraph: a line of buttons that wraps in a
// narrow window instead of being squeezed or clipped. `spacing` is both the gap between neighbours
// of a row and the gap between rows. Nothing is cached: every query arranges the items again.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // One arrangement: an offset per item (relative to the top-left corner, in item order) and the
    // size the items take.
    struct Arrangement {
        QList<QPoint> offsets;
        QSize size;
        friend bool operator==(const Arrangement &, const Arrangement &) = default;
    };

    // The rule itself, over the items' preferred sizes. No width means unbounded (one row). The
    // first item of a row never wraps, so an item wider than the width stands alone and sticks out;
    // an item ending exactly at the width stays on its row. Items of a row share its top edge, or,
    // with `centreRows`, its middle.
    static Arrangement arrange(const QList<QSize> &sizes, int spacing, std::optional<int> width,
                               bool centreRows = false);

    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Items lower than their row sit in its middle instead of at its top.
    void setCentresRows(bool centres);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One row of everything.
    QSize sizeHint() const override;
    // As narrow as the widest item; as high as the tallest (the height follows heightForWidth, and
    // placing the items keeps the widget at least as high as they take).
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The shown items and their preferred sizes.
    QList<QLayoutItem *> shownItems() const;
    static QList<QSize> sizesOf(const QList<QLayoutItem *> &items);
    Arrangement arrangeWithin(std::optional<int> width) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
    bool m_centresRows = false;
};

} // namespace tolvane
