/*
 * Builds the floating route summary from one painted block of text rows, a row of route pills and
 * an optional credit strip, stacked in a column over a painted surface. MapSummaryCard::setModel()
 * stores the model first and then passes it down: to the body, to the pills, and to the strip
 * through syncAttribution(). In the body, layout() is the single routine behind measuring,
 * painting and the screen reader's parts, so the three agree on where a row lies. It also records
 * the footer's area, which the tool tip handling reads later. A click on a pill travels the other
 * way, as the routeChosen signal carrying that pill's route ID.
 */
#include "ui/maps/MapSummaryCard.h"

#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/Painting.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/maps/FloatingSurface.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace M = MapSummaryCardMetrics;

namespace {

// Shared by sizeHint() and paintEvent(), so the duration is measured in the font it is drawn in.
QFont pillDurationFont()
{
    return Typeface::font(M::pillPoints);
}

int ceilInt(double value)
{
    // Widget sizes are whole numbers; rounding up keeps the last fraction of a text inside: 61.2
    // becomes 62, while 62.0 stays 62.
    return int(std::ceil(value));
}

} // namespace

// ---- RoutePill ---------------------------------------------------------------------------------

RoutePill::RoutePill(QWidget *parent) : PlainButton(parent)
{
    // With a fixed policy the layout gives the pill exactly its sizeHint(), so that size must hold
    // both texts in full; paintEvent() does not elide them.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont RoutePill::labelFont() const
{
    // The selected pill is bolder and therefore usually wider, which is why a change of selection
    // counts as a resize in setModel().
    return Typeface::font(M::pillPoints, m_model.isSelected ? QFont::Bold : QFont::Medium);
}

void RoutePill::setModel(const SummaryPillModel &model)
{
    if (model == m_model)
        return;
    // Compared before m_model is overwritten. Colours and help do not affect sizeHint(), so a
    // change in those repaints without a new layout pass.
    const bool resized = model.label != m_model.label || model.duration != m_model.duration ||
                         model.isSelected != m_model.isSelected;
    m_model = model;
    setToolTip(model.help);
    // With help "Main road", label "A" and duration "25 min" this reads "Main road: A 25 min".
    setAccessibleName(model.help + QStringLiteral(": ") + model.label + u' ' + model.duration);
    setAccessibleDescription(model.isSelected ? QStringLiteral("Shown on the map") : QString());
    if (resized)
        updateGeometry();
    update();
}

QSize RoutePill::sizeHint() const
{
    const QFontMetricsF label(labelFont());
    const QFontMetricsF duration(pillDurationFont());
    // These terms mirror the x positions in paintEvent(); a change to spacing or padding has to be
    // made in both places.
    const double width = label.horizontalAdvance(m_model.label) + M::pillInnerSpacing +
                         duration.horizontalAdvance(m_model.duration) + 2 * M::pillPaddingX;
    const double height = std::max(label.height(), duration.height()) + 2 * M::pillPaddingY;
    return {ceilInt(width), ceilInt(height)};
}

void RoutePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // A fully transparent fill means a pill without a capsule; its texts and focus ring are still
    // painted.
    if (m_model.fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_model.fill);
        painter.drawPath(Painting::capsule(area));
    }
    const QFont labelFont = this->labelFont();
    const QFont durationFont = pillDurationFont();
    const QFontMetricsF label(labelFont);
    const QFontMetricsF duration(durationFont);
    // Both texts centred on the capsule's middle line.
    const double middle = area.center().y();
    painter.setFont(labelFont);
    painter.setPen(m_model.textColor);
    // drawText() takes a baseline, not a top edge. With the middle at 13, ascent 12 and descent 4,
    // the baseline is 13 + (12 - 4) / 2 = 17, so the text spans 5 to 21, centred on 13.
    painter.drawText(QPointF(M::pillPaddingX, middle + (label.ascent() - label.descent()) / 2),
                     m_model.label);
    painter.setFont(durationFont);
    painter.setPen(m_model.durationColor);
    // Starts after the label's advance in the label's own font, which depends on the selection.
    painter.drawText(QPointF(M::pillPaddingX + label.horizontalAdvance(m_model.label) + M::pillInnerSpacing,
                             middle + (duration.ascent() - duration.descent()) / 2),
                     m_model.duration);
    // Half the height as radius makes the ring follow the capsule's round ends.
    paintFocusRing(painter, area, area.height() / 2);
}

