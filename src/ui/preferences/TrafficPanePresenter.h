#pragma once

#include "model/CommuteDirection.h"
#include "model/TrafficMood.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace tolvane {

class SettingsStore;

namespace TrafficText {
inline const QString trafficDataTitle = QStringLiteral("Traffic data");
inline const QString accountPageAddress = QStringLiteral("https://account.mapbox.com");
// The provider without a key asks an open routing server (OpenStreetMap's public one unless another
// is set); it is named for what it is.
inline const QString appleMaps = QStringLiteral("OpenStreetMap routing");
inline const QString appleMapsDetail = QStringLiteral("Open routing server, no setup");
inline const QString footerWithKey =
    QStringLiteral("Mapbox adds live congestion colors, traffic incidents, and a truer free-flow time. "
                   "Removing the key falls back to ") +
    appleMaps + QStringLiteral(".");
inline const QString footerWithoutKey =
    appleMaps + QStringLiteral(" works everywhere with no setup. A Mapbox key adds live congestion colors, "
                               "traffic incidents, and a truer free-flow time \u2014 100,000 free requests a "
                               "month at ") +
    accountPageAddress + QStringLiteral(".");
inline const QString mapbox = QStringLiteral("Mapbox");
inline const QString mapboxDetailWithoutKey =
    QStringLiteral("Live congestion, incidents, truer free-flow times");
inline const QString addAPIKey = QStringLiteral("Add API Key\u2026");
inline const QString replaceKey = QStringLiteral("Replace Key\u2026");
inline const QString removeKey = QStringLiteral("Remove");
inline const QString keyRejected = QStringLiteral("Key rejected");
inline const QString active = QStringLiteral("Active");
inline const QString invalidAPIKeyKind = QStringLiteral("invalid_api_key");
inline const QString byokSource = QStringLiteral("byok");

inline const QString baselineTitle = QStringLiteral("Baseline");
inline const QString baselineFooter =
    QStringLiteral("Everything Tolvane says about traffic is measured against this \u2014 it's how a "
                   "40-minute drive becomes \"12 minutes slow\".");
inline const QString freeFlowTime = QStringLiteral("Free-flow time");
inline const QString autoSegment = QStringLiteral("Auto");
inline const QString manualSegment = QStringLiteral("Manual");
inline const QString measureWithMapbox = QStringLiteral("Measure with Mapbox");
inline const QString currently = QStringLiteral("Currently");
inline const QString measureAgain = QStringLiteral("Measure Again");
inline const QString notMeasuredYet = QStringLiteral("Not measured yet");
inline const QString toWork = QStringLiteral("To work");
inline const QString toHome = QStringLiteral("To home");
inline const QString noMinutes = QStringLiteral("--");
inline const QString minutesUnit = QStringLiteral("min");

inline const QString thresholdsTitle = QStringLiteral("When to call it traffic");
inline const QString thresholdsFooter =
    QStringLiteral("Mood compares today's drive to your baseline \u2014 both relatively (the ratio) and "
                   "absolutely (the floor). Anything under the floor stays green.");
inline const QString sluggish = QStringLiteral("Sluggish");
inline const QString heavy = QStringLiteral("Heavy");
inline const QString adjustThresholds = QStringLiteral("Adjust Thresholds\u2026");
} // namespace TrafficText

// One provider row of "Traffic data".
struct ProviderRowModel {
    enum class Action { none, addKey };
    enum class Mark { none, checkmark, keyRejected };

    QString name;
    QString detail;
    bool detailIsKey = false;
    QString symbol;
    AdaptiveColor tint;
    bool isActive = false;
    bool keyRejected = false;
    Action action = Action::none;

    // The label is dimmed on the inactive row.
    double labelOpacity() const { return isActive ? 1.0 : 0.75; }
    Mark mark() const { return !isActive ? Mark::none : (keyRejected ? Mark::keyRejected : Mark::checkmark); }
    friend bool operator==(const ProviderRowModel &, const ProviderRowModel &) = default;
};

