#pragma once

#include <QObject>

#include <optional>

namespace tolvane {

class XSelectionWatch;

// Whether a compositing manager blends windows on the X display the program runs on: one does while
// a client owns the screen's "_NET_WM_CM_S<n>" selection. The answer follows a compositor that
// starts or stops. Outside X11 (offscreen, Wayland) there is no answer. Both programs ask it: the
// widget host for its windows' corners; in the main program one watch, made by the application
// object, serves the island and the popover for their shadows and shapes.
class CompositorWatch : public QObject {
    Q_OBJECT
public:
    explicit CompositorWatch(QObject *parent = nullptr);
    ~CompositorWatch() override;

    // None when the program is not on an X display.
    std::optional<bool> isCompositing() const;
    // A compositor, unless an X display says there is none: away from X11 the platform blends
    // windows itself (Wayland) or draws them off screen.
    bool compositingAssumed() const { return isCompositing().value_or(true); }

signals:
    void compositingChanged();

private:
    XSelectionWatch *m_selection;
};

} // namespace tolvane
