#pragma once

#include "platform/async/Debouncer.h"

#include <QObject>

#include <algorithm>

namespace tolvane::test {

// Whether every debounced action owned by `owner` (its `Debouncer` children) has run: the settings
// changes an engine debounces have reached it once this holds.
inline bool debouncedWorkDone(const QObject &owner)
{
    const QList<Debouncer *> debouncers = owner.findChildren<Debouncer *>();
    return std::none_of(debouncers.cbegin(), debouncers.cend(),
                        [](const Debouncer *debouncer) { return debouncer->isPending(); });
}

} // namespace tolvane::test
