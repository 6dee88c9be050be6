#pragma once

#include "ui/kit/Animation.h"
#include "ui/kit/EnvironmentWidget.h"
#include "ui/kit/PanelLook.h"
#include "ui/popover/PopoverPresenter.h"

#include <QColor>
#include <QPointer>

class QPainter;
class QPainterPath;
class QTimer;
class QVariantAnimation;

namespace tolvane {

class BaseMap;
class Clock;
class CommuteViewModel;
class ExpandableMapView;
class MoodBadge;
class PopoverFooter;
class PopoverHeader;
class PopoverWindowFitter;
class RedrawCoalescer;
class RouteListView;
class SingleRouteCard;

// The popover: header, mood badge, the routes (one card, or a list when they differ) with the map
// card under them, and the footer with the quick settings, over the engine's view model. It picks
// the displayed mood, the collapse and the header's status (developer overrides from its
// environment first), picks a loading and an error phrase each time it comes on screen, and keeps
// its untitled window as tall as its content. The notch island embeds it wider, without
// background, glow, window fitting or capture mode's map.
class PopoverView : public EnvironmentWidget {
    Q_OBJECT
public:
    struct Options {
        // Inside the notch island.
        bool embedInNotch = false;
        // Capture mode: the map card opens 2.5 seconds after the popover comes on screen.
        bool captureActive = false;
        // The base map under the map card's routes (none: the plain ground).
        BaseMap *baseMap = nullptr;
    };

    static inline const QString kMenuOpenedLine = QStringLiteral("menu opened");
    static constexpr int kCaptureMapDelayMs = 2500;

    // The footer's age texts follow `clock` (the real clock outside tests), which must outlive the view.
    PopoverView(CommuteViewModel &viewModel, Clock &clock, Options options, QWidget *parent = nullptr);
    PopoverView(CommuteViewModel &viewModel, Clock &clock, QWidget *parent = nullptr)
        : PopoverView(viewModel, clock, Options{}, parent)
    {}

    const PopoverModel &model() const { return m_model; }
    const PopoverLocal &local() const { return m_local; }
    const Options &options() const { return m_options; }
    // The number of times the popover came on screen.
    int fitPass() const { return m_fitPass; }
    // The content's height at the popover's width.
    double contentHeight() const { return m_contentHeight; }

    // How the view's edge is drawn: by its host window (a panel of its own) or not at all.
    void setPanelFrame(PanelLook::Frame frame);
    PanelLook::Frame panelFrame() const { return m_panelFrame; }

    // A click on a route (the single card or a row of the list): opens, moves or closes the map.
    void toggleMap(const Route &tapped);
    // Runs a pending redraw now (before an offscreen render).
    void flush();

    PopoverHeader *header() const { return m_header; }
    MoodBadge *badge() const { return m_badge; }
    SingleRouteCard *singleRouteCard() const { return m_card; }
    RouteListView *routeList() const { return m_list; }
    ExpandableMapView *mapCard() const { return m_map; }
    PopoverFooter *footer() const { return m_footer; }
    PopoverWindowFitter *windowFitter() const { return m_fitter; }
    // The mood the glow shows now (it eases to a new mood).
    QColor glowColor() const { return m_glowColor; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void environmentChanged() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintGround(QPainter &painter, const QPainterPath &all, ColorScheme scheme);
    void resizeEvent(QResizeEvent *event) override;

private:
    PanelLook::Frame m_panelFrame = PanelLook::Frame::none;
    void refresh();
    void setShowMap(bool shown, const Animation &animation);
    void measure();

    CommuteViewModel &m_viewModel;
    Clock &m_clock;
    Options m_options;
    PopoverLocal m_local;
    PopoverModel m_model;
    int m_fitPass = 0;
    double m_contentHeight = 0;
    Animation m_mapAnimation = Animation::none();
    std::optional<TrafficMood> m_glowMood;
    QColor m_glowColor;
    QPointer<QVariantAnimation> m_glowAnimation;

    RedrawCoalescer *m_coalescer;
    PopoverHeader *m_header;
    MoodBadge *m_badge;
    SingleRouteCard *m_card;
    RouteListView *m_list;
    ExpandableMapView *m_map;
    PopoverFooter *m_footer;
    PopoverWindowFitter *m_fitter = nullptr;
    QTimer *m_captureTimer = nullptr;
};

} // namespace tolvane
