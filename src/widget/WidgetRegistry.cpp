#include "widget/WidgetRegistry.h"

#include "platform/storage/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tolvane {

WidgetRegistry::WidgetRegistry(QString containerDir) : m_containerDir(std::move(containerDir))
{}

QString WidgetRegistry::path() const
{
    return QDir(m_containerDir).filePath(QString::fromLatin1(kWidgetPlacementsFileName));
}

QList<WidgetPlacement> WidgetRegistry::load() const
{
    const std::optional<QByteArray> bytes = readWholeFile(path(), kWidgetPlacementsMaxBytes);
    if (!bytes)
        return {};
    return decodeWidgetPlacements(*bytes).value_or(QList<WidgetPlacement>());
}

bool WidgetRegistry::isContainerReadOnly() const
{
    const QByteArray folder = QFile::encodeName(m_containerDir);
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0)
        return false;
    if ((info.st_mode & S_IWUSR) == 0 || ::access(folder.constData(), W_OK) != 0)
        return true;
    struct statvfs mount {};
    return ::statvfs(folder.constData(), &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0;
}

WidgetRegistry::SaveResult WidgetRegistry::save(const QList<WidgetPlacement> &placements) const
{
    if (!QFileInfo(m_containerDir).isDir())
        return SaveResult::noContainer;
    if (isContainerReadOnly())
        return SaveResult::readOnly;
    return writePrivateFileAtomically(path(), encodeWidgetPlacements(placements)) ? SaveResult::written
                                                                                  : SaveResult::failed;
}

} // namespace tolvane