// ---- SummaryCardBody ---------------------------------------------------------------------------

SummaryCardBody::SummaryCardBody(QWidget *parent) : QWidget(parent)
{
    // The mood phrase wraps, so the height has to be asked for at a given width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SummaryCardBody::setModel(const MapSummaryCardModel &model)
{
    // These are the fields that layout() and the tool tip read. Anything else they come to read
    // must be added here, or a change to it would not show. Fields outside the test, such as the
    // pills, can lag behind the card's own model in this copy.
    if (model.body == m_model.body && model.waitingText == m_model.waitingText &&
        model.waitingColor == m_model.waitingColor && model.bodyBottomPadding == m_model.bodyBottomPadding)
        return;
    m_model = model;
    updateGeometry();
    update();
    // Sent after m_model is replaced, because accessibleParts() works its list out from the model
    // at the time it is called.
    AccessibleRoles::partsChanged(this);
}

QList<AccessiblePart> SummaryCardBody::accessibleParts() const
{
    QList<AccessiblePart> parts;
    // Uses the current width, as paintEvent() does, so the rectangles match the rows on screen.
    layout(width(), nullptr, &parts);
    return parts;
}

int SummaryCardBody::heightForWidth(int width) const
{
    return ceilInt(layout(width, nullptr, nullptr));
}

QSize SummaryCardBody::sizeHint() const
{
    return {int(M::maxWidth), heightForWidth(int(M::maxWidth))};
}

QSize SummaryCardBody::minimumSizeHint() const
{
    // At this width the rows have no room left between the paddings; the real height comes from
    // heightForWidth().
    return {int(2 * M::bodyPaddingX), 0};
}

void SummaryCardBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout(width(), &painter, nullptr);
}

bool SummaryCardBody::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Stays empty while there is no body or no footer, which leads to the hiding branch below.
        const QString text = m_model.body && m_model.body->footer ? m_model.body->footer->help : QString();
        // The rectangle passed to showText() lets Qt take the tip away once the pointer leaves the
        // footer.
        if (!text.isEmpty() && m_footerRect.contains(help->pos()))
            QToolTip::showText(help->globalPos(), text, this, m_footerRect.toAlignedRect());
        else
            QToolTip::hideText();
        // Reported as handled in both cases, so QWidget's own tool tip handling does not run.
        return true;
    }
    return QWidget::event(event);
}

namespace {

// Where the body's rows go; without a painter the rows are only measured. With `parts` they note
// what they show for screen readers. Each row below starts at `y` and returns the y under it.
struct RowFrame {
    QPainter *painter = nullptr;
    double left = 0;
    double inner = 0;
    QList<AccessiblePart> *parts = nullptr;

    // A text read as `name`, shown across `rect`.
    void note(const QString &name, const QRectF &rect) const
    {
        // An empty text, such as a missing delay, adds no part, so a screen reader does not meet a
        // blank label.
        if (parts && !name.isEmpty())
            parts->append({QAccessible::StaticText, name, rect});
    }
};

// Where a line of `text` drawn from `x` on `baseline` shows, cut to `room`.
QRectF lineRect(const QFont &font, double x, double baseline, const QString &text, double room)
{
    // The width is the smaller of text and room: an advance of 180 in a room of 120 gives 120, and
    // a negative room gives 0.
    const QFontMetricsF metrics(font);
    return QRectF(x, baseline - metrics.ascent(),
                  std::min(metrics.horizontalAdvance(text), std::max(0.0, room)), metrics.height());
}

void drawElidedText(QPainter *painter, const QFont &font, const QColor &color, double x, double baseline,
                    const QString &text, double room)
{
    // Measuring passes come through here without a painter; callers work out their positions
    // themselves and need nothing back.
    if (!painter)
        return;
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(QPointF(x, baseline),
                      QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, room)));
}

