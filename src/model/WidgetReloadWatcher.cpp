#include "model/WidgetReloadWatcher.h"

#include <QDir>
#include <QFile>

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
    m_watcher.addPath(m_containerDir);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WidgetReloadWatcher::scan);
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
