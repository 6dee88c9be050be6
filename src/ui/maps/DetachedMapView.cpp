/*
 * Builds the traffic-map window's content and keeps it in step with the commute engine, the
 * settings, the clock and the view environment. Their signals go to a coalescer, which calls
 * refresh(); that takes a snapshot, has the presenters turn it into models and hands these to the
 * child widgets. Actions on the buttons and the card go back to the engine or out to a maps
 * application, and engine changes return as signals. Panel geometry is worked out by hand in
 * arrangePanels(), since the panels float over a map that fills the view.
 */
#include "ui/maps/DetachedMapView.h"

#include "engine/CommuteViewModel.h"
#include "model/DevClock.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PeriodicTimeline.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/FloatingSurface.h"
#include "ui/maps/MapboxAttribution.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <tuple>

namespace tolvane {

namespace M = DetachedMapMetrics;

namespace {

// Measured in one place for two users: the placeholder paints from it, and the view puts the
// settings button below the panel. Both must get the same numbers or the button would overlap the
// panel.
struct PlaceholderLayout {
    QRectF panel;   // the panel behind the symbol and the line
    double top = 0; // the symbol's top
};

PlaceholderLayout placeholderLayout(const QRectF &area, const QString &text)
{
    const QFontMetricsF metrics(Typeface::font(M::placeholderTextPoints, QFont::Medium));
    const double box = SymbolCatalogue::boxSize(M::placeholderSymbolPoints);
    const double height = box + M::placeholderSpacing + metrics.height();
    const double top = area.center().y() - height / 2;
    const double width = std::max(box, metrics.horizontalAdvance(text));
    return {QRectF(area.center().x() - width / 2 - M::placeholderPadding, top - M::placeholderPadding,
                   width + 2 * M::placeholderPadding, height + 2 * M::placeholderPadding),
            top};
}

// The map area's stand-in while there is no route: a map symbol over a waiting line, centred.
class MapPlaceholder : public QWidget {
public:
    explicit MapPlaceholder(QWidget *parent = nullptr) : QWidget(parent) {}

    void setModel(const DetachedMapModel &model)
    {
        // Every refresh comes through here, also the clock's ticks, so an unchanged model must not
        // cause a repaint. A field added to the painting has to join both sides of this
        // comparison, in the same order.
        if (std::tie(model.placeholderSymbol, model.placeholderSymbolColor, model.placeholderText,
                     model.placeholderTextColor, model.surface) ==
            std::tie(m_symbol, m_symbolColor, m_text, m_textColor, m_surface))
            return;
        m_surface = model.surface;
        m_symbol = model.placeholderSymbol;
        m_symbolColor = model.placeholderSymbolColor;
        m_text = model.placeholderText;
        m_textColor = model.placeholderTextColor;
        setAccessibleName(m_text);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = Typeface::font(M::placeholderTextPoints, QFont::Medium);
        const QFontMetricsF metrics(font);
        const double box = SymbolCatalogue::boxSize(M::placeholderSymbolPoints);
        // The widget is given the view's whole area, so this local rectangle yields the same
        // layout as the view's own placeholderPanel().
        const QRectF area(rect());
        // On a panel of its own: the base map shows around it.
        const auto [panel, top] = placeholderLayout(area, m_text);
        QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
        fill.setColorAt(0, m_surface.top);
        fill.setColorAt(1, m_surface.bottom);
        const QPainterPath outline = Painting::continuousRoundedRect(panel, M::placeholderCornerRadius);
        painter.fillPath(outline, fill);
        painter.strokePath(outline, QPen(m_surface.border, 1));
        SymbolCatalogue::paint(painter, QRectF(area.center().x() - box / 2, top, box, box), m_symbol,
                               m_symbolColor);
        painter.setFont(font);
        painter.setPen(m_textColor);
        const double textWidth = metrics.horizontalAdvance(m_text);
        // The point given to drawText is the left end of the baseline, hence the ascent added
        // below the symbol and the gap.
        painter.drawText(
            QPointF(area.center().x() - textWidth / 2, top + box + M::placeholderSpacing + metrics.ascent()),
            m_text);
    }

private:
    FloatingSurfaceStyle m_surface;
    QString m_symbol;
    QColor m_symbolColor;
    QString m_text;
    QColor m_textColor;
};

// The capsule panel holding the badge and the round buttons.
class ActionCluster : public QWidget {
public:
    explicit ActionCluster(QWidget *parent = nullptr) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Map actions"));
    }

