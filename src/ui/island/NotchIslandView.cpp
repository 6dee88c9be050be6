#include "ui/island/NotchIslandView.h"

#include "engine/CommuteViewModel.h"
#include "model/DevClock.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/IslandPalette.h"
#include "ui/kit/Painting.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/MoodBadge.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QUrl>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace M = NotchIslandMetrics;
namespace T = NotchIslandText;

namespace {

QFont glanceDriveTimeFont()
{
    return Typeface::font(M::kGlanceDriveTimePoints, QFont::Bold);
}
QFont glanceArriveByFont()
{
    return Typeface::font(M::kGlanceArriveByPoints, QFont::Medium);
}
QFont peekMinutesFont()
{
    return Typeface::font(M::kPeekMinutesPoints, QFont::Bold);
}
QFont peekUnitFont()
{
    return Typeface::font(M::kPeekUnitPoints, QFont::Medium);
}
QFont arriveByCaptionFont()
{
    return Typeface::tracked(Typeface::font(M::kArriveByCaptionPoints, QFont::DemiBold),
                             M::kArriveByCaptionTracking);
}
QFont peekArriveByFont()
{
    return Typeface::font(M::kPeekArriveByPoints, QFont::DemiBold);
}

GlyphLabel::Style staleBadgeStyle()
{
    GlyphLabel::Style style;
    style.symbol = T::kStaleSymbol;
    style.symbolPoints = M::kStaleSymbolPoints;
    style.symbolColor = Palette::white(0.5);
    style.text = T::kNotUpdating;
    style.font = Typeface::font(M::kStaleTextPoints, QFont::Medium);
    style.textColor = Palette::white(0.5);
    style.spacing = 5;
    style.padding = QMarginsF(9, 4, 9, 4);
    style.capsuleColor = Palette::white(0.08);
    return style;
}

// Ends an animation on its way without letting it report to `receiver` again (it deletes itself).
void stopAnimation(QPointer<QVariantAnimation> &animation, QObject *receiver)
{
    if (!animation)
        return;
    QObject::disconnect(animation, nullptr, receiver, nullptr);
    animation->stop();
    animation = nullptr;
}

// The baseline of a one-line text of `font` centred on `middle`.
double centredBaseline(const QFont &font, double middle)
{
    const QFontMetricsF metrics(font);
    return middle + (metrics.ascent() - metrics.descent()) / 2;
}

} // namespace

// Square top corners where the island meets the housing, rounded ones otherwise (and any radius
// between while it moves from one display to the other).
static QPainterPath islandOutline(const QRectF &island, double topRadius, double bottomRadius)
{
    QPainterPath shape = Painting::continuousRoundedRect(island, bottomRadius);
    if (topRadius < bottomRadius) {
        QPainterPath top;
        top.addRect(QRectF(island.left(), island.top(), island.width(), island.height() / 2));
        if (topRadius > 0)
            top = top.intersected(Painting::continuousRoundedRect(island, topRadius));
        shape = shape.united(top);
    }
    return shape;
}

NotchIslandView::NotchIslandView(NotchModel &model, CommuteViewModel &viewModel,
                                 IslandPopoverFactory popoverFactory, Clock &clock, QWidget *parent)
    : QWidget(parent), m_model(model), m_viewModel(viewModel), m_popoverFactory(std::move(popoverFactory)),
      m_clock(clock), m_environment(new ViewEnvironment(nullptr)),
      m_coalescer(new RedrawCoalescer([this] { refresh(); }, this)), m_badge(nullptr)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Commute island"));
    // Its own root: always dark, no developer overrides, and the two windows reached through links.
    m_environment->setColorScheme(ColorScheme::dark);
    m_environment->setDevDesignOverrides(nullptr);
    m_environment->setOpenPreferencesWindow([] { openDeepLink(kPreferencesPath); });
    m_environment->setOpenMapWindow([] { openDeepLink(kMapPath); });
    ViewEnvironment::install(this, m_environment);

    m_badge = new MoodBadge(this);
    m_badge->hide();

    for (auto signal :
         {&NotchModel::stateChanged, &NotchModel::metricsChanged, &NotchModel::resetTokenChanged,
          &NotchModel::peekContentWidthChanged, &NotchModel::expandedContentHeightChanged})
        m_coalescer->watch(&m_model, signal);
    for (auto signal : {&CommuteViewModel::currentResultChanged, &CommuteViewModel::directionChanged,
                        &CommuteViewModel::moodChanged, &CommuteViewModel::moodPhraseChanged,
                        &CommuteViewModel::consecutiveFailuresChanged})
        m_coalescer->watch(&m_viewModel, signal);
    m_coalescer->watch(&m_viewModel.settings(), &SettingsStore::baselineToWorkTimeChanged);
    m_coalescer->watch(&m_viewModel.settings(), &SettingsStore::baselineToHomeTimeChanged);
    refresh();
}

