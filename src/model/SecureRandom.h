#pragma once

#include <QtGlobal>

namespace tolvane {

// A uniformly distributed number in [0, upperBound) from the system's cryptographically secure
// source, without modulo bias. upperBound 0 gives 0.
quint32 secureRandomBelow(quint32 upperBound);

} // namespace tolvane
