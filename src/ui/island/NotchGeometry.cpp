#include "ui/island/NotchGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tolvane::NotchGeometry {

std::optional<qsizetype> targetScreenIndex(const QList<ScreenInfo> &screens, qsizetype mainIndex)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens.at(i).safeAreaTopInset > 0)
            return i;
    }
    if (mainIndex < 0 || mainIndex >= screens.size())
        return std::nullopt;
    return mainIndex;
}

NotchMetrics metrics(const ScreenInfo &screen)
{
    const QRectF &frame = screen.frame;
    NotchMetrics result;
    result.screenFrame = frame;
    const double inset = screen.safeAreaTopInset;
    if (inset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        const double left = screen.auxiliaryTopLeftArea->right();
        const double width = std::max(screen.auxiliaryTopRightArea->left() - left, 0.0);
        result.hasNotch = true;
        result.menuBarHeight = inset;
        result.notchRect = QRectF(left, frame.top(), width, inset);
        result.islandTop = frame.top();
        return result;
    }
    // The top panel's thickness is what it keeps out of the available area.
    const double panel =
        screen.availableGeometry.isValid() ? screen.availableGeometry.top() - frame.top() : 0;
    result.hasNotch = false;
    result.menuBarHeight = panel > 0 ? panel : kFallbackMenuBarHeight;
    result.notchRect = QRectF(frame.center().x(), frame.top(), 0, result.menuBarHeight);
    result.islandTop = panel > 0 ? screen.availableGeometry.top() : frame.top();
    return result;
}

QSizeF canvasSize(const NotchMetrics &metrics)
{
    return {std::min(metrics.screenFrame.width(), kMaxCanvasWidth),
            std::max(metrics.screenFrame.height(), kMinCanvasHeight)};
}

ScreenInfo screenInfo(const QScreen &screen)
{
    ScreenInfo info;
    info.frame = QRectF(screen.geometry());
    info.availableGeometry = QRectF(screen.availableGeometry());
    info.devicePixelRatio = screen.devicePixelRatio();
    return info;
}

QScreen *targetScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<ScreenInfo> infos;
    infos.reserve(screens.size());
    for (const QScreen *screen : screens)
        infos.append(screenInfo(*screen));
    const auto index = targetScreenIndex(infos, screens.indexOf(QGuiApplication::primaryScreen()));
    return index ? screens.at(*index) : nullptr;
}

std::optional<NotchMetrics> current()
{
    if (const QScreen *screen = targetScreen())
        return metrics(screenInfo(*screen));
    return std::nullopt;
}

bool canPlacePanel()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::optional<QString> placementUnavailableReason()
{
    if (canPlacePanel())
        return std::nullopt;
    return kPlacementUnavailableText;
}

std::optional<QByteArray> preferredPlatform(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                                            const QByteArray &x11Display, const QByteArray &sessionType)
{
    if (!qpaPlatform.isEmpty())
        return std::nullopt;
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    if (wayland && !x11Display.isEmpty())
        return QByteArray("xcb");
    return std::nullopt;
}

} // namespace tolvane::NotchGeometry
