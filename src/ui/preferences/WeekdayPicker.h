#pragma once

#include "ui/preferences/SchedulePresenter.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

namespace tolvane {

// One round day chip: the very short day name, green and filled while selected.
class WeekdayChipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WeekdayChipButton(int weekday, QWidget *parent = nullptr);

    int weekday() const { return m_weekday; }
    void setChip(const WeekdayChip &chip);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_weekday;
};

// The seven day chips of the commute days, in the order of the locale's week. Pressing a chip
// hands the toggled selection to `onChange`; the last selected day cannot be removed.
class WeekdayPicker : public QWidget {
    Q_OBJECT
public:
    explicit WeekdayPicker(std::function<void(QSet<int>)> onChange, QWidget *parent = nullptr);

    void setChips(const QList<WeekdayChip> &chips);
    QList<WeekdayChip> chips() const { return m_chips; }
    WeekdayChipButton *chip(int weekday) const;

private:
    std::function<void(QSet<int>)> m_onChange;
    QList<WeekdayChip> m_chips;
    QList<WeekdayChipButton *> m_buttons;
};

} // namespace tolvane