// A line drawn and noted as one label (its whole text, even where it is shown cut short).
void drawLabel(const RowFrame &frame, const QFont &font, const QColor &color, double x, double baseline,
               const QString &text, double room)
{
    drawElidedText(frame.painter, font, color, x, baseline, text, room);
    frame.note(text, lineRect(font, x, baseline, text, room));
}

// The direction: symbol and upper-case words, centred on one line.
double directionRow(const RowFrame &frame, const SummaryBodyModel &body, double y)
{
    const double left = frame.left;
    const QFont font =
        Typeface::tracked(Typeface::font(M::directionTextPoints, QFont::Bold), M::directionTracking);
    const QFontMetricsF metrics(font);
    const double box = SymbolCatalogue::boxSize(M::directionSymbolPoints);
    // The taller of symbol and text sets the row's height and the other is centred in it: a box of
    // 16 beside text 12 high puts the text 2 below the top. The symbol gets no accessible part;
    // the words carry the meaning.
    const double height = std::max(box, metrics.height());
    if (frame.painter)
        SymbolCatalogue::paint(*frame.painter, QRectF(left, y + (height - box) / 2, box, box),
                               body.directionSymbol, body.directionColor, QFont::DemiBold);
    const double textX = left + box + M::directionSpacing;
    drawLabel(frame, font, body.directionColor, textX, y + (height - metrics.height()) / 2 + metrics.ascent(),
              body.directionText, frame.inner - (textX - left));
    y += height;
    return y;
}

