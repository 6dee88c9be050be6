/*
 * Turns each settings enumerator into its raw text through one rawValue overload per enumeration.
 * These texts are what gets stored and exchanged, so changing a literal would leave values saved
 * under the old text unrecognised.
 */
#include "settings/SettingsTypes.h"

namespace tolvane {

QString rawValue(MapsApp value)
{
    switch (value) {
    case MapsApp::appleMaps:
        return QStringLiteral("appleMaps");
    case MapsApp::googleMaps:
        return QStringLiteral("googleMaps");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is a null string.
    return {};
}

QString rawValue(AppTheme value)
{
    switch (value) {
    case AppTheme::system:
        return QStringLiteral("system");
    case AppTheme::light:
        return QStringLiteral("light");
    case AppTheme::dark:
        return QStringLiteral("dark");
    }
    return {};
}

QString rawValue(BaselineSource value)
{
    switch (value) {
    case BaselineSource::auto_:
        // The text has no underscore; the enumerator needs one because auto is a C++ keyword.
        return QStringLiteral("auto");
    case BaselineSource::manual:
        return QStringLiteral("manual");
    }
    return {};
}

QString rawValue(SettingsChange value)
{
    switch (value) {
    case SettingsChange::mapboxCredentialsChanged:
        return QStringLiteral("mapboxCredentialsChanged");
    case SettingsChange::moodTuningChanged:
        return QStringLiteral("moodTuningChanged");
    case SettingsChange::baselineValuesChanged:
        return QStringLiteral("baselineValuesChanged");
    case SettingsChange::baselineRefetchNeeded:
        return QStringLiteral("baselineRefetchNeeded");
    case SettingsChange::notchGatingChanged:
        return QStringLiteral("notchGatingChanged");
    }
    return {};
}

} // namespace tolvane
