#pragma once

#include "TrafficMapFixture.h"

#include "ui/kit/ProgramWindow.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/PopoverView.h"

#include <QVBoxLayout>

namespace tolvane::test {

// The popover as the tray opens it: a frameless popup window named as the program, holding the
// popover over the sample commute. Not shown yet.
struct PopoverPopup {
    TrafficMapFixture engine;
    ProgramWindow popup{nullptr, Qt::Popup | Qt::FramelessWindowHint};
    PopoverView *view = nullptr;

    PopoverPopup()
    {
        engine.showSampleCommute();
        popup.setAccessibleName(QStringLiteral("Tolvane"));
        ViewEnvironment::install(&popup, new ViewEnvironment(nullptr, &popup));
        view = new PopoverView(*engine.vm, engine.clock);
        (new QVBoxLayout(&popup))->addWidget(view);
    }
};

} // namespace tolvane::test