// The route's name on one line.
double nameRow(const RowFrame &frame, const SummaryBodyModel &body, double y)
{
    const QFont font = Typeface::font(M::namePoints, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    drawLabel(frame, font, body.nameColor, frame.left, y + metrics.ascent(), body.routeName, frame.inner);
    y += metrics.height();
    return y;
}

// The drive time, with the delay and the arrival beside it on the drive time's baseline.
double heroRow(const RowFrame &frame, const SummaryHeroModel &hero, double y)
{
    const double left = frame.left;
    const QFont valueFont = Typeface::font(M::heroValuePoints, QFont::DemiBold);
    const QFont unitFont = Typeface::font(M::heroUnitPoints, QFont::Medium);
    const QFont delayFont = Typeface::font(M::heroDetailPoints, QFont::Medium);
    const QFont etaFont = Typeface::font(M::heroDetailPoints);
    const QFontMetricsF value(valueFont);
    const QFontMetricsF unit(unitFont);
    const QFontMetricsF delay(delayFont);
    const QFontMetricsF eta(etaFont);
    // The tallest ascent on the shared line decides, so none of the three texts rises above y. The
    // arrival is left out because it stands on its own line below.
    const double baseline = y + std::max({value.ascent(), unit.ascent(), delay.ascent()});
    // Measured with the counterpart of drawFixedDigits(), not with the plain advance, so the unit
    // starts where the digits end.
    const double valueWidth = Typeface::fixedDigitsWidth(hero.text.value, valueFont);
    if (frame.painter) {
        frame.painter->setPen(hero.valueColor);
        Typeface::drawFixedDigits(*frame.painter, QPointF(left, baseline), hero.text.value, valueFont);
    }
    const double unitX = left + valueWidth + M::heroValueUnitSpacing;
    drawElidedText(frame.painter, unitFont, hero.unitColor, unitX, baseline, hero.text.unit, frame.inner);
    // The drive time and its unit read as one.
    frame.note(hero.text.value + u' ' + hero.text.unit,
               QRectF(left, baseline - value.ascent(), valueWidth, value.height())
                   .united(lineRect(unitFont, unitX, baseline, hero.text.unit, frame.inner)));
    const double detailX = unitX + unit.horizontalAdvance(hero.text.unit) + M::heroSpacing;
    // Can turn negative on a narrow card; drawing and noting both clamp it to 0.
    const double room = frame.inner - (detailX - left);
    drawLabel(frame, delayFont, hero.delayColor, detailX, baseline, hero.delay, room);
    // The arrival hangs under the delay: baseline 40, delay descent 4, spacing 2 and arrival
    // ascent 12 put it on 58. Font metrics are used, not the texts, so an empty delay or arrival
    // leaves the row's height unchanged.
    const double etaBaseline = baseline + delay.descent() + M::heroDetailSpacing + eta.ascent();
    drawLabel(frame, etaFont, hero.etaColor, detailX, etaBaseline, hero.eta, room);
    // Large digits may reach lower than the arrival line, so the lowest of the bottoms ends the
    // row.
    return std::max({baseline + value.descent(), baseline + unit.descent(), etaBaseline + eta.descent()});
}

// The mood phrase, on at most two lines.
double moodPhraseRow(const RowFrame &frame, const QString &phrase, const QColor &color, double y)
{
    const QFont font = Typeface::font(M::phrasePoints);
    const QFontMetricsF metrics(font);
    const QStringList lines = RouteCard::wrappedLines(phrase, font, frame.inner, M::phraseMaxLines);
    const double top = y;
    double widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        drawElidedText(frame.painter, font, color, frame.left, y + metrics.ascent(), lines[i], frame.inner);
        widest = std::max(widest, std::min(metrics.horizontalAdvance(lines[i]), frame.inner));
        // Line spacing applies between lines and the plain height after the last: with 18 and 16,
        // two lines take 34 and one takes 16.
        y += i + 1 < lines.size() ? metrics.lineSpacing() : metrics.height();
    }
    // Read as one phrase, however many lines it takes.
    frame.note(phrase, QRectF(frame.left, top, widest, y - top));
    return y;
}

// The age of the data, or the failure; returns the area it takes, which shows the footer's help.
QRectF footerRow(const RowFrame &frame, const SummaryFooterModel &footer, double y)
{
    const double left = frame.left;
    const double inner = frame.inner;
    const QFont labelFont =
        Typeface::font(M::footerTextPoints, footer.isFailing ? QFont::DemiBold : QFont::Normal);
    const QFont detailFont = Typeface::font(M::footerTextPoints);
    const QFontMetricsF label(labelFont);
    const QFontMetricsF detail(detailFont);
    // Without a symbol the box is 0, which drops both the drawing and the gap after it.
    const double box = footer.symbol.isEmpty() ? 0 : SymbolCatalogue::boxSize(M::footerSymbolPoints);
    const double height = std::max({box, label.height(), detail.height()});
    const double baseline = y + (height - label.height()) / 2 + label.ascent();
    double x = left;
    if (box > 0) {
        if (frame.painter)
            SymbolCatalogue::paint(*frame.painter, QRectF(x, y + (height - box) / 2, box, box), footer.symbol,
                                   footer.labelColor, QFont::DemiBold);
        x += box + M::footerSpacing;
    }
    drawElidedText(frame.painter, labelFont, footer.labelColor, x, baseline, footer.label,
                   inner - (x - left));
    // Advances by the width shown, not the full text. With an inner width of 200, a symbol of 12
    // and gaps of 4, a label of 60 ends at 76; a detail of 150 then starts at 80 and is held to
    // 120, ending at 200.
    x += std::min(label.horizontalAdvance(footer.label), inner - (x - left));
    if (!footer.detail.isEmpty()) {
        x += M::footerSpacing;
        drawElidedText(frame.painter, detailFont, footer.detailColor, x, baseline, footer.detail,
                       inner - (x - left));
        x += std::min(detail.horizontalAdvance(footer.detail), inner - (x - left));
    }
    // Covers just the symbol and texts as shown, so the help does not appear over the blank space
    // to their right.
    const QRectF area(left, y, std::max(0.0, x - left), height);
    frame.note(footer.detail.isEmpty() ? footer.label : footer.label + u' ' + footer.detail, area);
    return area;
}

} // namespace

