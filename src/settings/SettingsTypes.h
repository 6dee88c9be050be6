#pragma once

#include "model/BaselineOrigin.h"
#include "model/RawValue.h"

#include <QString>

#include <array>

namespace tolvane {

// The small enumerations the settings use. Each is stored and exchanged by its raw text
// (`rawValue`, `fromRawValue<E>`); an unknown text gives no value, and readers fall back to the
// setting's default. `BaselineOrigin` belongs to the shared model.

// Which outside maps application opens a route.
enum class MapsApp { appleMaps, googleMaps };
// The application's appearance; `system` forces nothing.
enum class AppTheme { system, light, dark };
// Whether the free-flow baselines are measured (`auto_`, raw text "auto") or typed by the user.
enum class BaselineSource { auto_, manual };

// What a settings assignment or operation means for its listeners.
enum class SettingsChange {
    mapboxCredentialsChanged, // the access key or its source was assigned
    moodTuningChanged,        // a mood threshold was assigned
    baselineValuesChanged,    // a stored baseline time was assigned
    baselineRefetchNeeded,    // the stored baselines should be measured again
    notchGatingChanged,       // a commute-window field, the commute days or the notch switch
};

template <> struct EnumCases<MapsApp> {
    static constexpr std::array values{MapsApp::appleMaps, MapsApp::googleMaps};
};
template <> struct EnumCases<AppTheme> {
    static constexpr std::array values{AppTheme::system, AppTheme::light, AppTheme::dark};
};
template <> struct EnumCases<BaselineSource> {
    static constexpr std::array values{BaselineSource::auto_, BaselineSource::manual};
};
template <> struct EnumCases<SettingsChange> {
    static constexpr std::array values{
        SettingsChange::mapboxCredentialsChanged, SettingsChange::moodTuningChanged,
        SettingsChange::baselineValuesChanged, SettingsChange::baselineRefetchNeeded,
        SettingsChange::notchGatingChanged};
};

QString rawValue(MapsApp value);
QString rawValue(AppTheme value);
QString rawValue(BaselineSource value);
QString rawValue(SettingsChange value);

} // namespace tolvane
