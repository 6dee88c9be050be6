#pragma once

#include "model/CommuteDirection.h"
#include "model/Route.h"
#include "model/TrafficMood.h"
#include "ui/island/NotchModel.h"
#include "ui/kit/Animation.h"

#include <QColor>
#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvane {

// What the island shows is decided from these alone.
struct NotchIslandInputs {
    NotchState state = NotchState::glance;
    NotchMetrics metrics;
    std::optional<Route> fastestRoute;
    CommuteDirection direction = CommuteDirection::toWork;
    TrafficMood mood = TrafficMood::unknown;
    QString moodPhrase;
    int consecutiveFailures = 0;
    // The baseline of the direction shown (the route's own normal time when none is stored).
    double baselineSeconds = 0;
    // The pinned instant when one is set, else the current time.
    QDateTime now;
};

// Everything the island draws, with its colours resolved (the island is always dark).
struct NotchIslandLook {
    bool failing = false;

    // Slim look.
    QColor dotColor;
    double dotOpacity = 1;
    QColor dotGlowColor;
    QString glanceDriveTime;
    QColor glanceDriveTimeColor;
    QString glanceArriveBy;
    QColor glanceArriveByColor;
    // An empty stretch as wide as the housing, so nothing is drawn under the camera.
    std::optional<double> housingSpacer;

    // Card look.
    QString directionSymbol;
    QString peekMinutes;
    int delayMinutes = 0;
    // "Not updating" in place of the mood badge.
    bool staleBadge = false;
    QString peekArriveBy;
    QColor peekArriveByColor;

    // Shape and background.
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;
    double glowOpacity = 0;
    QColor glowColor;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffsetY = 0;

    friend bool operator==(const NotchIslandLook &, const NotchIslandLook &) = default;
};

NotchIslandLook presentNotchIsland(const NotchIslandInputs &inputs);

// How a change of look (or of display) moves: a 0.22 s ease when reduced motion is asked for,
// else a spring, livelier when the island opens than when it settles back to the pill.
Animation notchAnimation(NotchState state, bool reduceMotion);

// How the background's mood glow fades into a new mood's colour.
Animation notchMoodFade();

// The island's outline, shadow and glow strength at one moment: what moves together when the look
// or the display changes. The content of the new look is drawn inside it.
struct NotchIslandFrame {
    QSizeF size;
    double topCornerRadius = 0;
    double bottomCornerRadius = 0;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffsetY = 0;
    double glowOpacity = 0;

    friend bool operator==(const NotchIslandFrame &, const NotchIslandFrame &) = default;
};

NotchIslandFrame notchIslandFrame(const NotchIslandLook &look, const QSizeF &size);

// The frame `progress` of the way from `from` to `to`. A bouncing spring passes 1: the size follows
// it past the target, while radii and opacities stay within their range.
NotchIslandFrame interpolateNotchIslandFrame(const NotchIslandFrame &from, const NotchIslandFrame &to,
                                             double progress);

// The room the island needs while it moves from `from` to `to` with `animation`: the larger of
// both sizes in each direction, and what a bouncing spring carries past a growing target.
QSizeF notchIslandExtent(const QSizeF &from, const QSizeF &to, const Animation &animation);

namespace NotchIslandText {
inline const QString kNoValue = QStringLiteral("--");
inline const QString kNoGlanceTime = QStringLiteral("--:--");
inline const QString kNoPeekTime = QStringLiteral("\u2014:\u2014\u2014");
inline const QString kMinutesUnit = QStringLiteral("min");
inline const QString kArriveBy = QStringLiteral("ARRIVE BY");
inline const QString kNotUpdating = QStringLiteral("Not updating");
inline const QString kStaleSymbol = QStringLiteral("icloud.slash");
inline const QString kHomeSymbol = QStringLiteral("house");
inline const QString kWorkSymbol = QStringLiteral("building.2");
} // namespace NotchIslandText

// Sizes of the island's parts, in layout points.
namespace NotchIslandMetrics {
inline constexpr int kFailingAfter = 3;
inline constexpr double kCornerRadius = 13;
inline constexpr double kGlancePadding = 14;
inline constexpr double kDotSize = 7;
inline constexpr double kDotSpacing = 6;
inline constexpr double kDotGlowRadius = 4;
inline constexpr double kGlanceDriveTimePoints = 13;
inline constexpr double kGlanceArriveByPoints = 12;
inline constexpr double kPeekPadding = 16;
inline constexpr double kPeekSpacing = 10;
inline constexpr double kDirectionSymbolPoints = 14;
inline constexpr double kPeekMinutesPoints = 18;
inline constexpr double kPeekUnitPoints = 12;
inline constexpr double kPeekUnitSpacing = 3;
inline constexpr double kMinSpacer = 14;
inline constexpr double kArriveByCaptionPoints = 8;
inline constexpr double kArriveByCaptionTracking = 1;
inline constexpr double kPeekArriveByPoints = 13;
inline constexpr double kArriveBySpacing = 1;
inline constexpr double kStaleSymbolPoints = 9;
inline constexpr double kStaleTextPoints = 11;
inline constexpr double kShadowRadius = 22;
inline constexpr double kShadowOffsetY = 10;
inline constexpr double kShadowOpacity = 0.4;
} // namespace NotchIslandMetrics

} // namespace tolvane
