#pragma once

#include <QString>

namespace tolvane {

// Coarse texts for analytics properties, so exact values never leave the machine.
namespace Bucket {

// "0" (n <= 0), "1", "2-3", "4-10", ">10".
QString consecutiveFailures(qint64 n);

// "<1m", "1-5m", "5-15m", "15-60m", ">1h" (also for not-a-number).
QString staleAge(double seconds);

} // namespace Bucket
} // namespace tolvane