    void setSurface(const FloatingSurfaceStyle &surface)
    {
        // Only the surface is painted here; the badge and buttons are child widgets and repaint
        // themselves.
        if (surface == m_surface)
            return;
        m_surface = surface;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        FloatingSurface::paint(painter, QRectF(rect()), std::nullopt, m_surface);
    }

private:
    FloatingSurfaceStyle m_surface;
};

} // namespace

// ---- MapCircleButton ---------------------------------------------------------------------------

MapCircleButton::MapCircleButton(QWidget *parent) : PlainButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void MapCircleButton::setModel(const MapCircleButtonModel &model, const QColor &symbolColor,
                               const QColor &hoverFill)
{
    // Returning early spares a tool tip and accessibility update on each refresh that changes
    // nothing. The two colours are compared as well because they follow the scheme while the model
    // may stay equal.
    if (model == m_model && symbolColor == m_symbolColor && hoverFill == m_hoverFill)
        return;
    m_model = model;
    m_symbolColor = symbolColor;
    m_hoverFill = hoverFill;
    setToolTip(model.help);
    setAccessibleName(model.help);
    setEnabled(model.enabled);
    update();
}

QSize MapCircleButton::sizeHint() const
{
    return {int(M::buttonSide), int(M::buttonSide)};
}

void MapCircleButton::enterEvent(QEnterEvent *event)
{
    m_isHovering = true;
    update();
    PlainButton::enterEvent(event);
}

void MapCircleButton::leaveEvent(QEvent *event)
{
    m_isHovering = false;
    update();
    PlainButton::leaveEvent(event);
}

// Clicks in the corners of the square widget miss. On the 28-pixel button the centre is (14, 14):
// a press at (2, 2) is about 17 away, beyond the radius of 14, while one at (14, 1) is 13 away and
// counts.
bool MapCircleButton::hitButton(const QPoint &pos) const
{
    // The circle is the button.
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= M::buttonSide / 2;
}

void MapCircleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the antialiased edge is not cut off at the
    // widget's border.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_isHovering && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hoverFill);
        painter.drawEllipse(circle);
    }
    const double box = SymbolCatalogue::boxSize(M::buttonSymbolPoints);
    // Disabled is tested before pressed, so a button without a route stays at the faintest
    // strength whatever its pressed state.
    SymbolCatalogue::paint(painter, QRectF(circle.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                           m_model.symbol,
                           !isEnabled() ? AdaptiveColor::withAlpha(m_symbolColor, 0.3)
                           : isDown()   ? AdaptiveColor::withAlpha(m_symbolColor, 0.6)
                                        : m_symbolColor);
    paintFocusRing(painter, circle, circle.width() / 2);
}

// ---- IncidentBadge -----------------------------------------------------------------------------

namespace {

QFont badgeFont()
{
    return Typeface::font(M::badgeTextPoints, QFont::DemiBold);
}

} // namespace

IncidentBadge::IncidentBadge(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IncidentBadge::setModel(const IncidentBadgeModel &model)
{
    if (model == m_model)
        return;
    // The badge's width depends on the count alone, so the cluster's layout is asked to measure
    // again only when that text differs; a new colour or description needs just a repaint.
    const bool resized = model.count != m_model.count;
    m_model = model;
    setToolTip(model.help);
    setAccessibleName(model.accessibleName);
    setAccessibleDescription(model.help);
    if (resized)
        updateGeometry();
    update();
}

QSize IncidentBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    const double box = SymbolCatalogue::boxSize(M::badgeSymbolPoints);
    // The widths added here must match the positions in paintEvent(): padding, symbol, gap,
    // number, padding. With a symbol box of 12 and a number 7 wide that is 7 + 12 + 4 + 7 + 7 =
    // 37.
    const double width =
        box + M::badgeSpacing + metrics.horizontalAdvance(m_model.count) + 2 * M::badgePaddingX;
    const double height = std::max(box, metrics.height()) + 2 * M::badgePaddingY;
    // Rounded up, as a size cut to whole pixels could clip the last digit.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void IncidentBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_model.fill);
    painter.drawPath(Painting::capsule(area));
    const double box = SymbolCatalogue::boxSize(M::badgeSymbolPoints);
    const double middle = area.center().y();
    SymbolCatalogue::paint(painter, QRectF(M::badgePaddingX, middle - box / 2, box, box),
                           QStringLiteral("exclamationmark.triangle.fill"), m_model.color);
    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(m_model.textColor);
    // Centres the line's full height, not its baseline, on the middle. With the middle at 10,
    // ascent 11 and descent 3, the baseline is at 14 and the text spans 3 to 17.
    painter.drawText(QPointF(M::badgePaddingX + box + M::badgeSpacing,
                             middle + (metrics.ascent() - metrics.descent()) / 2),
                     m_model.count);
}

