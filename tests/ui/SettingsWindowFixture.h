#pragma once

#include "PreferencesFixture.h"

#include "providers/MockTrafficProvider.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ProgramWindow.h"
#include "ui/preferences/PreferencesView.h"

#include <QVBoxLayout>

#include <memory>

namespace tolvane::test {

// The Settings window as the program shows it, over fakes: both places known, consent answered,
// the developer tools present and the engine running on the mock provider.
struct SettingsWindow {
    PreferencesFixture f;
    MockTrafficProvider mock{f.clock};
    DevDesignOverrides overrides;
    ProgramWindow frame;
    std::unique_ptr<PreferencesView> view;

    explicit SettingsWindow(QSize size = {720, 560})
    {
        f.storeBothPlaces();
        f.settings->setDiagnosticsConsentResolved(true);
        f.settings->setDeveloperModeEnabled(true);
        f.startEngine(std::make_shared<MockTrafficProvider>(f.clock));
        view = std::make_unique<PreferencesView>(
            *f.settings, PreferencesViewModel::create(*f.settings, f.locationManager(), f.services()),
            PreferencesView::DeveloperObjects{f.vm.get(), &mock, &overrides});
        frame.setWindowTitle(QStringLiteral("Settings"));
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view.get());
        frame.resize(size);
    }
    ~SettingsWindow()
    {
        // The window, then the engine it shows, while the developer objects are still there.
        view.reset();
        f.vm.reset();
    }
};

} // namespace tolvane::test
