#include "ui/preferences/SchedulePane.h"

#include "settings/SettingsStore.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/FocusedWheel.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/WeekdayPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane {

namespace {
namespace look {
constexpr int windowSpacing = 8;
constexpr int estimateSpacing = 6;
constexpr int estimatePadding = 2;
constexpr int barHeight = 5;
} // namespace look

void select(QComboBox *picker, std::optional<int> index)
{
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(index.value_or(-1));
}
} // namespace

UsageBar::UsageBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::setUsage(double fraction, UsageTone tone)
{
    m_fraction = fraction;
    m_tone = tone;
    update();
}

QSize UsageBar::sizeHint() const
{
    return QSize(200, look::barHeight);
}

void UsageBar::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - look::barHeight) / 2.0, width(), look::barHeight);
    painter.fillPath(Painting::capsule(track), Palette::quaternaryLabel().resolved(scheme));
    if (m_fraction > 0) {
        QRectF filled = track;
        filled.setWidth(std::max(track.height(), track.width() * m_fraction));
        painter.fillPath(Painting::capsule(filled), SchedulePresenter::usageColor(m_tone).resolved(scheme));
    }
}

SchedulePane::SchedulePane(SettingsStore &settings, QWidget *parent)
    : SettingsPaneForm(parent), m_settings(settings)
{
    using namespace ScheduleText;

    auto *days = new SettingsSection(commuteDaysTitle);
    m_days = new WeekdayPicker([this](const QSet<int> &selection) { m_settings.setCommuteDays(selection); });
    m_days->setAccessibleName(watchTrafficOn);
    days->addRow(watchTrafficOn, m_days);
    addSection(days);

    auto *windows = new SettingsSection(commuteWindowsTitle, commuteWindowsFooter);
    // Two separate changes, hour first.
    m_morningStart = timePicker(morning + QStringLiteral(" start"), [this](int minutes) {
        m_settings.setMorningStartHour(minutes / 60);
        m_settings.setMorningStartMinute(minutes % 60);
    });
    m_morningEnd = timePicker(morning + QStringLiteral(" end"), [this](int minutes) {
        m_settings.setMorningEndHour(minutes / 60);
        m_settings.setMorningEndMinute(minutes % 60);
    });
    m_eveningStart = timePicker(evening + QStringLiteral(" start"), [this](int minutes) {
        m_settings.setEveningStartHour(minutes / 60);
        m_settings.setEveningStartMinute(minutes % 60);
    });
    m_eveningEnd = timePicker(evening + QStringLiteral(" end"), [this](int minutes) {
        m_settings.setEveningEndHour(minutes / 60);
        m_settings.setEveningEndMinute(minutes % 60);
    });
    windows->addRow(new FormLabel(morning), commuteWindow(m_morningStart, m_morningEnd));
    windows->addRow(new FormLabel(evening), commuteWindow(m_eveningStart, m_eveningEnd));
    addSection(windows);

    m_howOften = new SettingsSection(howOftenTitle);
    m_commuteInterval =
        intervalPicker(SchedulePresenter::commuteIntervals(),
                       [this](double seconds) { m_settings.setCommutePollingInterval(seconds); });
    m_offPeakInterval =
        intervalPicker(SchedulePresenter::offPeakIntervals(),
                       [this](double seconds) { m_settings.setOffPeakPollingInterval(seconds); });
    m_howOften->addRow(duringACommute, m_commuteInterval);
    m_howOften->addRow(restOfTheDay, m_offPeakInterval);

    auto *estimate = new QWidget;
    auto *estimateColumn = new QVBoxLayout(estimate);
    estimateColumn->setContentsMargins(0, look::estimatePadding, 0, look::estimatePadding);
    estimateColumn->setSpacing(look::estimateSpacing);
    auto *estimateLine = new QHBoxLayout;
    estimateLine->addWidget(new FormLabel(estimatedUse), 0, Qt::AlignBaseline);
    estimateLine->addStretch(1);
    m_estimateText = new FormLabel(QString(), Palette::secondaryLabel());
    m_estimateText->setObjectName(QStringLiteral("estimate"));
    m_estimateText->setFont(SettingsStyle::valueFont());
    estimateLine->addWidget(m_estimateText, 0, Qt::AlignBaseline);
    estimateColumn->addLayout(estimateLine);
    m_estimateBar = new UsageBar;
    estimateColumn->addWidget(m_estimateBar);
    m_estimateRow = m_howOften->addRow(estimate);
    addSection(m_howOften);

    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    for (const auto signal :
         {&SettingsStore::commuteDaysChanged, &SettingsStore::morningStartHourChanged,
          &SettingsStore::morningStartMinuteChanged, &SettingsStore::morningEndHourChanged,
          &SettingsStore::morningEndMinuteChanged, &SettingsStore::eveningStartHourChanged,
          &SettingsStore::eveningStartMinuteChanged, &SettingsStore::eveningEndHourChanged,
          &SettingsStore::eveningEndMinuteChanged, &SettingsStore::commutePollingIntervalChanged,
          &SettingsStore::offPeakPollingIntervalChanged, &SettingsStore::mapboxAPIKeyChanged,
          &SettingsStore::mapboxKeySourceChanged})
        m_coalescer->watch(&m_settings, signal);
    refresh();
}

