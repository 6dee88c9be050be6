/*
 * Builds a modal dialog that edits the stored mood thresholds live and shows which mood a trial
 * drive would get. A slider movement goes through editRatio or editFloor into the settings store;
 * refresh then reads the store back, has presentMoodThresholdSheet compute the model and writes it
 * to the widgets. Typing in the preview fields changes only m_preview. Because edits are stored at
 * once, the first show captures the tuning, reject writes it back and accept merely closes. The
 * constructor must create the widgets before applyScheme and refresh run, since both use them.
 */
#include "ui/preferences/MoodThresholdSheet.h"

#include "engine/CommuteViewModel.h"
#include "settings/SettingsStore.h"
#include "ui/forms/FormDecorations.h"
#include "ui/kit/FocusedWheel.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ThresholdPalette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

// How the sheet looks, in one place. Widths that hold text grow with the desktop's text.
namespace look {
constexpr int width = 460;
constexpr int padding = 20;
constexpr int sectionSpacing = 16;
constexpr int headerSpacing = 4;
constexpr int controlsSpacing = 12;
constexpr int rowLineSpacing = 2;
constexpr int rowItemSpacing = 8;
constexpr int dotDiameter = 7;
constexpr int labelWidth = 84;
constexpr int valueWidth = 48;
// Equals dotDiameter plus rowItemSpacing (7 + 8), which starts the hint under the row's name
// rather than under its dot; change the three together.
constexpr int hintInset = 15;
constexpr double titlePoints = 15;
constexpr double explainerPoints = 11;
constexpr double valuePoints = 11;
constexpr double hintPoints = 10;
constexpr int previewPadding = 12;
constexpr int previewSpacing = 10;
constexpr double previewRadius = 8;
constexpr double previewFillOpacity = 0.08;
constexpr int previewFieldsSpacing = 16;
constexpr int previewFieldSpacing = 6;
constexpr int previewFieldWidth = 54;
constexpr int resultPadding = 10;
constexpr int resultSpacing = 8;
constexpr int resultDotDiameter = 8;
constexpr double resultRadius = 6;
constexpr double resultFillOpacity = 0.1;
constexpr double resultNamePoints = 12;
constexpr double resultDetailPoints = 11;
} // namespace look

QString previewFieldText(double minutes)
{
    return QLocale().toString(minutes, 'f', QLocale::FloatingPointShortest);
}

AdaptiveColor thresholdColor(TrafficMood mood)
{
    return AdaptiveColor::fixed(Palette::thresholdColor(mood));
}

} // namespace

MoodThresholdSheet::MoodThresholdSheet(SettingsStore &settings, CommuteViewModel *commuteViewModel,
                                       QWidget *parent)
    : QDialog(parent), m_settings(&settings), m_commuteViewModel(commuteViewModel)
{
    setWindowTitle(MoodThresholdText::title);
    setModal(true);
    setFixedWidth(Typeface::desktopScaledLength(look::width));
    // The form background of the scheme, also where the sheet is rendered offscreen.
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(look::padding, look::padding, look::padding, look::padding);
    column->setSpacing(look::sectionSpacing);
    addHeader(column);
    addThresholdSliders(column);
    addPreview(column);
    addButtons(column);
    redrawOnTuningChanges(settings);

    followEnvironment();
    applyScheme();
    // The preview has no baseline yet, so this first model has no result and the result row stays
    // hidden until the preview is filled.
    refresh();
}

MoodThresholdSheet::~MoodThresholdSheet() = default;

