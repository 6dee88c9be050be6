#include "ui/kit/KeyboardReturn.h"

#include "ui/kit/X11Connection.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace tolvane::KeyboardReturn {

namespace {

const char kOpenerName[] = "tolvane-keyboard-opener";

// The window a shown window came from, kept on it.
class OpenerHolder : public QObject {
public:
    explicit OpenerHolder(QWidget *window) : QObject(window) { setObjectName(kOpenerName); }
    QPointer<QWidget> opener;
};

// Menus, lists and tool tips hand the keyboard back by themselves (they never took it from the
// window manager); a window drawn offscreen never had it.
bool takesPart(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return !window->testAttribute(Qt::WA_DontShowOnScreen);
    }
}

std::uint32_t cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                       xcb_atom_t type)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    std::uint32_t value = 0;
    if (reply && reply->format == 32 && reply->type == type && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// When the user last pressed a key or a button in `window` (the X server's clock), 0 when unknown:
// Qt keeps that time on a small window of its own that the window names.
xcb_timestamp_t lastUserTime(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_window_t holder =
        cardinal(connection, window, X11::atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    return cardinal(connection, holder ? holder : window, X11::atom(connection, "_NET_WM_USER_TIME"),
                    XCB_ATOM_CARDINAL);
}

// The window manager is asked, as an application, to give `window` the keyboard, for the user's
// action at `userTime`. The request reaches it after the closed window's own unmapping, so it is
// handled once the window manager has dealt with that (asking Qt instead may set the X focus
// directly, which the window manager then takes away again as it sees the closed window go).
void requestKeyboard(QWidget *window, xcb_timestamp_t userTime)
{
    window->raise();
    xcb_connection_t *connection = X11::connection();
    if (!connection) {
        window->activateWindow();
        return;
    }
    constexpr std::uint32_t fromApplication = 1;
    X11::askWindowManager(connection, xcb_window_t(window->winId()),
                          X11::atom(connection, "_NET_ACTIVE_WINDOW"), {fromApplication, userTime, 0, 0, 0});
}

class Watch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous() ||
            !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !takesPart(window))
            return false;
        if (event->type() == QEvent::Show) {
            ++m_shows;
            remember(window);
        } else {
            closed(window);
        }
        return false;
    }

private:
    static void remember(QWidget *window)
    {
        QWidget *from =
            window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
        auto *holder = window->findChild<OpenerHolder *>(kOpenerName, Qt::FindDirectChildrenOnly);
        if (!holder)
            holder = new OpenerHolder(window);
        holder->opener = from != window ? from : nullptr;
    }

    void closed(QWidget *window)
    {
        // Only a window that had the keyboard gives it back: one closed from elsewhere leaves it
        // where the user is. (Qt has already let go of the window as the program's active one.)
        if (!window->windowHandle() || QGuiApplication::focusWindow() != window->windowHandle())
            return;
        const QPointer<QWidget> to = opener(window);
        if (!to)
            return;
        xcb_connection_t *connection = X11::connection();
        const xcb_timestamp_t userTime =
            connection ? lastUserTime(connection, xcb_window_t(window->winId())) : 0;
        // Once the turn is over: a window hidden only to be shown again (a change of its kind) or
        // one closed as another opens keeps things as they are.
        const QPointer<QWidget> hidden(window);
        const quint64 shows = m_shows;
        QTimer::singleShot(0, this, [this, to, hidden, shows, userTime] {
            if (m_shows != shows || (hidden && hidden->isVisible()) || !to || !to->isVisible() ||
                to->isMinimized())
                return;
            requestKeyboard(to, userTime);
        });
    }

    quint64 m_shows = 0;
};

} // namespace

void install()
{
    static QPointer<Watch> watch;
    if (watch || !qApp)
        return;
    watch = new Watch(qApp);
    qApp->installEventFilter(watch);
}

QWidget *opener(const QWidget *window)
{
    const auto *holder =
        window ? window->findChild<OpenerHolder *>(kOpenerName, Qt::FindDirectChildrenOnly) : nullptr;
    return holder ? holder->opener.data() : nullptr;
}

} // namespace tolvane::KeyboardReturn
