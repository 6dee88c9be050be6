/*
 * Lays out and draws the map credit as one row: lead text, wordmark, a link, a separator and a
 * second link. The model gives colour and measures, and layoutMapboxAttribution() turns it and a
 * width into placed pieces, first shrinking the text and then cutting it. The widget keeps the
 * latest model and layout, and recomputes the layout when the environment changes the model or the
 * widget is resized. It paints the lead and separator itself, while the wordmark and links are
 * child widgets positioned from that layout.
 */
#include "ui/maps/MapboxAttribution.h"

#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

QFont rowFont(const MapboxAttributionModel &model, double scale)
{
    return Typeface::font(model.textPoints * scale);
}

QFont linkFont(QFont font)
{
    font.setUnderline(true);
    return font;
}

// Gives the full text, before any cutting. It returns a reference, so the logo's empty string has
// to be a static that outlives the call.
const QString &pieceText(MapboxAttributionLayout::Piece piece)
{
    using Piece = MapboxAttributionLayout::Piece;
    static const QString none;
    switch (piece) {
    case Piece::lead:
        return MapboxAttributionText::lead;
    case Piece::mapboxLink:
        return MapboxAttributionText::mapboxLink;
    case Piece::separator:
        return MapboxAttributionText::separator;
    case Piece::openStreetMapLink:
        return MapboxAttributionText::openStreetMapLink;
    case Piece::logo:
        break;
    }
    return none;
}

// The reading order, left to right. The layout appends its pieces in this order, and the cutting
// steps rely on it to know what lies before and after a piece.
constexpr MapboxAttributionLayout::Piece kPieces[] = {
    MapboxAttributionLayout::Piece::lead, MapboxAttributionLayout::Piece::logo,
    MapboxAttributionLayout::Piece::mapboxLink, MapboxAttributionLayout::Piece::separator,
    MapboxAttributionLayout::Piece::openStreetMapLink};

double widthAt(const MapboxAttributionModel &model, double scale)
{
    const QFontMetricsF metrics(rowFont(model, scale));
    // The logo and its gap do not scale; a smaller `scale` narrows the text only. The logo adds
    // nothing in the loop, since its text is empty.
    double width = model.logoWidth + model.logoTrailing;
    for (const auto piece : kPieces)
        width += metrics.horizontalAdvance(pieceText(piece));
    return width;
}

// `text` cut to `room` with an ellipsis that always shows.
QString cutWithEllipsis(const QString &text, const QFontMetricsF &metrics, double room)
{
    // Tries ever shorter beginnings, so the first that fits is the longest. The inner trim avoids
    // a space before the ellipsis: "abc def" cut after four characters gives "abc…". The ellipsis
    // is added even where the whole text would fit, and an empty result means there is no room for
    // the ellipsis itself.
    const QString trimmed = text.trimmed();
    for (qsizetype length = trimmed.size(); length > 0; --length) {
        const QString candidate = trimmed.left(length).trimmed() + kEllipsis;
        if (metrics.horizontalAdvance(candidate) <= room)
            return candidate;
    }
    return metrics.horizontalAdvance(kEllipsis) <= room ? kEllipsis : QString();
}

} // namespace

const QUrl &mapboxAboutURL()
{
    static const QUrl url(QStringLiteral("https://www.mapbox.com/about/maps"));
    return url;
}

const QUrl &openStreetMapAboutURL()
{
    static const QUrl url(QStringLiteral("https://www.openstreetmap.org/about"));
    return url;
}

MapboxAttributionModel presentMapboxAttribution(double logoHeight, MapboxAttributionScale scale,
                                                ColorScheme scheme)
{
    using namespace MapboxAttributionMetrics;
    const AdaptiveColor text = Palette::faintText(0.45, Palette::secondaryLabel().light.alphaF());
    // The values are matched to members by position, so their order must follow the struct. The
    // logo's measures all derive from logoHeight and keep their proportions when it changes.
    return MapboxAttributionModel{
        scale == MapboxAttributionScale::standard ? standardPoints : compactPoints,
        text.resolved(scheme),
        logoAspect * logoHeight,
        logoHeight,
        logoBaseline * logoHeight,
        logoHeight,
    };
}

double MapboxAttributionLayout::naturalWidth(const MapboxAttributionModel &model)
{
    return widthAt(model, 1);
}

