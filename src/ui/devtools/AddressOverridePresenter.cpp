/*
 * Chooses the mark for an override address from its lookup state, without touching widgets or
 * settings.
 */
#include "ui/devtools/AddressOverridePresenter.h"

#include "ui/kit/Palette.h"

namespace tolvane {

DevAddressMarkModel presentDevAddressMark(bool isGeocoding, const std::optional<QString> &error, bool isValid)
{
    // Tested first, so a new lookup hides the previous error or checkmark.
    if (isGeocoding)
        return {.mark = DevAddressMark::lookingUp};
    // An error outranks a stored coordinate, so an address with both shows the failure.
    if (error) {
        return {.mark = DevAddressMark::failed,
                .symbol = QStringLiteral("exclamationmark.triangle.fill"),
                .tint = Palette::orange(),
                .help = *error,
                .accessibleName = *error};
    }
    if (isValid) {
        return {.mark = DevAddressMark::valid,
                .symbol = QStringLiteral("checkmark"),
                .tint = Palette::greenMark(),
                .semibold = true,
                .accessibleName = AddressOverrideText::valid};
    }
    return {};
}

} // namespace tolvane
