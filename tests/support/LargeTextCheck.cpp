/*
 * Looks for texts and controls that do not fit the space they have, and returns one line per
 * fault. largeTextFaults() first renders the view so that its layout is settled, then walks the
 * visible descendants, measuring labels, buttons and fields by their own geometry, and after that
 * compares each layout with its minimum size. At the end the view is rendered once more into a
 * paint engine that only records texts, which also reaches those painted by custom widgets. The
 * helpers append to one shared list, and scrolling content is exempt from the placement and
 * drawn-text checks.
 */
#include "support/LargeTextCheck.h"

#include "support/TextRecording.h"
#include "ui/kit/RenderWidget.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextItem>

#include <climits>
#include <cmath>

namespace tolvane::test {

namespace {

// Glyphs may reach a pixel past their advance (rounding, side bearings); more than that is a cut.
constexpr double kTolerance = 1.5;

// Gives for example QLabel#title "Some text"; the object name and the text are left out when
// empty.
QString describe(const QWidget *widget, const QString &text)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text.simplified());
}

// A doubled ampersand stands for a visible one, so it is parked as \x01 while the single ones are
// removed: "Save && &Quit" becomes "Save & Quit". Removing single ones first would lose both.
QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Inside a scroll area's viewport, or a control that scrolls its own text: being clipped there is
// how the widget works, not a cut.
bool scrolls(const QWidget *widget, const QWidget *root)
{
    // Climbs from the widget towards the root, so a widget nested deep inside a scrolling one is
    // found too. The root itself is not visited.
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QComboBox *>(w))
            return true;
        if (const QWidget *parent = w->parentWidget()) {
            // This test asks whether the parent is a viewport, which also covers a root that is
            // one; the next asks whether the widget itself is the viewport.
            if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
                area && area->viewport() == parent)
                return true;
            if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent); area && area->viewport() == w)
                return true;
        }
    }
    return false;
}

void checkLabel(const QLabel *label, QStringList &faults)
{
    // An empty label, or one showing a pixmap, has no text to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const int margin = label->margin();
    // A label's margin lies inside its contents rectangle, so it is taken off on each side.
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    QSizeF needed;
    // AutoText is resolved by the same guess QLabel makes, so that markup is measured as laid out
    // and not as source text.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
        QTextDocument document;
        // A document has a margin of its own by default, which would be counted as needed space.
        document.setDocumentMargin(0);
        document.setDefaultFont(label->font());
        document.setHtml(label->text());
        // A wrapped document is fixed to the room's width, so a shortage shows mainly in its
        // height; an unwrapped one is judged by its ideal width.
        if (label->wordWrap())
            document.setTextWidth(room.width());
        needed = QSizeF(label->wordWrap() ? document.size().width() : document.idealWidth(),
                        document.size().height());
    } else {
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // QLabel treats an ampersand as a mnemonic only when it has a buddy; otherwise the
        // ampersand is drawn and has to be measured.
        const QString text = label->buddy() ? withoutMnemonics(label->text()) : label->text();
        needed = label->fontMetrics().boundingRect(room, flags, text).size();
    }
    // In a room 100 px wide, a text of 101.4 passes and one of 102 is a fault. Heights get one
    // pixel more.
    if (needed.width() > room.width() + kTolerance || needed.height() > room.height() + kTolerance + 1)
        faults << QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                      .arg(describe(label, label->text()))
                      .arg(std::ceil(needed.width()))
                      .arg(std::ceil(needed.height()))
                      .arg(room.width())
                      .arg(room.height());
}

// The buttons' own initStyleOption() is protected, so the fields a style may use to place the
// contents are filled in here.
QStyleOptionButton buttonOption(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    if (button->isChecked())
        option.state |= QStyle::State_On;
    return option;
}

