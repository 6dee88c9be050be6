#include "platform/net/ServerAddresses.h"

#include "platform/net/DirectionsService.h"
#include "platform/net/Geocoder.h"

namespace tolvane {

ServerAddresses::ServerAddresses()
    : directions(DirectionsService::defaultBaseUrl()), geocoder(Geocoder::defaultBaseUrl())
{}

ServerAddresses ServerAddresses::fromDefaults(const UserDefaults &defaults)
{
    ServerAddresses servers;
    servers.directions = DirectionsService::baseUrlFrom(defaults);
    servers.geocoder = Geocoder::baseUrlFrom(defaults);
    return servers;
}

} // namespace tolvane
