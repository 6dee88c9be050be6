#include "ui/kit/TaskbarHints.h"

#include "ui/kit/X11Connection.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace tolvane {

namespace {

const char kHolderName[] = "tolvane-taskbar-hints";

struct Atoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
};

Atoms atoms(xcb_connection_t *connection)
{
    return {X11::atom(connection, "_NET_WM_STATE"), X11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
            X11::atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
}

// A window not yet mapped carries its states in its own property (Qt merges its own into it when
// it maps the window).
void writeProperty(xcb_connection_t *connection, xcb_window_t window, bool skips)
{
    const Atoms names = atoms(connection);
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, names.state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            if (values[i] != names.skipTaskbar && values[i] != names.skipPager)
                states.push_back(values[i]);
        }
    }
    std::free(reply);
    if (skips) {
        states.push_back(names.skipTaskbar);
        states.push_back(names.skipPager);
    }
    if (states.empty())
        xcb_delete_property(connection, window, names.state);
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, names.state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

// A window on screen belongs to the window manager, which is asked to change its states.
void askToSkip(xcb_connection_t *connection, xcb_window_t window, bool skips)
{
    const Atoms names = atoms(connection);
    // _NET_WM_STATE_ADD or _REMOVE, the two states, and an ordinary program asks.
    X11::askWindowManager(connection, window, names.state,
                          {skips ? 1u : 0u, names.skipTaskbar, names.skipPager, 1u, 0u});
}

// Holds the choice and puts it on the window each time it is about to be shown: Qt sends the show
// event after it made the native window and before it maps it. A window shown again soon after it
// was hidden (a change of its kind) can lose it all the same: a window manager erases the states of
// a window it lets go of, and a busy one lets go of the earlier showing only after the property was
// written. So once the window is mapped (on the next turn of the event loop) the window manager is
// asked as well; it reads that request after the map, with the window in its hands.
class TaskbarHintHolder : public QObject {
public:
    explicit TaskbarHintHolder(QWidget *window) : QObject(window) { setObjectName(kHolderName); }

    bool skips = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            if (xcb_connection_t *connection = X11::connection()) {
                writeProperty(connection, xcb_window_t(window->winId()), skips);
                if (skips)
                    QTimer::singleShot(0, this, [this] { askOnScreen(); });
            }
        }
        return false;
    }

private:
    void askOnScreen()
    {
        auto *window = static_cast<QWidget *>(parent());
        xcb_connection_t *connection = X11::connection();
        if (skips && connection && window->isVisible())
            askToSkip(connection, xcb_window_t(window->winId()), true);
    }
};

} // namespace

void setSkipsTaskbar(QWidget *window, bool skips)
{
    if (!window)
        return;
    window = window->window();
    auto *holder = window->findChild<TaskbarHintHolder *>(kHolderName, Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new TaskbarHintHolder(window);
        window->installEventFilter(holder);
    }
    holder->skips = skips;
    xcb_connection_t *connection = X11::connection();
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = xcb_window_t(window->winId());
    if (window->isVisible())
        askToSkip(connection, id, skips);
    else
        writeProperty(connection, id, skips);
}

bool skipsTaskbar(const QWidget *window)
{
    if (!window)
        return false;
    const auto *holder =
        window->window()->findChild<TaskbarHintHolder *>(kHolderName, Qt::FindDirectChildrenOnly);
    return holder && holder->skips;
}

} // namespace tolvane
