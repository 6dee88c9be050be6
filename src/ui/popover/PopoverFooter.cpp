/*
 * Runs the row at the popover's bottom, with status items on the left and a button that toggles a
 * popup on the right. New input, environment changes and timeline ticks lead to refresh(), which
 * builds a model with presentPopoverFooter and copies it into the child widgets. m_timelineDate is
 * the "now" that the age is measured against; setInput(), a tick and showEvent() each move it on.
 * The popup pointer doubles as the open flag, so it is set and cleared together with the signal
 * that reports the change.
 */
#include "ui/popover/PopoverFooter.h"

#include "platform/system/Clock.h"
#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PeriodicTimeline.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/QuickSettingsPopup.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace tolvane {

namespace M = PopoverFooterMetrics;

namespace {

// The bezel-less "…" button; its whole square takes the click. Keyboard focus draws a ring.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, double points, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_points(points)
    {
        // Lets the button take focus by Tab as well as by a click.
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    void setColor(const QColor &color, const QColor &focusColor)
    {
        m_color = color;
        m_focusColor = focusColor;
        update();
    }

    QSize sizeHint() const override
    {
        // Rounded up so that a fractional symbol box is not cut off at the edge.
        const int side = int(std::ceil(SymbolCatalogue::boxSize(m_points)));
        return {side, side};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (FocusRing::shown(this))
            Painting::strokeInsideCapsule(painter, QRectF(rect()), m_focusColor, 1.5);
        const double box = SymbolCatalogue::boxSize(m_points);
        // The widget may be slightly larger than the symbol's box after rounding, so the box is
        // centred at its exact size.
        const QRectF square(QRectF(rect()).center() - QPointF(box / 2, box / 2), QSizeF(box, box));
        SymbolCatalogue::paint(painter, square, m_symbol,
                               isDown() ? AdaptiveColor::withAlpha(m_color, 0.6) : m_color);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click at once; other keys, Space among them, are left to the base
        // class.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QString m_symbol;
    double m_points;
    QColor m_color;
    QColor m_focusColor;
};

} // namespace

// The parts are created without a parent and get one when they are added to a layout below. The
// closing refresh() uses m_status and layout(), so both have to be in place before it runs.
PopoverFooter::PopoverFooter(Clock &clock, QWidget *parent)
    : EnvironmentWidget(parent), m_clock(clock), m_timelineDate(clock.now()),
      m_timeline(new PeriodicTimeline(clock, std::chrono::seconds(M::timelineSeconds), this)),
      m_spinner(new ActivityIndicator(M::spinnerPoints, M::spinnerScale)), m_updated(new GlyphLabel),
      m_error(new GlyphLabel), m_devBadge(new GlyphLabel),
      m_button(new SymbolButton(QStringLiteral("ellipsis.circle"), M::buttonSymbolPoints))
{
    // As high as its content at its width: large text may wrap the status items.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_button->setAccessibleName(kQuickSettingsName);
    m_button->setToolTip(kQuickSettingsName);
    m_devBadge->setAccessibleName(QStringLiteral("DEV"));

    // The status items wrap onto a second line when large text leaves no room for them on one.
    m_status = new QWidget;
    auto *flow = new FlowLayout(int(M::spacing), m_status);
    flow->setCentresRows(true);
    flow->addWidget(m_spinner);
    flow->addWidget(m_updated);
    flow->addWidget(m_error);
    flow->addWidget(m_devBadge);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(M::spacing));
    // The stretch of 1 gives the spare width to the status items, which keeps the button at the
    // right edge.
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(m_button, &QAbstractButton::clicked, this,
            [this] { setQuickSettingsShown(!isQuickSettingsShown()); });
    connect(m_timeline, &PeriodicTimeline::tick, this, [this](const QDateTime &now) {
        m_timelineDate = now;
        refresh();
    });
    // The timeline runs while the footer is on screen (showEvent): a popover built ahead and the one
    // closed between openings wake nobody each minute.
    refresh();
}

PopoverFooter::~PopoverFooter()
{
    // The popup is a child window; closing it first keeps its signal from reaching a half-gone footer.
    if (m_popup) {
        disconnect(m_popup, nullptr, this, nullptr);
        // Otherwise the popup would live until the base class deletes the child widgets, when this
        // class's own members are already gone.
        delete m_popup;
    }
}

void PopoverFooter::setInput(const PopoverFooterInput &input)
{
    m_input = input;
    // An update newer than the last tick would otherwise be measured against an earlier date.
    m_timelineDate = m_clock.now();
    refresh();
}

void PopoverFooter::setQuickSettings(QuickSettingsFactory factory)
{
    // Takes effect at the next opening; a popup that is already open keeps its content.
    m_factory = std::move(factory);
}

