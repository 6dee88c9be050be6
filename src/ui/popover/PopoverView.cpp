/*
 * Shows the popover as a column of parts and keeps it in step with the engine, the settings and
 * the environment. Changes go through a coalescer to refresh, which builds one model, hands each
 * part its share and measures the height last. Opening or closing the map follows the same path,
 * but is flushed at once with an animation stored for that single refresh. Coming on screen picks
 * new phrases and starts a new fitting pass before it refreshes. The view also paints its own
 * ground, glow and border, unless it is embedded in the notch.
 */
#include "ui/popover/PopoverView.h"

#include "engine/CommuteViewModel.h"
#include "logging/DiagnosticsService.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/popover/MapToggle.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/PopoverHeader.h"
#include "ui/popover/PopoverWindowFitter.h"
#include "ui/popover/QuickSettingsView.h"
#include "ui/popover/RouteListView.h"
#include "ui/popover/SingleRouteCard.h"

#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane {

namespace {

namespace M = PopoverMetrics;

// Closing the map settles quickly; opening it or moving it to another route bounces a little.
Animation closeMapAnimation()
{
    return Animation::spring(0.3, 0.85);
}

Animation openMapAnimation()
{
    return Animation::spring(0.35, 0.75);
}

QColor glowColorOf(TrafficMood mood)
{
    return Palette::moodAccent(mood);
}

} // namespace

PopoverView::PopoverView(CommuteViewModel &viewModel, Clock &clock, Options options, QWidget *parent)
    : EnvironmentWidget(parent), m_viewModel(viewModel), m_clock(clock), m_options(options),
      m_coalescer(new RedrawCoalescer([this] { refresh(); }, this)), m_header(new PopoverHeader),
      m_badge(new MoodBadge), m_card(new SingleRouteCard), m_list(new RouteListView(viewModel.settings())),
      m_map(new ExpandableMapView(options.baseMap)), m_footer(new PopoverFooter(clock))
{
    setObjectName(QStringLiteral("popover-view"));
    // The view itself holds the focus when the popover opens, so the keyboard works at once but no
    // control looks pressed; Tab then moves into the controls and their rings show.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Tolvane"));
    // Focusable, so a panel for screen readers rather than a filler they would stop at blind.
    AccessibleRoles::setRole(this, QAccessible::Pane);
    setFixedWidth(int(options.embedInNotch ? M::notchWidth : M::width));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without this flag a surrounding layout would not ask heightForWidth, and the wrapped texts
    // would not count towards the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(M::padding), int(M::padding), int(M::padding), int(M::padding));
    column->setSpacing(int(M::spacing));
    // The height follows the width (wrapping texts); the host window sizes the view to its hint,
    // so the column's tallest (narrowest) shape must not become a minimum.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    // The parts were created without a parent; adding them to this layout makes the view their
    // parent, and so their owner.
    column->addWidget(m_header);
    column->addWidget(m_badge, 0, Qt::AlignLeft);
    column->addWidget(m_card);
    column->addWidget(m_list);
    column->addWidget(m_map);
    column->addWidget(m_footer);

    // The route is read from the model at the time of the tap, so the handler follows later
    // refreshes. The check covers a model without a card.
    m_card->setOnTap([this] {
        if (m_model.card)
            toggleMap(m_model.card->route);
    });
    m_list->setOnRouteTap([this](const Route &route) { toggleMap(route); });
    // The map's own open and close requests also go through setShowMap, so m_local.showMap stays
    // the one record of whether it is open.
    m_map->setOnExpandedChange(
        [this](bool expanded) { setShowMap(expanded, expanded ? openMapAnimation() : closeMapAnimation()); });
    m_footer->setQuickSettings([this] { return new QuickSettingsView(m_viewModel); });

    // In the notch m_fitter is left unset, and measure then only records the height.
    if (!options.embedInNotch)
        m_fitter = new PopoverWindowFitter(this);

    // These lists decide when the popover redraws. A new input to readPopoverState needs its
    // change signal here, or a change to it waits until something else causes a refresh.
    CommuteViewModel *engine = &m_viewModel;
    for (const auto signal :
         {&CommuteViewModel::currentResultChanged, &CommuteViewModel::directionChanged,
          &CommuteViewModel::isLoadingChanged, &CommuteViewModel::consecutiveFailuresChanged,
          &CommuteViewModel::lastUpdatedChanged, &CommuteViewModel::lastErrorKindChanged,
          &CommuteViewModel::isDevModeChanged, &CommuteViewModel::selectedRouteIDChanged,
          &CommuteViewModel::pendingDirectionChanged, &CommuteViewModel::moodChanged,
          &CommuteViewModel::moodExplanationChanged, &CommuteViewModel::moodPhraseChanged,
          &CommuteViewModel::providerChanged})
        m_coalescer->watch(engine, signal);
    const SettingsStore *settings = &m_viewModel.settings();
    for (const auto signal :
         {&SettingsStore::preferredMapsAppChanged, &SettingsStore::developerModeEnabledChanged,
          &SettingsStore::devAddressOverrideEnabledChanged, &SettingsStore::baselineSourceChanged,
          &SettingsStore::baselineToWorkTimeChanged, &SettingsStore::baselineToHomeTimeChanged,
          &SettingsStore::homeCoordinateChanged, &SettingsStore::workCoordinateChanged,
          &SettingsStore::devHomeCoordinateChanged, &SettingsStore::devWorkCoordinateChanged,
          &SettingsStore::homeAddressChanged, &SettingsStore::workAddressChanged,
          &SettingsStore::devHomeAddressChanged, &SettingsStore::devWorkAddressChanged})
        m_coalescer->watch(settings, signal);
    // Gives the parts content and the view a height before it is first shown. The two phrases are
    // still empty at this point; showEvent picks them.
    refresh();
}

