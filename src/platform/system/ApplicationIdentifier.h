#pragma once

namespace tolvane {

// The program's fixed reverse-DNS identifier: log subsystem, keychain service, container and desktop
// file name all use it. It is a literal on purpose; the bundle's own identifier may differ.
inline constexpr char kApplicationIdentifier[] = "app.tolvane.Tolvane";

} // namespace tolvane
