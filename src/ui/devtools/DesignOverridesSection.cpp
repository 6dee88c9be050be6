/*
 * Builds a mood picker and a font scale slider and keeps them in step with a shared overrides
 * object. A user's change goes from the control through the presenter's conversions into that
 * object. The object's changed signal runs showOverrides, which sets both controls from the stored
 * values, so the object and not the controls holds the truth.
 */
#include "ui/devtools/DesignOverridesSection.h"

#include "ui/devtools/DesignOverridesPresenter.h"
#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/devtools/DeveloperSlider.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/kit/DevDesignOverrides.h"

#include <QSlider>

namespace tolvane {

namespace {
namespace look {
constexpr int moodPickerWidth = 200;
constexpr int valueWidth = 40;
} // namespace look
} // namespace

DesignOverridesSection::DesignOverridesSection(DevDesignOverrides &overrides, QWidget *parent)
    : SettingsSection(DeveloperText::designOverridesTitle, std::nullopt, parent), m_overrides(&overrides)
{
    setObjectName(QStringLiteral("designOverrides"));
    QStringList titles;
    // Titles are added in option order because the activated handler uses the segment's index to
    // look the mood up in the same list.
    for (const MoodOverrideOption &option : moodOverrideOptions())
        titles.append(option.title);
    m_moodPicker = new SegmentedPicker(titles);
    m_moodPicker->setObjectName(QStringLiteral("forceMood"));
    // At least the designed width; wider where the desktop's font needs it, so no title is cut.
    m_moodPicker->setMinimumWidth(look::moodPickerWidth);
    addRow(DesignOverridesText::forceMood, m_moodPicker);

    m_fontScale = new DeveloperSlider(DesignOverridesText::fontScale, fontScaleAtTenths(kFontScaleTenthsMin),
                                      fontScaleAtTenths(kFontScaleTenthsMax), 0.1, look::valueWidth);
    m_fontScale->setObjectName(QStringLiteral("fontScaleControl"));
    m_fontScale->slider()->setObjectName(QStringLiteral("fontScale"));
    m_fontScale->readout()->setObjectName(QStringLiteral("fontScaleValue"));
    addRow(DesignOverridesText::fontScale, m_fontScale);

    connect(m_moodPicker, &SegmentedPicker::activated, this, [this](int index) {
        const QList<MoodOverrideOption> options = moodOverrideOptions();
        if (m_overrides && index >= 0 && index < options.size())
            m_overrides->setMoodOverride(options[index].mood);
    });
    // The reported position is snapped to a tenth before it is stored: 1.26 becomes 13 tenths and
    // is stored as 1.3.
    connect(m_fontScale, &DeveloperSlider::moved, this, [this](double scale) {
        if (m_overrides)
            m_overrides->setFontScale(fontScaleAtTenths(fontScaleTenths(scale)));
    });
    connect(&overrides, &DevDesignOverrides::changed, this, &DesignOverridesSection::showOverrides);
    // The signal reports later changes only, so the first values are shown here, after both
    // controls exist.
    showOverrides();
}

void DesignOverridesSection::showOverrides()
{
    // The guarded pointer is null once the overrides object has been destroyed; the controls then
    // stay as they are.
    if (!m_overrides)
        return;
    m_moodPicker->setCurrentIndex(moodOverrideIndex(m_overrides->moodOverride()));
    // Shown without being reported, so a value that came from elsewhere is not written back rounded.
    m_fontScale->setValue(fontScaleAtTenths(fontScaleTenths(m_overrides->fontScale())),
                          fontScaleText(m_overrides->fontScale()));
}

QSlider *DesignOverridesSection::fontScaleSlider() const
{
    return m_fontScale->slider();
}

FormLabel *DesignOverridesSection::fontScaleLabel() const
{
    return m_fontScale->readout();
}

} // namespace tolvane
