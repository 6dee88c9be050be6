#pragma once

#include "ui/forms/SettingsPaneForm.h"
#include "ui/preferences/SchedulePresenter.h"

#include <functional>
#include <optional>

class QComboBox;

namespace tolvane {

class FormLabel;
class RedrawCoalescer;
class SettingsSection;
class SettingsStore;
class WeekdayPicker;

// A thin bar of how much of the free monthly allowance the estimate takes.
class UsageBar : public QWidget {
    Q_OBJECT
public:
    explicit UsageBar(QWidget *parent = nullptr);
    void setUsage(double fraction, UsageTone tone);
    double fraction() const { return m_fraction; }
    UsageTone tone() const { return m_tone; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    UsageTone m_tone = UsageTone::green;
};

// The Schedule pane: the commute days, the morning and evening windows, the two polling intervals
// and, while an access key is in effect, the monthly Mapbox request estimate. Every control writes
// straight into the settings; the pane keeps nothing of its own.
class SchedulePane : public SettingsPaneForm {
    Q_OBJECT
public:
    explicit SchedulePane(SettingsStore &settings, QWidget *parent = nullptr);

    const ScheduleModel &model() const { return m_model; }
    // Applies a pending redraw now.
    void flush();

    WeekdayPicker *weekdayPicker() const { return m_days; }
    QComboBox *morningStart() const { return m_morningStart; }
    QComboBox *morningEnd() const { return m_morningEnd; }
    QComboBox *eveningStart() const { return m_eveningStart; }
    QComboBox *eveningEnd() const { return m_eveningEnd; }
    QComboBox *commuteInterval() const { return m_commuteInterval; }
    QComboBox *offPeakInterval() const { return m_offPeakInterval; }
    SettingsSection *howOftenSection() const { return m_howOften; }
    QWidget *estimateRow() const { return m_estimateRow; }
    FormLabel *estimateText() const { return m_estimateText; }

private:
    // `write` stores the chosen time of day, in minutes after midnight.
    QComboBox *timePicker(const QString &accessibleName, std::function<void(int)> write);
    // `write` stores the chosen interval, in seconds.
    QComboBox *intervalPicker(const QList<IntervalOption> &options, std::function<void(double)> write);
    QWidget *commuteWindow(QComboBox *start, QComboBox *end);
    void refresh();

    SettingsStore &m_settings;
    RedrawCoalescer *m_coalescer = nullptr;
    ScheduleModel m_model;
    std::optional<ScheduleModel> m_applied;

    WeekdayPicker *m_days = nullptr;
    QComboBox *m_morningStart = nullptr;
    QComboBox *m_morningEnd = nullptr;
    QComboBox *m_eveningStart = nullptr;
    QComboBox *m_eveningEnd = nullptr;
    QComboBox *m_commuteInterval = nullptr;
    QComboBox *m_offPeakInterval = nullptr;
    SettingsSection *m_howOften = nullptr;
    QWidget *m_estimateRow = nullptr;
    FormLabel *m_estimateText = nullptr;
    UsageBar *m_estimateBar = nullptr;
};

} // namespace tolvane
