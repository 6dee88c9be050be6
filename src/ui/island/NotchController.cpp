/*
 * Decides when the island's panel is on screen and which state it is in: glance, peek or expanded.
 * After start(), changes of settings, location, screens, power and time lead to refreshVisibility,
 * which compares the wanted visibility with the current one, shows or hides the panel, and arms a
 * timer for the next moment the answer may change. While the panel is shown, pointer, click and
 * key input moves the state through setState, which also installs and removes the event filter of
 * the expanded state. Both delays, the boundary timer and the collapse grace, run through waitThen
 * and are stopped by their cancel tokens.
 */
#include "ui/island/NotchController.h"

#include "engine/CommuteViewModel.h"
#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "platform/system/Clock.h"
#include "platform/system/PowerEvents.h"
#include "platform/system/SystemTimeEvents.h"
#include "providers/LocationManager.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTypes.h"
#include "ui/island/NotchPanel.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/popover/PopoverView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace tolvane {

namespace {

namespace key {
const QString visible = QStringLiteral("visible");
const QString hasNotch = QStringLiteral("has_notch");
const QString hasData = QStringLiteral("has_data");
const QString to = QStringLiteral("to");
} // namespace key

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The clock and the model are initialised from m_dependencies, so that member has to be
// initialised before them.
NotchController::NotchController(CommuteViewModel &viewModel, SettingsStore &settings,
                                 Dependencies dependencies, QObject *parent)
    : QObject(parent), m_viewModel(viewModel), m_settings(settings), m_dependencies(std::move(dependencies)),
      m_clock(m_dependencies.clock ? *m_dependencies.clock : Clock::system()), m_model([this] {
          // The default source is stored before its first use, so recomputeMetrics can call it
          // without a check. With no display to measure, the model begins with the fallback
          // metrics.
          if (!m_dependencies.metricsSource)
              m_dependencies.metricsSource = [] { return NotchGeometry::current(); };
          return m_dependencies.metricsSource().value_or(NotchMetrics::fallback());
      }())
{
    if (!m_dependencies.canPlacePanel)
        m_dependencies.canPlacePanel = [] { return NotchGeometry::canPlacePanel(); };
    if (!m_dependencies.compositor)
        m_dependencies.compositor = new CompositorWatch(this);
    if (!m_dependencies.popoverFactory) {
        m_dependencies.popoverFactory = [this](CommuteViewModel &viewModel, QWidget *parent) -> QWidget * {
            PopoverView::Options options;
            options.embedInNotch = true;
            options.baseMap = m_dependencies.baseMap;
            return new PopoverView(viewModel, m_clock, options, parent);
        };
    }
    // The island's views read the engine: they go with it, should it go first.
    connect(&m_viewModel, &QObject::destroyed, this, [this] {
        hidePanel();
        delete m_panel.data();
    });
}

NotchController::~NotchController()
{
    // Pending waits and the application-wide filter go first, so neither can act on the controller
    // while the panel is being deleted.
    cancelBoundaryTimer();
    cancelCollapse();
    removeExpandedMonitors();
    delete m_panel.data();
}

void NotchController::start()
{
    // A second call would connect every signal twice.
    if (m_hasStarted)
        return;
    m_hasStarted = true;
    observeSettings();
    observeSystem();
    // The first decision waits for the event loop, so the caller's own setup is finished before a
    // panel can appear.
    QTimer::singleShot(0, this, &NotchController::refreshVisibility);
}

void NotchController::observeSettings()
{
    // Queued, so the decision is made after the code that changed the setting has returned, not in
    // the middle of its work.
    connect(
        &m_settings, &SettingsStore::events, this,
        [this](SettingsChange change) {
            if (change == SettingsChange::notchGatingChanged)
                refreshVisibility();
        },
        Qt::QueuedConnection);
    connect(&m_viewModel.locationManager(), &LocationManager::currentLocationChanged, this,
            &NotchController::refreshVisibility, Qt::QueuedConnection);
}

void NotchController::observeSystem()
{
    if (m_dependencies.powerEvents)
        connect(m_dependencies.powerEvents, &PowerEvents::didWake, this,
                &NotchController::displayConfigurationChanged);
    if (m_dependencies.timeEvents) {
        connect(m_dependencies.timeEvents, &SystemTimeEvents::dayChanged, this,
                &NotchController::refreshVisibility);
        connect(m_dependencies.timeEvents, &SystemTimeEvents::clockChanged, this,
                &NotchController::refreshVisibility);
    }
    if (m_dependencies.watchScreens) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            // A new screen is watched from the start, so a later change of its geometry is noticed
            // as well.
            watchScreen(screen);
            displayConfigurationChanged();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this,
                &NotchController::displayConfigurationChanged);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this,
                &NotchController::displayConfigurationChanged);
        for (QScreen *screen : QGuiApplication::screens())
            watchScreen(screen);
    }
}

void NotchController::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &NotchController::displayConfigurationChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &NotchController::displayConfigurationChanged);
}

