#include "app/TrayIcon.h"

#include "ui/kit/PanelLabel.h"

#include <QPixmap>

namespace tolvane {

namespace {
constexpr int kIconSizes[] = {16, 22, 24, 32, 48};
} // namespace

QIcon makeTrayIcon(const QString &label, const QColor &ink)
{
    QIcon icon;
    for (const int size : kIconSizes) {
        for (const double ratio : {1.0, 2.0}) {
            PanelLabelStyle style;
            style.iconSize = size;
            style.devicePixelRatio = ratio;
            style.ink = ink;
            icon.addPixmap(QPixmap::fromImage(renderPanelLabel(label, style)));
        }
    }
    return icon;
}

} // namespace tolvane
