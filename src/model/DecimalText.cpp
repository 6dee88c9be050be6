/*
 * Turns doubles into text with std::to_chars, whose output doesn't depend on the locale. Both
 * functions answer non-finite values first, so the conversion sees finite numbers only.
 */
#include "model/DecimalText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tolvane {

QString shortestDecimalText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");

    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    // Zero has to be excluded by hand, since it is below 1e-4. It takes the fixed form, and -0.0
    // gives "-0.0".
    const bool exponential = magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16);
    const auto format = exponential ? std::chars_format::scientific : std::chars_format::fixed;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!exponential && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString fixedDecimalText(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Room for the 309 integer digits of the largest double plus the decimals.
    std::array<char, 400> buffer{};
    // The clamp keeps the longest result inside the buffer: sign, 309 digits, point and 60
    // decimals make 371 characters. A negative count acts as 0.
    const int precision = std::clamp(decimals, 0, 60);
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace tolvane
