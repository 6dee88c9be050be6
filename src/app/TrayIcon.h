#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tolvane {

// The tray label drawn into a square icon (the kit's panel label, icon form) for every size trays
// use (16 to 48 pixels), at ratios 1 and 2, in the panel's `ink`.
QIcon makeTrayIcon(const QString &label, const QColor &ink);

} // namespace tolvane