void NotchIslandView::setShadowMargins(const QMarginsF &margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    updateGeometry();
    placeChildren();
    update();
}

QRectF NotchIslandView::islandRect() const
{
    const QSizeF island = m_model.islandSize();
    return {QPointF(m_margins.left() + (m_extent.width() - island.width()) / 2, m_margins.top()), island};
}

QRectF NotchIslandView::drawnIslandRect() const
{
    return {QPointF(m_margins.left() + (m_extent.width() - m_frame.size.width()) / 2, m_margins.top()),
            m_frame.size};
}

QPainterPath NotchIslandView::drawnIslandShape() const
{
    return islandOutline(drawnIslandRect(), m_frame.topCornerRadius, m_frame.bottomCornerRadius);
}

QSize NotchIslandView::sizeHint() const
{
    return QSize(int(std::ceil(m_extent.width() + m_margins.left() + m_margins.right())),
                 int(std::ceil(m_extent.height() + m_margins.top() + m_margins.bottom())));
}

void NotchIslandView::flush()
{
    m_coalescer->flush();
}

void NotchIslandView::openDeepLink(const QString &path)
{
    const QUrl url(QStringLiteral("tolvane://") + path, QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

NotchIslandInputs NotchIslandView::inputs() const
{
    NotchIslandInputs in;
    in.state = m_model.state();
    in.metrics = m_model.metrics();
    const CommuteSnapshot engine = m_viewModel.snapshot();
    in.fastestRoute = engine.fastestRoute();
    in.direction = engine.direction;
    in.mood = engine.mood;
    in.moodPhrase = engine.moodPhrase;
    in.consecutiveFailures = engine.consecutiveFailures;
    if (engine.fastestBaselineSeconds)
        in.baselineSeconds = *engine.fastestBaselineSeconds;
    in.now = DevClock::now(m_clock.now());
    return in;
}

void NotchIslandView::refresh()
{
    const NotchIslandInputs in = inputs();
    m_look = presentNotchIsland(in);
    m_badge->setContent(in.mood, in.moodPhrase, m_look.delayMinutes, std::nullopt);

    // The card's width follows its row; the model changes only when the measure does.
    m_peekRowWidth = layoutPeekRow(m_model.islandContentWidth()).naturalWidth;
    const double measuredWidth = std::ceil(m_peekRowWidth);
    if (measuredWidth != m_model.peekContentWidth())
        m_model.setPeekContentWidth(measuredWidth);

    syncPopover();
    if (m_popover && m_model.state() == NotchState::expanded) {
        const double height = std::ceil(m_model.expandedTopBand() + popoverSize().height());
        if (height != m_model.expandedContentHeight())
            m_model.setExpandedContentHeight(height);
    }

    // A new look or display moves the island there; a new measure alone (the popover's own map
    // opening, say) follows at once, or becomes the end of a move already on its way.
    // A hidden island (between commute windows) takes its new look at once.
    const bool moved =
        isVisible() && m_shownState && (*m_shownState != in.state || *m_shownMetrics != in.metrics);
    m_shownState = in.state;
    m_shownMetrics = in.metrics;
    moveTo(notchIslandFrame(m_look, m_model.islandSize()), moved);
    fadeGlow(in.mood);

    updateGeometry();
    placeChildren();
    update();
    AccessibleRoles::partsChanged(this);
}

void NotchIslandView::moveTo(const NotchIslandFrame &target, bool animate)
{
    if (animate) {
        // A move on its way is replaced: the new one starts where the island is now.
        stopAnimation(m_motion, this);
        m_from = m_frame;
        m_to = target;
        m_curve = notchAnimation(m_model.state(), m_reduceMotion || Animation::reducedMotion());
        m_extent = notchIslandExtent(m_from.size, m_to.size, m_curve);
        m_motion = animateValue(this, 0, 1, m_curve, [this](double progress) { showProgress(progress); });
        if (m_motion)
            connect(m_motion, &QAbstractAnimation::finished, this, &NotchIslandView::settle);
        else
            settle();
        return;
    }
    if (m_motion) {
        m_to = target;
        m_extent = notchIslandExtent(m_from.size, m_to.size, m_curve);
        showProgress(m_progress);
        return;
    }
    if (target == m_frame && m_extent == target.size)
        return;
    m_from = m_to = m_frame = target;
    m_extent = target.size;
    emit islandFrameChanged();
}

void NotchIslandView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The next showing starts at rest.
    if (m_motion) {
        stopAnimation(m_motion, this);
        settle();
    }
}

void NotchIslandView::showProgress(double progress)
{
    m_progress = progress;
    m_frame = interpolateNotchIslandFrame(m_from, m_to, progress);
    placeChildren();
    update();
    emit islandFrameChanged();
}

void NotchIslandView::settle()
{
    m_motion = nullptr;
    m_progress = 1;
    m_from = m_frame = m_to;
    m_extent = m_to.size;
    updateGeometry();
    placeChildren();
    update();
    emit islandFrameChanged();
}

void NotchIslandView::fadeGlow(TrafficMood mood)
{
    const QColor target = m_look.glowColor;
    if (!m_glowMood || *m_glowMood == mood) {
        m_glowMood = mood;
        if (!m_glowFade)
            m_glowColor = target;
        return;
    }
    m_glowMood = mood;
    const QColor from = m_glowColor;
    stopAnimation(m_glowFade, this);
    m_glowFade = animateValue(this, 0, 1, notchMoodFade(), [this, from, target](double amount) {
        m_glowColor = interpolatedColor(from, target, amount);
        update();
    });
}

void NotchIslandView::syncPopover()
{
    // The popover's identity is the reset token: a new token (every collapse) discards it.
    if (m_popover && m_popoverToken != m_model.resetToken()) {
        delete m_popover.data();
        m_popover = nullptr;
    }
    if (m_model.state() != NotchState::expanded) {
        if (m_popover)
            m_popover->hide();
        return;
    }
    if (!m_popover && m_popoverFactory) {
        m_popover = m_popoverFactory(m_viewModel, this);
        m_popoverToken = m_model.resetToken();
    }
}

void NotchIslandView::placeChildren()
{
    const QRectF island = drawnIslandRect();
    // While the island moves its children are cut to its outline.
    const QPainterPath outline = isMoving() ? drawnIslandShape() : QPainterPath();
    const auto clip = [&outline](QWidget *child) {
        if (!outline.isEmpty())
            child->setMask(QRegion(outline.translated(-child->pos()).toFillPolygon().toPolygon()));
        else if (!child->mask().isEmpty())
            child->clearMask();
    };
    const NotchState state = m_model.state();
    const bool showBadge = state == NotchState::peek && !m_look.staleBadge;
    if (showBadge) {
        const PeekRow row = layoutPeekRow(island.width());
        m_badge->setGeometry(row.badge.translated(island.topLeft()).toAlignedRect());
        clip(m_badge);
    }
    m_badge->setVisible(showBadge);
    if (m_popover && state == NotchState::expanded) {
        const QSize size = popoverSize();
        m_popover->setGeometry(QRectF(island.left() + (island.width() - size.width()) / 2,
                                      island.top() + m_model.expandedTopBand(), size.width(), size.height())
                                   .toAlignedRect());
        clip(m_popover);
        m_popover->show();
    }
}

QSize NotchIslandView::popoverSize() const
{
    const int width = std::min(m_popover->sizeHint().width(), int(m_model.islandContentWidth()));
    return {width, m_popover->hasHeightForWidth() ? m_popover->heightForWidth(width)
                                                  : m_popover->sizeHint().height()};
}

bool NotchIslandView::event(QEvent *event)
{
    // The popover asks for a new size (its map opened or closed): measure again.
    if (event->type() == QEvent::LayoutRequest)
        m_coalescer->request();
    return QWidget::event(event);
}

void NotchIslandView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

QSizeF NotchIslandView::badgeSize() const
{
    if (m_look.staleBadge)
        return GlyphLabel::measure(staleBadgeStyle());
    return m_badge->sizeHint();
}

NotchIslandView::PeekRow NotchIslandView::layoutPeekRow(double islandWidth) const
{
    const double band = m_model.metrics().menuBarHeight;
    const double middle = band + NotchModel::kPeekDrop / 2;
    PeekRow row;

    const double symbol = SymbolCatalogue::boxSize(M::kDirectionSymbolPoints);
    const double minutes = Typeface::fixedDigitsWidth(m_look.peekMinutes, peekMinutesFont()) +
                           M::kPeekUnitSpacing +
                           QFontMetricsF(peekUnitFont()).horizontalAdvance(T::kMinutesUnit);
    const QSizeF badge = badgeSize();
    const QFontMetricsF caption(arriveByCaptionFont());
    const QFontMetricsF time(peekArriveByFont());
    const double arriveWidth = std::max(caption.horizontalAdvance(T::kArriveBy),
                                        Typeface::fixedDigitsWidth(m_look.peekArriveBy, peekArriveByFont()));
    const double arriveHeight = caption.height() + M::kArriveBySpacing + time.height();

    double x = M::kPeekPadding;
    row.symbol = QRectF(x, middle - symbol / 2, symbol, symbol);
    x += symbol + M::kPeekSpacing;
    const double minutesHeight = QFontMetricsF(peekMinutesFont()).height();
    row.minutes = QRectF(x, middle - minutesHeight / 2, minutes, minutesHeight);
    x += minutes + M::kPeekSpacing;
    row.badge = QRectF(x, middle - badge.height() / 2, badge.width(), badge.height());
    x += badge.width() + M::kPeekSpacing;
    row.naturalWidth = x + M::kMinSpacer + M::kPeekSpacing + arriveWidth + M::kPeekPadding;
    row.arriveBy = QRectF(std::max(islandWidth, row.naturalWidth) - M::kPeekPadding - arriveWidth,
                          middle - arriveHeight / 2, arriveWidth, arriveHeight);
    return row;
}

void NotchIslandView::mousePressEvent(QMouseEvent *event)
{
    // The slim looks take a press on the island as the wish to open it; the popover's own controls
    // take theirs, and a press on its bare background does nothing.
    if (event->button() == Qt::LeftButton && islandRect().contains(event->position()) &&
        m_model.state() != NotchState::expanded) {
        event->accept();
        emit clickedToExpand();
        return;
    }
    event->ignore();
}

void NotchIslandView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF island = drawnIslandRect();
    const QPainterPath shape = drawnIslandShape();
    if (m_frame.shadowOpacity > 0)
        Painting::drawShadow(painter, shape, Palette::black(m_frame.shadowOpacity), m_frame.shadowRadius,
                             QPointF(0, m_frame.shadowOffsetY));
    painter.save();
    painter.setClipPath(shape);
    paintBackground(painter, island);
    switch (m_model.state()) {
    case NotchState::glance:
        paintGlance(painter, island);
        break;
    case NotchState::peek:
        paintPeek(painter, island);
        break;
    case NotchState::expanded:
        break;
    }
    painter.restore();
}