// The title and the explainer under it.
void MoodThresholdSheet::addHeader(QVBoxLayout *column)
{
    auto *header = new QVBoxLayout;
    header->setSpacing(look::headerSpacing);
    m_title = new QLabel(MoodThresholdText::title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(formFont(font(), look::titlePoints, QFont::DemiBold));
    m_explainer = new QLabel(MoodThresholdText::explainer, this);
    m_explainer->setObjectName(QStringLiteral("explainer"));
    m_explainer->setFont(formFont(font(), look::explainerPoints));
    m_explainer->setWordWrap(true);
    m_explainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_secondaryLabels << m_explainer;
    header->addWidget(m_title);
    header->addWidget(m_explainer);
    column->addLayout(header);
}

// One slider per threshold, each in its mood's colour.
void MoodThresholdSheet::addThresholdSliders(QVBoxLayout *column)
{
    auto *controls = new QVBoxLayout;
    controls->setSpacing(look::controlsSpacing);
    m_yellow =
        addSliderRow(controls, MoodThresholdText::yellowLabel, Palette::thresholdColor(TrafficMood::moderate),
                     ratioSliderRange(MoodThreshold::yellow), QStringLiteral("yellow"), [this](int position) {
                         editRatio(MoodThreshold::yellow, ratioAtSliderPosition(position));
                     });
    m_red = addSliderRow(controls, MoodThresholdText::redLabel, Palette::thresholdColor(TrafficMood::heavy),
                         ratioSliderRange(MoodThreshold::red), QStringLiteral("red"), [this](int position) {
                             editRatio(MoodThreshold::red, ratioAtSliderPosition(position));
                         });
    m_floor = addSliderRow(controls, MoodThresholdText::floorLabel,
                           Palette::thresholdColor(TrafficMood::clear), floorSliderRange(),
                           QStringLiteral("floor"), [this](int position) { editFloor(position); });
    column->addLayout(controls);
}

// The preview box: a drive time and a usual time to try, and the mood they come to.
void MoodThresholdSheet::addPreview(QVBoxLayout *column)
{
    m_previewBox = new RoundedPanel(Palette::secondaryLabel().withOpacity(look::previewFillOpacity),
                                    look::previewRadius, this);
    m_previewBox->setObjectName(QStringLiteral("preview"));
    auto *previewColumn = new QVBoxLayout(m_previewBox);
    previewColumn->setContentsMargins(look::previewPadding, look::previewPadding, look::previewPadding,
                                      look::previewPadding);
    previewColumn->setSpacing(look::previewSpacing);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(look::previewFieldsSpacing);
    m_previewCurrent =
        addPreviewField(fields, MoodThresholdText::previewDrive, QStringLiteral("previewCurrent"));
    m_previewBaseline =
        addPreviewField(fields, MoodThresholdText::previewBaseline, QStringLiteral("previewBaseline"));
    fields->addStretch(1);
    previewColumn->addLayout(fields);

    m_resultRow = new RoundedPanel(thresholdColor(TrafficMood::clear).withOpacity(look::resultFillOpacity),
                                   look::resultRadius, m_previewBox);
    m_resultRow->setObjectName(QStringLiteral("result"));
    auto *result = new QHBoxLayout(m_resultRow);
    result->setContentsMargins(look::resultPadding, look::resultPadding, look::resultPadding,
                               look::resultPadding);
    result->setSpacing(look::resultSpacing);
    m_resultDot = new StatusDot(look::resultDotDiameter, thresholdColor(TrafficMood::clear), m_resultRow);
    // This label joins neither list of muted labels: its colour depends on the mood as well as the
    // scheme, so refresh and applyScheme set it themselves.
    m_resultName = new QLabel(m_resultRow);
    m_resultName->setObjectName(QStringLiteral("resultName"));
    m_resultName->setFont(formFont(font(), look::resultNamePoints, QFont::DemiBold));
    m_resultDetail = new QLabel(m_resultRow);
    m_resultDetail->setObjectName(QStringLiteral("resultDetail"));
    m_resultDetail->setFont(formFont(font(), look::resultDetailPoints));
    m_secondaryLabels << m_resultDetail;
    result->addWidget(m_resultDot, 0, Qt::AlignVCenter);
    result->addWidget(m_resultName, 0, Qt::AlignVCenter);
    result->addWidget(m_resultDetail, 0, Qt::AlignVCenter);
    result->addStretch(1);
    previewColumn->addWidget(m_resultRow);
    column->addWidget(m_previewBox);
}

// Reset on the left; Cancel and Done on the right.
void MoodThresholdSheet::addButtons(QVBoxLayout *column)
{
    auto *buttons = new QHBoxLayout;
    m_reset = new QPushButton(MoodThresholdText::resetButton, this);
    m_reset->setObjectName(QStringLiteral("reset"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take over the Enter key. Turning that off here and on Cancel leaves Enter to Done.
    m_reset->setAutoDefault(false);
    m_cancel = new QPushButton(MoodThresholdText::cancelButton, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_done = new QPushButton(MoodThresholdText::doneButton, this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setDefault(true);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    // Reset leaves m_restoreValues alone, so Cancel after a reset still brings back the values
    // captured when the sheet was first shown. The direct refresh updates the rows without waiting
    // for the coalescer.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (m_settings)
            m_settings->resetMoodTuning();
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, &MoodThresholdSheet::reject);
    connect(m_done, &QPushButton::clicked, this, &MoodThresholdSheet::accept);
}

// The sheet shows the stored tuning and usual times as they change, once per turn of the loop.
void MoodThresholdSheet::redrawOnTuningChanges(SettingsStore &settings)
{
    // These are the settings refresh reads: the three thresholds, and the two usual times from
    // which the ratio hints take their baseline. A further setting read there needs a watch here,
    // or the sheet goes stale when it changes elsewhere.
    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    m_coalescer->watch(&settings, &SettingsStore::moodYellowRatioChanged);
    m_coalescer->watch(&settings, &SettingsStore::moodRedRatioChanged);
    m_coalescer->watch(&settings, &SettingsStore::moodMinimumDelayMinutesChanged);
    m_coalescer->watch(&settings, &SettingsStore::baselineToWorkTimeChanged);
    m_coalescer->watch(&settings, &SettingsStore::baselineToHomeTimeChanged);
}

// Builds one row, with dot, name, slider and value on a line and the hint below, and returns only
// the widgets that applyRow later updates. The object name also forms those of the two labels:
// "yellow" leads to "yellowValue" and "yellowHint".
MoodThresholdSheet::SliderRow MoodThresholdSheet::addSliderRow(QVBoxLayout *column, const QString &label,
                                                               const QColor &color, MoodSliderRange range,
                                                               const QString &objectName,
                                                               std::function<void(int)> onMoved)
{
    SliderRow row;
    auto *lines = new QVBoxLayout;
    lines->setSpacing(look::rowLineSpacing);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(look::rowItemSpacing);

    auto *dot = new StatusDot(look::dotDiameter, AdaptiveColor::fixed(color), this);
    auto *name = new QLabel(label, this);
    // One column for the three names, wide enough for the longest in the font they are shown in.
    int nameColumn = Typeface::desktopScaledLength(look::labelWidth);
    for (const QString &text : {MoodThresholdText::yellowLabel, MoodThresholdText::redLabel,
                                MoodThresholdText::floorLabel})
        nameColumn = std::max(nameColumn, name->fontMetrics().horizontalAdvance(text) + 1);
    name->setFixedWidth(nameColumn);
    row.slider = new QSlider(Qt::Horizontal, this);
    row.slider->setObjectName(objectName);
    row.slider->setRange(range.minimum, range.maximum);
    row.slider->setSingleStep(1);
    // The default page step of 10 positions would cross the whole yellow range, 21 to 30, in one
    // jump. One position is 0.05 of a ratio or one minute of the floor.
    row.slider->setPageStep(1);
    row.slider->setAccessibleName(label);
    takeWheelOnlyWhenFocused(row.slider);
    // The style marks a focused slider too faintly; the sheet's sliders ring theirs.
    FocusRing::addOverlay(row.slider);
    // A role set on the slider itself wins over an inherited one, so the tint survives applyScheme
    // giving the sheet a new palette.
    QPalette tinted = row.slider->palette();
    tinted.setColor(QPalette::Highlight, color);
    row.slider->setPalette(tinted);
    name->setBuddy(row.slider);

    row.value = new QLabel(this);
    row.value->setObjectName(objectName + QStringLiteral("Value"));
    row.value->setFont(
        formFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), look::valuePoints, QFont::Medium));
    row.value->setFixedWidth(Typeface::desktopScaledLength(look::valueWidth));
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_secondaryLabels << row.value;

    controls->addWidget(dot, 0, Qt::AlignVCenter);
    controls->addWidget(name, 0, Qt::AlignVCenter);
    controls->addWidget(row.slider, 1, Qt::AlignVCenter);
    controls->addWidget(row.value, 0, Qt::AlignVCenter);
    lines->addLayout(controls);

    row.hint = new QLabel(this);
    row.hint->setObjectName(objectName + QStringLiteral("Hint"));
    row.hint->setFont(formFont(font(), look::hintPoints));
    row.hint->setContentsMargins(look::hintInset, 0, 0, 0);
    m_tertiaryLabels << row.hint;
    lines->addWidget(row.hint);
    column->addLayout(lines);

    // Connected after setRange, which moves a new slider from 0 up to its minimum, for example 21.
    // With the handler already attached, that move would be stored as an edit while the sheet is
    // still being built.
    connect(row.slider, &QSlider::valueChanged, this, std::move(onMoved));
    return row;
}

// The handler listens to textEdited, which fires for typing but not for setText, so
// showPreviewFields does not come back through it. The refresh it calls leaves the fields alone,
// which keeps half-typed text and the cursor in place.
QLineEdit *MoodThresholdSheet::addPreviewField(QHBoxLayout *row, const QString &label,
                                               const QString &objectName)
{
    auto *field = new QHBoxLayout;
    field->setSpacing(look::previewFieldSpacing);
    auto *name = new QLabel(label, m_previewBox);
    auto *edit = new QLineEdit(m_previewBox);
    edit->setObjectName(objectName);
    edit->setFixedWidth(Typeface::desktopScaledLength(look::previewFieldWidth));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setAccessibleName(label);
    edit->setAccessibleDescription(MoodThresholdText::minutesUnit);
    name->setBuddy(edit);
    auto *unit = new QLabel(MoodThresholdText::minutesUnit, m_previewBox);
    m_secondaryLabels << name << unit;
    field->addWidget(name, 0, Qt::AlignVCenter);
    field->addWidget(edit, 0, Qt::AlignVCenter);
    field->addWidget(unit, 0, Qt::AlignVCenter);
    row->addLayout(field);

    // Text that does not read as a number in the user's locale leaves the value as it was.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
        bool ok = false;
        const double minutes = QLocale().toDouble(text, &ok);
        if (!ok)
            return;
        MoodPreviewMinutes preview = m_preview;
        (edit == m_previewCurrent ? preview.current : preview.baseline) = minutes;
        m_preview = preview;
        refresh();
    });
    return edit;
}