double SummaryCardBody::layout(double width, QPainter *painter, QList<AccessiblePart> *parts) const
{
    // The width is capped before the paddings come off. With a maximum of 300 and paddings of 14,
    // a width of 400 leaves 272, and a width of 20 leaves 0 instead of a negative room.
    const RowFrame frame{painter, M::bodyPaddingX,
                         std::max(0.0, std::min(width, M::maxWidth) - 2 * M::bodyPaddingX), parts};
    double y = M::bodyPaddingTop;
    // Cleared on each pass, so a body without a footer, or the waiting text, leaves no old area
    // behind for the tool tip.
    m_footerRect = QRectF();

    if (!m_model.body) {
        const QFont font = Typeface::font(M::waitingPoints, QFont::Medium);
        const QFontMetricsF metrics(font);
        drawLabel(frame, font, m_model.waitingColor, frame.left, y + metrics.ascent(), m_model.waitingText,
                  frame.inner);
        return y + metrics.height() + m_model.bodyBottomPadding;
    }
    const SummaryBodyModel &body = *m_model.body;
    y = directionRow(frame, body, y);
    // Spacing is added in front of a row, not after it, so a row that is left out leaves no double
    // gap.
    y = nameRow(frame, body, y + M::bodySpacing);
    y = heroRow(frame, body.hero, y + M::bodySpacing);
    if (body.moodPhrase && !body.moodPhrase->isEmpty())
        y = moodPhraseRow(frame, *body.moodPhrase, body.phraseColor, y + M::bodySpacing);
    if (body.footer) {
        m_footerRect = footerRow(frame, *body.footer, y + M::bodySpacing);
        y = m_footerRect.bottom();
    }
    return y + m_model.bodyBottomPadding;
}

// ---- MapSummaryCard ----------------------------------------------------------------------------

MapSummaryCard::MapSummaryCard(QWidget *parent)
    : QWidget(parent), m_body(new SummaryCardBody), m_selectorDivider(new PanelRule), m_selector(new QWidget),
      m_selectorRow(new QHBoxLayout(m_selector)), m_attributionDivider(new PanelRule),
      m_attributionHolder(new QWidget)
{
    // m_selectorRow is constructed on m_selector, so m_selector has to stay declared before it in
    // the class.
    setAccessibleName(QStringLiteral("Route summary"));
    AccessibleRoles::setRole(this, QAccessible::Grouping);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The parts were created without a parent; adding them to the card's layout makes the card
    // their parent and owner.
    column->addWidget(m_body);
    column->addWidget(m_selectorDivider);
    column->addWidget(m_selector);
    column->addWidget(m_attributionDivider);
    column->addWidget(m_attributionHolder);

    m_selectorRow->setContentsMargins(int(M::selectorPaddingX), int(M::selectorPaddingY),
                                      int(M::selectorPaddingX), int(M::selectorPaddingY));
    m_selectorRow->setSpacing(int(M::pillSpacing));
    // The stretch stays last and pushes the pills to the left; syncPills() inserts in front of it.
    m_selectorRow->addStretch(1);
    m_selector->setAccessibleName(QStringLiteral("Routes"));

    auto *attributionRow = new QHBoxLayout(m_attributionHolder);
    attributionRow->setContentsMargins(int(M::attributionPaddingX), int(M::attributionPaddingY),
                                       int(M::attributionPaddingX), int(M::attributionPaddingY));
    attributionRow->setSpacing(0);

    // Hidden widgets take no room in the column, so the card is just the body until a model asks
    // for more.
    m_selectorDivider->hide();
    m_selector->hide();
    m_attributionDivider->hide();
    m_attributionHolder->hide();
}

