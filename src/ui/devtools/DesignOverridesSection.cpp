#include "ui/devtools/DesignOverridesSection.h"

#include "ui/devtools/DesignOverridesPresenter.h"
#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/devtools/TintedSlider.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Palette.h"
#include "ui/preferences/FormLabel.h"
#include "ui/preferences/SegmentedPicker.h"
#include "ui/preferences/SettingsStyle.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace tolvane {

namespace {
namespace look {
constexpr int moodPickerWidth = 200;
constexpr int sliderWidth = 160;
constexpr int valueWidth = 40;
constexpr int itemSpacing = 8;
} // namespace look
} // namespace

DesignOverridesSection::DesignOverridesSection(DevDesignOverrides &overrides, QWidget *parent)
    : SettingsSection(DeveloperText::designOverridesTitle, std::nullopt, parent), m_overrides(&overrides)
{
    setObjectName(QStringLiteral("designOverrides"));
    QStringList titles;
    for (const MoodOverrideOption &option : moodOverrideOptions())
        titles.append(option.title);
    m_moodPicker = new SegmentedPicker(titles);
    m_moodPicker->setObjectName(QStringLiteral("forceMood"));
    // At least the designed width; wider where the desktop's font needs it, so no title is cut.
    m_moodPicker->setMinimumWidth(look::moodPickerWidth);
    addRow(DesignOverridesText::forceMood, m_moodPicker);

    auto *fontScale = new QWidget;
    fontScale->setObjectName(QStringLiteral("fontScaleControl"));
    auto *line = new QHBoxLayout(fontScale);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::itemSpacing);
    auto *slider = new TintedSlider(Palette::orange(), fontScale);
    m_fontScaleSlider = slider;
    m_fontScaleSlider->setObjectName(QStringLiteral("fontScale"));
    m_fontScaleSlider->setRange(kFontScaleTenthsMin, kFontScaleTenthsMax);
    m_fontScaleSlider->setSingleStep(1);
    m_fontScaleSlider->setPageStep(1);
    m_fontScaleSlider->setFixedWidth(look::sliderWidth);
    m_fontScaleSlider->setAccessibleName(DesignOverridesText::fontScale);
    m_fontScaleLabel = new FormLabel(QString(), Palette::secondaryLabel(), fontScale);
    m_fontScaleLabel->setObjectName(QStringLiteral("fontScaleValue"));
    m_fontScaleLabel->setFont(SettingsStyle::valueFont());
    m_fontScaleLabel->setFixedWidth(look::valueWidth);
    m_fontScaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_fontScaleSlider, 0, Qt::AlignVCenter);
    line->addWidget(m_fontScaleLabel, 0, Qt::AlignVCenter);
    addRow(DesignOverridesText::fontScale, fontScale);

    connect(m_moodPicker, &SegmentedPicker::activated, this, [this](int index) {
        const QList<MoodOverrideOption> options = moodOverrideOptions();
        if (m_overrides && index >= 0 && index < options.size())
            m_overrides->setMoodOverride(options[index].mood);
    });
    connect(m_fontScaleSlider, &QSlider::valueChanged, this, [this](int tenths) {
        if (m_overrides)
            m_overrides->setFontScale(fontScaleAtTenths(tenths));
    });
    connect(&overrides, &DevDesignOverrides::changed, this, &DesignOverridesSection::showOverrides);
    showOverrides();
}

void DesignOverridesSection::showOverrides()
{
    if (!m_overrides)
        return;
    m_moodPicker->setCurrentIndex(moodOverrideIndex(m_overrides->moodOverride()));
    {
        // Showing a value that came from elsewhere must not write it back rounded.
        const QSignalBlocker quiet(m_fontScaleSlider);
        m_fontScaleSlider->setValue(fontScaleTenths(m_overrides->fontScale()));
    }
    m_fontScaleLabel->setText(fontScaleText(m_overrides->fontScale()));
}

} // namespace tolvane
