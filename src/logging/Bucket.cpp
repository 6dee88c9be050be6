#include "logging/Bucket.h"

namespace tolvane::Bucket {

QString consecutiveFailures(qint64 n)
{
    if (n <= 0)
        return QStringLiteral("0");
    if (n == 1)
        return QStringLiteral("1");
    if (n <= 3)
        return QStringLiteral("2-3");
    if (n <= 10)
        return QStringLiteral("4-10");
    return QStringLiteral(">10");
}

QString staleAge(double seconds)
{
    // Every comparison with not-a-number is false, so it falls through to the last bucket.
    if (seconds < 60)
        return QStringLiteral("<1m");
    if (seconds < 300)
        return QStringLiteral("1-5m");
    if (seconds < 900)
        return QStringLiteral("5-15m");
    if (seconds < 3600)
        return QStringLiteral("15-60m");
    return QStringLiteral(">1h");
}

} // namespace tolvane::Bucket