void MapSummaryCard::setModel(const MapSummaryCardModel &model, const FloatingSurfaceStyle &surface)
{
    // Worked out before the members are overwritten; the surface counts too, since paintEvent()
    // draws with it.
    const bool changed = !(model == m_model && surface == m_surface);
    m_model = model;
    m_surface = surface;
    if (!changed)
        return;
    m_body->setModel(model);
    m_selectorDivider->setColor(model.dividerColor);
    m_attributionDivider->setColor(model.dividerColor);
    // Both sync steps read m_model, not the argument, so they must come after it is stored.
    syncPills();
    syncAttribution();
    updateGeometry();
    update();
}

void MapSummaryCard::setAttributionFactory(AttributionFactory factory)
{
    m_attributionFactory = std::move(factory);
    // Deleting the strip resets the QPointer to null, which is what makes syncAttribution() call
    // the new factory. An empty factory leaves the section hidden.
    delete m_attribution.data();
    syncAttribution();
}

QList<RoutePill *> MapSummaryCard::pills() const
{
    // Children are listed in creation order, and syncPills() adds and removes at the end, so the
    // list index is the route's index. Calling raise() or lower() on a pill would upset that
    // pairing.
    return m_selector->findChildren<RoutePill *>(QString(), Qt::FindDirectChildrenOnly);
}

void MapSummaryCard::syncPills()
{
    QList<RoutePill *> existing = pills();
    // One pill per route, reused in order; a keyboard focus on a pill survives a redraw.
    while (existing.size() > m_model.pills.size())
        delete existing.takeLast();
    // Goes on from the pills that remain: with one pill and three routes it creates those at 1 and
    // 2.
    for (qsizetype i = existing.size(); i < m_model.pills.size(); ++i) {
        auto *pill = new RoutePill(m_selector);
        m_selectorRow->insertWidget(int(i), pill);
        // The ID is read from the pill at the moment of the click, since a reused pill may stand
        // for another route by then.
        connect(pill, &QAbstractButton::clicked, this,
                [this, pill] { emit routeChosen(pill->model().routeID); });
        existing.append(pill);
    }
    // Both lists have the same length here, whichever of the two loops ran.
    for (qsizetype i = 0; i < m_model.pills.size(); ++i)
        existing[i]->setModel(m_model.pills[i]);
    const bool shows = !m_model.pills.isEmpty();
    m_selectorDivider->setVisible(shows);
    m_selector->setVisible(shows);
}

void MapSummaryCard::syncAttribution()
{
    // The strip is made when first needed and then kept: turning the credit off hides it, and
    // turning it on again shows the same widget. If the factory returns null, the next sync tries
    // again.
    if (m_model.showsAttribution && !m_attribution && m_attributionFactory) {
        if (QWidget *strip = m_attributionFactory()) {
            m_attribution = strip;
            m_attributionHolder->layout()->addWidget(strip);
        }
    }
    // Needs a real strip as well as the model's wish, so a divider does not appear above an empty
    // holder.
    const bool shows = m_model.showsAttribution && m_attribution;
    m_attributionDivider->setVisible(shows);
    m_attributionHolder->setVisible(shows);
}

int MapSummaryCard::heightForWidth(int width) const
{
    // Adds up the visible sections at this width, including the body's wrapped phrase and the
    // layout's margins.
    return layout()->totalHeightForWidth(width);
}

QSize MapSummaryCard::sizeHint() const
{
    return {int(M::maxWidth), heightForWidth(int(M::maxWidth))};
}

void MapSummaryCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painted before the child widgets, which then lie on top of this surface.
    FloatingSurface::paint(painter, QRectF(rect()), M::cornerRadius, m_surface);
}

} // namespace tolvane