MapboxAttributionLayout layoutMapboxAttribution(const MapboxAttributionModel &model, double width)
{
    using Piece = MapboxAttributionLayout::Piece;
    MapboxAttributionLayout layout;

    // The row keeps the height of its full-size text, so shrinking never moves what is under it.
    const QFontMetricsF full(rowFont(model, 1));
    // Text and logo share one baseline, set by whichever rises higher. With an ascent of 10 and a
    // logo baseline of 8, the baseline is 10 and the logo starts 2 points down.
    layout.baseline = std::max(full.ascent(), model.logoBaseline);
    layout.height = layout.baseline + std::max(full.descent(), model.logoHeight - model.logoBaseline);

    const double minimum = MapboxAttributionMetrics::minimumTextScale;
    if (widthAt(model, 1) > width) {
        if (widthAt(model, minimum) > width) {
            // Too wide even at the smallest scale, so the cutting further down has to deal with
            // the rest.
            layout.textScale = minimum;
        } else {
            // The largest scale that fits, to a hundredth.
            double low = minimum;
            // Halving keeps two facts true: the text fits at `low` and does not at `high`. Taking
            // `low` at the end is what guarantees the fit; `high` or the middle could run over.
            double high = 1;
            while (high - low > 0.005) {
                const double middle = (low + high) / 2;
                (widthAt(model, middle) <= width ? low : high) = middle;
            }
            layout.textScale = low;
        }
    }

    const QFontMetricsF metrics(rowFont(model, layout.textScale));
    double x = 0;
    // Index of the first piece that crosses the right edge, or -1 while none does.
    qsizetype firstOver = -1;
    for (const Piece piece : kPieces) {
        MapboxAttributionLayout::Placed placed{piece, pieceText(piece), {}, true};
        if (piece == Piece::logo) {
            placed.rect = QRectF(x, layout.baseline - model.logoBaseline, model.logoWidth, model.logoHeight);
            x += model.logoWidth + model.logoTrailing;
        } else {
            // Text pieces span the full row height from the top, so a baseline measured from the
            // row's top is also valid inside a link's own widget.
            placed.rect = QRectF(x, 0, metrics.horizontalAdvance(placed.text), layout.height);
            x += placed.rect.width();
        }
        // The size is read before the append, so it is the index this piece is about to get.
        if (firstOver < 0 && placed.rect.right() > width)
            firstOver = layout.pieces.size();
        layout.pieces.append(placed);
    }
    if (firstOver < 0)
        return layout;

    // Cut at the first piece that runs over: it ends in the ellipsis, or, when even that finds no
    // room there, the text before it does (the logo cannot hold one and goes).
    layout.truncated = true;
    for (qsizetype i = firstOver + 1; i < layout.pieces.size(); ++i)
        layout.pieces[i].visible = false;
    // Walks back until a piece can carry the ellipsis. If the first link has no room for one, it
    // is hidden, the logo before it is hidden too, and the lead text gets the ellipsis although it
    // fits whole. If nothing can carry it, all pieces end up hidden.
    for (qsizetype i = firstOver; i >= 0; --i) {
        MapboxAttributionLayout::Placed &placed = layout.pieces[i];
        if (placed.piece != Piece::logo) {
            placed.text = cutWithEllipsis(pieceText(placed.piece), metrics, width - placed.rect.left());
            placed.rect.setWidth(metrics.horizontalAdvance(placed.text));
            if (!placed.text.isEmpty())
                break;
        }
        placed.visible = false;
    }
    for (MapboxAttributionLayout::Placed &placed : layout.pieces) {
        // Hidden pieces keep their position but take up no width.
        if (!placed.visible)
            placed.rect.setWidth(0);
    }
    return layout;
}

