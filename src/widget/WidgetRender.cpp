#include "widget/WidgetRender.h"

#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "widget/WidgetSurface.h"

namespace tolvane {

QImage renderCommuteWidget(WidgetFamily family, const CommuteEntry &entry, std::optional<ColorScheme> scheme,
                           double devicePixelRatio)
{
    WidgetSurface surface(family, entry);
    if (scheme) {
        auto *environment = new ViewEnvironment(nullptr, &surface);
        environment->setColorScheme(*scheme);
        ViewEnvironment::install(&surface, environment);
        surface.rootView()->refresh();
    }
    return renderWidget(&surface, devicePixelRatio);
}

} // namespace tolvane