MoodTuning MoodThresholdSheet::storedTuning() const
{
    if (!m_settings)
        return {};
    return {m_settings->moodYellowRatio(), m_settings->moodRedRatio(), m_settings->moodMinimumDelayMinutes()};
}

// Runs on each show, yet captures the tuning once and seeds the preview only while its baseline is
// 0. A window can be shown again, for instance after being minimised; capturing then would record
// edited values and leave Cancel nothing to undo.
void MoodThresholdSheet::captureInitialState()
{
    if (!m_settings)
        return;
    if (!m_restoreValues)
        m_restoreValues = storedTuning();
    if (m_preview.baseline != 0)
        return;
    std::optional<double> travel;
    double baseline = 0;
    if (m_commuteViewModel) {
        if (const std::optional<Route> fastest = m_commuteViewModel->fastestRoute()) {
            travel = fastest->travelTime;
            baseline =
                m_settings->baselineTimeDetailed(m_commuteViewModel->direction(), fastest->normalTravelTime)
                    .first;
        }
    }
    m_preview = seededPreview(travel, baseline);
    showPreviewFields();
    refresh();
}

// Writes the captured values straight to the store instead of through editRatio, whose gap rule
// compares with the ratio stored at that moment. With 1.10 and 1.30 stored, restoring 1.50 and
// 1.80 that way would hold yellow at 1.25. Before the first show nothing is captured and nothing
// is written.
void MoodThresholdSheet::restore()
{
    if (!m_restoreValues || !m_settings)
        return;
    m_settings->setMoodYellowRatio(m_restoreValues->yellow);
    m_settings->setMoodRedRatio(m_restoreValues->red);
    m_settings->setMoodMinimumDelayMinutes(m_restoreValues->floorMinutes);
    refresh();
}

