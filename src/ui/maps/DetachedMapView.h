#pragma once

#include "ui/maps/DetachedMapPresenter.h"
#include "ui/maps/MapSummaryCard.h"
#include "ui/maps/MapSummaryCardPresenter.h"
#include "ui/parts/MapsLinkOpener.h"
#include "ui/parts/RouteCardParts.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QPushButton;

namespace tolvane {

class Clock;
class CommuteViewModel;
class PanelRule;
class PanelShadow;
class PeriodicTimeline;
class RedrawCoalescer;
class BaseMap;
class RouteMapView;
class ViewEnvironment;

// A round, bezel-less button of the map's action cluster: a symbol in a 28-point circle that
// lights up under the pointer. Reached by Tab, pressed by Space or Return.
class MapCircleButton : public PlainButton {
    Q_OBJECT
public:
    explicit MapCircleButton(QWidget *parent = nullptr);

    void setModel(const MapCircleButtonModel &model, const QColor &symbolColor, const QColor &hoverFill);
    const MapCircleButtonModel &model() const { return m_model; }
    bool isHovering() const { return m_isHovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    MapCircleButtonModel m_model;
    QColor m_symbolColor;
    QColor m_hoverFill;
    bool m_isHovering = false;
};

// The count of incidents on a capsule in the worst severity's colour; the descriptions are its
// tool tip.
class IncidentBadge : public QWidget {
    Q_OBJECT
public:
    explicit IncidentBadge(QWidget *parent = nullptr);

    void setModel(const IncidentBadgeModel &model);
    const IncidentBadgeModel &model() const { return m_model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IncidentBadgeModel m_model;
};

// The whole content of the traffic-map window: the current commute on the interactive route map
// (or a placeholder while there is none), the summary card floating at the top left and the action
// cluster (incidents, recentre, directions) at the top right. The route on show is the engine's
// selection, which the popover shares: choosing a pill writes it, and a choice made in the popover
// shows here. The view logs nothing.
class DetachedMapView : public QWidget {
    Q_OBJECT
public:
    // `clock` drives the card's minute timeline and the arrival time (the real clock outside tests);
    // both `viewModel` and `clock` must outlive the view.
    // The map draws `baseMap` under the routes (none: the plain ground).
    DetachedMapView(CommuteViewModel &viewModel, Clock &clock, BaseMap *baseMap, QWidget *parent = nullptr);
    ~DetachedMapView() override;

    // How directions links are handed to the desktop (tests record them).
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    // The user's actions.
    void recenter();
    void openInMaps();
    void chooseRoute(const QString &routeID);

    // Redraws now instead of at the next turn of the event loop.
    void flush();

    const DetachedMapModel &model() const { return m_model; }
    const MapSummaryCardModel &cardModel() const { return m_card->model(); }
    const QUuid &recenterTrigger() const { return m_recenterTrigger; }
    // The mood the card shows for its route; the map draws that route's line in its colour.
    TrafficMood shownRouteMood() const { return m_shownRouteMood; }

    // The parts, for tests and the gallery.
    RouteMapView *routeMap() const { return m_map; }
    QWidget *placeholder() const { return m_placeholder; }
    // "Open Settings…" under the placeholder while the addresses are missing.
    QPushButton *settingsButton() const { return m_settingsButton; }
    // Where the placeholder draws its panel, in the view.
    QRectF placeholderPanel() const;
    MapSummaryCard *card() const { return m_card; }
    QWidget *actionCluster() const { return m_cluster; }
    IncidentBadge *incidentBadge() const { return m_badge; }
    MapCircleButton *recenterButton() const { return m_recenterButton; }
    MapCircleButton *directionsButton() const { return m_directionsButton; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followEnvironment();
    void refresh();
    void arrangePanels();
    void updateTabOrder();

    // Child events arrive while the members are still being made.
    bool m_isConstructed = false;
    CommuteViewModel &m_viewModel;
    Clock &m_clock;
    UrlOpener m_opener = MapsLinkOpener::desktopOpener();
    QUuid m_recenterTrigger;
    QDateTime m_timelineDate;
    TrafficMood m_shownRouteMood = TrafficMood::unknown;
    DetachedMapModel m_model;
    QMetaObject::Connection m_environmentConnection;
    QPointer<ViewEnvironment> m_followedEnvironment;

    RedrawCoalescer *m_coalescer;
    PeriodicTimeline *m_timeline;
    RouteMapView *m_map;
    QWidget *m_placeholder;
    QPushButton *m_settingsButton = nullptr;
    PanelShadow *m_cardShadow;
    PanelShadow *m_clusterShadow;
    MapSummaryCard *m_card;
    QWidget *m_cluster;
    IncidentBadge *m_badge;
    PanelRule *m_badgeDivider;
    MapCircleButton *m_recenterButton;
    MapCircleButton *m_directionsButton;
};

} // namespace tolvane
