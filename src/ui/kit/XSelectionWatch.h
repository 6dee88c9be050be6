#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

#include <cstdint>

namespace tolvane {

// Who owns one X selection on the display the program runs on, followed as owners come and go.
// A change is noticed by any of: the "MANAGER" message a new owner of a manager selection sends to
// the root window, the current owner window's destruction, and the XFIXES selection-owner notices
// the xcb platform already asks the server for (it does for the compositing selection). On the
// owner window this client also asks for `ownerEventMask` (structure notices always), so that its
// property changes can be followed. Outside X11 (offscreen, Wayland) there is no display and no
// owner. Both programs use it: the tray item for the XEmbed tray, the widget for the compositor.
// Main thread only.
class XSelectionWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The property-change mask for `ownerEventMask`.
    static constexpr std::uint32_t kOwnerPropertyChanges = 1u << 22; // XCB_EVENT_MASK_PROPERTY_CHANGE

    // `selection` with the default screen's number appended ("_NET_WM_CM_S" -> "_NET_WM_CM_S0").
    explicit XSelectionWatch(const QByteArray &selectionPrefix, std::uint32_t ownerEventMask = 0,
                             QObject *parent = nullptr);
    ~XSelectionWatch() override;

    // Whether the program is on an X display at all.
    bool isOnX11() const { return m_connection != nullptr; }
    // Whether the display knows the selection's name (false off X11).
    bool hasSelection() const { return m_selection != 0; }
    // The owner's window; 0 when nobody owns the selection.
    std::uint32_t owner() const { return m_owner; }
    // The display's xcb connection (xcb_connection_t), for reading the owner's properties; none off X11.
    void *connection() const { return m_connection; }
    // The atom of `name` on the display; 0 off X11.
    std::uint32_t internAtom(const QByteArray &name) const;

signals:
    // The selection got another owner (or none).
    void ownerChanged();
    // A property of the owner's window changed (with kOwnerPropertyChanges in the mask).
    void ownerPropertyChanged(std::uint32_t atom);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Asks the server who owns the selection now.
    void recheck();

    void *m_connection = nullptr; // xcb_connection_t, kept out of this header
    std::uint32_t m_selection = 0;
    std::uint32_t m_managerAtom = 0;
    std::uint32_t m_ownerEventMask = 0;
    // The event code of the server's selection-owner notices; 0 when it sends none.
    std::uint8_t m_ownerNoticeEvent = 0;
    std::uint32_t m_owner = 0;
};

} // namespace tolvane
