/*
 * Builds the Traffic pane's three sections once, then keeps their widgets in step with the
 * settings. Edits go straight to the store; its change signals, the preferences view model's and a
 * colour scheme change ask the coalescer for a redraw, which ends in refresh(). That method has
 * the presenter compute a whole model and writes it to the widgets if the model or scheme differs
 * from what was last applied. The key and threshold sheets are created on demand and tracked by
 * guarded pointers. The sections must exist before the first refresh(), because it uses their
 * widgets unchecked.
 */
#include "ui/preferences/TrafficPane.h"

#include "engine/CommuteViewModel.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ThresholdPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapboxAttribution.h"
#include "ui/preferences/MapboxKeySheet.h"
#include "ui/preferences/MoodThresholdSheet.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/ProviderRow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace tolvane {

namespace {
namespace look {
constexpr int summarySpacing = 10;
constexpr int minutesSpacing = 6;
constexpr int minutesFieldWidth = 60;
constexpr double dotSide = 8;
constexpr int dotSpacing = 8;
constexpr double attributionLogoHeight = 16;
constexpr double measuringPoints = 16;
constexpr double measuringScale = 0.7;
} // namespace look

// The coloured dot of a threshold row.
class MoodDot : public QWidget {
public:
    MoodDot(TrafficMood mood, QWidget *parent = nullptr) : QWidget(parent), m_mood(mood)
    {
        setFixedSize(int(look::dotSide), int(look::dotSide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::thresholdColor(m_mood));
        painter.drawEllipse(QRectF(0, 0, look::dotSide, look::dotSide));
    }

private:
    TrafficMood m_mood;
};

// The stretch comes first and pushes the buttons to the trailing edge. Adding them to the layout
// makes the line their parent; the line itself is returned without one, and the caller has to put
// it into a row.
QWidget *buttonLine(const QList<QPushButton *> &buttons)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    for (QPushButton *button : buttons)
        layout->addWidget(button);
    return line;
}

QPushButton *namedButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    // Set apart from the text because the text can change: refresh() empties the measure button
    // while a measurement runs, and the button keeps this name.
    button->setAccessibleName(text);
    // In a dialog a push button is otherwise auto-default and can be triggered by Return, the key
    // that also finishes editing in the minutes fields.
    button->setAutoDefault(false);
    return button;
}
} // namespace

// The store and a clock passed in are kept by reference and must outlive the pane; the two view
// models may be null or go away earlier.
TrafficPane::TrafficPane(SettingsStore &settings, PreferencesViewModel *viewModel,
                         CommuteViewModel *commuteViewModel, Clock *clock, QWidget *parent)
    : SettingsPaneForm(parent), m_settings(settings), m_viewModel(viewModel),
      m_commuteViewModel(commuteViewModel), m_clock(clock ? *clock : Clock::system())
{
    buildTrafficSection();
    buildBaselineSection();
    buildThresholdSection();

    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    // Redraw triggers for what present() reads. When it reads a further setting, that setting's
    // signal belongs here too, or the pane keeps showing the old value until something else causes
    // a refresh.
    for (const auto signal :
         {&SettingsStore::mapboxAPIKeyChanged, &SettingsStore::mapboxKeySourceChanged,
          &SettingsStore::baselineSourceChanged, &SettingsStore::useMapboxBaselineChanged,
          &SettingsStore::baselineToWorkTimeChanged, &SettingsStore::baselineToHomeTimeChanged,
          &SettingsStore::baselineFetchedAtChanged, &SettingsStore::moodYellowRatioChanged,
          &SettingsStore::moodRedRatioChanged, &SettingsStore::moodMinimumDelayMinutesChanged,
          &SettingsStore::homeCoordinateChanged, &SettingsStore::workCoordinateChanged,
          &SettingsStore::devHomeCoordinateChanged, &SettingsStore::devWorkCoordinateChanged,
          &SettingsStore::developerModeEnabledChanged, &SettingsStore::devAddressOverrideEnabledChanged})
        m_coalescer->watch(&m_settings, signal);
    if (m_viewModel) {
        m_coalescer->watch(m_viewModel.data(), &PreferencesViewModel::isFetchingBaselineChanged);
        m_coalescer->watch(m_viewModel.data(), &PreferencesViewModel::baselineFetchErrorChanged);
    }
    refresh();
}

TrafficPane::~TrafficPane() = default;

