#pragma once

#include <QStringList>

class QWidget;

namespace tolvane::test {

// What goes wrong when a view is shown at a larger desktop font, one line per fault:
// - a label, button, check box or radio button whose text (measured with its own font) needs more
//   room than the widget gives it, or whose wrapped text needs more lines than it has room for;
// - a push button whose text has less than `kButtonSideRoomEm` of its font's size free on either side;
// - a text drawn by hand (popover, island, widget views) that reaches past the area it is drawn in;
// - a field shorter than its text;
// - a widget held smaller than its layout's minimum (its rows drawn over one another);
// - a visible widget that lies partly outside `root` (widgets scrolled inside a scroll area and
//   decorations that take no input, such as shadows, excepted).
// `root` is laid out as a render would (never-shown widgets take their size hint).
QStringList largeTextFaults(QWidget *root);

// The room a push button keeps between its text and its edges, each side, in ems of its font.
// The style's own proportion at the normal size is about 0.35 em; a style whose room stays put in
// pixels keeps under 0.2 em at twice the font.
inline constexpr double kButtonSideRoomEm = 0.3;

} // namespace tolvane::test
