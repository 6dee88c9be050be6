#pragma once

#include "ui/preferences/SettingsSection.h"

#include <QPointer>

class QSlider;

namespace tolvane {

class DevDesignOverrides;
class FormLabel;
class SegmentedPicker;

// The developer pane's "Design overrides": the mood the popover is coloured by and the scale of its
// texts, written straight into the overrides object (the popover redraws from it; the engine's data
// stays as it is).
class DesignOverridesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit DesignOverridesSection(DevDesignOverrides &overrides, QWidget *parent = nullptr);

    SegmentedPicker *moodPicker() const { return m_moodPicker; }
    QSlider *fontScaleSlider() const { return m_fontScaleSlider; }
    FormLabel *fontScaleLabel() const { return m_fontScaleLabel; }

private:
    void showOverrides();

    QPointer<DevDesignOverrides> m_overrides;
    SegmentedPicker *m_moodPicker = nullptr;
    QSlider *m_fontScaleSlider = nullptr;
    FormLabel *m_fontScaleLabel = nullptr;
};

} // namespace tolvane
