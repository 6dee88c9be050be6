#pragma once

#include "ui/island/NotchModel.h"

#include <QMarginsF>
#include <QWidget>

namespace tolvane {

class CompositorWatch;
class NotchIslandView;
class RedrawCoalescer;

// The window that carries the island: frameless, above other windows, exactly the island's bounds
// plus room for its shadow, moved and resized whenever the island's look or the display changes.
// Only the island takes the pointer (the window's input region is the island), so nothing beside
// it is ever covered or swallowed. The window manager never gives it the focus; it takes the
// keyboard itself while the island is open (so Escape reaches it) and hands it back to the window
// that had it when the island closes. Without a compositor transparency does not exist: the window
// is then cut to the island's own shape and has no shadow room; it follows a compositor that starts
// or stops.
class NotchPanel : public QWidget {
    Q_OBJECT
public:
    // Takes `view` as its only child; follows `compositor`, which must outlive it.
    NotchPanel(NotchModel &model, NotchIslandView *view, CompositorWatch &compositor,
               QWidget *parent = nullptr);
    ~NotchPanel() override;

    NotchIslandView *islandView() const { return m_view; }
    QMarginsF shadowMargins() const { return m_margins; }
    // Whether the pointer was over the island at the last pointer event of this window.
    bool isPointerInside() const { return m_pointerInside; }

    // Moves and sizes the window for the model's current look and display now.
    void place();

    // Room left, right and below the island for its shadow when a compositor draws transparency.
    static QMarginsF shadowMarginsFor(bool compositing);
    // The window is drawn for a compositing manager (shadow room, no cut-out); it follows one that
    // starts or stops.
    bool isCompositing() const { return m_compositing; }
    // Whether the window holds the keyboard focus it took for the open island.
    bool holdsKeyboardFocus() const { return m_holdsFocus; }

signals:
    // The pointer crossed the island's edge.
    void pointerInsideChanged(bool inside);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setPointerInside(bool inside);
    void applyShape();
    void applyMask();
    void followIsland();
    void followState();
    void followCompositor();
    void takeKeyboardFocus();
    void returnKeyboardFocus();

    NotchModel &m_model;
    NotchIslandView *m_view;
    RedrawCoalescer *m_coalescer;
    CompositorWatch &m_compositor;
    QMarginsF m_margins;
    bool m_compositing = true;
    bool m_pointerInside = false;
    bool m_holdsFocus = false;
    // The X window that had the focus before the island took it, and how it was to revert.
    quint32 m_previousFocus = 0;
    quint8 m_previousRevert = 0;
};

} // namespace tolvane
