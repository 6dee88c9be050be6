#pragma once

#include <QUrl>

namespace tolvane {

class UserDefaults;

// The address of a web service chosen in the defaults: the text under `key`, trimmed, when it is a
// valid http(s) address with a host and no "user:password@" part; otherwise `fallback`. Anything
// else (a local file, a typo) would send requests nowhere useful. Plain http stays allowed: such
// servers often run on the user's own network.
QUrl serverAddressFrom(const UserDefaults &defaults, const QString &key, const QUrl &fallback);

// A valid http(s) address with a host and without credentials in it (they would travel in every
// request and show in every log of the address).
bool isUsableServerAddress(const QUrl &url);

// The host is this machine ("localhost" or a loopback address).
bool isLoopbackAddress(const QUrl &url);

// What may carry what the program sends about its user (feedback, diagnostics) or what it trusts
// (the update feed): https, or plain http to this machine only.
bool isPrivateTransportAddress(const QUrl &url);

} // namespace tolvane
