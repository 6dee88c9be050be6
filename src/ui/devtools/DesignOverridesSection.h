#pragma once

#include "ui/forms/SettingsSection.h"

#include <QPointer>

class QSlider;

namespace tolvane {

class DevDesignOverrides;
class DeveloperSlider;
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
    QSlider *fontScaleSlider() const;
    FormLabel *fontScaleLabel() const;

private:
    void showOverrides();

    QPointer<DevDesignOverrides> m_overrides;
    SegmentedPicker *m_moodPicker = nullptr;
    DeveloperSlider *m_fontScale = nullptr;
};

} // namespace tolvane
