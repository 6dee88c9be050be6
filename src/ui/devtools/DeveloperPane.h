#pragma once

#include "model/LocalTime.h"
#include "platform/system/Clock.h"

#include <QTimeZone>
#include <QWidget>

#include <memory>

namespace tolvane {

class CommuteViewModel;
class DevDesignOverrides;
class DeveloperSettingsView;
class GeocodingService;
class MockTrafficProvider;
class SettingsStore;

// The preferences window's developer pane: hosts the developer form over the engine, the mock
// provider and the design overrides, and reports the feature's use each time it comes on screen.
class DeveloperPane : public QWidget {
    Q_OBJECT
public:
    // `geocoder`: the program's, which the address overrides are looked up with.
    DeveloperPane(CommuteViewModel &viewModel, MockTrafficProvider &mockProvider,
                  DevDesignOverrides &designOverrides, SettingsStore &settings,
                  std::shared_ptr<GeocodingService> geocoder, Clock &clock = Clock::system(),
                  const QTimeZone &zone = systemTimeZone(),
                  QWidget *parent = nullptr);

    DeveloperSettingsView *form() const { return m_form; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    DeveloperSettingsView *m_form = nullptr;
};

} // namespace tolvane