void NotchController::displayConfigurationChanged()
{
    // The metrics come before the placing. A panel already shown is placed here because
    // refreshVisibility leaves it alone when the decision stays the same.
    recomputeMetrics();
    if (m_isShown)
        positionPanel();
    refreshVisibility();
}

void NotchController::refreshVisibility()
{
    // One reading of the clock serves the whole decision. The island needs the setting, a commute
    // direction at this time and a place for the panel; failing one of them hides it.
    const QDateTime now = m_clock.now();
    bool shouldShow = false;
    if (m_settings.showInNotch() && m_settings.commuteDirection(now) && m_dependencies.canPlacePanel()) {
        // With home or work unset, nearness to the destination can't be judged, so the island
        // shows. With both set it stays away once the user is near the destination.
        if (!m_settings.effectiveHomeCoordinate() || !m_settings.effectiveWorkCoordinate())
            shouldShow = true;
        else
            shouldShow = !m_viewModel.locationManager().isNear(m_viewModel.destinationCoordinate());
    }

    // Only a real change touches the panel. Otherwise a location update or a timer would throw an
    // expanded island back to glance and send the signal again.
    const bool changed = shouldShow != m_isShown;
    if (changed) {
        if (shouldShow)
            showPanel();
        else
            hidePanel();
        // Sent after showPanel, which has just refreshed the metrics reported here.
        DiagnosticsService::shared().signal(
            AnalyticsEvent::notchVisibilityChanged,
            {{key::visible, boolText(shouldShow)},
             {key::hasNotch, boolText(m_model.metrics().hasNotch)},
             {key::hasData, boolText(m_viewModel.currentResult().has_value())}});
    }
    m_viewModel.markNotchActive(m_isShown);
    // Armed again on every pass, changed or not, since a new setting or clock time may have moved
    // the next boundary.
    armBoundaryTimer();
}

// MARK: showing

void NotchController::showPanel()
{
    if (!m_panel)
        buildPanel();
    // Metrics, place and state are settled before the panel is shown, so it never appears with the
    // looks of its last showing.
    recomputeMetrics();
    positionPanel();
    resetToGlance();
    // handlePointerInside drops a value equal to this one; left at true, the first entry after
    // showing again would be ignored.
    m_cursorInsideIsland = false;
    m_panel->show();
    m_panel->raise();
    m_isShown = true;
}

void NotchController::hidePanel()
{
    resetToGlance();
    m_cursorInsideIsland = false;
    // The panel is hidden, not deleted, and the next showPanel uses it again.
    if (m_panel)
        m_panel->hide();
    m_isShown = false;
}

void NotchController::buildPanel()
{
    auto *view = new NotchIslandView(m_model, m_viewModel, m_dependencies.popoverFactory, m_clock);
    m_panel = new NotchPanel(m_model, view, *m_dependencies.compositor);
    connect(view, &NotchIslandView::clickedToExpand, this, &NotchController::handleClickToExpand);
    connect(m_panel, &NotchPanel::pointerInsideChanged, this, &NotchController::handlePointerInside);
}

void NotchController::recomputeMetrics()
{
    // With no display the last metrics stay.
    if (const auto metrics = m_dependencies.metricsSource())
        m_model.setMetrics(*metrics);
}

void NotchController::positionPanel()
{
    if (m_panel)
        m_panel->place();
}

void NotchController::resetToGlance()
{
    // Goes past setState on purpose: showing or hiding the island is not a change made by the
    // user, so no state signal is sent and the reset token stays.
    cancelCollapse();
    removeExpandedMonitors();
    m_model.setState(NotchState::glance);
}

// MARK: looks

void NotchController::setState(NotchState state)
{
    // Repeated requests end here, so signals and log lines stand for real transitions.
    if (m_model.state() == state)
        return;
    const NotchState old = m_model.state();
    m_model.setState(state);
    const QString name = notchStateName(state);
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.signal(AnalyticsEvent::notchStateChanged, {{key::to, name}});
    diagnostics.breadcrumb(kStateChangedLine, LogLevel::info, LogCategory::ui,
                           {{key::to, LoggableValue::publicValue(name)}});
    if (state == NotchState::expanded) {
        cancelCollapse();
        installExpandedMonitors();
        // Leaves before the removal below, which would take away the filter just installed.
        return;
    }
    removeExpandedMonitors();
    if (state == NotchState::glance) {
        cancelCollapse();
        // The token moves only when an expanded island closes to glance; going from peek to glance
        // leaves it alone.
        if (old == NotchState::expanded)
            m_model.setResetToken(m_model.resetToken() + 1);
    }
}

void NotchController::handlePointerInside(bool inside)
{
    // Repeated reports are dropped, so a second "outside" can't start the grace period anew.
    if (!m_isShown || inside == m_cursorInsideIsland)
        return;
    m_cursorInsideIsland = inside;
    if (inside) {
        handleEnter();
        return;
    }
    // Leaving a peek closes it at once, while leaving an expanded island starts a delay that
    // coming back cancels.
    switch (m_model.state()) {
    case NotchState::glance:
        break;
    case NotchState::peek:
        setState(NotchState::glance);
        break;
    case NotchState::expanded:
        startCollapseGrace();
        break;
    }
}

