#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// What the popover hands the footer on every redraw.
struct PopoverFooterInput {
    bool isLoading = false;
    std::optional<QDateTime> lastUpdated;
    bool hasError = false;
    std::optional<QString> errorKind;
    bool showsDevBadge = false;

    friend bool operator==(const PopoverFooterInput &, const PopoverFooterInput &) = default;
};

// The orange failure label with its help tooltip.
struct FooterErrorGroup {
    QString symbol;
    QString label;
    QString help;

    friend bool operator==(const FooterErrorGroup &, const FooterErrorGroup &) = default;
};

// Everything the footer draws; absent items take no room.
struct PopoverFooterModel {
    bool showsSpinner = false;
    std::optional<QString> updatedText;
    QColor updatedColor;
    std::optional<FooterErrorGroup> error;
    QColor errorColor;
    // Scaled size of the age and error texts.
    double textPoints = 0;
    bool showsDevBadge = false;
    QColor devBadgeColor;
    QColor devBadgeBackground;
    QColor buttonColor;

    friend bool operator==(const PopoverFooterModel &, const PopoverFooterModel &) = default;
};

// `now` is the footer timeline's latest date.
PopoverFooterModel presentPopoverFooter(const PopoverFooterInput &input, const QDateTime &now,
                                        ColorScheme scheme, double fontScale);

namespace PopoverFooterMetrics {
inline constexpr double spacing = 6;
inline constexpr double spinnerPoints = 16;
inline constexpr double spinnerScale = 0.7;
inline constexpr double textPoints = 11;
inline constexpr double errorSymbolPoints = 10;
inline constexpr double groupSpacing = 3;
inline constexpr double devSymbolPoints = 9;
inline constexpr double devTextPoints = 10;
inline constexpr double devHorizontalPadding = 5;
inline constexpr double devVerticalPadding = 2;
inline constexpr double buttonSymbolPoints = 14;
inline constexpr int timelineSeconds = 60;
} // namespace PopoverFooterMetrics

} // namespace tolvane
