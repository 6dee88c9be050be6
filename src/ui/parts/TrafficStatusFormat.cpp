/*
 * Words the age of a reading and the reason for a failure. The three error functions all look up
 * their entry through wordingOf(), so the icon, label and help for one kind come from the same
 * row. The tables are built on first use and stay unchanged after that.
 */
#include "ui/parts/TrafficStatusFormat.h"

#include <array>

namespace tolvane::TrafficStatusFormat {

namespace {

const QString kJustNow = QStringLiteral("Updated just now");
const QString kUpdatedPrefix = QStringLiteral("Updated ");
const QString kAgo = QStringLiteral(" ago");

// The two QLatin1String fields only point at their characters. String literals last as long as the
// program; text built at run time must not be put there.
struct ErrorWording {
    QLatin1String kind;
    QLatin1String icon;
    QString label;
    QString help;
};

// The table is a local static, so references to its rows stay valid after the call, which
// wordingOf() relies on. A further row also needs the array size raised, in the return type and in
// the definition.
const std::array<ErrorWording, 4> &knownKinds()
{
    static const std::array<ErrorWording, 4> kinds{{
        {QLatin1String("invalid_api_key"), QLatin1String("key.slash"), QStringLiteral("Key rejected"),
         QStringLiteral("Mapbox rejected your API key. Check it in Settings \u2192 Traffic.")},
        {QLatin1String("rate_limited"), QLatin1String("hourglass"), QStringLiteral("Rate limited"),
         QStringLiteral("Mapbox is rate limiting us. Tolvane is already backing off.")},
        {QLatin1String("no_route_found"), QLatin1String("mappin.slash"), QStringLiteral("No route"),
         QStringLiteral("No driving route between your home and work addresses.")},
        {QLatin1String("geocoding_failed"), QLatin1String("mappin.slash"),
         QStringLiteral("Address not found"),
         QStringLiteral("One of your addresses couldn't be located. Check them in Settings.")},
    }};
    return kinds;
}

const ErrorWording &unreachable()
{
    // Its kind is left empty because this entry is not in the table and is never compared.
    static const ErrorWording wording{
        QLatin1String(), QLatin1String("icloud.slash"), QStringLiteral("Offline"),
        QStringLiteral("Can't reach the traffic provider. Showing the last reading.")};
    return wording;
}

// Kinds compare exactly, case included.
const ErrorWording &wordingOf(const std::optional<QString> &kind)
{
    if (kind) {
        for (const ErrorWording &wording : knownKinds()) {
            if (*kind == wording.kind)
                return wording;
        }
    }
    return unreachable();
}

} // namespace

QString updatedText(const QDateTime &since, const QDateTime &now)
{
    // Whole minutes, truncated toward zero.
    const qint64 minutes = since.msecsTo(now) / 1000 / 60;
    // 59 seconds truncate to 0 minutes and end here, as does a negative difference.
    if (minutes <= 0)
        return kJustNow;
    if (minutes < 60)
        return kUpdatedPrefix + QString::number(minutes) + QStringLiteral("m") + kAgo;
    // Below one day: 125 minutes give 2 hours and a rest of 5, "2h 5m"; 120 leave no rest and read
    // "2h" instead of "2h 0m".
    if (minutes < 1440) {
        const qint64 hours = minutes / 60;
        const qint64 rest = minutes % 60;
        if (rest == 0)
            return kUpdatedPrefix + QString::number(hours) + QStringLiteral("h") + kAgo;
        return kUpdatedPrefix + QString::number(hours) + QStringLiteral("h ") + QString::number(rest) +
               QStringLiteral("m") + kAgo;
    }
    // Counts full spans of 24 hours, not calendar days, and drops the remaining hours: 2879
    // minutes still read "1d".
    return kUpdatedPrefix + QString::number(minutes / 1440) + QStringLiteral("d") + kAgo;
}

QString errorIcon(const std::optional<QString> &kind)
{
    return wordingOf(kind).icon;
}

QString errorLabel(const std::optional<QString> &kind)
{
    return wordingOf(kind).label;
}

QString errorHelp(const std::optional<QString> &kind)
{
    return wordingOf(kind).help;
}

} // namespace tolvane::TrafficStatusFormat
