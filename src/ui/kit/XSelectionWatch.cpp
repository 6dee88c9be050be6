/*
 * Keeps the owner of one X selection up to date by listening to the raw events Qt's platform
 * plugin receives. The constructor looks up the atoms, installs the filter and asks for the owner
 * once. After that the filter only recognises events that hint at a change and queues recheck(),
 * which asks the server and is the one place where the stored owner changes. When there is no X
 * connection, the fields keep their zeros and the object stays idle.
 */
#include "ui/kit/XSelectionWatch.h"

#include "ui/kit/X11Connection.h"

#include <QAbstractEventDispatcher>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

// The XFIXES selection-owner notice as it comes over the wire.
struct SelectionOwnerNotice {
    std::uint8_t responseType;
    std::uint8_t subtype;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t owner;
    std::uint32_t selection;
};

// The header gives this bit as a plain number to stay free of xcb; a mismatch stops the build
// here.
static_assert(XSelectionWatch::kOwnerPropertyChanges == XCB_EVENT_MASK_PROPERTY_CHANGE);

// The screen number of the display the program was started on ("host:display.screen").
int defaultScreen()
{
    // With a null name xcb reads DISPLAY: ":0.1" gives screen 1, and a name it cannot parse gives
    // 0. The host string is allocated by xcb and belongs to the caller.
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

std::uint8_t selectionNoticeEvent(xcb_connection_t *connection)
{
    static constexpr char kXFixes[] = "XFIXES";
    xcb_query_extension_reply_t *xfixes = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, std::uint16_t(std::strlen(kXFixes)), kXFixes), nullptr);
    // The selection notice is the extension's first event.
    const std::uint8_t event = xfixes && xfixes->present ? xfixes->first_event : 0;
    std::free(xfixes);
    return event;
}

} // namespace

XSelectionWatch::XSelectionWatch(const QByteArray &selectionPrefix, std::uint32_t ownerEventMask,
                                 QObject *parent)
    : QObject(parent), m_ownerEventMask(ownerEventMask | XCB_EVENT_MASK_STRUCTURE_NOTIFY)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    m_connection = connection;
    m_selection = internAtom(selectionPrefix + QByteArray::number(defaultScreen()));
    m_managerAtom = internAtom("MANAGER");
    m_ownerNoticeEvent = selectionNoticeEvent(connection);
    QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    // Nobody can be connected to ownerChanged() yet, so whoever creates the watch reads owner()
    // for the starting state.
    recheck();
}

XSelectionWatch::~XSelectionWatch()
{
    // The dispatcher may already be gone when the application is shutting down.
    if (m_connection && QAbstractEventDispatcher::instance())
        QAbstractEventDispatcher::instance()->removeNativeEventFilter(this);
}

std::uint32_t XSelectionWatch::internAtom(const QByteArray &name) const
{
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    if (!connection)
        return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void XSelectionWatch::recheck()
{
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    if (!connection || m_selection == XCB_ATOM_NONE)
        return;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr);
    const std::uint32_t owner = reply ? reply->owner : std::uint32_t(XCB_WINDOW_NONE);
    std::free(reply);
    // One change can be announced by several events; the later rechecks find the same owner and
    // end here, so it is signalled once.
    if (owner == m_owner)
        return;
    m_owner = owner;
    if (owner != XCB_WINDOW_NONE) {
        // Its end (and what else was asked for) comes to this client from now on. The xcb platform
        // may ask for events of the same window; the mask includes its structure events.
        xcb_change_window_attributes(connection, owner, XCB_CW_EVENT_MASK, &m_ownerEventMask);
        xcb_flush(connection);
    }
    emit ownerChanged();
}

bool XSelectionWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message || m_selection == XCB_ATOM_NONE)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, as "MANAGER" messages are. Without the mask
    // such a message arrives as 0xa1 and would not equal XCB_CLIENT_MESSAGE (0x21).
    const std::uint8_t type = event->response_type & 0x7f;
    bool ownerMayHaveChanged = false;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto *notice = static_cast<const xcb_client_message_event_t *>(message);
        ownerMayHaveChanged =
            notice->type == m_managerAtom && notice->format == 32 && notice->data.data32[1] == m_selection;
    } else if (type == XCB_DESTROY_NOTIFY) {
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        ownerMayHaveChanged = m_owner != 0 && destroyed->window == m_owner;
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto *changed = static_cast<const xcb_property_notify_event_t *>(message);
        // The atom is copied into the lambda because the event's memory is not ours once the
        // filter returns.
        if (m_owner != 0 && changed->window == m_owner)
            QMetaObject::invokeMethod(
                this, [this, atom = changed->atom] { emit ownerPropertyChanged(atom); },
                Qt::QueuedConnection);
    } else if (m_ownerNoticeEvent != 0 && type == m_ownerNoticeEvent) {
        SelectionOwnerNotice notice;
        // Copies the first 20 bytes of the event, up to and including the selection.
        std::memcpy(&notice, message, sizeof notice);
        ownerMayHaveChanged = notice.selection == m_selection;
    }
    // Asked after the event is handled: no round trip to the server inside the platform's filter.
    if (ownerMayHaveChanged)
        QMetaObject::invokeMethod(this, &XSelectionWatch::recheck, Qt::QueuedConnection);
    // The platform handles every event as well.
    return false;
}

} // namespace tolvane
