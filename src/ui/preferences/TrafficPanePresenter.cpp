/*
 * Turns the settings, the last error kind and the measurement state into the plain model the
 * Traffic pane displays, and typed minutes back into settings. present() is the entry point for
 * display and leaves the store untouched. The way back is parseTypedMinutes() followed by
 * applyTypedMinutes(), the one function here that writes to the store. Baselines are kept in
 * seconds and shown in minutes.
 */
#include "ui/preferences/TrafficPanePresenter.h"

#include "model/DurationFormat.h"
#include "settings/SettingsStore.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ProviderPalette.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace tolvane::TrafficPanePresenter {

namespace {
constexpr int visibleKeyCharacters = 4;
constexpr int maskBullets = 12;

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    // Steps one grapheme at a time, so a character made of several code units is not cut in half.
    // toNextBoundary() gives -1 at the end: "ab" with a count of 4 stops at seen = 2 and is
    // returned whole.
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count || finder.position() < 0 ? text : text.left(finder.position());
}

// The whole part of `value`, toward zero; 0 for a value that is not finite.
int truncatedWhole(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamped first, since converting a double outside int's range is undefined. For example -1.9
    // becomes -1 and 1e12 becomes 2147483647.
    return int(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}
} // namespace

QString maskedKey(const QString &key, const QString &source)
{
    // The number of bullets is fixed and does not follow the key's length. "abcdefgh" with the
    // user's own source gives "abcd", a space, twelve bullets and the "your key" suffix.
    return leadingCharacters(key, visibleKeyCharacters) + QLatin1Char(' ') +
           QString(maskBullets, QChar(0x2022)) +
           (source == TrafficText::byokSource ? QStringLiteral(" \u00b7 your key")
                                              : QStringLiteral(" \u00b7 included"));
}

bool mapboxKeyRejected(const std::optional<QString> &lastErrorKind)
{
    // An empty optional compares unequal to a string, so no error means not rejected.
    return lastErrorKind == TrafficText::invalidAPIKeyKind;
}

QString summaryTime(double seconds)
{
    // Whole minutes, cut rather than rounded: 1559 s is 25.98 min and counts as 25.
    return DurationFormat::format(truncatedWhole(seconds / 60), QStringLiteral(" min"), QStringLiteral(" "));
}

QString abbreviatedDate(const QDate &date, const QLocale &locale)
{
    // The locale's long date without the weekday and with the month's short name.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Removes the weekday with the separator after it or before it: "dddd, MMMM d, yyyy" becomes
    // "MMMM d, yyyy", then "MMM d, yyyy". Quotes are excluded from the separator so that quoted
    // literals in the pattern stay intact.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy']*|[^dMy']*d{4}"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, pattern.trimmed());
}

BaselineSummaryModel baselineSummary(const std::optional<QString> &fetchError, std::optional<double> toWork,
                                     std::optional<double> toHome, const std::optional<QDateTime> &fetchedAt,
                                     const QLocale &locale)
{
    // An error wins over stored times. Both directions are needed for a summary; with one alone
    // the text is still that of an unmeasured baseline.
    if (fetchError)
        return {true, *fetchError, std::nullopt};
    if (toWork && toHome) {
        std::optional<QString> detail;
        if (fetchedAt)
            detail = QStringLiteral("measured ") + abbreviatedDate(fetchedAt->toLocalTime().date(), locale);
        return {false,
                summaryTime(*toWork) + QStringLiteral(" to work \u00b7 ") + summaryTime(*toHome) +
                    QStringLiteral(" to home"),
                detail};
    }
    return {false, TrafficText::notMeasuredYet, std::nullopt};
}

std::optional<qint64> minutesOf(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return DurationFormat::roundedMinutes(*seconds);
}

// Three outcomes: nullopt for text that is no usable number, an engaged but empty optional for
// blank text, and otherwise the number. Negative numbers pass; applyTypedMinutes() treats them as
// clearing.
std::optional<std::optional<qint64>> parseTypedMinutes(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::optional<qint64>();
    bool ok = false;
    const qint64 minutes = locale.toLongLong(trimmed, &ok);
    // Minutes whose seconds would not fit are refused like any other text that is not a number.
    if (!ok || minutes > std::numeric_limits<qint64>::max() / 60)
        return std::nullopt;
    return std::optional<qint64>(minutes);
}

QString typedMinutesText(std::optional<qint64> minutes, const QLocale &locale)
{
    return minutes ? locale.toString(*minutes) : QString();
}

