#pragma once

#include "ui/island/NotchModel.h"

#include <QMarginsF>
#include <QWidget>

namespace tolvane {

class NotchIslandView;
class RedrawCoalescer;

// The window that carries the island: frameless, never focused, above other windows, exactly the
// island's bounds plus room for its shadow, moved and resized whenever the island's look or the
// display changes. Only the island takes the pointer (the window's input region is the island), so
// nothing beside it is ever covered or swallowed. Without a compositor transparency does not
// exist: the window is then cut to the island's own shape and has no shadow room.
class NotchPanel : public QWidget {
    Q_OBJECT
public:
    // Takes `view` as its only child.
    NotchPanel(NotchModel &model, NotchIslandView *view, QWidget *parent = nullptr);
    ~NotchPanel() override;

    NotchIslandView *islandView() const { return m_view; }
    QMarginsF shadowMargins() const { return m_margins; }
    // Whether the pointer was over the island at the last pointer event of this window.
    bool isPointerInside() const { return m_pointerInside; }

    // Moves and sizes the window for the model's current look and display now.
    void place();

    // Room left, right and below the island for its shadow when a compositor draws transparency.
    static QMarginsF shadowMarginsFor(bool compositing);
    // A compositing manager runs on this display (always true away from X11).
    static bool compositingActive();

signals:
    // The pointer crossed the island's edge.
    void pointerInsideChanged(bool inside);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPointerInside(bool inside);
    void applyShape();
    void applyMask();
    void followIsland();

    NotchModel &m_model;
    NotchIslandView *m_view;
    RedrawCoalescer *m_coalescer;
    QMarginsF m_margins;
    bool m_compositing = true;
    bool m_pointerInside = false;
};

} // namespace tolvane