void MoodThresholdSheet::editRatio(MoodThreshold threshold, double value)
{
    if (!m_settings)
        return;
    const MoodTuning stored = storedTuning();
    // With red stored at 1.40, dragging yellow to position 29 proposes 1.45. ratioAfterEdit
    // returns 1.35, that value is stored, and refresh moves the slider back to position 27.
    const double next = ratioAfterEdit(threshold, value, stored);
    if (threshold == MoodThreshold::yellow && next != stored.yellow)
        m_settings->setMoodYellowRatio(next);
    else if (threshold == MoodThreshold::red && next != stored.red)
        m_settings->setMoodRedRatio(next);
    // A clamped drag shows the stored value again at once, also when nothing changed.
    refresh();
}

void MoodThresholdSheet::editFloor(double minutes)
{
    if (!m_settings)
        return;
    const double next = floorAfterEdit(minutes);
    if (next != m_settings->moodMinimumDelayMinutes())
        m_settings->setMoodMinimumDelayMinutes(next);
    refresh();
}

void MoodThresholdSheet::setPreview(const MoodPreviewMinutes &preview)
{
    m_preview = preview;
    showPreviewFields();
    refresh();
}

// Escape, the window's close button and Cancel all arrive here. The tuning is restored before
// QDialog::reject, so code reacting to the dialog's end already finds the old values.
void MoodThresholdSheet::reject()
{
    restore();
    QDialog::reject();
}

