#pragma once

#include "platform/async/CancelToken.h"
#include "ui/island/NotchIslandView.h"
#include "ui/island/NotchModel.h"
#include "ui/island/NotchPanel.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

class QScreen;
#include <optional>

namespace tolvane {

class BaseMap;
class Clock;
class CommuteViewModel;
class CompositorWatch;
class PowerEvents;

class SettingsStore;
class SystemTimeEvents;

// What the controller uses besides the engine and the settings; tests replace each.
struct NotchControllerDependencies {
    Clock *clock = nullptr;                 // the real clock when none
    PowerEvents *powerEvents = nullptr;     // wake: the displays may have changed
    SystemTimeEvents *timeEvents = nullptr; // day change and clock change
    // The display the island goes on; the live desktop's when empty.
    std::function<std::optional<NotchMetrics>()> metricsSource;
    // Whether the session lets the island's window be placed; asked of the desktop when empty.
    std::function<bool()> canPlacePanel;
    // The popover of the expanded island; the stand-in when empty.
    IslandPopoverFactory popoverFactory;
    // The base map under the stand-in popover's map card (none: the plain ground).
    BaseMap *baseMap = nullptr;
    // The program's compositor watch, which the island's window follows; one of the controller's
    // own when none.
    CompositorWatch *compositor = nullptr;
    // Follow the desktop's screens being added, removed or resized.
    bool watchScreens = true;
};

// Decides when the island is on screen and drives its looks. It shows while its setting is on and
// a commute window is active, unless both places are known and the device is already near the
// destination of the direction shown (either place unknown: it shows whatever the location). It
// re-decides on settings changes, new locations, wake, display changes, day and clock changes and
// at the schedule's boundaries (including the moment a window has fully ended, so the island goes
// away by itself without any other event), and tells the view model after every decision.
//
// Looks: the pill while the pointer is elsewhere, the card while it rests on the island, the
// popover after a click on it; back to the pill on a click elsewhere in this program, on Escape, or
// half a second after the pointer has left the open island. The pointer is followed through the
// island window's own enter and leave events only. Main thread only.
class NotchController : public QObject {
    Q_OBJECT
public:
    using Dependencies = NotchControllerDependencies;

    static constexpr std::chrono::milliseconds kCollapseGrace{500};
    static constexpr std::chrono::seconds kBoundaryDelay{1};

    NotchController(CommuteViewModel &viewModel, SettingsStore &settings, Dependencies dependencies = {},
                    QObject *parent = nullptr);
    ~NotchController() override;

    // Installs the observers once and queues the first decision for the next turn of the event loop.
    void start();
    bool hasStarted() const { return m_hasStarted; }
    // The visibility decision.
    void refreshVisibility();
    // The displays changed (or the machine woke): new metrics, the window moved, a new decision.
    void displayConfigurationChanged();

    // The pointer crossed the island's edge; a click on the pill or the card.
    void handlePointerInside(bool inside);
    void handleClickToExpand();

    NotchModel &model() { return m_model; }
    bool isShown() const { return m_isShown; }
    NotchPanel *panel() const { return m_panel; }
    // When the pending boundary re-decision runs; none while the setting is off.
    std::optional<QDateTime> boundaryFireDate() const { return m_boundaryFireDate; }
    bool isCollapsePending() const { return m_collapseToken.has_value(); }
    bool expandedMonitorsInstalled() const { return m_expandedMonitors; }

    static inline const QString kStateChangedLine = QStringLiteral("notch state changed");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void observeSettings();
    void observeSystem();
    void watchScreen(QScreen *screen);
    void showPanel();
    void hidePanel();
    void buildPanel();
    void recomputeMetrics();
    void positionPanel();
    void resetToGlance();
    void setState(NotchState state);
    void handleEnter();
    void startCollapseGrace();
    void cancelCollapse();
    void installExpandedMonitors();
    void removeExpandedMonitors();
    void armBoundaryTimer();
    void cancelBoundaryTimer();
    QDateTime nextFireDate(const QDateTime &now) const;

    static QCoro::Task<void> waitThen(QPointer<NotchController> self, Clock *clock,
                                      std::chrono::milliseconds delay, CancelToken token,
                                      void (NotchController::*then)());
    void boundaryFired();
    void collapseFired();

    CommuteViewModel &m_viewModel;
    SettingsStore &m_settings;
    Dependencies m_dependencies;
    Clock &m_clock;
    NotchModel m_model;
    QPointer<NotchPanel> m_panel;
    bool m_isShown = false;
    bool m_hasStarted = false;
    bool m_cursorInsideIsland = false;
    bool m_expandedMonitors = false;
    std::optional<CancelToken> m_collapseToken;
    std::optional<CancelToken> m_boundaryToken;
    std::optional<QDateTime> m_boundaryFireDate;
};

} // namespace tolvane
