/*
 * Gives each origin its text form and hashes by that text, so equal origins hash alike; a value
 * outside the three cases gives an empty text.
 */
#include "model/BaselineOrigin.h"

#include <QHash>

namespace tolvane {

QString rawValue(BaselineOrigin origin)
{
    switch (origin) {
    case BaselineOrigin::manual:
        return QStringLiteral("manual");
    case BaselineOrigin::auto_:
        return QStringLiteral("auto");
    case BaselineOrigin::providerFallback:
        return QStringLiteral("providerFallback");
    }
    return {};
}

size_t qHash(BaselineOrigin origin, size_t seed) noexcept
{
    return qHash(rawValue(origin), seed);
}

} // namespace tolvane
