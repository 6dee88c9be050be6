#pragma once

#include "ui/kit/AccessibleRoles.h"
#include "ui/maps/DetachedMapPresenter.h"
#include "ui/maps/MapSummaryCardPresenter.h"
#include "ui/parts/RouteCardParts.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace tolvane {

class PanelRule;
class SummaryCardBody;

// One pill of the route selector: the route's label and drive time on a capsule in the route's
// mood colour when it is the one on show.
class RoutePill : public PlainButton {
    Q_OBJECT
public:
    explicit RoutePill(QWidget *parent = nullptr);

    void setModel(const SummaryPillModel &model);
    const SummaryPillModel &model() const { return m_model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    SummaryPillModel m_model;
};

// The traffic-map window's floating summary card: the route on show (direction, name, drive time
// with delay and arrival, the mood phrase, the age of the data or the failure), the route selector
// when there are alternatives, and the directions service's credit when it provided the routes.
// It draws what it is given; choosing a pill is reported, not applied.
class MapSummaryCard : public QWidget {
    Q_OBJECT
public:
    // Makes the credit strip at the card's foot.
    using AttributionFactory = std::function<QWidget *()>;

    explicit MapSummaryCard(QWidget *parent = nullptr);

    void setModel(const MapSummaryCardModel &model, const FloatingSurfaceStyle &surface);
    const MapSummaryCardModel &model() const { return m_model; }
    void setAttributionFactory(AttributionFactory factory);

    // The parts, for tests and the window's tab order.
    SummaryCardBody *body() const { return m_body; }
    QList<RoutePill *> pills() const;
    QWidget *attribution() const { return m_attribution; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void routeChosen(const QString &routeID);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncPills();
    void syncAttribution();

    MapSummaryCardModel m_model;
    FloatingSurfaceStyle m_surface;
    AttributionFactory m_attributionFactory;
    SummaryCardBody *m_body;
    PanelRule *m_selectorDivider;
    QWidget *m_selector;
    QHBoxLayout *m_selectorRow;
    PanelRule *m_attributionDivider;
    QWidget *m_attributionHolder;
    QPointer<QWidget> m_attribution;
};

// The rows about the route on show, drawn as one piece: nothing in it takes input; the failure
// footer's help is its tool tip. Screen readers find each of its texts as a label.
class SummaryCardBody : public QWidget, public AccessiblePartsSource {
    Q_OBJECT
public:
    explicit SummaryCardBody(QWidget *parent = nullptr);

    void setModel(const MapSummaryCardModel &model);
    QList<AccessiblePart> accessibleParts() const override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;


protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Lays the rows out at `width`, drawing them when `painter` is given and noting what they show
    // for screen readers into `parts` when given; returns the height.
    double layout(double width, QPainter *painter, QList<AccessiblePart> *parts) const;

    MapSummaryCardModel m_model;
    mutable QRectF m_footerRect;
};

} // namespace tolvane