MapboxAttribution::MapboxAttribution(double logoHeight, Scale scale, QWidget *parent)
    : EnvironmentWidget(parent), m_logoHeight(logoHeight), m_scale(scale),
      m_wordmark(new MapboxWordmark(this)),
      m_mapboxLink(new AttributionLink(MapboxAttributionText::mapboxLink, mapboxAboutURL(), this)),
      m_openStreetMapLink(
          new AttributionLink(MapboxAttributionText::openStreetMapLink, openStreetMapAboutURL(), this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(MapboxAttributionText::lead + MapboxAttributionText::wordmarkLabel);
    // Comes last because it reaches relayout(), which uses all three child widgets.
    refresh();
}

void MapboxAttribution::setUrlOpener(UrlOpener opener)
{
    // The first link gets the opener while it is still intact and the second takes it over by
    // move; the other way round the first would receive an emptied one.
    m_mapboxLink->setUrlOpener(opener);
    m_openStreetMapLink->setUrlOpener(std::move(opener));
}

void MapboxAttribution::environmentChanged()
{
    refresh();
}

void MapboxAttribution::refresh()
{
    const MapboxAttributionModel model =
        presentMapboxAttribution(m_logoHeight, m_scale, environment()->colorScheme());
    // The check on pieces lets the very first call through even if the new model happens to equal
    // the default one.
    if (model == m_model && !m_layout.pieces.isEmpty())
        return;
    // Has to be worked out before m_model is overwritten. A change of colour alone leaves the size
    // as it was and needs no new geometry from the parent's layout.
    const bool resized = model.textPoints != m_model.textPoints || model.logoHeight != m_model.logoHeight;
    m_model = model;
    // Dropped before updateGeometry(), so that a parent asking again does not get the size of the
    // old model.
    m_sizeHint.reset();
    if (resized)
        updateGeometry();
    relayout();
}

void MapboxAttribution::relayout()
{
    using Piece = MapboxAttributionLayout::Piece;
    m_layout = layoutMapboxAttribution(m_model, width());
    const QFont font = rowFont(m_model, m_layout.textScale);
    const auto place = [&](QWidget *child, Piece piece) {
        const MapboxAttributionLayout::Placed &placed = m_layout.placed(piece);
        // Rounds outwards to whole pixels, so the fractional rectangle stays inside the widget.
        child->setGeometry(placed.rect.toAlignedRect());
        child->setVisible(placed.visible);
    };
    // The wordmark's frame starts logoBaseline above the row's baseline, so inside it the baseline
    // is logoBaseline; the links start at the row's top and take the layout's.
    m_wordmark->setLook(m_model, m_model.logoBaseline);
    place(m_wordmark, Piece::logo);
    m_mapboxLink->setLook(m_layout.placed(Piece::mapboxLink).text, linkFont(font), m_model.textColor,
                          m_layout.baseline);
    place(m_mapboxLink, Piece::mapboxLink);
    m_openStreetMapLink->setLook(m_layout.placed(Piece::openStreetMapLink).text, linkFont(font),
                                 m_model.textColor, m_layout.baseline);
    place(m_openStreetMapLink, Piece::openStreetMapLink);
    update();
}

QSize MapboxAttribution::sizeHint() const
{
    if (!m_sizeHint) {
        // The row's height does not depend on the width, so any width serves here; the hint's own
        // width comes from the unshrunk text. The result is cached until refresh() resets it.
        const MapboxAttributionLayout layout = layoutMapboxAttribution(m_model, 1e6);
        m_sizeHint = QSize(int(std::ceil(MapboxAttributionLayout::naturalWidth(m_model))),
                           int(std::ceil(layout.height)));
    }
    return *m_sizeHint;
}

QSize MapboxAttribution::minimumSizeHint() const
{
    // Lets a parent squeeze the row to the width of one ellipsis at full size, while the height
    // stays that of the full row.
    return {int(std::ceil(QFontMetricsF(rowFont(m_model, 1)).horizontalAdvance(kEllipsis))),
            sizeHint().height()};
}

void MapboxAttribution::resizeEvent(QResizeEvent *event)
{
    EnvironmentWidget::resizeEvent(event);
    relayout();
}

void MapboxAttribution::paintEvent(QPaintEvent *)
{
    using Piece = MapboxAttributionLayout::Piece;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Must be the font the layout measured with, or the text would not fill the places computed
    // for it.
    painter.setFont(rowFont(m_model, m_layout.textScale));
    painter.setPen(m_model.textColor);
    for (const Piece piece : {Piece::lead, Piece::separator}) {
        const MapboxAttributionLayout::Placed &placed = m_layout.placed(piece);
        if (placed.visible)
            painter.drawText(QPointF(placed.rect.left(), m_layout.baseline), placed.text);
    }
}

AttributionLink::AttributionLink(const QString &text, QUrl url, QWidget *parent)
    : PlainButton(parent), m_url(std::move(url)), m_shown(text)
{
    // The button's text and accessible name stay complete, while m_shown is what gets painted and
    // may be cut or empty.
    setText(text);
    setAccessibleName(text);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Looked up at the moment of the click, so an opener set later still works; without one
        // the click does nothing.
        if (m_opener)
            m_opener(m_url);
    });
}

void AttributionLink::setLook(const QString &shown, const QFont &font, const QColor &color, double baseline)
{
    m_shown = shown;
    m_font = font;
    m_color = color;
    m_baseline = baseline;
    update();
}

void AttributionLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_font);
    painter.setPen(m_color);
    // The baseline counts from the widget's top, which works because the row places links at its
    // own top.
    painter.drawText(QPointF(0, m_baseline), m_shown);
    paintFocusRing(painter, QRectF(rect()), 3);
}

MapboxWordmark::MapboxWordmark(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(MapboxAttributionText::wordmarkLabel);
}

void MapboxWordmark::setLook(const MapboxAttributionModel &model, double baselineInFrame)
{
    m_model = model;
    m_baseline = baselineInFrame;
    update();
}

void MapboxWordmark::paintEvent(QPaintEvent *)
{
    if (m_model.logoHeight <= 0)
        return;
    // As large as fits above the baseline and across the frame.
    QFont font = Typeface::font(m_model.logoHeight, QFont::Bold);
    // The ink's top is negative above the baseline, so its negation is the rise of the letters.
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(MapboxAttributionText::wordmark);
    // The factor only shrinks. With a baseline at 8, a rise of 10, a logo width of 50 and ink 50
    // wide, the limits are 1, 0.8 and 0.96, so the font is set at 0.8. The inner maxima keep tiny
    // or empty ink from causing a division by zero.
    const double fit = std::min(
        {1.0, m_baseline / std::max(1.0, -ink.top()), m_model.logoWidth * 0.96 / std::max(1.0, ink.width())});
    font = Typeface::font(m_model.logoHeight * fit, QFont::Bold);
    // Measured again with the fitted font, since centring with the first font's advance would be
    // off.
    const double advance = QFontMetricsF(font).horizontalAdvance(MapboxAttributionText::wordmark);

    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(m_model.textColor);
    painter.drawText(QPointF((width() - advance) / 2, m_baseline), MapboxAttributionText::wordmark);
}

} // namespace tolvane
