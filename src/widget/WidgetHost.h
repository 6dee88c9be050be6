#pragma once

#include "model/WidgetPlacements.h"
#include "platform/storage/WidgetReloadWatcher.h"
#include "platform/system/Clock.h"
#include "widget/CommuteTimelineDriver.h"
#include "widget/views/WidgetFamily.h"
#include "widget/WidgetRegistry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class CompositorWatch;
class EffectiveColorScheme;
class ViewEnvironment;
class WidgetWindow;

// The desktop's widget host for the commute widget: restores the placed widgets from the record,
// shows one window per placement, keeps them all on the entry of the moment, rebuilds the timeline
// when the main program touches the reload stamp, records every placement change, and hands a
// click to the opener. Main thread only.
class WidgetHost : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl &)>;

    // `containerDir`: the shared container's location (it may appear later), or none when there
    // is no container at all: then nothing is read, watched or recorded.
    WidgetHost(std::optional<QString> containerDir, Clock &clock, Opener opener, QObject *parent = nullptr);
    ~WidgetHost() override;

    // Restores every recorded placement of the commute widget and shows it; with none (no record, a
    // damaged one, or one without commute widgets) places one widget of `firstFamily`. Then reads
    // the snapshot and starts watching for reloads. True when at least one widget was restored.
    bool start(WidgetFamily firstFamily = WidgetFamily::systemMedium);

    // Places one more widget at a free spot of the primary screen and records it; false (nothing
    // placed) when `kWidgetPlacementsMaxCount` placements are there already.
    bool addWidget(WidgetFamily family);

    QList<WidgetWindow *> windows() const;
    // Every placement as recorded (other kinds' included, untouched).
    const QList<WidgetPlacement> &placements() const { return m_placements; }
    const CommuteTimelineDriver &driver() const { return m_driver; }

    // The first free spot for a widget of `size` in `area`: columns from the right edge down, each
    // spot clear of `taken`; the top-right corner when the area is full.
    static QPoint freeSpot(const QRect &area, const QSize &size, const QList<QRect> &taken);

signals:
    // The last widget was removed: nothing is left to host.
    void lastWidgetRemoved();

private:
    void placeWidget(WidgetFamily family);
    void showWindow(qsizetype index);
    qsizetype indexOf(const WidgetWindow *window) const;
    void setFamily(WidgetWindow *window, WidgetFamily family);
    void remove(WidgetWindow *window);
    void recordMove(WidgetWindow *window, const QPoint &position);
    void record();
    void showCurrentEntry();
    QList<QRect> takenRects() const;

    std::optional<QString> m_containerDir;
    Opener m_opener;
    CommuteTimelineDriver m_driver;
    // The windows' corners follow it.
    CompositorWatch *m_compositor;
    // Every window's environment descends from it; the scheme decided for the program goes on it.
    ViewEnvironment *m_environment;
    EffectiveColorScheme *m_scheme;
    std::optional<WidgetRegistry> m_registry;
    std::unique_ptr<WidgetReloadWatcher> m_watcher;
    QList<WidgetPlacement> m_placements;
    QList<QPointer<WidgetWindow>> m_windows; // parallel to m_placements; null for other kinds
    bool m_unrecorded = false;
    // An unreadable record that could not be moved aside: it is never written over.
    bool m_keepRecord = false;
};

} // namespace tolvane