// The baseline values in force, or why there are none.
struct BaselineSummaryModel {
    bool isError = false; // the text is a failed measurement's message
    QString text;
    std::optional<QString> detail;
    friend bool operator==(const BaselineSummaryModel &, const BaselineSummaryModel &) = default;
};

struct ThresholdRowModel {
    TrafficMood mood = TrafficMood::moderate;
    QString name;
    QString summary;
    std::optional<QString> hint;
    friend bool operator==(const ThresholdRowModel &, const ThresholdRowModel &) = default;
};

// What the baseline rows read of the preferences view model.
struct BaselineMeasurementState {
    bool isFetching = false;
    std::optional<QString> error;
    friend bool operator==(const BaselineMeasurementState &, const BaselineMeasurementState &) = default;
};

struct TrafficPaneModel {
    bool keyInEffect = false;
    QString trafficFooter;
    ProviderRowModel appleMaps;
    ProviderRowModel mapbox;
    bool showKeyActions = false; // "Replace Key…" and "Remove", then the attribution

    BaselineSource baselineSource = BaselineSource::auto_;
    bool showMapboxBaselineSwitch = false;
    bool mapboxBaselineOn = false;
    BaselineSummaryModel summary;
    bool isFetchingBaseline = false;
    bool measureEnabled = false;
    std::optional<qint64> toWorkMinutes; // the typed rows
    std::optional<qint64> toHomeMinutes;

    ThresholdRowModel sluggish;
    ThresholdRowModel heavy;
    friend bool operator==(const TrafficPaneModel &, const TrafficPaneModel &) = default;
};

namespace TrafficPanePresenter {

// The first four characters of the key, twelve bullets and whose key it is.
QString maskedKey(const QString &key, const QString &source);
// Whether the last refresh failed because the service refused the key; false without an engine.
bool mapboxKeyRejected(const std::optional<QString> &lastErrorKind);

// Drive time in the summary: whole minutes, the fraction dropped ("42 min", "1h", "1h 15m").
QString summaryTime(double seconds);
// A date in the locale's abbreviated style without a time ("Dec 15, 2026").
QString abbreviatedDate(const QDate &date, const QLocale &locale = QLocale());
BaselineSummaryModel baselineSummary(const std::optional<QString> &fetchError, std::optional<double> toWork,
                                     std::optional<double> toHome, const std::optional<QDateTime> &fetchedAt,
                                     const QLocale &locale = QLocale());

// The typed-minutes view of a stored baseline: rounded to the nearest minute.
std::optional<qint64> minutesOf(std::optional<double> seconds);
// Reads a typed minute text. None: not a whole number, nothing to apply. Otherwise the value to
// apply, itself none for an empty field.
std::optional<std::optional<qint64>> parseTypedMinutes(const QString &text,
                                                       const QLocale &locale = QLocale());
// The text the field shows for a minute value.
QString typedMinutesText(std::optional<qint64> minutes, const QLocale &locale = QLocale());
// Writes a typed minute value: absent, zero or negative removes the baseline; a positive value
// stores its seconds and stamps the measurement date with `now`.
void applyTypedMinutes(SettingsStore &settings, CommuteDirection direction, std::optional<qint64> minutes,
                       const QDateTime &now);

// "%.2f×", always with a full stop.
QString ratioText(double ratio);
// What a threshold means for the user's own drive, from the to-work baseline when there is one.
std::optional<QString> delayHint(TrafficMood mood, std::optional<double> toWork, std::optional<double> toHome,
                                 double yellowRatio, double redRatio);

TrafficPaneModel present(const SettingsStore &settings, const std::optional<QString> &lastErrorKind,
                         const BaselineMeasurementState &measurement, const QLocale &locale = QLocale());

} // namespace TrafficPanePresenter

} // namespace tolvane
