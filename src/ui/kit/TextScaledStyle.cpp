#include "ui/kit/TextScaledStyle.h"

#include "ui/kit/Typeface.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace tolvane {

int TextScaledStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return Typeface::desktopScaledLength(base);
    default:
        return base;
    }
}

QSize TextScaledStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                                        const QWidget *widget) const
{
    const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    const double scale = Typeface::desktopTextScale();
    if (type != CT_PushButton || scale <= 1.0)
        return size;
    // The room the style leaves around a title at the desktop's nominal text size, grown as the
    // text grows; never less than the style gives.
    const int room = pixelMetric(PM_ButtonMargin, option, widget) +
                     2 * pixelMetric(PM_DefaultFrameWidth, option, widget);
    const int roomy = contents.width() + int(std::lround(room * scale));
    const int roomyHeight = contents.height() + int(std::lround(room * scale / 2));
    return {std::max(size.width(), roomy), std::max(size.height(), roomyHeight)};
}

void TextScaledStyle::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<TextScaledStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new TextScaledStyle(QApplication::style()->name()));
}

} // namespace tolvane