// ---- DetachedMapView ---------------------------------------------------------------------------

DetachedMapView::DetachedMapView(CommuteViewModel &viewModel, Clock &clock, BaseMap *baseMap, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_clock(clock), m_recenterTrigger(QUuid::createUuid()),
      m_timelineDate(clock.now()), m_coalescer(new RedrawCoalescer([this] { refresh(); }, this)),
      m_timeline(new PeriodicTimeline(
          clock, std::chrono::seconds(MapSummaryCardMetrics::footerTimelineSeconds), this)),
      m_map(new RouteMapView(true, baseMap, this)), m_placeholder(new MapPlaceholder(this)),
      m_cardShadow(new PanelShadow(this)), m_clusterShadow(new PanelShadow(this)),
      m_card(new MapSummaryCard(this)), m_cluster(new ActionCluster(this)), m_badge(new IncidentBadge),
      m_badgeDivider(new PanelRule(M::dividerHeight, M::dividerMargin)),
      m_recenterButton(new MapCircleButton), m_directionsButton(new MapCircleButton)
{
    setAccessibleName(QStringLiteral("Traffic Map"));
    // Made after the widgets in the initialiser list, so it is stacked above the placeholder,
    // which covers the whole view and would otherwise hide it and take its clicks.
    m_settingsButton = new QPushButton(DetachedMapText::openSettings, this);
    m_settingsButton->setObjectName(QStringLiteral("openSettings"));
    m_settingsButton->setAccessibleName(DetachedMapText::openSettings);
    // Inside a dialog a push button would otherwise answer the Enter key without having the focus.
    m_settingsButton->setAutoDefault(false);
    m_settingsButton->hide();
    // The environment is looked up at the click, so one installed after construction is the one
    // that opens the window.
    connect(m_settingsButton, &QPushButton::clicked, this,
            [this] { ViewEnvironment::of(this)->openPreferencesWindow(); });
    // The badge, divider and buttons were made without a parent; adding them to this layout makes
    // the cluster their parent and owner.
    auto *row = new QHBoxLayout(m_cluster);
    row->setContentsMargins(int(M::clusterPaddingX), int(M::clusterPaddingY), int(M::clusterPaddingX),
                            int(M::clusterPaddingY));
    row->setSpacing(int(M::clusterSpacing));
    // Ties the cluster's size to what its visible items need, so hiding the badge and its divider
    // narrows the capsule.
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addWidget(m_badgeDivider, 0, Qt::AlignVCenter);
    row->addWidget(m_recenterButton, 0, Qt::AlignVCenter);
    row->addWidget(m_directionsButton, 0, Qt::AlignVCenter);

    connect(m_recenterButton, &QAbstractButton::clicked, this, &DetachedMapView::recenter);
    connect(m_directionsButton, &QAbstractButton::clicked, this, &DetachedMapView::openInMaps);
    connect(m_card, &MapSummaryCard::routeChosen, this, &DetachedMapView::chooseRoute);
    m_card->setAttributionFactory([] { return new MapboxAttribution(11, MapboxAttributionScale::compact); });

    // Everything the card, the map and the buttons read.
    CommuteViewModel *model = &m_viewModel;
    for (auto signal : {&CommuteViewModel::currentResultChanged, &CommuteViewModel::directionChanged,
                        &CommuteViewModel::consecutiveFailuresChanged,
                        &CommuteViewModel::lastErrorKindChanged, &CommuteViewModel::selectedRouteIDChanged,
                        &CommuteViewModel::moodChanged, &CommuteViewModel::moodExplanationChanged,
                        &CommuteViewModel::moodPhraseChanged, &CommuteViewModel::providerChanged})
        m_coalescer->watch(model, signal);
    // Not simply watched like the signals above: the timeline date must move first, or data that
    // has just arrived would be dated against the previous tick, which may lie before it.
    connect(model, &CommuteViewModel::lastUpdatedChanged, this, [this] {
        m_timelineDate = m_clock.now();
        m_coalescer->request();
    });
    SettingsStore *settings = &m_viewModel.settings();
    // These are the settings refresh() reads, directly or through the effective coordinates and
    // the mood thresholds. A setting newly read there needs its signal in this list, or the window
    // shows the old value until something else triggers a redraw.
    for (auto signal : {&SettingsStore::preferredMapsAppChanged, &SettingsStore::moodYellowRatioChanged,
                        &SettingsStore::moodRedRatioChanged, &SettingsStore::moodMinimumDelayMinutesChanged,
                        &SettingsStore::homeCoordinateChanged, &SettingsStore::workCoordinateChanged,
                        &SettingsStore::devHomeCoordinateChanged, &SettingsStore::devWorkCoordinateChanged,
                        &SettingsStore::devAddressOverrideEnabledChanged,
                        &SettingsStore::developerModeEnabledChanged})
        m_coalescer->watch(settings, signal);
    followEnvironment();

    connect(m_timeline, &PeriodicTimeline::tick, this, [this](const QDateTime &now) {
        m_timelineDate = now;
        m_coalescer->request();
    });
    m_timeline->start();

    // Children made during construction already send events to event(), at a time when members it
    // uses may not be set. From here on it may act on them.
    m_isConstructed = true;
    // The view is still hidden, so this fills the panels but not the map; showEvent() runs it
    // again for that.
    refresh();
}

DetachedMapView::~DetachedMapView() = default;

QSize DetachedMapView::sizeHint() const
{
    return {600, 450};
}

void DetachedMapView::recenter()
{
    // The new id is the request itself: it travels to the map with the content, while other
    // refreshes pass the old id along and so do not ask for recentring.
    m_recenterTrigger = QUuid::createUuid();
    refresh();
}

void DetachedMapView::openInMaps()
{
    // Reads the engine afresh and not the last drawn model, then applies the card's own rule for
    // the shown route. If the route has gone since the last redraw, the click does nothing.
    const CommuteSnapshot engine = m_viewModel.snapshot();
    const std::optional<Route> route = shownRoute(
        engine.currentResult ? engine.currentResult->routes : QList<Route>{}, engine.selectedRoute());
    if (!route)
        return;
    MapsLinkOpener::openDirections(m_viewModel.settings().preferredMapsApp(), *route, engine.originCoordinate,
                                   engine.destinationCoordinate, m_opener);
}

void DetachedMapView::chooseRoute(const QString &routeID)
{
    // No refresh here: the engine's selectedRouteIDChanged, watched in the constructor, brings the
    // redraw.
    m_viewModel.selectRoute(routeID);
}

void DetachedMapView::flush()
{
    m_coalescer->flush();
}

// Rebuilds the whole view from one engine snapshot, so that card, map and buttons agree with each
// other. The order matters: the model first, then the widgets' content, then their final places,
// and the map last, because its fit depends on where the panels ended up.
void DetachedMapView::refresh()
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    const CommuteSnapshot engine = m_viewModel.snapshot();
    const SettingsStore &settings = m_viewModel.settings();

    DetachedMapInput input;
    if (engine.currentResult) {
        input.routes = engine.currentResult->routes;
        input.incidents = engine.currentResult->incidents;
    }
    input.selectedRoute = engine.selectedRoute();
    input.preferredMapsApp = settings.preferredMapsApp();
    // The screenshot export builds the view while it renders offscreen over a static map.
    input.isRenderingOffscreen = ViewEnvironment::of(this)->isRenderingOffscreen();
    // One known address is not enough: with either end missing the placeholder offers the
    // settings.
    input.addressesKnown = settings.effectiveHomeCoordinate() && settings.effectiveWorkCoordinate();
    m_model = presentDetachedMap(input, scheme);

    // Gives the children places for the new model before they are made visible. The card still has
    // its old content here, so its height is settled by the second pass further down.
    arrangePanels();
    m_map->setVisible(m_model.showsBaseMap);
    m_placeholder->setVisible(m_model.mapArea == DetachedMapModel::MapArea::placeholder);
    // The cast holds because the constructor creates this member as a MapPlaceholder, a class
    // known only in this file.
    static_cast<MapPlaceholder *>(m_placeholder)->setModel(m_model);
    m_settingsButton->setVisible(m_model.offersSettings);
    m_card->setVisible(m_model.showsCard);
    m_cardShadow->setVisible(m_model.showsCard);
    // In the window's scheme, as its drawn panels are (the desktop's palette may be the other one).
    m_settingsButton->setPalette(formPalette(scheme));

    m_badge->setVisible(m_model.badge.has_value());
    m_badgeDivider->setVisible(m_model.badge.has_value());
    // A hidden badge keeps its last model, since there is none to give it.
    if (m_model.badge)
        m_badge->setModel(*m_model.badge);
    m_badgeDivider->setColor(m_model.dividerColor);
    const QColor symbolColor = Palette::primaryLabel().resolved(scheme);
    m_recenterButton->setModel(m_model.recenter, symbolColor, m_model.hoverFill);
    m_directionsButton->setModel(m_model.directions, symbolColor, m_model.hoverFill);
    static_cast<ActionCluster *>(m_cluster)->setSurface(m_model.surface);

    MapSummaryCardInput card;
    card.routes = input.routes;
    card.shownRoute = shownRoute(input.routes, input.selectedRoute);
    card.direction = engine.direction;
    card.mood = engine.mood;
    card.moodExplanation = engine.moodExplanation;
    card.moodPhrase = engine.moodPhrase;
    card.consecutiveFailures = engine.consecutiveFailures;
    card.lastUpdated = engine.lastUpdated;
    card.lastErrorKind = engine.lastErrorKind;
    card.showsMapboxAttribution = engine.showsMapboxAttribution;
    card.thresholds = MoodThresholds::from(settings);
    card.addressesKnown = input.addressesKnown;
    // Two times go in: the timeline date, which moves only with a tick or new data, and the
    // present time as DevClock gives it, read at each refresh.
    m_card->setModel(presentMapSummaryCard(card, m_timelineDate, DevClock::now(m_clock.now()), scheme),
                     m_model.surface);
    // Kept so that the map's line gets the mood of the route on the card; with no route there is
    // no mood to show.
    m_shownRouteMood = card.shownRoute ? MapSummary::moodForRoute(*card.shownRoute, card.routes, card.mood,
                                                                   card.thresholds)
                                       : TrafficMood::unknown;

    arrangePanels();
    // After the card took its new content: a fit keeps the route clear of the card as it is now.
    // The map fits the route to its size once; a hidden window's sizes are still provisional, so
    // the map gets its content from the first show on.
    if (m_model.showsBaseMap && isVisible()) {
        // A snapshot taken while hidden is not lost: the next show reads the engine again and
        // sends the content then.
        RouteMapContent content;
        content.routes = input.routes;
        content.selectedRouteID = engine.selectedRouteID;
        content.originCoordinate = engine.originCoordinate;
        content.destinationCoordinate = engine.destinationCoordinate;
        content.incidents = input.incidents;
        content.isInteractive = true;
        // Before a route comes the map shows where the two ends are, when they are known.
        content.endsKnown = input.addressesKnown;
        content.recenterTrigger = m_recenterTrigger;
        // The route's line in the colour its card shows (the card shows the primary route).
        content.primaryMood = m_shownRouteMood;
        m_map->setContent(content);
    }
    // Repeated on each refresh because the card's pills depend on the routes it was just given.
    updateTabOrder();
    update();
}

