#pragma once

#include "model/CommuteDirection.h"
#include "model/DurationFormat.h"
#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// What the header's drive-time area shows.
struct PopoverHeaderStatus {
    enum class Kind { loading, error, route, empty, addressNotFound };

    Kind kind = Kind::empty;
    QString phrase;  // loading
    QString title;   // error
    int minutes = 0; // route
    QDateTime eta;   // route

    static PopoverHeaderStatus loading(QString phrase)
    {
        return {Kind::loading, std::move(phrase), {}, 0, {}};
    }
    static PopoverHeaderStatus error(QString title) { return {Kind::error, {}, std::move(title), 0, {}}; }
    static PopoverHeaderStatus route(int minutes, QDateTime eta)
    {
        return {Kind::route, {}, {}, minutes, eta};
    }
    static PopoverHeaderStatus empty() { return {}; }
    // Both addresses typed, one of them not located (a failed look-up: offline, or no such place).
    static PopoverHeaderStatus addressNotFound() { return {Kind::addressNotFound, {}, {}, 0, {}}; }

    friend bool operator==(const PopoverHeaderStatus &, const PopoverHeaderStatus &) = default;
};

// A symbol, a title and an optional subtitle in place of the drive time.
struct HeaderStatusRow {
    QString symbol;
    QColor symbolColor;
    QString title;
    QColor titleColor;
    std::optional<QString> subtitle;
    QColor subtitleColor;
    double subtitlePoints = 0;

    friend bool operator==(const HeaderStatusRow &, const HeaderStatusRow &) = default;
};

// The large drive-time figure.
struct HeaderHero {
    DurationFormat::HeroText text;
    QColor valueColor;
    double valuePoints = 0;
    QColor unitColor;
    double unitPoints = 0;

    friend bool operator==(const HeaderHero &, const HeaderHero &) = default;
};

// Everything the popover header draws.
struct PopoverHeaderModel {
    QString directionSymbol;
    QColor directionSymbolColor;
    QString directionText;
    QColor directionTextColor;
    double directionTextPoints = 0;

    bool showsSwitching = false;
    QString switchingText;
    QColor switchingColor;

    // Exactly one of the two.
    std::optional<HeaderStatusRow> statusRow;
    std::optional<HeaderHero> hero;

    QString arriveByCaption;
    QColor arriveByCaptionColor;
    double arriveByCaptionPoints = 0;
    // The clock time of the route's arrival, or the placeholder.
    QString arriveByText;
    QColor arriveByColor;
    double arriveByPoints = 0;

    friend bool operator==(const PopoverHeaderModel &, const PopoverHeaderModel &) = default;
};

// `eta` is shown in the local time zone.
PopoverHeaderModel presentPopoverHeader(CommuteDirection direction, bool isSwitching,
                                        const PopoverHeaderStatus &status, TrafficMood mood,
                                        ColorScheme scheme, double fontScale);

namespace PopoverHeaderMetrics {
inline constexpr double directionSymbolPoints = 10;
inline constexpr double directionTextPoints = 11;
inline constexpr double tracking = 1.2;
inline constexpr double directionSpacing = 5;
inline constexpr double switchingPoints = 10;
inline constexpr double switchingSpacing = 3;
inline constexpr double statusSymbolPoints = 20;
inline constexpr double statusTitlePoints = 16;
inline constexpr double statusRowSpacing = 8;
inline constexpr double statusSubtitlePoints = 11;
inline constexpr double statusSpacing = 6;
inline constexpr double heroValuePoints = 48;
inline constexpr double heroUnitPoints = 20;
inline constexpr double heroSpacing = 4;
inline constexpr double captionPoints = 11;
inline constexpr double arriveByPoints = 22;
inline constexpr double columnSpacing = 4;
inline constexpr double rightColumnTopPadding = 2;
inline constexpr double columnGap = 8;
} // namespace PopoverHeaderMetrics

} // namespace tolvane
