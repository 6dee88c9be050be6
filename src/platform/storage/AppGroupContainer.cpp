/*
 * Works out the shared folder's path from the environment override or the user's data folder;
 * location() only computes it, while path() also has the folder created.
 */
#include "platform/storage/AppGroupContainer.h"

#include "platform/storage/PrivateFiles.h"
#include "platform/system/ApplicationIdentifier.h"

#include <QDir>
#include <QStandardPaths>

namespace tolvane {

QString AppGroupContainer::location()
{
    const QString override = qEnvironmentVariable(kOverrideVariable);
    if (!override.isEmpty())
        return QDir::cleanPath(override);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this check the identifier would be appended to nothing and name a folder at the file
    // system's root.
    if (dataHome.isEmpty())
        return {};
    return QDir::cleanPath(dataHome + QLatin1Char('/') + QLatin1String(kApplicationIdentifier));
}

std::optional<QString> AppGroupContainer::path()
{
    const QString folder = location();
    if (!ensurePrivateDirectory(folder))
        return std::nullopt;
    return folder;
}

} // namespace tolvane
