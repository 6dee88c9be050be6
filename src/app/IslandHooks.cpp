#include "app/IslandHooks.h"

#include "app/AppDelegate.h"
#include "ui/island/NotchController.h"
#include "ui/island/NotchGeometry.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvane::IslandHooks {

namespace {

const QString kScheme = QStringLiteral("tolvane");

// Receives the program's own links from QDesktopServices.
class OwnLinkRoute : public QObject {
    Q_OBJECT
public:
    explicit OwnLinkRoute(AppDelegate &delegate) : QObject(&delegate), m_delegate(delegate) {}
    ~OwnLinkRoute() override { QDesktopServices::unsetUrlHandler(kScheme); }

public slots:
    void open(const QUrl &url) { m_delegate.openUrls({url.toString(QUrl::FullyEncoded)}); }

private:
    AppDelegate &m_delegate;
};

} // namespace

std::shared_ptr<QObject> startNotchController(CommuteViewModel &viewModel, SettingsStore &settings,
                                              CompositorWatch &compositor, PowerEvents *powerEvents,
                                              SystemTimeEvents *timeEvents, BaseMap *baseMap)
{
    NotchController::Dependencies dependencies;
    dependencies.baseMap = baseMap;
    dependencies.compositor = &compositor;
    dependencies.powerEvents = powerEvents;
    dependencies.timeEvents = timeEvents;
    auto controller = std::make_shared<NotchController>(viewModel, settings, std::move(dependencies));
    controller->start();
    return controller;
}

bool hasNotch()
{
    const auto metrics = NotchGeometry::current();
    return metrics && metrics->hasNotch;
}

void routeOwnLinks(AppDelegate &delegate)
{
    auto *route = new OwnLinkRoute(delegate);
    QDesktopServices::setUrlHandler(kScheme, route, "open");
}

void choosePlatform()
{
    if (const auto platform =
            NotchGeometry::preferredPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                             qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE")))
        qputenv("QT_QPA_PLATFORM", *platform);
}

} // namespace tolvane::IslandHooks

#include "IslandHooks.moc"
