#pragma once

#include <QProxyStyle>

namespace tolvane {

// The desktop's widget style with the room around a push button's title (and so around every
// segment of a segmented choice) grown with the desktop's text: at a larger desktop font a button
// keeps its proportions instead of pressing its title against its bezel. Check boxes' and radio
// buttons' marks grow with the text beside them.
class TextScaledStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;

    // Puts this style over the application's, once; later calls do nothing. The kit does it as the
    // application starts, so every program and test that shows forms has it before its first window.
    static void install();
};

} // namespace tolvane