void applyTypedMinutes(SettingsStore &settings, CommuteDirection direction, std::optional<qint64> minutes,
                       const QDateTime &now)
{
    const auto store = [&](std::optional<double> seconds) {
        if (direction == CommuteDirection::toWork)
            settings.setBaselineToWorkTime(seconds);
        else
            settings.setBaselineToHomeTime(seconds);
    };
    // Checked before the multiplication, so a large negative number cannot overflow there; the
    // upper bound is parseTypedMinutes()'s limit of max / 60. Clearing leaves the fetched-at time
    // as it was.
    if (!minutes || *minutes <= 0) {
        store(std::nullopt);
        return;
    }
    store(double(*minutes * 60));
    settings.setBaselineFetchedAt(now);
}

QString ratioText(double ratio)
{
    return QString::number(ratio, 'f', 2) + QChar(0x00d7);
}

std::optional<QString> delayHint(TrafficMood mood, std::optional<double> toWork, std::optional<double> toHome,
                                 double yellowRatio, double redRatio)
{
    const std::optional<double> base = toWork ? toWork : toHome;
    // Written as a negated comparison so that NaN is refused too.
    if (!base || !(*base > 0))
        return std::nullopt;
    const double ratio = mood == TrafficMood::heavy ? redRatio : yellowRatio;
    const int baseMinutes = DurationFormat::roundedMinutes(*base);
    // The extra time at the threshold: a base of 1800 s and a ratio of 1.5 give 900 s, so "+15 min
    // on your 30-min drive". A ratio of 1 gives 0 and no hint.
    const int extraMinutes = DurationFormat::roundedMinutes(*base * (ratio - 1));
    if (extraMinutes <= 0)
        return std::nullopt;
    return QStringLiteral("+%1 min on your %2-min drive").arg(extraMinutes).arg(baseMinutes);
}

TrafficPaneModel present(const SettingsStore &settings, const std::optional<QString> &lastErrorKind,
                         const BaselineMeasurementState &measurement, const QLocale &locale)
{
    using namespace TrafficText;
    TrafficPaneModel model;
    const bool key = settings.effectiveMapboxKey().has_value();
    model.keyInEffect = key;
    model.trafficFooter = key ? footerWithKey : footerWithoutKey;
    // Both provider rows are filled by position, so the values must stay in the order of
    // ProviderRowModel's fields.
    model.appleMaps = {appleMaps,
                       appleMapsDetail,
                       false,
                       QStringLiteral("map.fill"),
                       AdaptiveColor::fixed(Palette::platformDirectionsGreen()),
                       !key,
                       false,
                       ProviderRowModel::Action::none};
    model.mapbox = {mapbox,
                    key ? maskedKey(settings.mapboxAPIKey(), settings.mapboxKeySource())
                        : mapboxDetailWithoutKey,
                    key,
                    key ? QStringLiteral("bolt.fill") : QStringLiteral("key.fill"),
                    AdaptiveColor::fixed(Palette::mapboxPurple()),
                    key,
                    mapboxKeyRejected(lastErrorKind),
                    key ? ProviderRowModel::Action::none : ProviderRowModel::Action::addKey};
    model.showKeyActions = key;

    model.baselineSource = settings.baselineSource();
    model.showMapboxBaselineSwitch = key;
    model.mapboxBaselineOn = settings.useMapboxBaseline();
    model.summary = baselineSummary(measurement.error, settings.baselineToWorkTime(),
                                    settings.baselineToHomeTime(), settings.baselineFetchedAt(), locale);
    model.isFetchingBaseline = measurement.isFetching;
    // Needs both ends of the route and no measurement already running.
    model.measureEnabled =
        settings.effectiveHomeCoordinate() && settings.effectiveWorkCoordinate() && !measurement.isFetching;
    model.toWorkMinutes = minutesOf(settings.baselineToWorkTime());
    model.toHomeMinutes = minutesOf(settings.baselineToHomeTime());

    const auto hint = [&](TrafficMood mood) {
        return delayHint(mood, settings.baselineToWorkTime(), settings.baselineToHomeTime(),
                         settings.moodYellowRatio(), settings.moodRedRatio());
    };
    // The delay is cut to whole minutes: 5.9 reads "at least 5 min lost".
    model.sluggish = {TrafficMood::moderate, sluggish,
                      ratioText(settings.moodYellowRatio()) + QStringLiteral(" and at least ") +
                          QString::number(truncatedWhole(settings.moodMinimumDelayMinutes())) +
                          QStringLiteral(" min lost"),
                      hint(TrafficMood::moderate)};
    model.heavy = {TrafficMood::heavy, heavy, ratioText(settings.moodRedRatio()), hint(TrafficMood::heavy)};
    return model;
}

} // namespace tolvane::TrafficPanePresenter
