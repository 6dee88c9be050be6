/*
 * Draws the routes as a card of clickable rows with a hint below. New inputs, mood tuning and
 * environment changes end in refresh, which has the presenter build a model and stops if it equals
 * the last one. Otherwise rows are matched to routes and stacked by hand, without a Qt layout. In
 * a row, one layout computation serves height, child placement and painting, and one function both
 * measures and draws an incident, so those must stay in step. Clicks find their route through the
 * row's index in the stored inputs.
 */
#include "ui/popover/RouteListView.h"

#include "settings/SettingsStore.h"
#include "ui/kit/Design.h"
#include "ui/kit/Painting.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/StylizedRouteLineView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr double kRowPaddingX = 14;
constexpr double kRowPaddingY = 18;
constexpr double kHeaderSpacing = 8; // between the name and the time group
constexpr double kGroupSpacing = 4;  // inside the time group
constexpr double kIncidentsTop = 5;
constexpr double kIncidentSpacing = 5;
constexpr double kIncidentIconWidth = 14;
constexpr double kIncidentIconPoints = 11;
constexpr double kIncidentGap = 6;
constexpr double kIncidentTextSpacing = 2;
constexpr double kBadgeSpacing = 5;
constexpr double kLineTop = 8;

QFont descriptionFont()
{
    return Typeface::font(10.5, QFont::Medium);
}
QFont closureFont()
{
    return Typeface::font(8, QFont::Bold);
}
QFont detailFont()
{
    return Typeface::font(8.5, QFont::Medium);
}
QFont delayFont()
{
    return Typeface::font(10);
}