void TrafficPane::buildTrafficSection()
{
    using namespace TrafficText;
    m_trafficSection = new SettingsSection(trafficDataTitle);
    m_appleMaps = new ProviderRow(nullptr, this);
    m_trafficSection->addRow(m_appleMaps->label(), m_appleMaps->content());

    m_addKey = namedButton(addAPIKey, QStringLiteral("addKey"));
    connect(m_addKey, &QPushButton::clicked, this, &TrafficPane::openKeyEditor);
    m_mapbox = new ProviderRow(m_addKey, this);
    m_trafficSection->addRow(m_mapbox->label(), m_mapbox->content());

    m_replaceKey = namedButton(replaceKey, QStringLiteral("replaceKey"));
    m_removeKey = namedButton(removeKey, QStringLiteral("removeKey"));
    connect(m_replaceKey, &QPushButton::clicked, this, &TrafficPane::openKeyEditor);
    // No confirmation: the key can be added again at any time.
    connect(m_removeKey, &QPushButton::clicked, this, [this] {
        m_settings.clearMapboxKey();
        // "Remove" is gone with the key; the next step is adding one.
        flush();
        // The redraw has already decided whether the add button is back, so this asks for the
        // result. isVisibleTo() leaves aside whether the pane itself is on screen.
        if (m_addKey->isVisibleTo(this))
            m_addKey->setFocus(Qt::OtherFocusReason);
    });
    m_keyActionsRow = m_trafficSection->addRow(buttonLine({m_replaceKey, m_removeKey}));

    m_attributionRow = m_trafficSection->addRow(
        new MapboxAttribution(look::attributionLogoHeight, MapboxAttributionScale::standard));
    addSection(m_trafficSection);
}

void TrafficPane::buildBaselineSection()
{
    using namespace TrafficText;
    auto *section = new SettingsSection(baselineTitle, baselineFooter);
    // The segment order is a contract: index 0 is automatic and 1 is manual, both in the handler
    // below and in refresh().
    m_source = new SegmentedPicker({autoSegment, manualSegment});
    m_source->setAccessibleName(freeFlowTime);
    connect(m_source, &SegmentedPicker::activated, this, [this](int index) {
        m_settings.setBaselineSource(index == 0 ? BaselineSource::auto_ : BaselineSource::manual);
        // Show the stored source again when the store kept it.
        refresh();
    });
    section->addRow(freeFlowTime, m_source);

    m_mapboxBaseline = new PreferenceSwitch(measureWithMapbox);
    m_mapboxBaseline->setObjectName(QStringLiteral("measureWithMapbox"));
    connect(m_mapboxBaseline, &PreferenceSwitch::clicked, this, [this](bool on) {
        m_settings.setUseMapboxBaseline(on);
        refresh();
    });
    m_mapboxBaselineRow = section->addRow(m_mapboxBaseline);

    auto *summary = new QWidget;
    auto *summaryLine = new QHBoxLayout(summary);
    summaryLine->setContentsMargins(0, 0, 0, 0);
    summaryLine->setSpacing(look::summarySpacing);
    m_summary = new SettingsValue;
    m_summary->setObjectName(QStringLiteral("baselineSummary"));
    m_summaryError = new FormLabel(QString(), Palette::orangeText());
    m_summaryError->setObjectName(QStringLiteral("baselineError"));
    m_summaryError->setFont(SettingsStyle::valueFont());
    // The minimum width is taken while the button still has its text. refresh() clears the text
    // during a measurement, and without this width the button could shrink and shift the row.
    m_measure = namedButton(measureAgain, QStringLiteral("measureAgain"));
    // The spinner takes the button's place in its middle while a measurement runs.
    m_measure->setMinimumWidth(m_measure->sizeHint().width());
    auto *inButton = new QHBoxLayout(m_measure);
    inButton->setContentsMargins(0, 0, 0, 0);
    m_measuring = new ActivityIndicator(look::measuringPoints, look::measuringScale, m_measure);
    inButton->addWidget(m_measuring, 0, Qt::AlignCenter);
    connect(m_measure, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->fetchBaseline();
    });
    summaryLine->addWidget(m_summary);
    summaryLine->addWidget(m_summaryError);
    summaryLine->addWidget(m_measure);
    m_currentlyRow = section->addRow(currently, summary);
    m_measure->setAccessibleName(measureAgain);

    // Shown for a manual baseline only, where they replace the summary row and the Mapbox switch.
    m_toWork = minutesField(CommuteDirection::toWork);
    m_toHome = minutesField(CommuteDirection::toHome);
    m_toWorkRow = minutesRow(section, toWork, m_toWork);
    m_toHomeRow = minutesRow(section, toHome, m_toHome);
    addSection(section);
}

