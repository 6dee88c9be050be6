// Built against QtGui only: fails to compile if the shared design headers reach for more.
#include "ui/kit/ColorScheme.h"
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"

QColor kitGuiOnlyCheck()
{
    return tolvane::Palette::backgroundTop()
        .resolved(tolvane::ColorScheme::dark)
        .lighter(int(tolvane::Typeface::points(tolvane::Typeface::font(12)) * 10));
}
