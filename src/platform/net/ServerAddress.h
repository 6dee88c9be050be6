#pragma once

#include <QUrl>

namespace tolvane {

class UserDefaults;

// The address of a web service chosen in the defaults: the text under `key`, trimmed, when it is a
// valid http(s) address with a host; otherwise `fallback`. Anything else (a local file, a typo)
// would send requests nowhere useful.
QUrl serverAddressFrom(const UserDefaults &defaults, const QString &key, const QUrl &fallback);

} // namespace tolvane
