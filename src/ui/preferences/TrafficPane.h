#pragma once

#include "ui/forms/SettingsPaneForm.h"
#include "ui/preferences/TrafficPanePresenter.h"

#include <QPointer>

#include <optional>

class QLineEdit;
class QPushButton;

namespace tolvane {

class ActivityIndicator;
class Clock;
class CommuteViewModel;
class FormLabel;
class MapboxKeySheet;
class MoodThresholdSheet;
class PreferenceSwitch;
class PreferencesViewModel;
class ProviderRow;
class RedrawCoalescer;
class SegmentedPicker;
class SettingsRow;
class SettingsSection;
class SettingsStore;
class SettingsValue;

// The Traffic pane: where drive times come from (the built-in directions or Mapbox with the user's
// own access key, added, replaced or removed here), the free-flow baselines they are measured
// against, and a summary of the mood thresholds. It keeps no settings of its own: everything is
// read from the store when drawn and changed through the store's operations. The commute view
// model, when there is one, is read only when the pane redraws (for a rejected key).
class TrafficPane : public SettingsPaneForm {
    Q_OBJECT
public:
    // `clock` stamps typed baselines; the system clock when none.
    TrafficPane(SettingsStore &settings, PreferencesViewModel *viewModel, CommuteViewModel *commuteViewModel,
                Clock *clock = nullptr, QWidget *parent = nullptr);
    ~TrafficPane() override;

    const TrafficPaneModel &model() const { return m_model; }
    // Applies a pending redraw now.
    void flush();

    // The pane's view states.
    bool showingKeyEditor() const;
    QString keyInput() const { return m_keyInput; }
    bool showingThresholds() const;
    MapboxKeySheet *keySheet() const;
    QWidget *thresholdSheet() const;

    // "Add API Key…" and "Replace Key…": an empty input, then the sheet.
    void openKeyEditor();
    void openThresholds();

    SettingsSection *trafficSection() const { return m_trafficSection; }
    ProviderRow *appleMapsRow() const { return m_appleMaps; }
    ProviderRow *mapboxRow() const { return m_mapbox; }
    QPushButton *addKeyButton() const { return m_addKey; }
    QPushButton *replaceKeyButton() const { return m_replaceKey; }
    QPushButton *removeKeyButton() const { return m_removeKey; }
    SettingsRow *keyActionsRow() const { return m_keyActionsRow; }
    SettingsRow *attributionRow() const { return m_attributionRow; }
    SegmentedPicker *baselineSourcePicker() const { return m_source; }
    SettingsRow *mapboxBaselineRow() const { return m_mapboxBaselineRow; }
    SettingsRow *currentlyRow() const { return m_currentlyRow; }
    SettingsValue *baselineValue() const { return m_summary; }
    FormLabel *baselineError() const { return m_summaryError; }
    QPushButton *measureButton() const { return m_measure; }
    SettingsRow *toWorkRow() const { return m_toWorkRow; }
    SettingsRow *toHomeRow() const { return m_toHomeRow; }
    QLineEdit *toWorkField() const { return m_toWork; }
    QLineEdit *toHomeField() const { return m_toHome; }
    SettingsValue *sluggishValue() const { return m_sluggish; }
    SettingsValue *heavyValue() const { return m_heavy; }
    QPushButton *adjustThresholdsButton() const { return m_adjust; }

protected:
    void showEvent(QShowEvent *event) override;
    void colorSchemeChanged() override;

private:
    void buildTrafficSection();
    void buildBaselineSection();
    void buildThresholdSection();
    QLineEdit *minutesField(CommuteDirection direction);
    SettingsRow *minutesRow(SettingsSection *section, const QString &label, QLineEdit *field);
    QWidget *thresholdLabel(TrafficMood mood, const QString &name);
    void saveKey(const QString &key);
    void refresh();

    SettingsStore &m_settings;
    QPointer<PreferencesViewModel> m_viewModel;
    QPointer<CommuteViewModel> m_commuteViewModel;
    Clock &m_clock;
    RedrawCoalescer *m_coalescer = nullptr;
    TrafficPaneModel m_model;
    std::optional<TrafficPaneModel> m_applied;
    std::optional<ColorScheme> m_appliedScheme;

    QString m_keyInput;
    QPointer<MapboxKeySheet> m_keySheet;
    QPointer<MoodThresholdSheet> m_thresholdSheet;

    SettingsSection *m_trafficSection = nullptr;
    ProviderRow *m_appleMaps = nullptr;
    ProviderRow *m_mapbox = nullptr;
    QPushButton *m_addKey = nullptr;
    QPushButton *m_replaceKey = nullptr;
    QPushButton *m_removeKey = nullptr;
    SettingsRow *m_keyActionsRow = nullptr;
    SettingsRow *m_attributionRow = nullptr;

    SegmentedPicker *m_source = nullptr;
    SettingsRow *m_mapboxBaselineRow = nullptr;
    PreferenceSwitch *m_mapboxBaseline = nullptr;
    SettingsRow *m_currentlyRow = nullptr;
    SettingsValue *m_summary = nullptr;
    FormLabel *m_summaryError = nullptr;
    QPushButton *m_measure = nullptr;
    ActivityIndicator *m_measuring = nullptr;
    SettingsRow *m_toWorkRow = nullptr;
    SettingsRow *m_toHomeRow = nullptr;
    QLineEdit *m_toWork = nullptr;
    QLineEdit *m_toHome = nullptr;

    SettingsValue *m_sluggish = nullptr;
    SettingsValue *m_heavy = nullptr;
    QPushButton *m_adjust = nullptr;
};

} // namespace tolvane