void NotchIslandView::paintBackground(QPainter &painter, const QRectF &island) const
{
    const double height = std::max(island.height(), 1.0);
    const double top =
        m_model.state() == NotchState::expanded ? m_model.expandedTopBand() : m_model.metrics().menuBarHeight;
    const double band = std::min(top / height, 1.0);
    if (band >= 1.0) {
        painter.fillRect(island, IslandPalette::band());
        return;
    }
    QLinearGradient fade(island.topLeft(), island.bottomLeft());
    fade.setColorAt(0, IslandPalette::band());
    fade.setColorAt(band, IslandPalette::band());
    fade.setColorAt(std::min((1 - band) * 0.6 + band, 1.0), IslandPalette::fadeMiddle());
    fade.setColorAt(1, IslandPalette::fadeBottom());
    painter.fillRect(island, fade);

    if (m_frame.glowOpacity <= 0)
        return;
    // The mood's glow rises from the bottom-left corner and never shows inside the top band.
    const double ratio = devicePixelRatioF();
    QImage layer((island.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter glow(&layer);
        glow.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), island.size());
        QRadialGradient radial(local.bottomLeft(), height * 0.9);
        radial.setColorAt(0, m_glowColor);
        radial.setColorAt(1, AdaptiveColor::withAlpha(m_glowColor, 0));
        glow.fillRect(local, radial);
        glow.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(local.topLeft(), local.bottomLeft());
        mask.setColorAt(0, Palette::transparent());
        mask.setColorAt(band, Palette::transparent());
        mask.setColorAt(std::min(band + 0.12, 1.0), Palette::black());
        glow.fillRect(local, mask);
    }
    painter.save();
    painter.setOpacity(m_frame.glowOpacity);
    painter.drawImage(island.topLeft(), layer);
    painter.restore();
}