void MoodThresholdSheet::showEvent(QShowEvent *event)
{
    // Seeding comes before the base class handles the event, so the fields and the result are
    // filled before the sheet is first painted.
    captureInitialState();
    QDialog::showEvent(event);
}

void MoodThresholdSheet::changeEvent(QEvent *event)
{
    // A new parent can mean a different view environment, so the connection is renewed, and
    // applyScheme follows because reconnecting alone recolours nothing. Other change events pass
    // through: applyScheme sets the palette, which itself sends one here.
    if (event->type() == QEvent::ParentChange) {
        followEnvironment();
        applyScheme();
    }
    QDialog::changeEvent(event);
}

void MoodThresholdSheet::showPreviewFields()
{
    m_previewCurrent->setText(previewFieldText(m_preview.current));
    m_previewBaseline->setText(previewFieldText(m_preview.baseline));
}

void MoodThresholdSheet::applyRow(const SliderRow &row, const MoodThresholdRowModel &model)
{
    // Unblocked, setValue would run the edit handler, which stores the value and calls refresh
    // again. It would also alter settings outside the slider's range: a red ratio of 2.50 is
    // position 50, the slider stops at 40, and 2.00 would be stored.
    const QSignalBlocker blocker(row.slider);
    row.slider->setValue(model.sliderPosition);
    row.value->setText(model.valueText);
    row.slider->setAccessibleDescription(model.valueText);
    row.hint->setText(model.hint);
}

// Redraws from the store and m_preview without writing to either, so an edit, a reset or the
// coalescer can call it at any time once the widgets exist.
void MoodThresholdSheet::refresh()
{
    if (!m_settings)
        return;
    m_model = presentMoodThresholdSheet(storedTuning(), m_settings->baselineToWorkTime(),
                                        m_settings->baselineToHomeTime(), m_preview);
    applyRow(m_yellow, m_model.yellow);
    applyRow(m_red, m_model.red);
    applyRow(m_floor, m_model.floor);

    // Having no result, as when a baseline of 0 is typed, hides the row; its old texts and colours
    // stay until the next result replaces them.
    m_resultRow->setVisible(m_model.result.has_value());
    if (m_model.result) {
        const AdaptiveColor color = thresholdColor(m_model.result->mood);
        m_resultRow->setFill(color.withOpacity(look::resultFillOpacity));
        m_resultDot->setColor(color);
        m_resultName->setText(m_model.result->name);
        // Set here because the mood can change while the scheme does not; applyScheme covers the
        // reverse.
        setLabelColor(m_resultName, Palette::thresholdText(m_model.result->mood),
                      ViewEnvironment::of(this)->colorScheme());
        m_resultDetail->setText(m_model.result->detail);
    }
}

void MoodThresholdSheet::applyScheme()
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    setPalette(settingsPalette(scheme));
    // The two lists hold the labels registered while the widgets were built; a new muted label
    // must join one of them to follow scheme changes.
    for (QLabel *label : std::as_const(m_secondaryLabels))
        setLabelColor(label, Palette::secondaryLabel(), scheme);
    for (QLabel *label : std::as_const(m_tertiaryLabels))
        setLabelColor(label, Palette::tertiaryLabel(), scheme);
    if (m_model.result)
        setLabelColor(m_resultName, Palette::thresholdText(m_model.result->mood), scheme);
    update();
}

void MoodThresholdSheet::followEnvironment()
{
    // Dropping the old connection first keeps a former environment from still driving the sheet,
    // and avoids double calls when the environment is the same. On the first call the handle is
    // empty and disconnect does nothing.
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { applyScheme(); });
}

} // namespace tolvane
