/*
 * Builds a push button whose title doubles as its accessible name and which layouts keep at its
 * size hint.
 */
#include "ui/devtools/SmallButton.h"

#include "ui/forms/SettingsStyle.h"

#include <QPushButton>

namespace tolvane {

namespace {
constexpr double kSmallControlPoints = 11;
} // namespace

QPushButton *makeSmallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(SettingsStyle::font(kSmallControlPoints));
    button->setAccessibleName(title);
    // In a dialog, an auto-default button would take Return while focused.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace tolvane