void checkButton(const QAbstractButton *button, QStringList &faults)
{
    const QString text = withoutMnemonics(button->text());
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(button->font());
    const QStyleOptionButton option = buttonOption(button);
    double needed = metrics.horizontalAdvance(text);
    QRect room;
    if (qobject_cast<const QCheckBox *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<const QRadioButton *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (qobject_cast<const QPushButton *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The icon shares the row with the text, so its width and a gap of 4 px count as needed.
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        // QFontInfo gives the pixel size even when the font was set in points, where QFont itself
        // would answer -1.
        const double em = QFontInfo(button->font()).pixelSize();
        const double side = (button->width() - needed) / 2;
        // The space left over is split evenly: a button 100 px wide with 80 px of content keeps 10
        // px on each side. The tiny addend stops rounding from failing a button exactly at the
        // limit.
        if (side + 1e-9 < kButtonSideRoomEm * em)
            faults << QStringLiteral("%1 keeps %2 px beside its text, wants %3")
                          .arg(describe(button, text))
                          .arg(side, 0, 'f', 1)
                          .arg(kButtonSideRoomEm * em, 0, 'f', 1);
    } else {
        // A button that draws its own title (in a font of its own) is measured where it draws.
        return;
    }
    if (needed > room.width() + kTolerance || metrics.height() > room.height() + kTolerance + 1)
        faults << QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                      .arg(describe(button, text))
                      .arg(std::ceil(needed))
                      .arg(metrics.height())
                      .arg(room.width())
                      .arg(room.height());
}

// A field a user types into: a line edit of its own, or a spin box (whose inner line edit the box
// lays out itself).
bool isField(const QWidget *widget)
{
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    // The line edit inside a spin box or combo box is not a field of its own, so it is not
    // measured apart from the control that lays it out.
    const auto *field = qobject_cast<const QLineEdit *>(widget);
    return field && !qobject_cast<const QAbstractSpinBox *>(field->parentWidget()) &&
           !qobject_cast<const QComboBox *>(field->parentWidget());
}

// Call this only for a widget that isField() accepts: whatever is not a line edit is cast to a
// spin box without a check.
QString fieldText(const QWidget *widget)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->text();
    return static_cast<const QAbstractSpinBox *>(widget)->text();
}

// Draws nothing; notes every text item with the area it may be drawn in.
class TextRecorder : public TextOnlyEngine {
public:
    struct Item {
        QString text;
        QRectF box;
        QRectF area;
    };

    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        if (item.text().trimmed().isEmpty())
            return;
        QPainter *painter = this->painter();
        const QFontMetricsF metrics(item.font());
        // The origin is the left end of the baseline, so the box starts one ascent higher: a
        // baseline at y 20 with ascent 12 and descent 3 gives a box from 8 to 23.
        const QRectF local(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                           metrics.ascent() + metrics.descent());
        // An empty system clip means no limit here, so a very large area takes its place;
        // checkDrawnTexts() later cuts it down to the root.
        QRectF area = systemClip().isEmpty() ? QRectF(QPointF(), QSizeF(1e6, 1e6)) : systemClip().boundingRect();
        // The painter's clip is in logical coordinates and has to be mapped to the device before
        // it can be combined with the system clip. Only its bounding rectangle counts, so a
        // rounded clip is treated as a full one.
        if (painter->hasClipping())
            area &= painter->deviceTransform().mapRect(painter->clipBoundingRect());
        items.append({item.text().trimmed(), painter->deviceTransform().mapRect(local), area});
    }

    QList<Item> items;
};

class RecordingDevice : public ScreenMetricDevice {
public:
    explicit RecordingDevice(QSize size) : ScreenMetricDevice(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<TextRecorder::Item> &items() const { return m_engine.items; }

private:
    // Mutable because paintEngine() is const but has to hand out an engine that records.
    mutable TextRecorder m_engine;
};

void checkDrawnTexts(QWidget *root, QStringList &faults)
{
    RecordingDevice device(root->size());
    root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const TextRecorder::Item &item : device.items()) {
        // The widget under the middle of the text stands for the one that drew it. There is none
        // where the root draws the text itself, and such a text is still checked.
        const QWidget *under = root->childAt(item.box.center().toPoint());
        if (under && scrolls(under, root))
            continue;
        // A text must stay inside both its clip and the root, so one that is merely cut by its own
        // widget is found even in the middle of the window.
        const QRectF area = item.area & QRectF(root->rect());
        const bool fits = item.box.left() >= area.left() - kTolerance &&
                          item.box.right() <= area.right() + kTolerance &&
                          item.box.top() >= area.top() - kTolerance - 1 &&
                          item.box.bottom() <= area.bottom() + kTolerance + 1;
        if (!fits)
            faults << QStringLiteral("drawn \"%1\" at (%2,%3 %4x%5) reaches past (%6,%7 %8x%9)%10")
                          .arg(item.text.simplified())
                          .arg(item.box.x(), 0, 'f', 0)
                          .arg(item.box.y(), 0, 'f', 0)
                          .arg(item.box.width(), 0, 'f', 0)
                          .arg(item.box.height(), 0, 'f', 0)
                          .arg(area.x(), 0, 'f', 0)
                          .arg(area.y(), 0, 'f', 0)
                          .arg(area.width(), 0, 'f', 0)
                          .arg(area.height(), 0, 'f', 0)
                          .arg(under ? QStringLiteral(" in ") + describe(under, QString()) : QString());
    }
}

} // namespace

