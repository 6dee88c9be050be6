#include "platform/WidgetCenter.h"

#include "model/WidgetReloadWatcher.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

namespace tolvane {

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
    QSaveFile file(QDir(*m_containerDir).filePath(widgetReloadStampFileName(kind)));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token);
    file.commit();
}

} // namespace tolvane