NotchIslandView::GlanceRow NotchIslandView::layoutGlanceRow(const QRectF &island) const
{
    const double band = m_model.metrics().menuBarHeight;
    const double middle = island.top() + band / 2;
    const QRectF row = island.adjusted(M::kGlancePadding, 0, -M::kGlancePadding, 0);
    const double spacer = m_look.housingSpacer.value_or(0);
    const double half = std::max(row.width() - spacer, 0.0) / 2;
    GlanceRow glance;
    glance.dot = QRectF(row.left(), middle - M::kDotSize / 2, M::kDotSize, M::kDotSize);
    // Left of the housing the drive time, right of it the arrival, each cut to its half.
    glance.driveTimeClip = QRectF(row.left(), island.top(), half, band);
    glance.driveTimeBaseline =
        QPointF(glance.dot.right() + M::kDotSpacing, centredBaseline(glanceDriveTimeFont(), middle));
    const double arriveWidth = Typeface::fixedDigitsWidth(m_look.glanceArriveBy, glanceArriveByFont());
    glance.arriveByClip = QRectF(row.right() - half, island.top(), half, band);
    glance.arriveByBaseline =
        QPointF(row.right() - arriveWidth, centredBaseline(glanceArriveByFont(), middle));
    return glance;
}

QList<AccessiblePart> NotchIslandView::accessibleParts() const
{
    // The slim looks' texts, where they are drawn; the expanded look holds the popover itself.
    QList<AccessiblePart> parts;
    if (!m_badge)
        return parts; // still being built
    const QRectF island = drawnIslandRect();
    const auto line = [](const QFont &font, const QPointF &baseline, const QString &text,
                         const QRectF &clip) {
        const QFontMetricsF metrics(font);
        return QRectF(baseline.x(), baseline.y() - metrics.ascent(), Typeface::fixedDigitsWidth(text, font),
                      metrics.height())
            .intersected(clip);
    };
    switch (m_model.state()) {
    case NotchState::glance: {
        const GlanceRow row = layoutGlanceRow(island);
        parts.append(
            {QAccessible::StaticText, m_look.glanceDriveTime,
             line(glanceDriveTimeFont(), row.driveTimeBaseline, m_look.glanceDriveTime, row.driveTimeClip)});
        parts.append(
            {QAccessible::StaticText, m_look.glanceArriveBy,
             line(glanceArriveByFont(), row.arriveByBaseline, m_look.glanceArriveBy, row.arriveByClip)});
        break;
    }
    case NotchState::peek: {
        const PeekRow row = layoutPeekRow(island.width());
        const QPointF origin = island.topLeft();
        parts.append({QAccessible::StaticText, m_look.peekMinutes + u' ' + T::kMinutesUnit,
                      row.minutes.translated(origin)});
        if (m_look.staleBadge)
            parts.append({QAccessible::StaticText, T::kNotUpdating, row.badge.translated(origin)});
        parts.append({QAccessible::StaticText, T::kArriveBy + u' ' + m_look.peekArriveBy,
                      row.arriveBy.translated(origin)});
        break;
    }
    case NotchState::expanded:
        break;
    }
    return parts;
}