void TrafficPane::buildThresholdSection()
{
    using namespace TrafficText;
    auto *section = new SettingsSection(thresholdsTitle, thresholdsFooter);
    m_sluggish = new SettingsValue;
    m_sluggish->setObjectName(QStringLiteral("sluggish"));
    m_heavy = new SettingsValue;
    m_heavy->setObjectName(QStringLiteral("heavy"));
    section->addRow(thresholdLabel(TrafficMood::moderate, sluggish), m_sluggish);
    section->addRow(thresholdLabel(TrafficMood::heavy, heavy), m_heavy);
    m_adjust = namedButton(adjustThresholds, QStringLiteral("adjustThresholds"));
    connect(m_adjust, &QPushButton::clicked, this, &TrafficPane::openThresholds);
    section->addRow(buttonLine({m_adjust}));
    addSection(section);
}

QWidget *TrafficPane::thresholdLabel(TrafficMood mood, const QString &name)
{
    auto *label = new QWidget;
    auto *line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::dotSpacing);
    line->addWidget(new MoodDot(mood), 0, Qt::AlignVCenter);
    line->addWidget(new FormLabel(name), 0, Qt::AlignVCenter);
    label->setAccessibleName(name);
    return label;
}

// Makes the field for one direction. Finishing an edit parses the text, stores a valid result and
// redraws: "25" is stored as 1500 seconds, and an emptied field clears that direction's baseline.
QLineEdit *TrafficPane::minutesField(CommuteDirection direction)
{
    auto *field = new QLineEdit;
    field->setObjectName(direction == CommuteDirection::toWork ? QStringLiteral("toWorkMinutes")
                                                               : QStringLiteral("toHomeMinutes"));
    field->setFixedWidth(look::minutesFieldWidth);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setPlaceholderText(TrafficText::noMinutes);
    connect(field, &QLineEdit::editingFinished, this, [this, field, direction] {
        // The result is an optional within an optional: the outer one is empty for text that is
        // not a number, the inner one for an emptied field. Testing typed checks the outer, and
        // *typed passes the inner on, so clearing reaches the store.
        const auto typed = TrafficPanePresenter::parseTypedMinutes(field->text());
        if (typed)
            TrafficPanePresenter::applyTypedMinutes(m_settings, direction, *typed, m_clock.now());
        // Text that is not a whole number goes back to the stored value.
        m_applied.reset();
        // The reset is what lets this redraw through. Typing "abc" changes no setting, so the
        // model would equal the applied one and refresh() would return early with "abc" still in
        // the field.
        refresh();
    });
    return field;
}

SettingsRow *TrafficPane::minutesRow(SettingsSection *section, const QString &label, QLineEdit *field)
{
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::minutesSpacing);
    line->addWidget(field);
    line->addWidget(new FormLabel(TrafficText::minutesUnit, Palette::secondaryLabel()));
    field->setAccessibleName(label + QStringLiteral(", ") + TrafficText::minutesUnit);
    return section->addRow(new FormLabel(label), content);
}

// Removing the key relies on this to have the new row visibility before it moves the focus.
void TrafficPane::flush()
{
    m_coalescer->flush();
}

MapboxKeySheet *TrafficPane::keySheet() const
{
    return m_keySheet;
}

QWidget *TrafficPane::thresholdSheet() const
{
    return m_thresholdSheet;
}

bool TrafficPane::showingKeyEditor() const
{
    // The pointer alone is not enough: a closed sheet lives on until its deferred deletion, hidden
    // but not null.
    return m_keySheet && m_keySheet->isVisible();
}

bool TrafficPane::showingThresholds() const
{
    return m_thresholdSheet && m_thresholdSheet->isVisible();
}

void TrafficPane::openKeyEditor()
{
    // Always an empty field, never the stored key.
    m_keyInput.clear();
    if (showingKeyEditor())
        return;
    // The typed text lives in the pane; these two functions are the sheet's way to read and write
    // it.
    MapboxKeySheet::Binding binding{[this] { return m_keyInput; },
                                    [this](const QString &text) { m_keyInput = text; }};
    // The first callback saves, the second closes the sheet without storing anything. Both find
    // the sheet through m_keySheet, which is null once it is gone.
    m_keySheet = new MapboxKeySheet(
        binding, [this](const QString &key) { saveKey(key); },
        [this] {
            if (m_keySheet)
                m_keySheet->dismiss();
        },
        this);
    m_keySheet->setAttribute(Qt::WA_DeleteOnClose);
    m_keySheet->open();
}

