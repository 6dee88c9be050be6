#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/EnvironmentWidget.h"
#include "ui/parts/MapsLinkOpener.h"
#include "ui/parts/RouteCardParts.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {

class AttributionLink;
class MapboxWordmark;

// The two sizes of the credit strip.
enum class MapboxAttributionScale { standard, compact };

namespace MapboxAttributionText {
inline const QString lead = QStringLiteral("Traffic provided by ");
inline const QString mapboxLink = QStringLiteral("\u00a9 Mapbox");
inline const QString separator = QStringLiteral(", ");
inline const QString openStreetMapLink = QStringLiteral("\u00a9 OpenStreetMap");
// The vendor's name, drawn as plain text where its logo would sit, and its accessible label.
inline const QString wordmark = QStringLiteral("mapbox");
inline const QString wordmarkLabel = QStringLiteral("Mapbox");
} // namespace MapboxAttributionText

namespace MapboxAttributionMetrics {
inline constexpr double standardPoints = 11;
inline constexpr double compactPoints = 9;
inline constexpr double logoAspect = 4.5;
inline constexpr double logoBaseline = 0.707;
inline constexpr double minimumTextScale = 0.7;
} // namespace MapboxAttributionMetrics

// The vendor's page about its maps and OpenStreetMap's about page; made once, on first use.
const QUrl &mapboxAboutURL();
const QUrl &openStreetMapAboutURL();

// How the strip looks for a logo height, a size and a colour scheme.
struct MapboxAttributionModel {
    double textPoints = 0;
    QColor textColor;
    double logoWidth = 0;
    double logoHeight = 0;
    // From the logo's top down to the text baseline it sits on.
    double logoBaseline = 0;
    // Room between the logo and the first link.
    double logoTrailing = 0;

    friend bool operator==(const MapboxAttributionModel &, const MapboxAttributionModel &) = default;
};

MapboxAttributionModel presentMapboxAttribution(double logoHeight, MapboxAttributionScale scale,
                                                ColorScheme scheme);

// Where the strip's five pieces go in a given width: the text shrinks down to 70 % of its size
// before the row is cut at its end with an ellipsis; it never takes a second line.
struct MapboxAttributionLayout {
    enum class Piece { lead, logo, mapboxLink, separator, openStreetMapLink };
    struct Placed {
        Piece piece;
        QString text; // as shown, possibly elided; empty for the logo
        QRectF rect;  // the row's full height
        bool visible = true;
        friend bool operator==(const Placed &, const Placed &) = default;
    };

    double textScale = 1;
    double height = 0;
    double baseline = 0;
    bool truncated = false;
    QList<Placed> pieces; // in the order above

    const Placed &placed(Piece piece) const { return pieces.at(int(piece)); }
    // The width the row takes at full size.
    static double naturalWidth(const MapboxAttributionModel &model);
};

MapboxAttributionLayout layoutMapboxAttribution(const MapboxAttributionModel &model, double width);

// The strip that credits the traffic's vendor and the map data: "Traffic provided by ", the
// vendor's name, and the links "© Mapbox" and "© OpenStreetMap" that open the about pages in the
// browser. Shown under the popover's map card and in the traffic-map window's summary card while
// the Mapbox Directions provider is in use, and in the Traffic pane.
class MapboxAttribution : public EnvironmentWidget {
    Q_OBJECT
public:
    using Scale = MapboxAttributionScale;

    MapboxAttribution(double logoHeight, Scale scale, QWidget *parent = nullptr);

    const MapboxAttributionModel &model() const { return m_model; }
    const MapboxAttributionLayout &currentLayout() const { return m_layout; }

    // How the links hand their page to the desktop (tests record instead).
    void setUrlOpener(UrlOpener opener);

    AttributionLink *mapboxLink() const { return m_mapboxLink; }
    AttributionLink *openStreetMapLink() const { return m_openStreetMapLink; }
    MapboxWordmark *wordmark() const { return m_wordmark; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void environmentChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void relayout();

    double m_logoHeight;
    Scale m_scale;
    MapboxAttributionModel m_model;
    MapboxAttributionLayout m_layout;
    // Measured once per model: the popover asks on every opening.
    mutable std::optional<QSize> m_sizeHint;
    MapboxWordmark *m_wordmark;
    AttributionLink *m_mapboxLink;
    AttributionLink *m_openStreetMapLink;
};

// One link of the strip: underlined text in the strip's colour, no button chrome; opens its page
// when clicked or pressed by keyboard.
class AttributionLink : public PlainButton {
    Q_OBJECT
public:
    AttributionLink(const QString &text, QUrl url, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
    // What it draws: the (possibly elided) text, its font and colour, and the baseline's height.
    void setLook(const QString &shown, const QFont &font, const QColor &color, double baseline);
    QString shownText() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
    UrlOpener m_opener = MapsLinkOpener::desktopOpener();
    QString m_shown;
    QFont m_font;
    QColor m_color;
    double m_baseline = 0;
};

// The vendor's name in place of its logo: plain text fitted into the logo's frame, sitting on the
// strip's baseline like a capital.
class MapboxWordmark : public QWidget {
    Q_OBJECT
public:
    explicit MapboxWordmark(QWidget *parent = nullptr);
    void setLook(const MapboxAttributionModel &model, double baselineInRow);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MapboxAttributionModel m_model;
    double m_baseline = 0;
};

} // namespace tolvane
