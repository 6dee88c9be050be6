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
// A button's ring lies on its face, inside the style's outline (whose shade is too close to the
// ring's to count as a change), in the ink made for the face.
constexpr double faceRingInset = 2;
constexpr double faceRingRadius = 3;
// A field's ring lies over its outline (the text comes close to it), in the ink made for the field.
constexpr double fieldRingRadius = 3;
} // namespace look

void ring(const QRectF &rect, double radius, QPalette::ColorRole face, QPainter *painter,
          const QWidget *widget)
{
    if (!widget || !painter || !FocusRing::shown(widget))
        return;
    painter->save();
    FocusRing::paint(*painter, rect, radius, Palette::inkOn(widget->palette().color(face)));
    painter->restore();
}

void ringFace(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    const double inset = look::faceRingInset;
    ring(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), look::faceRingRadius, QPalette::Button,
         painter, widget);
}

void ringField(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    ring(QRectF(option->rect), look::fieldRingRadius, QPalette::Base, painter, widget);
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

void TextScaledStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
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
