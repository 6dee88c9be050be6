#include "ui/preferences/WeekdayPicker.h"

#include "ui/forms/SettingsStyle.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvane {

namespace {
namespace look {
constexpr int chipSide = 26;
constexpr int spacing = 4;
constexpr double textPoints = 11;
constexpr double borderOpacity = 0.3;
constexpr double focusRingInset = 2;
} // namespace look

QSet<int> selectionOf(const QList<WeekdayChip> &chips)
{
    QSet<int> days;
    for (const WeekdayChip &chip : chips) {
        if (chip.selected)
            days.insert(chip.weekday);
    }
    return days;
}
} // namespace

WeekdayChipButton::WeekdayChipButton(int weekday, QWidget *parent)
    : QAbstractButton(parent), m_weekday(weekday)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The picker decides what a press does; the button only shows the day's state.
    setAutoExclusive(false);
}

void WeekdayChipButton::setChip(const WeekdayChip &chip)
{
    setText(chip.symbol);
    setAccessibleName(chip.name);
    setChecked(chip.selected);
    update();
}

QSize WeekdayChipButton::sizeHint() const
{
    // Grows with the desktop's text, like the letter inside.
    const int side = qRound(look::chipSide * Typeface::desktopTextScale());
    return QSize(side, side);
}

void WeekdayChipButton::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    const bool selected = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::settingsTint().resolved(scheme));
    } else {
        painter.setPen(QPen(Palette::secondaryLabel().withOpacity(look::borderOpacity).resolved(scheme), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(circle);
    if (hasFocus()) {
        // Inside the chip, clear of its edge, so the ring lies on one colour only: in the ink of a
        // chosen day's fill, or in the window's ring colour on the ground inside an open one.
        const QColor ring = selected ? Palette::inkOn(Palette::settingsTint().resolved(scheme))
                                     : FocusRing::settingsColor(palette().color(QPalette::Window), scheme);
        painter.setPen(QPen(ring, FocusRing::kWidth));
        painter.setBrush(Qt::NoBrush);
        const double inset = look::focusRingInset + FocusRing::kWidth / 2;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
    painter.setFont(SettingsStyle::font(look::textPoints, selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(selected ? Palette::onSettingsTint() : Palette::secondaryLabel().resolved(scheme));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

WeekdayPicker::WeekdayPicker(std::function<void(QSet<int>)> onChange, QWidget *parent)
    : QWidget(parent), m_onChange(std::move(onChange))
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::spacing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

WeekdayChipButton *WeekdayPicker::chip(int weekday) const
{
    for (WeekdayChipButton *button : m_buttons) {
        if (button->weekday() == weekday)
            return button;
    }
    return nullptr;
}

void WeekdayPicker::setChips(const QList<WeekdayChip> &chips)
{
    const bool sameOrder =
        chips.size() == m_chips.size() &&
        std::equal(chips.begin(), chips.end(), m_chips.begin(),
                   [](const WeekdayChip &a, const WeekdayChip &b) { return a.weekday == b.weekday; });
    m_chips = chips;
    if (!sameOrder) {
        qDeleteAll(m_buttons);
        m_buttons.clear();
        for (const WeekdayChip &entry : chips) {
            auto *button = new WeekdayChipButton(entry.weekday, this);
            connect(button, &QAbstractButton::clicked, this, [this, weekday = entry.weekday] {
                const QSet<int> next = SchedulePresenter::toggledDays(selectionOf(m_chips), weekday);
                // The chip flips itself on a click; the settings decide what it shows.
                if (WeekdayChipButton *pressed = chip(weekday))
                    pressed->setChecked(selectionOf(m_chips).contains(weekday));
                if (m_onChange)
                    m_onChange(next);
            });
            layout()->addWidget(button);
            m_buttons.append(button);
        }
    }
    for (int i = 0; i < chips.size(); ++i)
        m_buttons[i]->setChip(chips[i]);
}

} // namespace tolvane
