#include "widget/WidgetRegistry.h"

#include "platform/storage/PrivateFiles.h"
#include "platform/system/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tolvane {

namespace {
const QString kLogCategory = QStringLiteral("widget");
const QString kUnreadableSuffix = QStringLiteral("unreadable");
const QString kUnreadableMessage = QStringLiteral("widget placements record unreadable");
const QString kStrayCopiesMessage = QStringLiteral("widget placements removed copies of an interrupted save");
} // namespace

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

WidgetRegistry::Restored WidgetRegistry::restore() const
{
    const QString file = path();
    if (const int removed = removeStraySaveCopies(file); removed > 0)
        platformLog({PlatformLogLine::Level::notice,
                     kLogCategory,
                     kStrayCopiesMessage,
                     {{QStringLiteral("count"), QString::number(removed)}}});
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return {};
    QString reason;
    QList<WidgetPlacement> used;
    qsizetype listed = 0;
    if (const std::optional<QByteArray> bytes = readWholeFile(file, kWidgetPlacementsMaxBytes); !bytes) {
        reason = info.isFile() && info.size() > kWidgetPlacementsMaxBytes ? QStringLiteral("size")
                                                                         : QStringLiteral("read");
    } else if (std::expected<QList<WidgetPlacement>, QString> placements =
                   decodeWidgetPlacements(*bytes, &listed);
               !placements) {
        reason = QStringLiteral("format");
    } else if (listed > placements->size()) {
        // More than the host ever places: the first ones are shown, and the record stays whole
        // under another name rather than be cut down by the next save.
        reason = QStringLiteral("count");
        used = std::move(*placements);
    } else {
        return {std::move(*placements), false};
    }
    // The next save would replace the user's layout for good: keep it under another name.
    QList<std::pair<QString, QString>> metadata{{QStringLiteral("reason"), reason}};
    const std::expected<QString, int> moved = moveAside(file, kUnreadableSuffix);
    if (moved)
        metadata.append({QStringLiteral("movedTo"), *moved});
    else
        metadata.append({QStringLiteral("moveError"), QString::number(moved.error())});
    platformLog({PlatformLogLine::Level::error, kLogCategory, kUnreadableMessage, metadata});
    const bool keep = !moved.has_value();
    return {std::move(used), keep, !keep && reason == QLatin1String("count")};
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
    const std::expected<QByteArray, QString> bytes = encodeWidgetPlacementsForStorage(placements);
    if (!bytes)
        return SaveResult::tooLarge;
    return writePrivateFileAtomically(path(), *bytes) ? SaveResult::written : SaveResult::failed;
}

} // namespace tolvane
