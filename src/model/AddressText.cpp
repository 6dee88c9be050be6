/*
 * Looks for the first character that is neither a tab nor a space separator; an empty text gives
 * false.
 */
#include "model/AddressText.h"

namespace tolvane {

bool isAddressBlank(QChar character)
{
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

bool hasAddressText(const QString &text)
{
    for (const QChar character : text) {
        if (!isAddressBlank(character))
            return true;
    }
    return false;
}

} // namespace tolvane