// Measures one incident at `origin` in `width` and, with a painter, draws it; returns its height.
double incidentBlock(QPainter *painter, const IncidentDetailModel &incident, QPointF origin, double width)
{
    const double iconSide = SymbolCatalogue::boxSize(kIncidentIconPoints);
    const double textLeft = origin.x() + kIncidentIconWidth + kIncidentGap;
    // A very narrow row would make this negative, so it stops at zero.
    const double textWidth = std::max(0.0, width - kIncidentIconWidth - kIncidentGap);

    const QFont description = descriptionFont();
    const double descriptionLine = QFontMetricsF(description).height();
    const QStringList lines = RouteCard::wrappedLines(incident.description, description, textWidth, 2);
    double y = origin.y() + double(lines.size()) * descriptionLine;

    // The badge row: closure, lanes, road, each only when it applies.
    const QFont closure = closureFont();
    const QFont detail = detailFont();
    const QFontMetricsF closureMetrics(closure);
    const QFontMetricsF detailMetrics(detail);
    const bool hasBadges = incident.showsClosure || !incident.lanes.isEmpty() || !incident.road.isEmpty();
    const double closureHeight = closureMetrics.height() + 3;
    // The row is as high as the tallest badge that is present: the closure badge counts with its 3
    // extra units, lanes and road with the plain font height.
    const double badgeHeight =
        hasBadges
            ? std::max(incident.showsClosure ? closureHeight : 0.0,
                       !incident.lanes.isEmpty() || !incident.road.isEmpty() ? detailMetrics.height() : 0.0)
            : 0.0;
    // The gap separates badges from text above them, so it is left out when the description gave
    // no lines.
    const double badgeTop = y + (hasBadges && !lines.isEmpty() ? kIncidentTextSpacing : 0);
    if (hasBadges) {
        y = badgeTop + badgeHeight;
    }
    // A short text still leaves room for the icon. Measuring ends just below; drawing goes on with
    // the same numbers, which keeps the height reported to the layout equal to the space used.
    const double height = std::max(iconSide, y - origin.y());
    if (!painter) {
        return height;
    }

    // The icon box is centred in its column. A box wider than the 14 units spills over evenly on
    // both sides: 16 wide would start 1 unit to the left.
    SymbolCatalogue::paint(
        *painter, QRectF(origin.x() + (kIncidentIconWidth - iconSide) / 2, origin.y(), iconSide, iconSide),
        incident.symbol, incident.tint, QFont::Medium);
    painter->setFont(description);
    painter->setPen(incident.descriptionColor);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter->drawText(
            QRectF(textLeft, origin.y() + double(i) * descriptionLine, textWidth, descriptionLine),
            Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
    }
    if (!hasBadges) {
        return height;
    }
    const double centre = badgeTop + badgeHeight / 2;
    double x = textLeft;
    const double right = textLeft + textWidth;
    if (incident.showsClosure) {
        const double textW = closureMetrics.horizontalAdvance(RouteList::closureBadge);
        // The 8 extra units leave 4 on each side, since the text is centred in the badge.
        const QRectF badge(x, centre - closureHeight / 2, textW + 8, closureHeight);
        painter->fillPath(Painting::continuousRoundedRect(badge, 3), incident.closureBackground);
        painter->setFont(closure);
        painter->setPen(incident.closureTextColor);
        painter->drawText(badge, Qt::AlignCenter, RouteList::closureBadge);
        x = badge.right() + kBadgeSpacing;
    }
    painter->setFont(detail);
    painter->setPen(incident.detailColor);
    if (!incident.lanes.isEmpty()) {
        const double side = SymbolCatalogue::boxSize(7);
        SymbolCatalogue::paint(*painter, QRectF(x, centre - side / 2, side, side),
                               QStringLiteral("arrow.triangle.merge"), incident.detailColor, QFont::DemiBold);
        x += side + 2;
        const double textW = detailMetrics.horizontalAdvance(incident.lanes);
        painter->drawText(QRectF(x, centre - detailMetrics.height() / 2, textW + 1, detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, incident.lanes);
        x += textW + kBadgeSpacing;
    }
    // The road comes last and takes whatever width is left, shortened with an ellipsis. When the
    // badges before it have used up the line, it is dropped.
    if (!incident.road.isEmpty() && x < right) {
        const QString road = detailMetrics.elidedText(incident.road, Qt::ElideRight, right - x);
        painter->drawText(QRectF(x, centre - detailMetrics.height() / 2, right - x, detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, road);
    }
    return height;
}

} // namespace

// ---- RouteRow

struct RouteRow::Layout {
    QFont nameFont;
    QFont timeFont;
    QString nameText; // elided to one line
    QRectF name;
    QRectF time;
    QRectF delay;
    QRectF button;
    // Stays 0 for a row without incidents, where nothing reads it for drawing.
    double incidentsTop = 0;
    // Same order and count as the model's incidents; painting uses it by index.
    QList<double> incidentHeights;
    QRectF line;
    double height = 0;
};

// Depends only on the model, the button's size hint and the width. Height, child placement and
// painting each call it anew, so they agree as long as they use the same width, and no cached
// layout can go stale.
RouteRow::Layout RouteRow::layoutFor(double width) const
{
    Layout layout;
    layout.nameFont = Typeface::font(m_model.namePoints, m_model.nameWeight);
    layout.timeFont = Typeface::font(m_model.driveTimePoints, m_model.driveTimeWeight);
    const QFontMetricsF nameMetrics(layout.nameFont);
    const QFontMetricsF timeMetrics(layout.timeFont);
    const QFontMetricsF delayMetrics(delayFont());
    const double inner = std::max(0.0, width - 2 * kRowPaddingX);
    const QSizeF buttonSize = m_directions->sizeHint();
    const double headerHeight = std::max({nameMetrics.height(), timeMetrics.height(), buttonSize.height()});
    const double centre = kRowPaddingY + headerHeight / 2;

    // The time group keeps its size; the name gives way first.
    double x = width - kRowPaddingX - buttonSize.width();
    layout.button = QRectF(x, centre - buttonSize.height() / 2, buttonSize.width(), buttonSize.height());
    if (!m_model.delay.isEmpty()) {
        const double delayWidth = delayMetrics.horizontalAdvance(m_model.delay);
        // The header is filled from the right edge leftwards, so a delay lands between the time
        // and the button and pushes the time further left.
        x -= kGroupSpacing + delayWidth;
        layout.delay = QRectF(x, centre - delayMetrics.height() / 2, delayWidth, delayMetrics.height());
    }
    const double timeWidth = timeMetrics.horizontalAdvance(m_model.driveTime);
    x -= kGroupSpacing + timeWidth;
    layout.time = QRectF(x, centre - timeMetrics.height() / 2, timeWidth, timeMetrics.height());
    // With a width of 300, a button 20 wide, no delay and a time 50 wide, the time starts at 300 -
    // 14 - 20 - 4 - 50 = 212, and the name gets 212 - 8 - 14 = 190. Anything longer is elided.
    const double nameWidth = std::max(0.0, x - kHeaderSpacing - kRowPaddingX);
    layout.nameText = nameMetrics.elidedText(m_model.name, Qt::ElideRight, nameWidth);
    layout.name = QRectF(kRowPaddingX, centre - nameMetrics.height() / 2, nameWidth, nameMetrics.height());

    double y = kRowPaddingY + headerHeight;
    if (!m_model.incidents.isEmpty()) {
        y += kIncidentsTop;
        layout.incidentsTop = y;
        for (qsizetype i = 0; i < m_model.incidents.size(); ++i) {
            if (i > 0) {
                y += kIncidentSpacing;
            }
            // Without a painter this only measures. The paint code must pass the same width, or
            // the wrapping and the heights would differ.
            const double height =
                incidentBlock(nullptr, m_model.incidents.at(i), QPointF(kRowPaddingX, y), inner);
            layout.incidentHeights.append(height);
            y += height;
        }
    }
    y += kLineTop;
    layout.line = QRectF(kRowPaddingX, y, inner, m_model.lineHeight);
    layout.height = layout.line.bottom() + kRowPaddingY;
    return layout;
}

RouteRow::RouteRow(QWidget *parent)
    : PlainButton(parent), m_directions(new DirectionsButton(this)), m_line(new StylizedRouteLineView(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RouteRow::setModel(const RouteRowModel &model, const RouteCard::Directions &directions)
{
    // Done before the comparison because directions are not part of the row model. After an early
    // return, a change of maps app would otherwise never reach the button.
    m_directions->setDirections(directions);
    if (model == m_model) {
        return;
    }
    m_model = model;
    m_line->setModel(m_model.line);
    setAccessibleName(m_model.accessibleName);
    // The new model may need another height, so the parent is told. The children are placed again
    // at once because the row's own size may stay the same, and then no resize event would do it.
    updateGeometry();
    placeChildren();
    update();
}

int RouteRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).height));
}

