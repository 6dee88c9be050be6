#pragma once

#include <QChar>
#include <QString>

namespace tolvane {

// Spaces (of any width) and tabs; line breaks count as text.
bool isAddressBlank(QChar character);

// The text holds something besides spaces and tabs (line breaks count as text).
bool hasAddressText(const QString &text);

} // namespace tolvane
