#include "ui/forms/PreferenceSwitch.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvane {

namespace {
namespace look {
constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
constexpr int knobInset = 2;
constexpr int labelSpacing = 12;
constexpr int verticalPadding = 3;
constexpr int focusRingGap = 1; // the ground shows between the track and its focus ring
constexpr int focusRoom = int(FocusRing::kWidth) + focusRingGap;
constexpr double disabledOpacity = 0.4;
} // namespace look
} // namespace

PreferenceSwitch::PreferenceSwitch(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_tint(Palette::settingsTint())
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // As high as its label needs at its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followEnvironment();
}

void PreferenceSwitch::setTint(const AdaptiveColor &tint)
{
    m_tint = tint;
    update();
}

QSize PreferenceSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width =
        metrics.horizontalAdvance(text()) + look::labelSpacing + look::trackWidth + 2 * look::focusRoom;
    return QSize(width, heightForWidth(width));
}

QSize PreferenceSwitch::minimumSizeHint() const
{
    // As narrow as the label's longest word allows.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const int width = widest + look::labelSpacing + look::trackWidth + 2 * look::focusRoom;
    return QSize(width, heightForWidth(width));
}

int PreferenceSwitch::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const QRect label = labelRect(width, 0);
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, std::max(1, label.width()), 0), Qt::TextWordWrap, text()).height();
    return std::max(textHeight, look::trackHeight + 2 * look::focusRoom) + 2 * look::verticalPadding;
}

QRect PreferenceSwitch::labelRect(int width, int height) const
{
    return QRect(0, 0, width - look::focusRoom - look::trackWidth - look::labelSpacing, height);
}

QRect PreferenceSwitch::trackRect() const
{
    return QRect(width() - look::focusRoom - look::trackWidth, (height() - look::trackHeight) / 2,
                 look::trackWidth, look::trackHeight);
}

void PreferenceSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(look::disabledOpacity);

    const QRect track = trackRect();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(labelRect(width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     text());

    const double radius = track.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? m_tint.resolved(scheme) : Palette::tertiaryLabel().resolved(scheme));
    painter.drawRoundedRect(QRectF(track), radius, radius);

    const double knob = track.height() - 2 * look::knobInset;
    const double knobX =
        isChecked() ? track.right() + 1 - look::knobInset - knob : track.left() + look::knobInset;
    painter.setBrush(Palette::white());
    painter.drawEllipse(QRectF(knobX, track.top() + look::knobInset, knob, knob));

    if (hasFocus()) {
        // Clear of the track, so it stands out from the ground on both sides and does not run into a
        // track of the same green that is on.
        const double room = look::focusRoom;
        FocusRing::paint(painter, QRectF(track).adjusted(-room, -room, room, room), radius + room,
                         FocusRing::settingsColor(palette().color(QPalette::Window), scheme));
    }
}

void PreferenceSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QAbstractButton::changeEvent(event);
}

void PreferenceSwitch::followEnvironment()
{
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

} // namespace tolvane
