#pragma once

#include <QString>

namespace tolvane {

// The shortest text that reads back as exactly `value`, always with a decimal point or an
// exponent: 48 -> "48.0", -84 -> "-84.0", 0.0001 -> "0.0001", 0.00001 -> "1e-05",
// 1e16 -> "1e+16". Non-finite values give "nan", "inf" and "-inf". Independent of the locale.
QString shortestDecimalText(double value);

// `value` with exactly `decimals` digits after the point, rounded as printf's "%.<decimals>f" does
// in the C locale (1.125 -> "1.12", 2 -> "2.00"); "nan", "inf", "-inf" for non-finite values.
QString fixedDecimalText(double value, int decimals);

} // namespace tolvane
