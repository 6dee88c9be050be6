#pragma once

#include "ui/kit/ColorScheme.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

namespace tolvane {

// How a desktop panel shows the tray label ("42m ●", "1h25m ‼", "--", or a glyph alone).
enum class PanelLabelForm {
    // A host that draws item labels as text: the mood glyph as the item's icon, the drive time
    // beside it in the panel's font and ink.
    hostText,
    // A host that shows icons only: the whole label drawn into the square icon.
    icon,
};

struct PanelLabelStyle {
    PanelLabelForm form = PanelLabelForm::icon;
    // The panel's icon size in device-independent pixels: the icon's side, the strip's height.
    int iconSize = 22;
    double devicePixelRatio = 1;
    // The colour of text on the panel (PanelPalette::ink of the panel's scheme, or the colour the
    // tray host publishes). Never the program's own theme.
    QColor ink;
    // The panel's font for host-drawn text; the desktop's font when none.
    std::optional<QFont> font;
    // Filled behind everything; transparent by default (a tray icon), a panel colour for strips.
    QColor background = QColor(0, 0, 0, 0);
};

// Draws the label as a panel shows it, at the style's device pixel ratio: for `icon` a square of
// `iconSize`; for `hostText` a strip `iconSize` high, as wide as the glyph icon, a gap and the drive
// time.
// The one drawing of the tray label: the tray item, its review sheets and the screenshot export's
// menu-bar strips all use it.
QImage renderPanelLabel(const QString &label, const PanelLabelStyle &style);

// The mood glyph the item's icon shows for a label: the part after the last blank, the label
// itself when it is a glyph alone, else the unknown mood's "◦".
QString panelGlyph(const QString &label);

// The glyph's outline from the drawn surfaces' typeface, scaled to fit `box` and centred in it.
QPainterPath panelGlyphPath(const QString &glyph, const QRectF &box);

// The glyph as a symbolic SVG icon (one grey shape on 16 x 16), which hosts that recolour symbolic
// icons draw in the panel's own ink.
QByteArray panelGlyphSymbolicSvg(const QString &glyph);

// One line of the label drawn into a square icon.
struct PanelIconLine {
    QString text;
    QRectF box;
    bool isGlyph = false;
    // Drawn text: the pixel size, the height of its ink and the horizontal squeeze (1 = none).
    int pixelSize = 0;
    double inkHeight = 0;
    double horizontalScale = 1;
};

// The text keeps at least this ink height in an icon of `size` pixels: 9 in a 22-pixel icon.
double panelIconMinimumInk(int size);

// How a drive time goes into a square icon, from the roomiest to the most frugal.
enum class PanelIconForm {
    // "25m", "1h25m" above the mood glyph
    driveTimeOverGlyph,
    // "25", "1h25" above the mood glyph
    compactOverGlyph,
    // "25m", "1h25m"
    driveTime,
    // "25", "1h25"
    compact,
    // "25m"; "1h" above "25m"
    hoursOverMinutes,
    // "25"; "1h" above "25"
    compactHoursOverMinutes,
};

// The one form every drive time takes in an icon of `size` pixels, so the label keeps its look
// (units, glyph, lines) as the drive time changes.
PanelIconForm panelIconForm(int size);

// The label drawn into a square icon of `size` pixels, in the size's form (panelIconForm). A glyph
// alone fills the square; a label without a drive time ("--") stands alone. The full label stays in
// the item's tool tip.
QList<PanelIconLine> panelIconLayout(const QString &label, int size);

// The drive time of a label without its mood glyph ("42m ●" -> "42m", "●" -> ""): what a host that
// shows the glyph as the item's icon writes beside it.
QString panelDriveTime(const QString &label);

} // namespace tolvane
