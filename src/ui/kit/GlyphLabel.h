#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QString>
#include <QWidget>

namespace tolvane {

// A symbol and a text side by side, each with its own colour, optionally on a capsule. The
// popover's small labels are all of this shape; the owner sets every value (no environment).
class GlyphLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    struct Style {
        QString symbol; // none when empty
        double symbolPoints = 0;
        QFont::Weight symbolWeight = QFont::Normal;
        QColor symbolColor;
        // Width the symbol is centred in; its own box when 0.
        double symbolFrame = 0;
        QString text;
        QFont font;
        QColor textColor;
        double spacing = 0;
        QMarginsF padding;
        // A capsule behind everything when not transparent.
        QColor capsuleColor;
        // The text breaks into lines between words when the label gets less than its width.
        bool wraps = false;

        friend bool operator==(const Style &, const Style &) = default;
    };

    explicit GlyphLabel(QWidget *parent = nullptr);

    const Style &style() const { return m_style; }
    void setStyle(const Style &style);
    QString text() const { return m_style.text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_style.wraps; }
    int heightForWidth(int width) const override;

    // The exact size the content needs, in layout points.
    QSizeF contentSize() const;
    // Draws the label into `rect` (also used by parts that lay out labels themselves).
    static void paint(QPainter &painter, const QRectF &rect, const Style &style);
    // The size on one line, and the height at `width` when the text wraps.
    static QSizeF measure(const Style &style);
    static double heightAt(const Style &style, double width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};

} // namespace tolvane