void RouteRow::placeChildren()
{
    const Layout layout = layoutFor(width());
    // The aligned rectangle encloses the fractional one, so rounding never makes the button
    // smaller than its size hint.
    m_directions->setGeometry(layout.button.toAlignedRect());
    m_line->placeDrawing(layout.line.toRect());
}

void RouteRow::paintEvent(QPaintEvent *)
{
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(layout.nameFont);
    painter.setPen(m_model.nameColor);
    painter.drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter, layout.nameText);
    painter.setFont(layout.timeFont);
    painter.setPen(m_model.driveTimeColor);
    painter.drawText(layout.time, Qt::AlignRight | Qt::AlignVCenter, m_model.driveTime);
    if (!m_model.delay.isEmpty()) {
        painter.setFont(delayFont());
        painter.setPen(m_model.delayColor);
        painter.drawText(layout.delay, Qt::AlignLeft | Qt::AlignVCenter, m_model.delay);
    }
    // Walks down exactly as layoutFor did: the incident's height, then the spacing. A change to
    // one walk has to be made in the other.
    double y = layout.incidentsTop;
    for (qsizetype i = 0; i < m_model.incidents.size(); ++i) {
        incidentBlock(&painter, m_model.incidents.at(i), QPointF(kRowPaddingX, y),
                      width() - 2 * kRowPaddingX);
        y += layout.incidentHeights.at(i) + kIncidentSpacing;
    }
    // The ring is drawn 2 units inside the row, and its radius shrinks by the same 2 so that its
    // corners run parallel to the card's.
    paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), RouteCard::cornerRadius - 2);
}

void RouteRow::resizeEvent(QResizeEvent *event)
{
    PlainButton::resizeEvent(event);
    placeChildren();
}

void RouteRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // The row does not know its neighbours, so it reports the direction and the list moves the
        // focus. The key is consumed here.
        emit stepFocus(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    PlainButton::keyPressEvent(event);
}

// ---- RouteListView

RouteListView::RouteListView(SettingsStore &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A change of the mood tuning recolours the rows' lines.
    for (auto signal : {&SettingsStore::moodYellowRatioChanged, &SettingsStore::moodRedRatioChanged,
                        &SettingsStore::moodMinimumDelayMinutesChanged}) {
        // The loop works because the three signals have the same signature and so the same pointer
        // type. A signal with other parameters would need its own connect.
        connect(&m_settings, signal, this, &RouteListView::refresh);
    }
    new EnvironmentWatch(this, [this] { refresh(); });
    // At this point the inputs are still empty, so the list starts as a card with just the hint.
    refresh();
}

void RouteListView::setInputs(const RouteListInputs &inputs)
{
    // Stored even if refresh then finds nothing to redraw: clicks read the routes and coordinates
    // from here, and those can change without any visible difference.
    m_inputs = inputs;
    refresh();
}

void RouteListView::refresh()
{
    const ViewEnvironment *environment = ViewEnvironment::of(this);
    RouteListModel model = presentRouteList(m_inputs, environment->colorScheme(), environment->fontScale(),
                                            MoodThresholds::from(m_settings));
    // The flag lets the first pass through even if its model happens to equal the default one;
    // later, equal models cost no row work.
    if (m_presented && model == m_model) {
        return;
    }
    m_presented = true;
    m_model = std::move(model);
    // Rows must be in step with the model before they are placed, since their heights come from
    // their own models.
    syncRows();
    updateGeometry();
    placeRows();
    update();
}

// Matches the rows to the routes by identifier: a known route keeps its row (and its line's
// played reveal); a new one gets a new row; rows of routes gone are removed.
void RouteListView::syncRows()
{
    QList<RouteRow *> previous = m_rows;
    QList<RouteRow *> next;
    next.reserve(m_model.rows.size());
    for (const RouteRowModel &rowModel : m_model.rows) {
        // A row that has been claimed is set to null in this list, so it cannot be taken twice. If
        // two routes shared an identifier, the second would get a row of its own.
        const auto kept = std::find_if(previous.begin(), previous.end(), [&](RouteRow *row) {
            return row && row->model().routeId == rowModel.routeId;
        });
        RouteRow *row = nullptr;
        if (kept != previous.end()) {
            row = *kept;
            *kept = nullptr;
        } else {
            row = new RouteRow(this);
            connect(row, &QAbstractButton::clicked, this, [this, row] { rowClicked(row); });
            connect(row->directionsButton(), &QAbstractButton::clicked, this,
                    [this, row] { directionsClicked(row); });
            connect(row, &RouteRow::stepFocus, this, [this, row](int delta) { stepFocus(row, delta); });
            // Qt shows child widgets together with their parent, but one added to a parent already
            // on screen stays hidden until it is shown explicitly.
            if (isVisible()) {
                row->show();
            }
        }
        row->setModel(rowModel, m_model.directions);
        next.append(row);
    }
    for (RouteRow *gone : previous) {
        // What is not null here was claimed by no route. Hiding takes the row off the card at
        // once, while the delayed deletion lets a signal handler still running on it finish.
        if (gone) {
            // It may be the row whose click led here.
            gone->hide();
            gone->deleteLater();
        }
    }
    m_rows = next;
    // Tab goes from a row to its directions button and then to the next row. The chain is rebuilt
    // each time because kept and new rows can be in any order.
    QWidget *before = nullptr;
    for (RouteRow *row : m_rows) {
        if (before) {
            setTabOrder(before, row);
        }
        setTabOrder(row, row->directionsButton());
        before = row->directionsButton();
    }
}

void RouteListView::placeRows()
{
    // Each row is followed by one free pixel line for its divider. Rows 80 and 60 high start at 0
    // and 81, and y ends at 142.
    double y = 0;
    for (RouteRow *row : m_rows) {
        const int height = row->heightForWidth(width());
        row->setGeometry(0, int(std::round(y)), width(), height);
        y += height + 1; // the divider
    }
}

