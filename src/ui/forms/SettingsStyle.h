#pragma once

#include <QFont>

namespace tolvane::SettingsStyle {

// Forms keep the desktop's own font; these give it the sizes and weights the panes use. Sizes are
// layout points at the desktop's nominal text size, as everywhere in the views; a desktop set to
// larger text grows them all alike.
QFont font(double points, QFont::Weight weight = QFont::Normal, const QFont &base = QFont());

// The desktop's fixed-width font at `points` (access keys).
QFont monospacedFont(double points);

// The one font of every read-only value in the preferences window: 12 points, medium.
QFont valueFont();

// The second line of a value and the detail of a provider row: 10 points.
QFont detailFont();

// Section footers: 11 points.
QFont footerFont();

} // namespace tolvane::SettingsStyle
