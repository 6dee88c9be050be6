#pragma once

#include <QImage>

class QWidget;

namespace tolvane {

// Draws `widget` and its children offscreen into an image of the widget's size times
// `devicePixelRatio` pixels, at that ratio (crisp text and lines), with a transparent background
// wherever the widget paints nothing. A widget that was never shown is laid out first; an empty
// widget takes its size hint.
QImage renderWidget(QWidget *widget, double devicePixelRatio);

} // namespace tolvane
