#pragma once

#include "ui/preferences/MoodThresholdPresenter.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace tolvane {

class CommuteViewModel;
class RedrawCoalescer;
class RoundedPanel;
class SettingsStore;
class StatusDot;

// The sheet that tunes when a drive counts as sluggish or heavy. Its sliders write the three
// settings at once (the engine recomputes the mood while the user drags); "Cancel" and Escape put
// back what was stored when the sheet first came on screen, "Done" and Return keep what is stored,
// "Reset to Defaults" stores the defaults and keeps the sheet open. A preview tells which mood a
// drive of a given length would get with the thresholds in force. The preview fields are never
// stored.
class MoodThresholdSheet : public QDialog {
    Q_OBJECT
public:
    // The commute view model, when given, is read once as the sheet comes on screen to seed the preview.
    MoodThresholdSheet(SettingsStore &settings, CommuteViewModel *commuteViewModel,
                       QWidget *parent = nullptr);
    ~MoodThresholdSheet() override;

    // Captures the values a cancel restores (once per sheet) and seeds the preview (until seeded).
    void captureInitialState();
    // Stores the captured values back; nothing before a capture.
    void restore();

    // The slider setters: snap, clamp, store when different.
    void editRatio(MoodThreshold threshold, double value);
    void editFloor(double minutes);

    MoodPreviewMinutes preview() const { return m_preview; }
    void setPreview(const MoodPreviewMinutes &preview);
    std::optional<MoodTuning> restoreValues() const { return m_restoreValues; }
    const MoodThresholdSheetModel &model() const { return m_model; }

    // Escape and the window's close button cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void addHeader(QVBoxLayout *column);
    void addThresholdSliders(QVBoxLayout *column);
    void addPreview(QVBoxLayout *column);
    void addButtons(QVBoxLayout *column);
    void redrawOnTuningChanges(SettingsStore &settings);
    struct SliderRow {
        QSlider *slider = nullptr;
        QLabel *value = nullptr;
        QLabel *hint = nullptr;
    };
    SliderRow addSliderRow(QVBoxLayout *column, const QString &label, const QColor &color,
                           MoodSliderRange range, const QString &objectName,
                           std::function<void(int)> onMoved);
    QLineEdit *addPreviewField(QHBoxLayout *row, const QString &label, const QString &objectName);
    MoodTuning storedTuning() const;
    void refresh();
    void applyRow(const SliderRow &row, const MoodThresholdRowModel &model);
    void showPreviewFields();
    void applyScheme();
    void followEnvironment();

    QPointer<SettingsStore> m_settings;
    QPointer<CommuteViewModel> m_commuteViewModel;
    MoodPreviewMinutes m_preview;
    std::optional<MoodTuning> m_restoreValues;
    MoodThresholdSheetModel m_model;
    RedrawCoalescer *m_coalescer = nullptr;
    QMetaObject::Connection m_environmentConnection;

    QLabel *m_title = nullptr;
    QLabel *m_explainer = nullptr;
    SliderRow m_yellow;
    SliderRow m_red;
    SliderRow m_floor;
    QList<QLabel *> m_secondaryLabels;
    QList<QLabel *> m_tertiaryLabels;
    RoundedPanel *m_previewBox = nullptr;
    QLineEdit *m_previewCurrent = nullptr;
    QLineEdit *m_previewBaseline = nullptr;
    RoundedPanel *m_resultRow = nullptr;
    StatusDot *m_resultDot = nullptr;
    QLabel *m_resultName = nullptr;
    QLabel *m_resultDetail = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace tolvane
