#pragma once

#include "model/Coordinate.h"
#include "model/Route.h"
#include "model/TrafficMood.h"
#include "settings/SettingsTypes.h"
#include "ui/parts/MapsLinkOpener.h"
#include "ui/parts/RouteCardParts.h"
#include "ui/popover/SingleRouteCardPresenter.h"

#include <functional>
#include <utility>
#include <vector>
#include <memory>

namespace tolvane {

class StylizedRouteLineView;

struct SingleRouteCardInputs {
    Route route; // the first (fastest) route of the result
    TrafficMood mood = TrafficMood::unknown;
    MapsApp preferredMapsApp = MapsApp::appleMaps;
    Coordinate originCoordinate;
    Coordinate destinationCoordinate;
};

// The compact route section of the popover: the fastest route as one clickable card with its
// name, drive time in the mood colour, directions button, route line and hint. A click anywhere
// but on the directions button calls the tap action (the popover's map toggle).
class SingleRouteCard : public PlainButton {
    Q_OBJECT
public:
    static constexpr int kPreferredWidth = 280;

    explicit SingleRouteCard(QWidget *parent = nullptr);

    void setInputs(const SingleRouteCardInputs &inputs);
    const SingleRouteCardInputs &inputs() const { return m_inputs; }
    const SingleRouteCardModel &model() const { return m_model; }

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // How the directions button hands its link to the desktop (tests record instead).
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    DirectionsButton *directionsButton() const { return m_directions; }
    StylizedRouteLineView *lineView() const { return m_line; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout;
    std::shared_ptr<const Layout> layoutFor(double width) const;
    Layout measure(double width) const;
    void refresh();
    void placeChildren();

    SingleRouteCardInputs m_inputs;
    SingleRouteCardModel m_model;
    std::function<void()> m_onTap;
    UrlOpener m_opener = MapsLinkOpener::desktopOpener();
    DirectionsButton *m_directions;
    StylizedRouteLineView *m_line;
    // The layouts of the widths last asked for (the layout asks a few, then each opening and paint
    // asks again), measured once per model.
    mutable std::vector<std::pair<double, std::shared_ptr<const Layout>>> m_layouts;
};

} // namespace tolvane
