#include "widget/CompositorWatch.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QPointer>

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

// The screen number of the display the program was started on ("host:display.screen").
int defaultScreen()
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

} // namespace

CompositorWatch &CompositorWatch::shared()
{
    static QPointer<CompositorWatch> watch;
    if (!watch)
        watch = new CompositorWatch;
    return *watch;
}

CompositorWatch::CompositorWatch() : QObject(QCoreApplication::instance())
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    m_connection = connection;

    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreen());
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    m_selection = atom ? atom->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(atom);

    // Qt's xcb platform already asks XFIXES for notices about this selection (it tracks compositing
    // itself); listening to them costs nothing more.
    static constexpr char kXFixes[] = "XFIXES";
    xcb_query_extension_reply_t *xfixes = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, std::uint16_t(std::strlen(kXFixes)), kXFixes), nullptr);
    if (xfixes && xfixes->present)
        m_ownerNoticeEvent = xfixes->first_event; // the selection notice is the extension's first event
    std::free(xfixes);
    if (m_ownerNoticeEvent)
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    recheck();
}

CompositorWatch::~CompositorWatch() = default;

void CompositorWatch::recheck()
{
    if (!m_connection || m_selection == XCB_ATOM_NONE) {
        m_compositing = m_connection ? std::optional(false) : std::nullopt;
        return;
    }
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr);
    const bool compositing = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    if (m_compositing == compositing)
        return;
    m_compositing = compositing;
    emit compositingChanged();
}

bool CompositorWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != m_ownerNoticeEvent)
        return false;
    SelectionOwnerNotice notice;
    std::memcpy(&notice, message, sizeof notice);
    if (notice.selection == m_selection)
        recheck();
    // Qt handles the notice as well.
    return false;
}

} // namespace tolvane
