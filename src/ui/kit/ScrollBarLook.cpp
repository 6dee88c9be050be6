#include "ui/kit/ScrollBarLook.h"

#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"

#include <QScrollBar>

namespace tolvane::ScrollBarLook {

namespace {
constexpr double kHandleAmount = 0.45;
constexpr int kWidth = 10;
constexpr int kInset = 2;
constexpr int kMinimumLength = 28;
} // namespace

QColor handleColor(ColorScheme scheme)
{
    const QColor ground = Palette::backgroundTop().resolved(scheme);
    const QColor ink = scheme == ColorScheme::dark ? Palette::white() : Palette::black();
    return mixedColor(ground, ink, kHandleAmount);
}

void apply(QScrollBar *bar, ColorScheme scheme)
{
    const int radius = (kWidth - 2 * kInset) / 2;
    bar->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
            "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: %4px;"
            " margin: %5px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
            "QScrollBar:horizontal { background: transparent; height: %1px; margin: 0; }"
            "QScrollBar::handle:horizontal { background: %2; border-radius: %3px; min-width: %4px;"
            " margin: %5px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(kWidth)
            .arg(handleColor(scheme).name())
            .arg(radius)
            .arg(kMinimumLength)
            .arg(kInset));
}

} // namespace tolvane::ScrollBarLook
