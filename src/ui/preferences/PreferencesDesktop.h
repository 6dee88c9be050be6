#pragma once

#include "ui/preferences/PreferencesViewModel.h"

namespace tolvane {

// The real desktop behind PreferencesDesktop: a non-blocking save dialog, the file manager's
// "show item" (org.freedesktop.FileManager1, else the folder around the item is opened), the
// clipboard and the alert sound.
PreferencesDesktop desktopServices();

} // namespace tolvane
