#pragma once

#include "widget/CommuteWidgetView.h"
#include "widget/views/WidgetFamily.h"

#include <QRegion>
#include <QWidget>

#include <optional>

namespace tolvane {

class ViewEnvironment;

// One placed widget as drawn: the family's size, the container background with rounded corners,
// and the root view inset by the content margins. The host window adds the desktop behaviour; an
// offscreen render uses the surface alone.
class WidgetSurface : public QWidget, public AccessiblePartsSource {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 20;

    // `environment`: the host's root environment, whose changes of scheme the surface follows (none:
    // the one installed later, or the defaults).
    WidgetSurface(WidgetFamily family, CommuteEntry entry, ViewEnvironment *environment = nullptr,
                  QWidget *parent = nullptr);

    WidgetFamily family() const { return m_family; }
    void setFamily(WidgetFamily family);
    void setEntry(CommuteEntry entry);

    CommuteWidgetView *rootView() const { return m_rootView; }

    // The window shape that cuts the rounded corners of a surface of `size`: only where a window's
    // translucent corners would show black, on an X display with no compositing manager
    // (`compositorRuns` false). None keeps the corners translucent: a compositor blends them, or the
    // platform is not X11 (none: offscreen renders, Wayland).
    static std::optional<QRegion> cornerMask(const QSize &size, std::optional<bool> compositorRuns);

    // Screen readers find what the widget shows right inside it: its texts as labels and its chart
    // as a picture, not the views that paint them.
    QList<AccessiblePart> accessibleParts() const override;
    bool listsChildWidgets() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followScheme();

    WidgetFamily m_family;
    CommuteWidgetView *m_rootView = nullptr;
};

} // namespace tolvane
