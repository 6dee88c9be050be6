#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <optional>

namespace tolvane {

// Whether a compositing manager blends windows on the X display the program runs on: one does while
// a client owns the screen's "_NET_WM_CM_S<n>" selection. The answer follows a compositor that
// starts or stops, through the selection-owner notices the xcb platform already asks the server
// for. Outside X11 (offscreen, Wayland) there is no answer.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The one watch of the application, made on first use (after the application object) and
    // gone with it.
    static CompositorWatch &shared();
    ~CompositorWatch() override;

    // None when the program is not on an X display.
    std::optional<bool> isCompositing() const { return m_compositing; }

signals:
    void compositingChanged();

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    CompositorWatch();
    // Asks the server who owns the selection now.
    void recheck();

    void *m_connection = nullptr; // xcb_connection_t, kept out of this header
    std::uint32_t m_selection = 0;
    // The event code of the server's selection-owner notices; 0 when it sends none.
    std::uint8_t m_ownerNoticeEvent = 0;
    std::optional<bool> m_compositing;
};

} // namespace tolvane
