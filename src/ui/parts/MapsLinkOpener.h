#pragma once

#include "model/Coordinate.h"
#include "model/Route.h"
#include "settings/SettingsTypes.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace tolvane {

// Hands a link to the desktop; true when the desktop took it.
using UrlOpener = std::function<bool(const QUrl &)>;

// Opening the maps links. The "maps" scheme has no handler on most Linux desktops, so such a link
// that the desktop refuses goes to the same query on Apple Maps' web host in the browser.
namespace MapsLinkOpener {

inline constexpr const char *appleMapsWebHost = "maps.apple.com";

// https://maps.apple.com/ with the query of `mapsLink`, unchanged.
QUrl appleMapsWebURL(const QUrl &mapsLink);

// Opens `link` with `opener`, falling back to the web host for a refused "maps" link. True when
// one of them was taken.
bool open(const QUrl &link, const UrlOpener &opener);

// The directions buttons' action: the link for `app` (Google Maps with the route's waypoints,
// Apple Maps with the two ends), opened as above; nothing when no link can be made. The answer is
// ignored, as the buttons show nothing either way.
void openDirections(MapsApp app, const Route &route, const Coordinate &origin, const Coordinate &destination,
                    const UrlOpener &opener);

// The desktop's opener. A link whose scheme no application is registered for (x-scheme-handler in
// the XDG MIME associations) is refused without trying: xdg-open would report success and then
// fail silently.
UrlOpener desktopOpener();

} // namespace MapsLinkOpener
} // namespace tolvane
