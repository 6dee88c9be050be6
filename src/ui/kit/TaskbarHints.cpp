#include "ui/kit/TaskbarHints.h"

#include "ui/kit/X11Connection.h"

#include <QEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tolvane {

namespace {

const char kHolderName[] = "tolvane-taskbar-hints";

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct Atoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
};

Atoms atoms(xcb_connection_t *connection)
{
    return {internAtom(connection, "_NET_WM_STATE"), internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
            internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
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
void askWindowManager(xcb_connection_t *connection, xcb_window_t window, bool skips)
{
    const Atoms names = atoms(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = names.state;
    message.data.data32[0] = skips ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    message.data.data32[1] = names.skipTaskbar;
    message.data.data32[2] = names.skipPager;
    message.data.data32[3] = 1; // an ordinary program asks
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// Holds the choice and puts it on the window each time it is about to be shown: Qt sends the show
// event after it made the native window and before it maps it.
class TaskbarHintHolder : public QObject {
public:
    explicit TaskbarHintHolder(QWidget *window) : QObject(window) { setObjectName(kHolderName); }

    bool skips = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            if (xcb_connection_t *connection = x11Connection())
                writeProperty(connection, xcb_window_t(window->winId()), skips);
        }
        return false;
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
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = xcb_window_t(window->winId());
    if (window->isVisible())
        askWindowManager(connection, id, skips);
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
