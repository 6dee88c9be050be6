/*
 * Gives route cards their colours, text wrapping and painting steps, and defines the small widgets
 * used on them. The RouteCard functions keep no state: a caller gets a Chrome for the current
 * scheme and passes it to each painting call, so it must fetch a new one when the scheme changes.
 * EnvironmentWatch signals that moment. The directions button likewise paints with the tint last
 * given to setDirections(), while the focus ring looks up its colour at each paint.
 */
#include "ui/parts/RouteCardParts.h"

#include "model/DurationFormat.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PopoverColors.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tolvane {

namespace RouteCard {

Chrome chrome(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor separator = Palette::separator().resolved(scheme);
    return Chrome{
        dark ? Palette::white(0.02) : Palette::black(0.02),
        dark ? Palette::white(0.06) : Palette::black(0.05),
        AdaptiveColor::withAlpha(separator, dark ? 0.06 : 0.08),
        Palette::faintText(0.2, 0.2).resolved(scheme),
    };
}

Directions directions(MapsApp app, ColorScheme scheme)
{
    const QColor tint = PopoverColors::faint(0.3, 0.6).resolved(scheme);
    return Directions{tint, QStringLiteral("Open in ") + (app == MapsApp::googleMaps
                                                              ? QStringLiteral("Google Maps")
                                                              : QStringLiteral("Apple Maps"))};
}

QString driveTimeText(double seconds)
{
    return DurationFormat::format(DurationFormat::roundedMinutes(seconds), QStringLiteral(" min"),
                                  QStringLiteral(" "));
}

QFont hintFont()
{
    return Typeface::font(hintPoints, QFont::Medium);
}

void fillCard(QPainter &painter, const QRectF &rect, const Chrome &chrome)
{
    painter.fillPath(Painting::continuousRoundedRect(rect, cornerRadius), chrome.fill);
}

void strokeCard(QPainter &painter, const QRectF &rect, const Chrome &chrome)
{
    Painting::strokeInsideRoundedRect(painter, rect, cornerRadius, chrome.stroke, 1);
}

void drawDivider(QPainter &painter, double left, double width, double y, const Chrome &chrome)
{
    painter.fillRect(QRectF(left, y, width, 1), chrome.divider);
}

QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than `width` is broken inside the word instead of running over the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it has to be set before the
        // line's length is read below.
        line.setLineWidth(width);
        // With maxLines 2, the first pass appends a normal line and the second finds one line
        // stored and comes in here; with maxLines 1 the first pass already does. With 0 this
        // branch is not entered and the whole text is laid out.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last line takes the rest of the text, elided to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            // Text that fits comes back unchanged, so the ellipsis appears just when something is
            // cut. The line is elided from the whole remainder and not from its own wrapped part,
            // which would fit and hide that more follows.
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Drops the space at which the line was broken, which would otherwise count when the line
        // is measured or aligned.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace RouteCard

// The watch is a child of `widget` and is destroyed with it, so callers need not keep or delete
// it. Construction connects but does not call `refresh`; the widget has to set up its first look
// itself.
EnvironmentWatch::EnvironmentWatch(QWidget *widget, std::function<void()> refresh)
    : QObject(widget), m_widget(widget), m_refresh(std::move(refresh))
{
    widget->installEventFilter(this);
    reconnect();
}

bool EnvironmentWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        // Reconnects first, so the watch already listens to the new environment when `refresh`
        // runs. The callback runs on each show, even when nothing changed, so it must be fit to be
        // repeated.
        reconnect();
        m_refresh();
    }
    // The event is only observed; returning true would keep it from the widget.
    return false;
}

void EnvironmentWatch::reconnect()
{
    // Without this, each show would add one more connection and one more refresh per change. On
    // the first call the handle is empty and disconnecting it does nothing.
    disconnect(m_connection);
    m_connection =
        connect(ViewEnvironment::of(m_widget), &ViewEnvironment::changed, this, [this] { m_refresh(); });
}

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void PlainButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click on the key press and stop here, so the event does not travel on to a
    // parent. Other keys, Space among them, are left to QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PlainButton::paintFocusRing(QPainter &painter, const QRectF &rect, double radius) const
{
    if (!FocusRing::shown(this)) {
        return;
    }
    Painting::strokeInsideRoundedRect(painter, rect, radius, Palette::accent().resolved(colorScheme()), 1.5);
}

ColorScheme PlainButton::colorScheme() const
{
    return ViewEnvironment::of(this)->colorScheme();
}

DirectionsButton::DirectionsButton(QWidget *parent) : PlainButton(parent)
{}

void DirectionsButton::setDirections(const RouteCard::Directions &directions)
{
    // Setting the same value again costs no repaint, so owners can call this on every refresh.
    if (directions == m_directions) {
        return;
    }
    m_directions = directions;
    setToolTip(directions.help);
    // The button shows a symbol without text, so the help sentence doubles as its name for screen
    // readers.
    setAccessibleName(directions.help);
    update();
}

QSize DirectionsButton::sizeHint() const
{
    const int side = int(std::ceil(SymbolCatalogue::boxSize(RouteCard::directionsPoints)));
    return {side, side};
}

void DirectionsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolCatalogue::paint(painter, QRectF(rect()), RouteCard::directionsSymbol, m_directions.tint);
    // Half the height as radius makes the ring a circle at the square size sizeHint() asks for.
    paintFocusRing(painter, QRectF(rect()), height() / 2.0);
}

} // namespace tolvane
