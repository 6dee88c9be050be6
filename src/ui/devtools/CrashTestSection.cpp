#include "ui/devtools/CrashTestSection.h"

#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/devtools/SmallButton.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tolvane {

namespace {
constexpr int kButtonSpacing = 8;
} // namespace

CrashTestSection::CrashTestSection(Crash crash, QWidget *parent)
    : SettingsSection(DeveloperText::crashTestTitle, DeveloperText::crashTestFooter, parent)
{
    setObjectName(QStringLiteral("crashTest"));
    if (!crash)
        crash = [](CrashTestKind kind) { runCrashTest(kind); };
    auto *buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("crashButtons"));
    auto *line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kButtonSpacing);
    for (const CrashTestKind kind : crashTestKinds()) {
        QPushButton *button = makeSmallButton(crashTestTitle(kind), buttons);
        line->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
        connect(button, &QPushButton::clicked, this, [crash, kind] { crash(kind); });
    }
    line->addStretch(1);
    addRow(buttons);
}

QPushButton *CrashTestSection::button(CrashTestKind kind) const
{
    const qsizetype index = crashTestKinds().indexOf(kind);
    return index >= 0 ? m_buttons.value(index) : nullptr;
}

} // namespace tolvane