QStringList largeTextFaults(QWidget *root)
{
    renderWidget(root, 1); // lays the view out as a render does
    QStringList faults;
    const QRect window = root->rect();
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // isVisibleTo() ignores whether the root is on screen, so a view that was never shown can
        // be checked. Child windows are skipped because they are not placed inside the root.
        if (widget->isWindow() || !widget->isVisibleTo(root))
            continue;
        // Decorations that take no input (a floating panel's shadow) may reach past the window's edge.
        const bool decoration = widget->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (!decoration && !scrolls(widget, root)) {
            // Mapped to the root's coordinates, since a widget's own position is relative to its
            // parent.
            const QRect placed(widget->mapTo(root, QPoint()), widget->size());
            if (!placed.isEmpty() && !window.contains(placed))
                faults << QStringLiteral("%1 at (%2,%3 %4x%5) lies outside its window (%6x%7)")
                              .arg(describe(widget, QString()))
                              .arg(placed.x())
                              .arg(placed.y())
                              .arg(placed.width())
                              .arg(placed.height())
                              .arg(window.width())
                              .arg(window.height());
        }
        // Labels and buttons are measured by their text. A field scrolls its text sideways, so
        // only its height is compared.
        if (const auto *label = qobject_cast<QLabel *>(widget))
            checkLabel(label, faults);
        else if (const auto *button = qobject_cast<QAbstractButton *>(widget))
            checkButton(button, faults);
        else if (isField(widget) && widget->height() < widget->minimumSizeHint().height())
            faults << QStringLiteral("%1 is %2 px tall, its text needs %3")
                          .arg(describe(widget, fieldText(widget)))
                          .arg(widget->height())
                          .arg(widget->minimumSizeHint().height());
    }
    // A widget held smaller than its layout's minimum lays its rows over one another.
    QList<QWidget *> holders = root->findChildren<QWidget *>();
    // findChildren() does not return the root, whose own layout can be too tight as well.
    holders.prepend(root);
    for (QWidget *holder : std::as_const(holders)) {
        QLayout *layout = holder->layout();
        // The root is exempt from the window and visibility tests, as it may be a window or hidden
        // itself.
        if (!layout || (holder != root && (holder->isWindow() || !holder->isVisibleTo(root))))
            continue;
        const QSize minimum = layout->totalMinimumSize();
        // Wrapped texts need fewer lines at the width they have than at their narrowest.
        const int minimumHeight = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(holder->width())
                                                              : minimum.height();
        // A layout with a minimum of 200x90 that needs only 60 px of height when 400 wide passes
        // at 400x70.
        if (holder->width() < minimum.width() || holder->height() < minimumHeight)
            faults << QStringLiteral("%1 is %2x%3 px, its rows need at least %4x%5")
                          .arg(describe(holder, QString()))
                          .arg(holder->width())
                          .arg(holder->height())
                          .arg(minimum.width())
                          .arg(minimumHeight);
    }
    checkDrawnTexts(root, faults);
    // Only identical lines are merged; a text caught both by its widget's check and as drawn keeps
    // both, since they are worded differently.
    faults.removeDuplicates();
    return faults;
}

} // namespace tolvane::test
