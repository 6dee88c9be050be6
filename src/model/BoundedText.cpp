#include "model/BoundedText.h"

#include <QTextBoundaryFinder>

namespace tolvane {

QString boundedText(const QString &text, qsizetype maxCharacters)
{
    if (maxCharacters <= 0)
        return {};
    // A character is at least one UTF-16 unit, so a text this short cannot be too long.
    if (text.size() <= maxCharacters)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++characters == maxCharacters) {
            const qsizetype end = finder.position();
            if (end >= text.size())
                return text;
            // Exactly maxCharacters would fit only if nothing followed; leave room for the mark.
            finder.toPreviousBoundary();
            return text.left(finder.position()) + QChar(0x2026);
        }
    }
    return text;
}

} // namespace tolvane
