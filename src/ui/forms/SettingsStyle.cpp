/*
 * Derives the panes' fonts from a base font by replacing its size and weight, with the sizes
 * scaled to the desktop's text setting.
 */
#include "ui/forms/SettingsStyle.h"

#include "ui/kit/Typeface.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace tolvane::SettingsStyle {

namespace {
namespace look {
constexpr double valuePoints = 12;
constexpr double detailPoints = 10;
constexpr double footerPoints = 11;
} // namespace look
} // namespace

QFont font(double points, QFont::Weight weight, const QFont &base)
{
    QFont result = base;
    // Whatever size the base had is lost; its family stays. At a text scale of 1.5, 12 points
    // become 18 before the conversion to Qt's points.
    result.setPointSizeF(points * Typeface::desktopTextScale() * Typeface::qtPointsPerLayoutPoint);
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(double points)
{
    return font(points, QFont::Normal, QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont valueFont()
{
    return font(look::valuePoints, QFont::Medium, QGuiApplication::font());
}

QFont detailFont()
{
    return font(look::detailPoints);
}

QFont footerFont()
{
    return font(look::footerPoints);
}

} // namespace tolvane::SettingsStyle
