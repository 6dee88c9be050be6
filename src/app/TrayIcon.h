#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tolvane {

// The tray label drawn into a square icon (the kit's panel label, icon form) in the panel's `ink`,
// at whatever size and pixel ratio the tray asks for (each drawn once, when first asked).
QIcon makeTrayIcon(const QString &label, const QColor &ink);

} // namespace tolvane
