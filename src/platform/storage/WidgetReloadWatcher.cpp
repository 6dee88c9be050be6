#include "platform/storage/WidgetReloadWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvane {

namespace {
constexpr auto kStampSuffix = ".reload";
constexpr qint64 kMaxStampBytes = 256;
} // namespace

QString widgetReloadStampFileName(const QString &kind)
{
    return kind + QLatin1String(kStampSuffix);
}

WidgetReloadWatcher::WidgetReloadWatcher(QString containerDir, QStringList kinds, QObject *parent)
    : QObject(parent), m_containerDir(std::move(containerDir)), m_kinds(std::move(kinds))
{
    for (const QString &kind : std::as_const(m_kinds))
        m_lastTokens.insert(kind, stampToken(kind));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WidgetReloadWatcher::onFolderChanged);
    watchContainer();
}

void WidgetReloadWatcher::watchContainer()
{
    QString folder = m_containerDir;
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    m_watchingContainer = folder == m_containerDir;
    const QStringList watched = m_watcher.directories();
    if (watched == QStringList{folder})
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_watcher.addPath(folder);
}

void WidgetReloadWatcher::onFolderChanged()
{
    // The container may have appeared (or gone, and then the watch moves up until it is back).
    const bool wasWatchingContainer = m_watchingContainer;
    if (!m_watchingContainer || !QFileInfo(m_containerDir).isDir())
        watchContainer();
    if (m_watchingContainer && !wasWatchingContainer)
        emit containerAppeared();
    if (m_watchingContainer || wasWatchingContainer)
        scan();
}

QString WidgetReloadWatcher::stampToken(const QString &kind) const
{
    QFile file(QDir(m_containerDir).filePath(widgetReloadStampFileName(kind)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kMaxStampBytes));
}

void WidgetReloadWatcher::scan()
{
    // Any change in the folder (the snapshot file, other stamps) wakes us; only a stamp whose token
    // differs from the last one seen counts as a request.
    for (const QString &kind : std::as_const(m_kinds)) {
        const QString token = stampToken(kind);
        if (token.isEmpty() || token == m_lastTokens.value(kind))
            continue;
        m_lastTokens.insert(kind, token);
        emit reloadRequested(kind);
    }
}

} // namespace tolvane
