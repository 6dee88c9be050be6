#pragma once

#include <QTimeEdit>

namespace tolvane {

// A field for a time of day that screen readers read as a spin box with its real value and range:
// the minute of the day, 0 (00:00) to 1439 (23:59). Qt reads a spin box's value and bounds from
// its "value", "minimum", "maximum" and "stepSize" properties, which a plain QTimeEdit lacks (it
// reports 0 in a range of 0..0). One tab stop: Tab and Shift+Tab leave the field (a QTimeEdit stops
// at its hour and again at its minute, which screen readers announce as the same field twice); Left
// and Right step between the hour and the minute inside it instead.
class TimeOfDayEdit : public QTimeEdit {
    Q_OBJECT
    Q_PROPERTY(int value READ minuteOfDay WRITE setMinuteOfDay)
    Q_PROPERTY(int minimum READ minimumMinute)
    Q_PROPERTY(int maximum READ maximumMinute)
    Q_PROPERTY(int stepSize READ stepSize CONSTANT)
public:
    explicit TimeOfDayEdit(QWidget *parent = nullptr);

    int minuteOfDay() const;
    // Kept within the field's range; the seconds become 0.
    void setMinuteOfDay(int minute);
    int minimumMinute() const;
    int maximumMinute() const;
    int stepSize() const { return 1; }

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace tolvane
