#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QScreen;

namespace tolvane {

// What the island needs to know of one display, in device-independent pixels and Qt's screen
// coordinates (origin top left, y growing downwards). Linux desktops report no camera housing: a
// screen made from a QScreen has no top inset and no auxiliary areas, so it gets the plain pill.
struct ScreenInfo {
    QRectF frame;
    // The part not taken by panels and docks; its top edge below the frame's is the top panel.
    QRectF availableGeometry;
    double safeAreaTopInset = 0;
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    double devicePixelRatio = 1;
};

// The display that carries the island, described for it.
struct NotchMetrics {
    bool hasNotch = false;
    // Height of the top band the island's slim look fills.
    double menuBarHeight = 24;
    // The housing; without one a zero-width rectangle at the middle of the top edge.
    QRectF notchRect;
    QRectF screenFrame;
    // Where the island hangs from: the bottom edge of a panel that reserves the top of the display
    // (the top of its available area), else the display's top edge. Hanging below the panel keeps
    // the island clear of what the panel shows at its centre (a clock on GNOME).
    double islandTop = 0;

    // No display at all: no housing, a 24-point band, empty rectangles.
    static NotchMetrics fallback() { return {}; }

    friend bool operator==(const NotchMetrics &, const NotchMetrics &) = default;
};

namespace NotchGeometry {

inline constexpr double kMaxCanvasWidth = 900;
inline constexpr double kMinCanvasHeight = 560;
inline constexpr double kFallbackMenuBarHeight = 24;

// The first screen with a positive top inset, else the main one; none without screens.
std::optional<qsizetype> targetScreenIndex(const QList<ScreenInfo> &screens, qsizetype mainIndex);

// The metrics of one display.
NotchMetrics metrics(const ScreenInfo &screen);

// The island's drawing canvas: min(screen width, 900) x max(screen height, 560). The screenshot
// export lays the island out in it; on screen only the island and its shadow are shown.
QSizeF canvasSize(const NotchMetrics &metrics);

// The live desktop.
ScreenInfo screenInfo(const QScreen &screen);
QScreen *targetScreen();
// None when there is no screen.
std::optional<NotchMetrics> current();

// Whether the island's panel can be placed at the top of the screen in this session: native
// Wayland gives a client no say over where its windows go. When it cannot, the reason the
// preferences show.
bool canPlacePanel();
std::optional<QString> placementUnavailableReason();

inline const QString kPlacementUnavailableText =
    QStringLiteral("This Wayland session does not let programs place windows, so Tolvane cannot show its "
                   "pill at the top of the screen. Start Tolvane with an X11 display available (XWayland) to "
                   "use it.");

// The platform plugin to ask for before the application starts, or none to keep Qt's choice: X11
// when running on native Wayland with an X display beside it (XWayland) and nobody chose a
// platform explicitly.
std::optional<QByteArray> preferredPlatform(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                                            const QByteArray &x11Display, const QByteArray &sessionType);

} // namespace NotchGeometry
} // namespace tolvane