QRectF DetachedMapView::placeholderPanel() const
{
    return placeholderLayout(QRectF(rect()), m_model.placeholderText).panel;
}

// Places every floating child for the current size and model. Both refresh() and resizeEvent() use
// it, so it must rely on m_model alone and change no content.
void DetachedMapView::arrangePanels()
{
    const QRect area = rect();
    m_map->setGeometry(area);
    m_placeholder->setGeometry(area);
    // Under the placeholder's panel, which sits in the middle of the window.
    const QSize buttonSize = m_settingsButton->sizeHint();
    const QRectF panel = placeholderPanel();
    m_settingsButton->setGeometry(area.center().x() - buttonSize.width() / 2,
                                  int(std::ceil(panel.bottom() + M::placeholderSpacing)), buttonSize.width(),
                                  buttonSize.height());

    const int insetX = int(M::panelInsetX);
    const int insetTop = int(M::panelInsetTop);
    // The card takes the window's width less both insets, up to its maximum, and never a negative
    // width. A window 600 wide leaves 572 before the cap; one 20 wide would give -8 and so gets 0.
    const int cardWidth =
        std::max(0, std::min(int(MapSummaryCardMetrics::maxWidth), area.width() - 2 * insetX));
    // The height follows from the width, as text wraps differently in a narrow card, so the width
    // is settled first.
    const QRect cardRect(insetX, insetTop, cardWidth, m_card->heightForWidth(cardWidth));
    m_card->setGeometry(cardRect);

    // The badge may just have been shown or hidden; the cluster takes its new size before it is
    // aligned to the right edge.
    m_cluster->adjustSize();
    const QSize clusterSize = m_cluster->sizeHint();
    const QRect clusterRect(area.width() - insetX - clusterSize.width(), insetTop, clusterSize.width(),
                            clusterSize.height());
    m_cluster->setGeometry(clusterRect);

    // Fits keep the route out from under the panels.
    MapCanvas *canvas = m_map->canvas();
    // The canvas expects areas in its own coordinates. If it began 10 pixels to the right of the
    // view, this offset would be -10 and the card's left edge of 14 would become 4.
    const QPoint offset = canvas->mapFrom(this, QPoint());
    // The cluster is always there, but the card is listed only while shown; otherwise the route
    // would be kept out of an area that looks empty.
    QList<QRectF> obscured{QRectF(clusterRect.translated(offset))};
    if (m_model.showsCard)
        obscured.prepend(QRectF(cardRect.translated(offset)));
    canvas->setObscuredAreas(obscured);

    // The shadows are widgets of their own, since a panel cannot paint outside its rectangle. They
    // have to be told each time the panel moves or changes size.
    m_cardShadow->setPanel(cardRect, MapSummaryCardMetrics::cornerRadius, m_model.surface.shadow);
    m_clusterShadow->setPanel(clusterRect, std::nullopt, m_model.surface.shadow);
}

