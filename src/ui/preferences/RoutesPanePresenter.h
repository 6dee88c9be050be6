#pragma once

#include "model/AddressText.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

namespace RoutesPaneText {
inline const QString addressesTitle = QStringLiteral("Addresses");
inline const QString addressesFooter = QStringLiteral(
    "Addresses are looked up when you click Look Up, press Return, or leave the field. \"Use Where "
    "I Am\" pins the exact spot you're standing in instead \u2014 editing the text goes back to "
    "looking it up.");
inline const QString devOverrideWarning = QStringLiteral(
    "Developer address overrides are on \u2014 these addresses are saved but not used. Turn the "
    "override off under Developer.");
inline const QString home = QStringLiteral("Home");
inline const QString work = QStringLiteral("Work");
inline const QString lookUp = QStringLiteral("Look Up");
inline const QString useWhereIAm = QStringLiteral("Use Where I Am");
inline const QString useWhereIAmHelp = QStringLiteral(
    "Use Where I Am: pin this to exactly where you are right now, instead of looking up the text");
inline const QString pinnedHelp =
    QStringLiteral("Pinned to an exact location. Edit the address to go back to looking it up.");
inline const QString foundHelp = QStringLiteral("Found and ready.");
inline const QString directionsTitle = QStringLiteral("Directions");
inline const QString directionsFooter = QStringLiteral(
    "Location lets Tolvane tell which way you're heading. Without it, direction comes from the time of day.");
inline const QString openRoutesIn = QStringLiteral("Open routes in");
inline const QString locationAccess = QStringLiteral("Location access");
inline const QString notAskedYet = QStringLiteral("Not asked yet");
inline const QString off = QStringLiteral("Off");
inline const QString allowed = QStringLiteral("Allowed");
inline const QString unknown = QStringLiteral("Unknown");
// The desktop has no location service to ask.
inline const QString unavailable = QStringLiteral("Not available on this desktop");
inline const QString askNow = QStringLiteral("Ask Now");
// Opens the desktop's own location (privacy) settings.
inline const QString openLocationSettings = QStringLiteral("Open Location Settings");
// Shown instead of the stored addresses while a capture render runs.
inline const QString sampleHomeAddress = QStringLiteral("1 Peachtree St NW, Atlanta");
inline const QString sampleWorkAddress = QStringLiteral("200 Perimeter Center, Dunwoody");
} // namespace RoutesPaneText

// The maps picker's entries in order.
struct MapsAppOption {
    QString title;
    MapsApp app = MapsApp::appleMaps;
    friend bool operator==(const MapsAppOption &, const MapsAppOption &) = default;
};
QList<MapsAppOption> mapsAppOptions();

// The status icon of an address row: the first of looking up, failed, pinned, found; else none
// (the icon's place stays reserved). A failure of "Use Where I Am" changes nothing about the address
// itself: over a pinned or found one the mark stays, and only the failure's text tells of it.
enum class AddressStatusKind { none, lookingUp, failed, pinned, found };
struct AddressStatus {
    AddressStatusKind kind = AddressStatusKind::none;
    QString symbol;
    AdaptiveColor tint;
    QString help;
    friend bool operator==(const AddressStatus &, const AddressStatus &) = default;
};
AddressStatus addressStatus(bool isGeocoding, const std::optional<QString> &error, bool isPinned,
                            bool isValid, bool errorFromLocation = false);

// What one address row shows.
struct AddressRowInput {
    QString text;
    bool isGeocoding = false;
    std::optional<QString> error;
    bool isValid = false;
    bool isPinned = false;
    // The error is "Use Where I Am"'s (no position), not the look-up's.
    bool errorFromLocation = false;
};
struct AddressRowModel {
    QString text;
    bool editable = true;
    AddressStatus status;
    bool lookUpEnabled = false;
    bool locationButtonShown = false;
    bool locationButtonEnabled = false;
    // The failure written under the row, if any.
    std::optional<QString> message;
    // The field's accessible description: the status in words, and the failure when the mark stays.
    QString fieldDescription;
    friend bool operator==(const AddressRowModel &, const AddressRowModel &) = default;
};
// `canUseLocation`: the view model has a location manager. `sampleText`: a capture render's fixed
// address, shown read-only instead of the stored one.
AddressRowModel presentAddressRow(const AddressRowInput &input, bool canUseLocation,
                                  const std::optional<QString> &sampleText = {});

// The location-access row for an authorisation status.
enum class LocationAccessAction { none, askNow, openSettings };
struct LocationAccessModel {
    QString statusText;
    AdaptiveColor dot;
    LocationAccessAction action = LocationAccessAction::none;
    QString actionTitle;
    friend bool operator==(const LocationAccessModel &, const LocationAccessModel &) = default;
};
// `serviceAvailable` false: the desktop has no location service at all.
LocationAccessModel presentLocationAccess(int authorizationStatus, bool serviceAvailable = true);

bool showsDevOverrideWarning(bool developerModeEnabled, bool devAddressOverrideEnabled);

} // namespace tolvane
