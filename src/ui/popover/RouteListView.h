#pragma once

#include "ui/parts/MapsLinkOpener.h"
#include "ui/parts/RouteCardParts.h"
#include "ui/popover/RouteListPresenter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {

class SettingsStore;
class StylizedRouteLineView;

// One row of the route list: name, drive time, delay, directions button, incidents and route line.
// A click anywhere but on the directions button selects the row's route.
class RouteRow : public PlainButton {
    Q_OBJECT
public:
    explicit RouteRow(QWidget *parent = nullptr);

    void setModel(const RouteRowModel &model, const RouteCard::Directions &directions);
    const RouteRowModel &model() const { return m_model; }

    DirectionsButton *directionsButton() const { return m_directions; }
    StylizedRouteLineView *lineView() const { return m_line; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // Up (-1) or Down (+1) pressed: the list moves the focus to the neighbouring row.
    void stepFocus(int delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Layout;
    Layout layoutFor(double width) const;
    void placeChildren();

    RouteRowModel m_model;
    DirectionsButton *m_directions;
    StylizedRouteLineView *m_line;
};

// The popover's route section when the routes differ enough to compare: one card with a row per
// route, fastest first, the active one highlighted, and a hint. Rows keep their identity by route
// identifier, so a new result with the same routes keeps each row and its played line reveal.
class RouteListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreferredWidth = 280;

    // The mood tuning is read from `settings` and followed.
    explicit RouteListView(SettingsStore &settings, QWidget *parent = nullptr);

    void setInputs(const RouteListInputs &inputs);
    const RouteListInputs &inputs() const { return m_inputs; }
    const RouteListModel &model() const { return m_model; }

    // Called with the row's route when a row is clicked (the popover's map toggle).
    void setOnRouteTap(std::function<void(const Route &)> onRouteTap)
    {
        m_onRouteTap = std::move(onRouteTap);
    }
    // How the directions buttons hand their link to the desktop (tests record instead).
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    // The rows in the order shown.
    const QList<RouteRow *> &rows() const { return m_rows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void syncRows();
    void placeRows();
    void rowClicked(RouteRow *row);
    void directionsClicked(RouteRow *row);
    void stepFocus(RouteRow *row, int delta);
    double hintTop(double width) const;

    SettingsStore &m_settings;
    RouteListInputs m_inputs;
    RouteListModel m_model;
    bool m_presented = false;
    QList<RouteRow *> m_rows;
    std::function<void(const Route &)> m_onRouteTap;
    UrlOpener m_opener = MapsLinkOpener::desktopOpener();
};

} // namespace tolvane
