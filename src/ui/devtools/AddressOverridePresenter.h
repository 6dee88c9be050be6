#pragma once

#include "ui/kit/ColorScheme.h"

#include <QString>

#include <optional>

namespace tolvane {

namespace AddressOverrideText {
inline const QString useCustomAddresses = QStringLiteral("Use custom addresses");
inline const QString home = QStringLiteral("Home");
inline const QString work = QStringLiteral("Work");
inline const QString placeholder = QStringLiteral("Enter address\u2026");
inline const QString notFound = QStringLiteral("Couldn't find this address");
inline const QString valid = QStringLiteral("Valid");
} // namespace AddressOverrideText

// The mark beside an override address: the first of looking up, failed, valid; else none.
enum class DevAddressMark { none, lookingUp, failed, valid };
struct DevAddressMarkModel {
    DevAddressMark mark = DevAddressMark::none;
    QString symbol;
    AdaptiveColor tint;
    bool semibold = false;
    // Hover help (the failure's message).
    QString help;
    QString accessibleName;
    friend bool operator==(const DevAddressMarkModel &, const DevAddressMarkModel &) = default;
};
// `isValid`: a coordinate is stored for the address (it follows the stored coordinate, not the text).
DevAddressMarkModel presentDevAddressMark(bool isGeocoding, const std::optional<QString> &error,
                                          bool isValid);

} // namespace tolvane
