#include "ui/preferences/RoutesPanePresenter.h"

#include "platform/system/PositionSource.h"
#include "ui/kit/Palette.h"

namespace tolvane {

namespace {
const QString kLookingUpSymbol;
const QString kFailedSymbol = QStringLiteral("exclamationmark.triangle.fill");
const QString kPinnedSymbol = QStringLiteral("location.fill");
const QString kFoundSymbol = QStringLiteral("checkmark.circle.fill");
} // namespace

QList<MapsAppOption> mapsAppOptions()
{
    return {{QStringLiteral("Apple Maps"), MapsApp::appleMaps},
            {QStringLiteral("Google Maps"), MapsApp::googleMaps}};
}

AddressStatus addressStatus(bool isGeocoding, const std::optional<QString> &error, bool isPinned,
                            bool isValid, bool errorFromLocation)
{
    const AdaptiveColor green = Palette::greenMark();
    if (isGeocoding)
        return {AddressStatusKind::lookingUp, kLookingUpSymbol, {}, {}};
    if (error && !(errorFromLocation && (isPinned || isValid)))
        return {AddressStatusKind::failed, kFailedSymbol, Palette::orange(), *error};
    if (isPinned)
        return {AddressStatusKind::pinned, kPinnedSymbol, green, RoutesPaneText::pinnedHelp};
    if (isValid)
        return {AddressStatusKind::found, kFoundSymbol, green, RoutesPaneText::foundHelp};
    return {};
}

AddressRowModel presentAddressRow(const AddressRowInput &input, bool canUseLocation,
                                  const std::optional<QString> &sampleText)
{
    AddressRowModel row;
    row.text = sampleText.value_or(input.text);
    row.editable = !sampleText.has_value();
    row.status =
        addressStatus(input.isGeocoding, input.error, input.isPinned, input.isValid, input.errorFromLocation);
    row.lookUpEnabled = !input.isGeocoding && hasAddressText(row.text);
    row.locationButtonShown = canUseLocation;
    row.locationButtonEnabled = canUseLocation && !input.isGeocoding;
    // A failure is written out under the row: a symbol whose text shows only on hover reaches
    // neither keyboard users nor anyone who does not think of hovering.
    if (row.status.kind == AddressStatusKind::failed)
        row.message = row.status.help;
    else if (!input.isGeocoding && input.error)
        row.message = input.error;
    row.fieldDescription = row.status.help;
    if (row.message && *row.message != row.status.help)
        row.fieldDescription += u' ' + *row.message;
    return row;
}

LocationAccessModel presentLocationAccess(int authorizationStatus, bool serviceAvailable)
{
    const AdaptiveColor secondary = Palette::secondaryLabel();
    // Nothing to ask and no settings page to open: asking would change nothing visible.
    if (!serviceAvailable)
        return {RoutesPaneText::unavailable, secondary, LocationAccessAction::none, {}};
    switch (authorizationStatus) {
    case LocationAuthorization::notDetermined:
        return {RoutesPaneText::notAskedYet, secondary, LocationAccessAction::askNow, RoutesPaneText::askNow};
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        return {RoutesPaneText::off, secondary, LocationAccessAction::openSettings,
                RoutesPaneText::openLocationSettings};
    case LocationAuthorization::authorizedAlways:
    case LocationAuthorization::authorizedWhenInUse:
        return {RoutesPaneText::allowed, Palette::greenText(), LocationAccessAction::none, {}};
    default:
        return {RoutesPaneText::unknown, secondary, LocationAccessAction::openSettings,
                RoutesPaneText::openLocationSettings};
    }
}

bool showsDevOverrideWarning(bool developerModeEnabled, bool devAddressOverrideEnabled)
{
    return developerModeEnabled && devAddressOverrideEnabled;
}

} // namespace tolvane