void TrafficPane::saveKey(const QString &key)
{
    // The recorded source is the one maskedKey() labels as the user's own key. The pane drops its
    // copy of the typed text once the key is stored.
    m_settings.setMapboxKey(key, TrafficText::byokSource);
    m_keyInput.clear();
    if (m_keySheet)
        m_keySheet->dismiss();
}

void TrafficPane::openThresholds()
{
    if (showingThresholds())
        return;
    m_thresholdSheet = new MoodThresholdSheet(m_settings, m_commuteViewModel, this);
    m_thresholdSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_thresholdSheet->open();
}

void TrafficPane::showEvent(QShowEvent *event)
{
    // Selecting the pane again reads the engine's error kind afresh.
    m_applied.reset();
    // With m_applied empty the comparison in refresh() cannot match, so the widgets are written
    // again even for an equal model.
    refresh();
    SettingsPaneForm::showEvent(event);
}

void TrafficPane::colorSchemeChanged()
{
    // Null until the sections are built. A scheme change before that needs no request, because the
    // constructor ends with a refresh() that reads the current scheme.
    if (m_coalescer)
        m_coalescer->request();
}

void TrafficPane::refresh()
{
    BaselineMeasurementState measurement;
    if (m_viewModel)
        measurement = {m_viewModel->isFetchingBaseline(), m_viewModel->baselineFetchError()};
    std::optional<QString> errorKind;
    if (m_commuteViewModel)
        errorKind = m_commuteViewModel->lastErrorKind();
    m_model = TrafficPanePresenter::present(m_settings, errorKind, measurement);
    const ColorScheme scheme = colorScheme();
    // The scheme is compared as well because colours resolved for it are set below; the same model
    // in another scheme still has to be applied. m_model is already updated, so model() is current
    // even when this returns.
    if (m_applied && *m_applied == m_model && m_appliedScheme == scheme)
        return;
    m_applied = m_model;
    m_appliedScheme = scheme;

    m_trafficSection->setFooter(m_model.trafficFooter);
    m_appleMaps->apply(m_model.appleMaps, scheme);
    m_mapbox->apply(m_model.mapbox, scheme);
    m_keyActionsRow->setVisible(m_model.showKeyActions);
    m_attributionRow->setVisible(m_model.showKeyActions);

    // Picks the rows: manual shows the two minutes rows; automatic shows the summary row, and the
    // Mapbox switch too if a key is in effect.
    const bool manual = m_model.baselineSource == BaselineSource::manual;
    m_source->setCurrentIndex(manual ? 1 : 0);
    m_mapboxBaselineRow->setVisible(!manual && m_model.showMapboxBaselineSwitch);
    m_mapboxBaseline->setChecked(m_model.mapboxBaselineOn);
    m_currentlyRow->setVisible(!manual);
    m_summary->setVisible(!m_model.summary.isError);
    m_summaryError->setVisible(m_model.summary.isError);
    if (m_model.summary.isError)
        m_summaryError->setText(m_model.summary.text);
    else
        m_summary->setValue(m_model.summary.text, m_model.summary.detail);
    m_measure->setText(m_model.isFetchingBaseline ? QString() : TrafficText::measureAgain);
    m_measuring->setVisible(m_model.isFetchingBaseline);
    m_measuring->setColor(Palette::secondaryLabel().resolved(scheme));
    m_measure->setEnabled(m_model.measureEnabled);

    m_toWorkRow->setVisible(manual);
    m_toHomeRow->setVisible(manual);
    // The "--" of an empty field in the secondary tone; every other role still comes from the form.
    QPalette fieldPalette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        fieldPalette.setColor(group, QPalette::PlaceholderText, Palette::secondaryLabel().resolved(scheme));
    for (const auto &[field, minutes] :
         {std::pair{m_toWork, m_model.toWorkMinutes}, std::pair{m_toHome, m_model.toHomeMinutes}}) {
        field->setPalette(fieldPalette);
        const QString shown = TrafficPanePresenter::typedMinutesText(minutes);
        // setText() moves the cursor and drops selection and undo history, so equal text is left
        // alone.
        if (field->text() != shown)
            field->setText(shown);
    }

    m_sluggish->setValue(m_model.sluggish.summary, m_model.sluggish.hint);
    m_heavy->setValue(m_model.heavy.summary, m_model.heavy.hint);
}

} // namespace tolvane