double RouteListView::hintTop(double width) const
{
    // Adds up the rows as placeRows does, so the hint starts below the last divider; with no rows,
    // the 1 stands for the single divider at the top. Both must count dividers the same way.
    double y = 0;
    for (RouteRow *row : m_rows) {
        y += row->heightForWidth(int(width)) + 1;
    }
    // The rows' dividers and the one more divider above the hint.
    return (m_rows.isEmpty() ? 1 : y) + RouteCard::hintPadding;
}

int RouteListView::heightForWidth(int width) const
{
    const double hintHeight = QFontMetricsF(RouteCard::hintFont()).height();
    // The hint has the same padding above, already part of hintTop, and below.
    return int(std::ceil(hintTop(width) + hintHeight + RouteCard::hintPadding));
}

QSize RouteListView::sizeHint() const
{
    return {kPreferredWidth, heightForWidth(kPreferredWidth)};
}

QSize RouteListView::minimumSizeHint() const
{
    return {160, heightForWidth(160)};
}

void RouteListView::paintEvent(QPaintEvent *)
{
    const QRectF card(rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    RouteCard::fillCard(painter, card, m_model.chrome);
    painter.save();
    // The row backgrounds are painted here rather than by the rows so that this clip can keep the
    // tint of an active row inside the card's rounded corners.
    painter.setClipPath(Painting::continuousRoundedRect(card, RouteCard::cornerRadius));
    for (RouteRow *row : m_rows) {
        painter.fillRect(row->geometry(), row->model().background);
        // QRect::bottom() is the last line inside the rectangle, so adding 1 hits the free line
        // left by placeRows: a row at 0 with height 80 has bottom 79, the divider goes to 80 and
        // the next row starts at 81.
        RouteCard::drawDivider(painter, 0, card.width(), row->geometry().bottom() + 1, m_model.chrome);
    }
    if (m_rows.isEmpty()) {
        RouteCard::drawDivider(painter, 0, card.width(), 0, m_model.chrome);
    }
    painter.restore();
    painter.setFont(RouteCard::hintFont());
    painter.setPen(m_model.chrome.hint);
    const double top = hintTop(card.width());
    painter.drawText(QRectF(0, top, card.width(), QFontMetricsF(RouteCard::hintFont()).height()),
                     Qt::AlignCenter, m_model.hint);
    // Drawn last, so that the row backgrounds do not cover the border.
    RouteCard::strokeCard(painter, card, m_model.chrome);
}

void RouteListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap incident text differently and change row heights, so the whole stack is
    // placed again.
    placeRows();
}

void RouteListView::rowClicked(RouteRow *row)
{
    // Rows are kept in the order of the routes, so a row's index is also its route's. A row
    // already dropped from the list gives -1 and the click is ignored, as it is when no tap action
    // is set.
    const qsizetype index = m_rows.indexOf(row);
    if (index < 0 || index >= m_inputs.result.routes.size() || !m_onRouteTap) {
        return;
    }
    // A copy: the action may hand this list new inputs.
    const Route route = m_inputs.result.routes.at(index);
    m_onRouteTap(route);
}

void RouteListView::directionsClicked(RouteRow *row)
{
    const qsizetype index = m_rows.indexOf(row);
    if (index < 0 || index >= m_inputs.result.routes.size()) {
        return;
    }
    MapsLinkOpener::openDirections(m_inputs.preferredMapsApp, m_inputs.result.routes.at(index),
                                   m_inputs.originCoordinate, m_inputs.destinationCoordinate, m_opener);
}

void RouteListView::stepFocus(RouteRow *row, int delta)
{
    const qsizetype index = m_rows.indexOf(row) + delta;
    // Focus stops at the first and last row instead of wrapping round. The Tab reason marks the
    // move as coming from the keyboard.
    if (index >= 0 && index < m_rows.size()) {
        m_rows.at(index)->setFocus(Qt::TabFocusReason);
    }
}

} // namespace tolvane