void PopoverFooter::setQuickSettingsShown(bool shown)
{
    // Repeated calls end here without a signal. Past this check, a request to hide means that
    // m_popup is set.
    if (shown == isQuickSettingsShown())
        return;
    if (!shown) {
        // Only asks the popup to close. The handler of closed() below clears the pointer and emits
        // the signal, so each way of closing takes the same path.
        m_popup->close();
        return;
    }
    // Without a factory, or when it returns null, the popup stays closed and no signal is sent.
    if (!m_factory)
        return;
    QWidget *content = m_factory();
    if (!content)
        return;
    m_popup = new QuickSettingsPopup(content, m_button);
    // Closed by a command, an outside click, Escape or the button: the flag follows.
    connect(m_popup, &QuickSettingsPopup::closed, this, [this] {
        // A second closed() finds the pointer already null and reports nothing.
        if (m_popup) {
            // The popup is still emitting closed() at this point, so its deletion has to wait for
            // the event loop.
            m_popup->deleteLater();
            // Cleared before the signal, so a listener that asks isQuickSettingsShown() gets
            // false.
            m_popup = nullptr;
            emit quickSettingsShownChanged(false);
        }
    });
    m_popup->present();
    emit quickSettingsShownChanged(true);
}

void PopoverFooter::environmentChanged()
{
    refresh();
}

void PopoverFooter::showEvent(QShowEvent *event)
{
    EnvironmentWidget::showEvent(event);
    // The age as of now; the row is laid out again only when its text moved on while hidden.
    const QDateTime now = m_clock.now();
    const ColorScheme scheme = environment()->colorScheme();
    const bool moved = presentPopoverFooter(m_input, now, scheme, environment()->fontScale()) != m_model;
    // Moves on even when the text is unchanged, so that a later refresh, for instance after a
    // colour scheme change, does not use the date from before the footer was hidden.
    m_timelineDate = now;
    if (moved)
        refresh();
    m_timeline->start();
}

void PopoverFooter::hideEvent(QHideEvent *event)
{
    EnvironmentWidget::hideEvent(event);
    // No tick arrives while hidden and the age may fall behind; showEvent() catches up before it
    // starts the timeline again.
    m_timeline->stop();
}

// Applies the model to the children without comparing it with the previous one. A caller that
// wants to avoid a needless layout pass has to compare first, as showEvent() does.
void PopoverFooter::refresh()
{
    const ColorScheme scheme = environment()->colorScheme();
    m_model = presentPopoverFooter(m_input, m_timelineDate, scheme, environment()->fontScale());

    m_spinner->setVisible(m_model.showsSpinner);
    m_spinner->setColor(Palette::secondaryLabel().resolved(scheme));

    m_updated->setVisible(m_model.updatedText.has_value());
    GlyphLabel::Style updated;
    // An absent age empties the label as well as hiding it.
    updated.text = m_model.updatedText.value_or(QString());
    updated.font = Typeface::font(m_model.textPoints);
    updated.textColor = m_model.updatedColor;
    m_updated->setStyle(updated);
    m_updated->setAccessibleName(updated.text);

    m_error->setVisible(m_model.error.has_value());
    // Without a failure the label keeps its last style, which stays out of sight while it is
    // hidden.
    if (m_model.error) {
        GlyphLabel::Style error;
        error.symbol = m_model.error->symbol;
        error.symbolPoints = M::errorSymbolPoints;
        error.symbolColor = m_model.errorColor;
        error.text = m_model.error->label;
        error.font = Typeface::font(m_model.textPoints);
        error.textColor = m_model.errorColor;
        error.spacing = M::groupSpacing;
        m_error->setStyle(error);
        m_error->setToolTip(m_model.error->help);
        m_error->setAccessibleName(m_model.error->label);
        m_error->setAccessibleDescription(m_model.error->help);
    }

    m_devBadge->setVisible(m_model.showsDevBadge);
    GlyphLabel::Style badge;
    badge.symbol = QStringLiteral("hammer");
    badge.symbolPoints = M::devSymbolPoints;
    badge.symbolColor = m_model.devBadgeColor;
    badge.text = QStringLiteral("DEV");
    // This size is used as it is, while the age and failure texts take theirs from the model,
    // already multiplied by the font scale.
    badge.font = Typeface::font(M::devTextPoints, QFont::Bold);
    badge.textColor = m_model.devBadgeColor;
    badge.spacing = M::groupSpacing;
    badge.padding = QMarginsF(M::devHorizontalPadding, M::devVerticalPadding, M::devHorizontalPadding,
                              M::devVerticalPadding);
    badge.capsuleColor = m_model.devBadgeBackground;
    m_devBadge->setStyle(badge);

    // The header knows the button only as a QAbstractButton because SymbolButton is local to this
    // source file. The constructor creates nothing else for m_button, so the cast holds.
    static_cast<SymbolButton *>(m_button)->setColor(m_model.buttonColor, Palette::accent().resolved(scheme));
    // The status items sit one widget down: their new sizes must reach this row's measure now,
    // not after the next event-loop turn.
    m_status->updateGeometry();
    // Drops the row's cached measure; updateGeometry() then makes the parent's layout ask for the
    // new one.
    layout()->invalidate();
    updateGeometry();
}

} // namespace tolvane
