#pragma once

#include <QProxyStyle>

namespace tolvane {

// The desktop's widget style with the room around a push button's title (and so around every
// segment of a segmented choice) grown with the desktop's text: at a larger desktop font a button
// keeps its proportions instead of pressing its title against its bezel. Check boxes' and radio
// buttons' marks grow with the text beside them. Push buttons, tool buttons, combo boxes, text
// fields and check boxes ring their keyboard focus as the kit's own controls do (FocusRing): the
// desktop style's one-pixel border in the highlight colour, or its pale frame round a check box's
// label, is too faint a change to find.
class TextScaledStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Puts this style over the application's, once; later calls do nothing. The kit does it as the
    // application starts, so every program and test that shows forms has it before its first window.
    static void install();
};

} // namespace tolvane
