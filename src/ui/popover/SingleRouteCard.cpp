#include "ui/popover/SingleRouteCard.h"

#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/StylizedRouteLineView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {
constexpr double kPadding = 14;
constexpr double kSpacing = 8; // between the header's items
constexpr double kLineTop = 8;
constexpr double kLineHeight = 20;
} // namespace

struct SingleRouteCard::Layout {
    QFont nameFont;
    QFont timeFont;
    QStringList nameLines;
    double nameLineHeight = 0;
    QRectF name;
    QRectF time;
    QRectF button;
    QRectF line;
    double dividerY = 0;
    QRectF hint;
    double height = 0;
};

std::shared_ptr<const SingleRouteCard::Layout> SingleRouteCard::layoutFor(double width) const
{
    static constexpr size_t kLayoutsKept = 4;
    const auto found = std::find_if(m_layouts.begin(), m_layouts.end(),
                                    [width](const auto &kept) { return kept.first == width; });
    if (found != m_layouts.end())
        return found->second;
    if (m_layouts.size() >= kLayoutsKept)
        m_layouts.erase(m_layouts.begin());
    m_layouts.emplace_back(width, std::make_shared<const Layout>(measure(width)));
    return m_layouts.back().second;
}

SingleRouteCard::Layout SingleRouteCard::measure(double width) const
{
    Layout layout;
    layout.nameFont = Typeface::font(m_model.namePoints, QFont::DemiBold);
    layout.timeFont = Typeface::font(m_model.driveTimePoints, QFont::Bold);
    const QFontMetricsF nameMetrics(layout.nameFont);
    const QFontMetricsF timeMetrics(layout.timeFont);
    const double inner = std::max(0.0, width - 2 * kPadding);
    const QSizeF buttonSize = m_directions->sizeHint();
    const double timeWidth = timeMetrics.horizontalAdvance(m_model.driveTime);
    const double nameWidth = std::max(0.0, inner - timeWidth - buttonSize.width() - 2 * kSpacing);

    // The name has no line limit: it wraps and the header grows with it.
    layout.nameLines = RouteCard::wrappedLines(m_model.name, layout.nameFont, nameWidth);
    layout.nameLineHeight = nameMetrics.height();
    const double nameHeight = double(layout.nameLines.size()) * layout.nameLineHeight;
    const double headerHeight = std::max({nameHeight, timeMetrics.height(), buttonSize.height()});
    const double centre = kPadding + headerHeight / 2;
    layout.name = QRectF(kPadding, centre - nameHeight / 2, nameWidth, nameHeight);
    layout.button = QRectF(width - kPadding - buttonSize.width(), centre - buttonSize.height() / 2,
                           buttonSize.width(), buttonSize.height());
    layout.time = QRectF(layout.button.left() - kSpacing - timeWidth, centre - timeMetrics.height() / 2,
                         timeWidth, timeMetrics.height());
    layout.line = QRectF(kPadding, kPadding + headerHeight + kLineTop, inner, kLineHeight);
    layout.dividerY = layout.line.bottom() + kPadding;
    const double hintHeight = QFontMetricsF(RouteCard::hintFont()).height();
    layout.hint = QRectF(0, layout.dividerY + 1 + RouteCard::hintPadding, width, hintHeight);
    layout.height = layout.hint.bottom() + RouteCard::hintPadding;
    return layout;
}

SingleRouteCard::SingleRouteCard(QWidget *parent)
    : PlainButton(parent), m_directions(new DirectionsButton(this)), m_line(new StylizedRouteLineView(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
    connect(m_directions, &QAbstractButton::clicked, this, [this] {
        MapsLinkOpener::openDirections(m_inputs.preferredMapsApp, m_inputs.route, m_inputs.originCoordinate,
                                       m_inputs.destinationCoordinate, m_opener);
    });
    new EnvironmentWatch(this, [this] { refresh(); });
    refresh();
}

void SingleRouteCard::setInputs(const SingleRouteCardInputs &inputs)
{
    m_inputs = inputs;
    refresh();
}

void SingleRouteCard::refresh()
{
    const ViewEnvironment *environment = ViewEnvironment::of(this);
    SingleRouteCardModel model =
        presentSingleRouteCard(m_inputs.route, m_inputs.mood, m_inputs.preferredMapsApp,
                               environment->colorScheme(), environment->fontScale());
    if (model == m_model && !m_model.hint.isEmpty()) {
        return;
    }
    m_model = std::move(model);
    m_directions->setDirections(m_model.directions);
    m_layouts.clear();
    m_line->setModel(m_model.line);
    setAccessibleName(m_model.accessibleName);
    updateGeometry();
    placeChildren();
    update();
}

void SingleRouteCard::placeChildren()
{
    const std::shared_ptr<const Layout> kept = layoutFor(width());
    const Layout &layout = *kept;
    m_directions->setGeometry(layout.button.toAlignedRect());
    m_line->placeDrawing(layout.line.toRect());
}

int SingleRouteCard::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width)->height));
}

QSize SingleRouteCard::sizeHint() const
{
    return {kPreferredWidth, heightForWidth(kPreferredWidth)};
}

QSize SingleRouteCard::minimumSizeHint() const
{
    return {120, heightForWidth(120)};
}

void SingleRouteCard::paintEvent(QPaintEvent *)
{
    const std::shared_ptr<const Layout> kept = layoutFor(width());
    const Layout &layout = *kept;
    const QRectF card(rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    RouteCard::fillCard(painter, card, m_model.chrome);

    painter.setFont(layout.nameFont);
    painter.setPen(m_model.nameColor);
    for (qsizetype i = 0; i < layout.nameLines.size(); ++i) {
        painter.drawText(QRectF(layout.name.left(), layout.name.top() + double(i) * layout.nameLineHeight,
                                layout.name.width(), layout.nameLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, layout.nameLines.at(i));
    }
    painter.setFont(layout.timeFont);
    painter.setPen(m_model.driveTimeColor);
    painter.drawText(layout.time, Qt::AlignRight | Qt::AlignVCenter, m_model.driveTime);

    RouteCard::drawDivider(painter, 0, card.width(), layout.dividerY, m_model.chrome);
    painter.setFont(RouteCard::hintFont());
    painter.setPen(m_model.chrome.hint);
    painter.drawText(layout.hint, Qt::AlignCenter, m_model.hint);

    RouteCard::strokeCard(painter, card, m_model.chrome);
    paintFocusRing(painter, card, RouteCard::cornerRadius);
}

void SingleRouteCard::resizeEvent(QResizeEvent *event)
{
    PlainButton::resizeEvent(event);
    placeChildren();
}

} // namespace tolvane