void SchedulePane::flush()
{
    m_coalescer->flush();
}

QComboBox *SchedulePane::timePicker(const QString &accessibleName, std::function<void(int)> write)
{
    auto *picker = new QComboBox;
    picker->setAccessibleName(accessibleName);
    takeWheelOnlyWhenFocused(picker);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setMaxVisibleItems(12);
    for (const TimeSlot &slot : SchedulePresenter::timeSlots())
        picker->addItem(slot.label, slot.value());
    connect(picker, &QComboBox::activated, this, [this, picker, write = std::move(write)](int index) {
        write(picker->itemData(index).toInt());
        // A slot chosen while the stored time was off the grid must show at once.
        refresh();
    });
    return picker;
}

QComboBox *SchedulePane::intervalPicker(const QList<IntervalOption> &options, std::function<void(double)> write)
{
    auto *picker = new QComboBox;
    takeWheelOnlyWhenFocused(picker);
    for (const IntervalOption &option : options)
        picker->addItem(option.label, option.seconds);
    connect(picker, &QComboBox::activated, this,
            [picker, write = std::move(write)](int index) { write(picker->itemData(index).toDouble()); });
    return picker;
}

QWidget *SchedulePane::commuteWindow(QComboBox *start, QComboBox *end)
{
    auto *window = new QWidget;
    auto *line = new QHBoxLayout(window);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::windowSpacing);
    line->addWidget(start);
    line->addWidget(new FormLabel(ScheduleText::to, Palette::secondaryLabel()));
    line->addWidget(end);
    return window;
}

void SchedulePane::refresh()
{
    m_model = SchedulePresenter::present(m_settings);
    if (m_applied && *m_applied == m_model)
        return;
    m_applied = m_model;
    m_days->setChips(m_model.days);
    select(m_morningStart, m_model.morningStart);
    select(m_morningEnd, m_model.morningEnd);
    select(m_eveningStart, m_model.eveningStart);
    select(m_eveningEnd, m_model.eveningEnd);
    select(m_commuteInterval, m_model.commuteInterval);
    select(m_offPeakInterval, m_model.offPeakInterval);
    m_howOften->setFooter(m_model.howOftenFooter);
    m_estimateRow->setVisible(m_model.estimate.has_value());
    if (m_model.estimate) {
        m_estimateText->setText(m_model.estimate->text);
        m_estimateBar->setUsage(m_model.estimate->fraction, m_model.estimate->tone);
        m_estimateBar->setAccessibleName(ScheduleText::estimatedUse);
        m_estimateBar->setAccessibleDescription(m_model.estimate->text);
    }
}

} // namespace tolvane
