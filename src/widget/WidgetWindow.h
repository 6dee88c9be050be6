#pragma once

#include <QPointer>

#include "widget/WidgetSurface.h"

#include <QPoint>

#include <optional>

class QMenu;

namespace tolvane {

// A placed widget on the desktop: a frameless window below the ordinary windows and off the
// taskbar. Dragging moves it; a click (or Return or Space) follows its link; its context menu (right
// click or the Menu key) changes its size or removes it. It reports what the user did;
// the host decides and records.
class CompositorWatch;

class WidgetWindow : public WidgetSurface {
    Q_OBJECT
public:
    // The corners follow `compositor` (none: no answer, as off X11), the colours `environment` (the
    // host's root environment; none: the palette's); both must outlive the window.
    WidgetWindow(WidgetFamily family, CommuteEntry entry, CompositorWatch *compositor,
                 ViewEnvironment *environment = nullptr, QWidget *parent = nullptr);

    // The context menu, built afresh for every opening; public so tests can drive it.
    QMenu *makeContextMenu();

    static QString familyTitle(WidgetFamily family);
    static inline const QString kRemoveTitle = QStringLiteral("Remove Widget");

signals:
    void clicked();
    void moved(const QPoint &position);
    void familyChosen(tolvane::WidgetFamily family);
    void removeRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Cuts the corners with a window shape where no compositor blends them, or lifts the shape.
    void shapeCorners();

    std::optional<QPoint> m_pressGlobal;
    QPoint m_pressOrigin;
    bool m_dragging = false;
    QPointer<CompositorWatch> m_compositor;
};

} // namespace tolvane
