#include "platform/storage/WidgetCenter.h"

#include "platform/storage/WidgetReloadWatcher.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace tolvane {

WidgetCenter &WidgetCenter::shared()
{
    static StampFileWidgetCenter center(AppGroupContainer::path());
    return center;
}

StampFileWidgetCenter::StampFileWidgetCenter(std::optional<QString> containerDir)
    : m_containerDir(std::move(containerDir))
{}

void StampFileWidgetCenter::reloadTimelines(const QString &kind)
{
    if (!m_containerDir)
        return;
    // A token that no earlier stamp of any run had, so the watcher can tell a new request from a
    // folder change caused by something else.
    const QByteArray token =
        QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '-' + QByteArray::number(++m_sequence);
    // On the shared file queue, so the stamp lands after the files written before the request (the
    // snapshot it announces is on the disk by then). Not flushed to the disk itself: a stamp lost to
    // a crash of the machine costs one reload, which the next request makes anyway, and each refresh
    // then waits for the disk once, not twice.
    FileWriteQueue::shared().write(QDir(*m_containerDir).filePath(widgetReloadStampFileName(kind)), token, {},
                                   FileSync::unsynced);
}

std::expected<QList<WidgetPlacement>, Error> StampFileWidgetCenter::currentConfigurations() const
{
    if (!m_containerDir)
        return QList<WidgetPlacement>();
    const QString path = QDir(*m_containerDir).filePath(QString::fromLatin1(kWidgetPlacementsFileName));
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QList<WidgetPlacement>();
    const std::optional<QByteArray> bytes = readWholeFile(path, kWidgetPlacementsMaxBytes);
    if (!bytes)
        return std::unexpected(Error(QString::fromLatin1(kWidgetCenterErrorDomain), kWidgetRecordUnreadable,
                                     QStringLiteral("The widget record could not be read.")));
    std::expected<QList<WidgetPlacement>, QString> placements = decodeWidgetPlacements(*bytes);
    if (!placements)
        return std::unexpected(
            Error(QString::fromLatin1(kWidgetCenterErrorDomain), kWidgetRecordUnreadable,
                  QStringLiteral("The widget record is damaged: %1").arg(placements.error())));
    return *std::move(placements);
}

} // namespace tolvane