void PopoverView::environmentChanged()
{
    // The overrides decide the mood and the collapse; the parts follow the scheme themselves.
    m_coalescer->request();
}

void PopoverView::flush()
{
    m_coalescer->flush();
}

void PopoverView::refresh()
{
    // Overrides and state are read afresh each time, so a refresh depends on no earlier model and
    // several changes can share one.
    const PopoverOverrides overrides = PopoverOverrides::from(environment()->devDesignOverrides());
    m_model = presentPopover(readPopoverState(m_viewModel, m_clock.now()), m_local, overrides);

    m_header->setContent(m_model.direction, m_model.isSwitching, m_model.status, m_model.mood);
    // A part without content is hidden and keeps its previous inputs; it gets new ones before they
    // are needed again, in the refresh that shows it.
    m_badge->setVisible(m_model.badge.has_value());
    if (m_model.badge)
        m_badge->setContent(m_model.badge->mood, m_model.badge->phrase, m_model.badge->delayMinutes,
                            m_model.badge->explanation);
    m_card->setVisible(m_model.card.has_value());
    if (m_model.card)
        m_card->setInputs(*m_model.card);
    m_list->setVisible(m_model.list.has_value());
    if (m_model.list)
        m_list->setInputs(*m_model.list);
    // The map receives inputs in every refresh, default ones when there is no result, so that it
    // does not keep the routes of an earlier one.
    m_map->setInputs(m_model.map.value_or(ExpandableMapInputs{}), m_mapAnimation);
    // The animation serves one refresh. If it stayed set, the next ordinary data update would
    // animate the map too.
    m_mapAnimation = Animation::none();
    m_footer->setInput(m_model.footer);

    // Guarded by the mood, because refreshes for other reasons would otherwise restart the fade
    // each time.
    if (m_glowMood != m_model.mood) {
        // A fade starts from the colour now on screen, not from the previous mood's full accent,
        // so a mood change in the middle of a fade causes no jump.
        const QColor to = glowColorOf(m_model.mood);
        // The first mood is there from the start: nothing to fade from.
        const QColor from = m_glowMood ? m_glowColor : to;
        m_glowMood = m_model.mood;
        // The old fade must end first, or two animations would write m_glowColor in turn.
        if (m_glowAnimation)
            m_glowAnimation->stop();
        m_glowAnimation = animateValue(this, 0, 1, from == to ? Animation::none() : Animation::easeInOut(0.6),
                                       [this, from, to](double t) {
            m_glowColor = mixedColor(from, to, t);
            update();
        });
    }
    // Comes last, since visibility and texts set above change the height.
    measure();
}

void PopoverView::measure()
{
    // Hiding a part or changing its text only marks the layout as outdated; activating it makes
    // the height below include those changes.
    if (QLayout *column = layout())
        column->activate();
    const double height = heightForWidth(width());
    m_contentHeight = height;
    if (m_fitter)
        m_fitter->update(m_fitPass, height);
}

int PopoverView::heightForWidth(int width) const
{
    // The layout's margins are included: at a width of 320 the parts are measured at 320 - 2 * 20
    // = 280, and in the notch, at 384, they get 344.
    return layout() ? layout()->totalHeightForWidth(width) : 0;
}

QSize PopoverView::sizeHint() const
{
    // Starts from the intended width, not the current one, so the hint is right before the view
    // has been sized.
    const int width = int(m_options.embedInNotch ? M::notchWidth : M::width);
    return {width, heightForWidth(width)};
}

void PopoverView::toggleMap(const Route &tapped)
{
    // The qualifier picks the free function, which this member's name would otherwise hide. Its
    // answer is whether the map is to be shown after the tap.
    const bool shown = tolvane::toggleMap(m_viewModel, m_local.showMap, tapped);
    setShowMap(shown, shown ? openMapAnimation() : closeMapAnimation());
}

// Both values must be stored before the flush, because refresh reads them there. Requesting and
// flushing together applies the change now and not with the next coalesced redraw.
void PopoverView::setShowMap(bool shown, const Animation &animation)
{
    m_local.showMap = shown;
    m_mapAnimation = animation;
    m_coalescer->request();
    m_coalescer->flush();
}

