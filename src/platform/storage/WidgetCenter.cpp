#include "platform/storage/WidgetCenter.h"

#include "model/WidgetReloadWatcher.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/PrivateFiles.h"

#include <QDir>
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
    writePrivateFileAtomically(QDir(*m_containerDir).filePath(widgetReloadStampFileName(kind)), token);
}

} // namespace tolvane
