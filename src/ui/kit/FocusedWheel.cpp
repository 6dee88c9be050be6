#include "ui/kit/FocusedWheel.h"

#include <QEvent>
#include <QWidget>

namespace tolvane {

namespace {

// One filter per control, owned by it. Ignoring the event while the filter eats it makes Qt
// offer the same wheel event to the parent widgets, up to the scroll area's viewport.
class FocusedWheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (control->hasFocus())
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

void takeWheelOnlyWhenFocused(QWidget *control)
{
    static constexpr char marker[] = "tolvaneFocusedWheel";
    control->setFocusPolicy(Qt::StrongFocus);
    if (control->property(marker).toBool())
        return;
    control->setProperty(marker, true);
    control->installEventFilter(new FocusedWheelFilter(control));
}

} // namespace tolvane
