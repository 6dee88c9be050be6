#pragma once

#include <QUrl>

namespace tolvane {

class UserDefaults;

// Where the open routing server and the geocoding server answer. The program reads them from its
// user defaults at start-up and hands them to whatever builds a directions or geocoding client; a
// value left as constructed names the public servers.
struct ServerAddresses {
    ServerAddresses();

    QUrl directions;
    QUrl geocoder;

    // Each server named by its defaults key when that is an http(s) address, else the public one.
    static ServerAddresses fromDefaults(const UserDefaults &defaults);
};

} // namespace tolvane