void NotchController::handleEnter()
{
    switch (m_model.state()) {
    case NotchState::glance:
        setState(NotchState::peek);
        break;
    case NotchState::peek:
        break;
    case NotchState::expanded:
        cancelCollapse();
        break;
    }
}

void NotchController::handleClickToExpand()
{
    // A click expands from glance as well as from peek, so it works even when no pointer entry
    // came first.
    if (m_isShown && m_model.state() != NotchState::expanded)
        setState(NotchState::expanded);
}

void NotchController::startCollapseGrace()
{
    // At most one collapse is pending. The member keeps a copy of the token through which
    // cancelCollapse can stop the wait.
    cancelCollapse();
    CancelToken token;
    m_collapseToken = token;
    waitThen(QPointer<NotchController>(this), &m_clock, kCollapseGrace, token,
             &NotchController::collapseFired);
}

void NotchController::cancelCollapse()
{
    // The member is emptied before cancelling, so a nested call finds nothing left to cancel.
    if (const auto token = std::exchange(m_collapseToken, std::nullopt))
        token->cancel();
}

void NotchController::collapseFired()
{
    // The wait is over, so its token is dropped before setState runs its own cancelCollapse.
    m_collapseToken.reset();
    if (m_model.state() == NotchState::expanded)
        setState(NotchState::glance);
}

// A press elsewhere in this program and Escape close the open island; there is no way (and no
// need) to watch other programs: the pointer leaves the island before it can press anywhere else,
// which starts the collapse.
void NotchController::installExpandedMonitors()
{
    removeExpandedMonitors();
    qApp->installEventFilter(this);
    m_expandedMonitors = true;
}

void NotchController::removeExpandedMonitors()
{
    if (!m_expandedMonitors)
        return;
    qApp->removeEventFilter(this);
    m_expandedMonitors = false;
}

bool NotchController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_expandedMonitors || m_model.state() != NotchState::expanded)
        return QObject::eventFilter(watched, event);
    // Escape is consumed and doesn't reach the focused widget. A press elsewhere closes the island
    // too but is passed on, so the button under it still works.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        setState(NotchState::glance);
        return true;
    }
    // An application-wide filter also sees events of objects that aren't widgets; the type check
    // makes the cast below valid.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QWidget *window = static_cast<QWidget *>(watched)->window();
        // Compared by top-level window: a popup or dialog with a window of its own counts as
        // elsewhere, even if opened from the island.
        if (window != m_panel.data())
            setState(NotchState::glance);
    }
    return QObject::eventFilter(watched, event);
}

// MARK: timers

QDateTime NotchController::nextFireDate(const QDateTime &now) const
{
    QDateTime fire = m_settings.nextBoundary(now).addSecs(kBoundaryDelay.count());
    // A window's last minute still belongs to it, so the decision a second after its end boundary
    // keeps the island up; the one a second after that minute is over takes it away.
    if (const auto window = m_settings.activeWindow(now)) {
        // With a window ending at 9:00, a pass at 8:30 fires a second after 9:00. That pass still
        // finds the window active and the next boundary hours away, so it picks 9:01:01 instead.
        // Once that moment has passed, the first test rules it out.
        const QDateTime over = window->end.addSecs(60 + kBoundaryDelay.count());
        if (over > now && over < fire)
            fire = over;
    }
    return fire;
}

void NotchController::armBoundaryTimer()
{
    // Cancelled before the setting is checked, so turning the island off also stops a timer
    // already running.
    cancelBoundaryTimer();
    if (!m_settings.showInNotch())
        return;
    const QDateTime now = m_clock.now();
    const QDateTime fire = nextFireDate(now);
    m_boundaryFireDate = fire;
    CancelToken token;
    m_boundaryToken = token;
    waitThen(QPointer<NotchController>(this), &m_clock, std::chrono::milliseconds(now.msecsTo(fire)), token,
             &NotchController::boundaryFired);
}

void NotchController::cancelBoundaryTimer()
{
    m_boundaryFireDate.reset();
    if (const auto token = std::exchange(m_boundaryToken, std::nullopt))
        token->cancel();
}

void NotchController::boundaryFired()
{
    // Cleared first because refreshVisibility arms the next wait, and clearing afterwards would
    // lose its token. This call is what keeps the chain of timers going.
    m_boundaryToken.reset();
    m_boundaryFireDate.reset();
    refreshVisibility();
}

// The arguments are taken by value because the coroutine outlives the call that started it. The
// guarded pointer lets the controller be destroyed during the wait; the clock is a plain pointer
// and has to last until the wait ends.
QCoro::Task<void> NotchController::waitThen(QPointer<NotchController> self, Clock *clock,
                                            std::chrono::milliseconds delay, CancelToken token,
                                            void (NotchController::*then)())
{
    const bool elapsed = co_await clock->sleep(delay, token);
    // Cancellation is checked again after resuming, since it may come between the end of the sleep
    // and this line. Nothing of the controller is touched before its pointer is checked.
    if (!elapsed || token.isCancelled() || !self)
        co_return;
    (self.data()->*then)();
}

} // namespace tolvane
