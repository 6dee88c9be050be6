#include "ui/kit/TextScaledStyle.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

namespace look {
// A field's ring lies over its outline (the text comes close to it), in the ink made for the field.
constexpr double fieldRingRadius = 3;
// A check box's ring goes round its box and its label, in the ink made for the window, with a gap
// so it touches neither.
constexpr double checkBoxRingRadius = 4;
constexpr int checkBoxRingGap = 1;
} // namespace look

// The room a check box keeps on each side for its ring.
int checkBoxRingRoom()
{
    return int(FocusRing::kWidth) + look::checkBoxRingGap;
}

// A check box's option with its box and label inside the ring's room.
QStyleOptionButton insideRingRoom(const QStyleOptionButton &checkBox)
{
    const int room = checkBoxRingRoom();
    QStyleOptionButton inside(checkBox);
    inside.rect = checkBox.rect.adjusted(room, room, -room, -room);
    return inside;
}

void ring(const QRectF &rect, double radius, QPalette::ColorRole ground, QPainter *painter,
          const QWidget *widget)
{
    if (!widget || !painter || !FocusRing::shown(widget))
        return;
    painter->save();
    FocusRing::paint(*painter, rect, radius, Palette::inkOn(widget->palette().color(ground)));
    painter->restore();
}

void ringFace(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    if (painter && widget)
        FocusRing::paintOnFace(*painter, QRectF(option->rect), widget->palette().color(QPalette::Button),
                               widget);
}

void ringField(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    ring(QRectF(option->rect), look::fieldRingRadius, QPalette::Base, painter, widget);
}

void ringCheckBox(const QRect &rect, QPainter *painter, const QWidget *widget)
{
    ring(QRectF(rect), look::checkBoxRingRadius, QPalette::Window, painter, widget);
}

} // namespace

int TextScaledStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return Typeface::desktopScaledLength(base);
    default:
        return base;
    }
}

QSize TextScaledStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                                        const QWidget *widget) const
{
    const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type == CT_CheckBox) {
        const int room = checkBoxRingRoom();
        return size + QSize(2 * room, 2 * room);
    }
    const double scale = Typeface::desktopTextScale();
    if (type != CT_PushButton || scale <= 1.0)
        return size;
    // The room the style leaves around a title at the desktop's nominal text size, grown as the
    // text grows; never less than the style gives.
    const int room = pixelMetric(PM_ButtonMargin, option, widget) +
                     2 * pixelMetric(PM_DefaultFrameWidth, option, widget);
    const int roomy = contents.width() + int(std::lround(room * scale));
    const int roomyHeight = contents.height() + int(std::lround(room * scale / 2));
    return {std::max(size.width(), roomy), std::max(size.height(), roomyHeight)};
}

QRect TextScaledStyle::subElementRect(SubElement element, const QStyleOption *option,
                                      const QWidget *widget) const
{
    // A click lands on the box and the label where they are drawn, inside the ring's room.
    const auto *checkBox = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element == SE_CheckBoxClickRect && checkBox) {
        const QStyleOptionButton inside = insideRingRoom(*checkBox);
        return QProxyStyle::subElementRect(element, &inside, widget);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

void TextScaledStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *checkBox = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element == CE_CheckBox && checkBox) {
        // The box and its label inside the ring's room; the ring takes the place of the desktop
        // style's faint marks of the focus.
        QStyleOptionButton inside = insideRingRoom(*checkBox);
        if (widget && FocusRing::shown(widget))
            inside.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &inside, painter, widget);
        // Round the box and its label, not the rest of a row the check box was stretched over.
        const QRect drawn = QProxyStyle::subElementRect(SE_CheckBoxIndicator, &inside, widget) |
                            QProxyStyle::subElementRect(SE_CheckBoxFocusRect, &inside, widget);
        const int room = checkBoxRingRoom();
        ringCheckBox(drawn.adjusted(-room, -room, room, room).intersected(option->rect), painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton)
        ringFace(option, painter, widget);
}

void TextScaledStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox || control == CC_ToolButton)
        ringFace(option, painter, widget);
}

void TextScaledStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // A field with a frame of its own (a spin box's or a combo box's field has none: its box rings).
    const auto *field = qobject_cast<const QLineEdit *>(widget);
    if (element == PE_PanelLineEdit && field && field->hasFrame())
        ringField(option, painter, widget);
}

void TextScaledStyle::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<TextScaledStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new TextScaledStyle(QApplication::style()->name()));
}

} // namespace tolvane
