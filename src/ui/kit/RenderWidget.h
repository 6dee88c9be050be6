#pragma once

#include <QImage>

class QWidget;

namespace tolvane {

// Draws `widget` and its children offscreen into an image of the widget's size times
// `devicePixelRatio` pixels, at that ratio (crisp text and lines), with a transparent background
// wherever the widget paints nothing. A widget that was never shown is laid out first; an empty
// widget takes its size hint.
QImage renderWidget(QWidget *widget, double devicePixelRatio);

// True while renderWidget draws. A render is a still picture of the view at rest: views that play an
// entrance when shown (a line growing into place) draw their settled look then, also when the view is
// on screen with its entrance still running.
bool isRenderingSettled();

} // namespace tolvane
