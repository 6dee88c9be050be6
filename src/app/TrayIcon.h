#pragma once

#include "ui/kit/ColorScheme.h"

#include <QIcon>
#include <QImage>
#include <QString>

namespace tolvane {

// The tray shows icons, not text, so the tray label (drive time and mood glyph) is drawn into a
// square: the drive time on top, the glyph below; a label of one part fills the square alone.
// Drawn for every size a tray asks for, at `devicePixelRatio`, transparent around the text.
QImage renderTrayIcon(const QString &label, int size, double devicePixelRatio, ColorScheme scheme);

// Every size trays use (16 to 48 pixels), at ratios 1 and 2.
QIcon makeTrayIcon(const QString &label, ColorScheme scheme);

} // namespace tolvane
