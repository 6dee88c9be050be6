#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>

namespace tolvane {

// The widget reload signal between the two programs: the main program replaces one small stamp
// file per widget kind in the shared container, and the widget program watches the container
// folder (a watched file would be dropped by the atomic replacement, the folder is not).
QString widgetReloadStampFileName(const QString &kind);

// The widget program's side: reports each replaced stamp once, by kind. The container may not exist
// yet (the widget started before the main program ever ran): then the nearest existing folder above
// it is watched until it appears, and a stamp found in it then counts as a request.
class WidgetReloadWatcher : public QObject {
    Q_OBJECT
public:
    // `kinds` are the widget kinds this program draws; other stamps are ignored.
    WidgetReloadWatcher(QString containerDir, QStringList kinds, QObject *parent = nullptr);


signals:
    void reloadRequested(const QString &kind);
    // The container folder exists now, after it did not when watching began (or it came back).
    void containerAppeared();

private:
    void onFolderChanged();
    void watchContainer();
    void scan();
    QString stampToken(const QString &kind) const;

    QString m_containerDir;
    QStringList m_kinds;
    QFileSystemWatcher m_watcher;
    QHash<QString, QString> m_lastTokens;
    bool m_watchingContainer = false;
};

} // namespace tolvane