void PopoverView::showEvent(QShowEvent *event)
{
    EnvironmentWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They are not a new opening, so phrases, focus and fitting pass stay as they are.
    if (event->spontaneous())
        return;
    // The engine is asked directly because m_model still holds the last refresh, whose mood may be
    // out of date; the loading phrase has to suit the current one.
    const TrafficMood mood =
        displayedMood(m_viewModel.mood(), PopoverOverrides::from(environment()->devDesignOverrides()));
    // Cleared before the focus is set, so that focus given here does not count as keyboard
    // navigation and draws no ring.
    window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    setFocus(Qt::PopupFocusReason);
    m_local.loadingPhrase = randomPhrase(mood);
    m_local.errorPhrase = EmptyState::randomErrorPhrase();
    // Raised before the refresh below, so the height measured there reaches the fitter under the
    // new pass number.
    ++m_fitPass;
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.breadcrumb(kMenuOpenedLine, LogLevel::info, LogCategory::ui);
    diagnostics.log(kMenuOpenedLine, LogLevel::info, LogCategory::ui);
    // The new phrases have to be in place by now, since this refresh copies them into the header.
    m_coalescer->request();
    m_coalescer->flush();

    if (m_options.captureActive && !m_options.embedInNotch) {
        // The timer is created once and reused. Starting it again on a later opening restarts the
        // full wait.
        if (!m_captureTimer) {
            m_captureTimer = new QTimer(this);
            m_captureTimer->setSingleShot(true);
            m_captureTimer->setTimerType(Qt::PreciseTimer);
            m_captureTimer->setInterval(kCaptureMapDelayMs);
            connect(m_captureTimer, &QTimer::timeout, this,
                    [this] { setShowMap(true, Animation::easeInOut()); });
        }
        m_captureTimer->start();
    }
}

void PopoverView::hideEvent(QHideEvent *event)
{
    EnvironmentWidget::hideEvent(event);
    // Going away before the capture wait ends still leaves the map open.
    if (!event->spontaneous() && m_captureTimer && m_captureTimer->isActive()) {
        // Stopped first, so the timeout cannot open the map a second time. No animation is used
        // because the view is leaving the screen.
        m_captureTimer->stop();
        setShowMap(true, Animation::none());
    }
}

void PopoverView::resizeEvent(QResizeEvent *event)
{
    EnvironmentWidget::resizeEvent(event);
    // A new width wraps the texts differently, so the height has to be worked out again.
    measure();
}

void PopoverView::mousePressEvent(QMouseEvent *event)
{
    // A click puts the keyboard aside: rings show again only once the user tabs.
    window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    EnvironmentWidget::mousePressEvent(event);
}

void PopoverView::setPanelFrame(PanelLook::Frame frame)
{
    if (frame == m_panelFrame)
        return;
    m_panelFrame = frame;
    update();
}

void PopoverView::paintEvent(QPaintEvent *)
{
    // Embedded in the notch, the view paints neither ground, glow nor border.
    if (m_options.embedInNotch)
        return;
    const ColorScheme scheme = environment()->colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath all;
    if (m_panelFrame == PanelLook::Frame::rounded) {
        all = Painting::continuousRoundedRect(QRectF(rect()), PanelLook::cornerRadius);
        // The clip keeps the glow, which is larger than its corner, inside the rounded outline.
        painter.setClipPath(all);
    } else {
        all.addRect(QRectF(rect()));
    }
    paintGround(painter, all, scheme);
    // The clip is lifted before the border is drawn, so that it does not cut into the edge of the
    // hairline.
    painter.setClipping(false);
    if (m_panelFrame == PanelLook::Frame::rounded) {
        Painting::strokeInsideRoundedRect(painter, QRectF(rect()), PanelLook::cornerRadius,
                                          PanelLook::hairline().resolved(scheme), 1);
    } else if (m_panelFrame == PanelLook::Frame::plainBorder) {
        // Antialiasing would spread the one-pixel line over neighbouring pixels.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(PanelLook::plainBorder().resolved(scheme), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one column and one row beyond the rectangle's size. For a view 320
        // wide the rectangle is made 319, and the right line falls on column 319, the last visible
        // one.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PopoverView::paintGround(QPainter &painter, const QPainterPath &all, ColorScheme scheme)
{
    Painting::fillVerticalGradient(painter, all, Palette::backgroundTop().resolved(scheme),
                                   Palette::backgroundBottom().resolved(scheme));

    // The mood's glow overhangs the top-right corner; the dark accent in both schemes.
    const double radius = M::glowDiameter / 2;
    // With a radius of 80 and an overhang of 40, a view 320 wide gets its centre at (280, 40). The
    // circle then reaches 40 beyond the top and the right edge.
    const QPointF centre(width() - radius + M::glowOverhang, radius - M::glowOverhang);
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, AdaptiveColor::withAlpha(m_glowColor, M::glowOpacity));
    // Fades to the same colour at zero alpha, so the hue stays constant up to the rim.
    glow.setColorAt(1, AdaptiveColor::withAlpha(m_glowColor, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace tolvane