void DetachedMapView::updateTabOrder()
{
    // Card first (its pills, then its links), then the buttons, then the map's own keys.
    QList<QWidget *> chain{m_settingsButton};
    for (RoutePill *pill : m_card->pills())
        chain.append(pill);
    chain << m_recenterButton << m_directionsButton << m_map->canvas();
    // Links neighbours pairwise, so the list's order becomes the tab order. Hidden widgets may
    // stay in the chain, because Qt passes over them when the focus moves; that is how the
    // settings button can lead it.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

void DetachedMapView::paintEvent(QPaintEvent *)
{
    // In an offscreen rendering the background is transparent and nothing is filled, which leaves
    // the picture beneath visible.
    if (m_model.background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_model.background);
}

void DetachedMapView::resizeEvent(QResizeEvent *)
{
    // Moving the panels is enough here: no content depends on the size, and the canvas learns the
    // new obscured areas on the way.
    arrangePanels();
}

void DetachedMapView::showEvent(QShowEvent *)
{
    // Qt already counts the widget as visible here, so this is the refresh that first gives the
    // map its content. It also catches up after a time spent hidden.
    refresh();
}

bool DetachedMapView::event(QEvent *event)
{
    // Before construction ends, events go straight to the base class.
    if (!m_isConstructed)
        return QWidget::event(event);
    switch (event->type()) {
    // Such an event only hints at a new environment. Comparing the one found now with the one
    // followed keeps ordinary child and parent changes from causing redraws.
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ParentChange:
    case QEvent::Polish:
        // An environment installed on the view or above it after it was made.
        if (ViewEnvironment::of(this) != m_followedEnvironment) {
            followEnvironment();
            m_coalescer->request();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DetachedMapView::followEnvironment()
{
    // Without this the earlier environment would go on requesting redraws of a view that no longer
    // reads it. On the first call there is no connection yet and nothing happens.
    disconnect(m_environmentConnection);
    m_followedEnvironment = ViewEnvironment::of(this);
    m_environmentConnection =
        connect(m_followedEnvironment, &ViewEnvironment::changed, m_coalescer, &RedrawCoalescer::request);
}

} // namespace tolvane