void NotchIslandView::paintGlance(QPainter &painter, const QRectF &island) const
{
    const GlanceRow row = layoutGlanceRow(island);

    // Left of the housing: the mood dot and the drive time.
    const QRectF &dot = row.dot;
    painter.save();
    painter.setOpacity(m_look.dotOpacity);
    QPainterPath dotShape;
    dotShape.addEllipse(dot);
    if (m_look.dotGlowColor.alpha() > 0)
        Painting::drawGlow(painter, dotShape, m_look.dotGlowColor, M::kDotGlowRadius);
    painter.fillPath(dotShape, m_look.dotColor);
    painter.restore();

    painter.save();
    painter.setClipRect(row.driveTimeClip);
    painter.setPen(m_look.glanceDriveTimeColor);
    Typeface::drawFixedDigits(painter, row.driveTimeBaseline, m_look.glanceDriveTime, glanceDriveTimeFont());
    painter.restore();

    // Right of it: the arrival time, flush right.
    painter.save();
    painter.setClipRect(row.arriveByClip);
    painter.setPen(m_look.glanceArriveByColor);
    Typeface::drawFixedDigits(painter, row.arriveByBaseline, m_look.glanceArriveBy, glanceArriveByFont());
    painter.restore();
}

void NotchIslandView::paintPeek(QPainter &painter, const QRectF &island) const
{
    const PeekRow row = layoutPeekRow(island.width());
    const QPointF origin = island.topLeft();
    SymbolCatalogue::paint(painter, row.symbol.translated(origin), m_look.directionSymbol,
                           Palette::white(0.9), QFont::Medium);

    // The minutes and their unit share one baseline.
    const QRectF minutes = row.minutes.translated(origin);
    const QFont minutesFont = peekMinutesFont();
    const double baseline = centredBaseline(minutesFont, minutes.center().y());
    painter.setPen(Palette::white());
    const double figure = Typeface::fixedDigitsWidth(m_look.peekMinutes, minutesFont);
    Typeface::drawFixedDigits(painter, QPointF(minutes.left(), baseline), m_look.peekMinutes, minutesFont);
    painter.setFont(peekUnitFont());
    painter.setPen(Palette::white(0.5));
    painter.drawText(QPointF(minutes.left() + figure + M::kPeekUnitSpacing, baseline), T::kMinutesUnit);

    if (m_look.staleBadge)
        GlyphLabel::paint(painter, row.badge.translated(origin), staleBadgeStyle());

    const QRectF arrive = row.arriveBy.translated(origin);
    const QFont captionFont = arriveByCaptionFont();
    const QFontMetricsF caption(captionFont);
    painter.setFont(captionFont);
    painter.setPen(Palette::white(Palette::kFaintestDarkText));
    painter.drawText(
        QPointF(arrive.right() - caption.horizontalAdvance(T::kArriveBy), arrive.top() + caption.ascent()),
        T::kArriveBy);
    const QFont timeFont = peekArriveByFont();
    const double timeWidth = Typeface::fixedDigitsWidth(m_look.peekArriveBy, timeFont);
    painter.setPen(m_look.peekArriveByColor);
    Typeface::drawFixedDigits(
        painter,
        QPointF(arrive.right() - timeWidth,
                arrive.top() + caption.height() + M::kArriveBySpacing + QFontMetricsF(timeFont).ascent()),
        m_look.peekArriveBy, timeFont);
}

namespace {

// A dark card with the drive time, the size the embedded popover takes.
class IslandPopoverPlaceholder : public QWidget {
public:
    IslandPopoverPlaceholder(CommuteViewModel &viewModel, QWidget *parent)
        : QWidget(parent), m_viewModel(viewModel)
    {
        setAccessibleName(QStringLiteral("Commute details"));
    }
    QSize sizeHint() const override { return {384, 300}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(Typeface::font(15, QFont::DemiBold));
        painter.setPen(Palette::white(0.85));
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop,
                         m_viewModel.menuBarText());
    }

private:
    CommuteViewModel &m_viewModel;
};

} // namespace

QWidget *makeIslandPopoverPlaceholder(CommuteViewModel &viewModel, QWidget *parent)
{
    return new IslandPopoverPlaceholder(viewModel, parent);
}

} // namespace tolvane
