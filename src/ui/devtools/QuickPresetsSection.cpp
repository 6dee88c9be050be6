/*
 * Lays out a button for each scenario and ties it to a copy of that scenario, which a click passes
 * to applyQuickPreset with the stored target.
 */
#include "ui/devtools/QuickPresetsSection.h"

#include "providers/MockTrafficProvider.h"
#include "ui/devtools/SmallButton.h"
#include "ui/kit/FlowLayout.h"

#include <QPushButton>

namespace tolvane {

namespace {
constexpr int kPresetSpacing = 6;
} // namespace

QuickPresetsSection::QuickPresetsSection(MockTrafficProvider &mock, QuickPresetTarget target, QWidget *parent)
    : SettingsSection(DeveloperText::quickPresetsTitle, std::nullopt, parent), m_mock(&mock),
      m_target(std::move(target))
{
    setObjectName(QStringLiteral("quickPresets"));
    auto *presets = new QWidget;
    presets->setObjectName(QStringLiteral("presetButtons"));
    m_flow = new FlowLayout(kPresetSpacing, presets);
    for (const QuickPreset &preset : quickPresets()) {
        QPushButton *button = makeSmallButton(preset.title, presets);
        m_flow->addWidget(button);
        m_buttons.append(button);
        // The preset is captured by value because the list ends with the loop. A QPointer turns
        // null when the provider is destroyed, so a later click does nothing.
        connect(button, &QPushButton::clicked, this, [this, preset] {
            if (m_mock)
                applyQuickPreset(preset, *m_mock, m_target);
        });
    }
    addRow(presets);
}

} // namespace tolvane
