#pragma once

#include <QtGlobal>

namespace tolvane::test {

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago), for refused connections.
quint16 closedLocalPort();

} // namespace tolvane::test
