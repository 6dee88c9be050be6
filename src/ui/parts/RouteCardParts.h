#pragma once

#include "model/TrafficMood.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"
#include "ui/parts/MapsLinkOpener.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

namespace tolvane {

// What the single route card and the route list share: the card's surface, divider and hint, the
// drive-time text, and the directions button.
namespace RouteCard {

inline constexpr double cornerRadius = 6;
inline constexpr double hintPoints = 10;
inline constexpr double hintPadding = 8;
inline constexpr double directionsPoints = 12;
inline const QString directionsSymbol = QStringLiteral("arrow.triangle.turn.up.right.circle");

// The card's colours in one scheme.
struct Chrome {
    QColor fill;
    QColor stroke;
    QColor divider;
    QColor hint;
    friend bool operator==(const Chrome &, const Chrome &) = default;
};
Chrome chrome(ColorScheme scheme);

// The directions button: its symbol's tint and its help text ("Open in Apple Maps").
struct Directions {
    QColor tint;
    QString help;
    friend bool operator==(const Directions &, const Directions &) = default;
};
Directions directions(MapsApp app, ColorScheme scheme);

// The rounded minutes of `seconds` as "41 min", "1h 5m", "2h".
QString driveTimeText(double seconds);

QFont hintFont();

// Fills the card's rounded surface; strokeCard() draws its border on top of the content.
void fillCard(QPainter &painter, const QRectF &rect, const Chrome &chrome);
void strokeCard(QPainter &painter, const QRectF &rect, const Chrome &chrome);
// A one-point divider across `width` at `y`.
void drawDivider(QPainter &painter, double left, double width, double y, const Chrome &chrome);

// `text` broken into lines of at most `width` at word boundaries; with `maxLines` (> 0) the last
// line kept ends in an ellipsis when text is left over.
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines = 0);

} // namespace RouteCard

// Calls `refresh` whenever the environment in effect for `widget` changes (colour scheme, font
// scale), also when the widget moves under another environment or one was installed above it
// since the last show.
class EnvironmentWatch : public QObject {
    Q_OBJECT
public:
    EnvironmentWatch(QWidget *widget, std::function<void()> refresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reconnect();

    QWidget *m_widget;
    std::function<void()> m_refresh;
    QMetaObject::Connection m_connection;
};

// A button drawn by its owner, without press feedback: reached by Tab (not by clicking), pressed
// by Space, Return or Enter, showing a focus ring while it has keyboard focus.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The focus ring inside `rect`, when focused.
    void paintFocusRing(QPainter &painter, const QRectF &rect, double radius) const;
    ColorScheme colorScheme() const;
};

// The small directions symbol that opens the route in the user's maps application. Takes its own
// clicks: they never reach the card or row under it.
class DirectionsButton : public PlainButton {
    Q_OBJECT
public:
    explicit DirectionsButton(QWidget *parent = nullptr);

    void setDirections(const RouteCard::Directions &directions);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RouteCard::Directions m_directions;
};

} // namespace tolvane
