#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <memory>

namespace tolvane::test {

// A StatusNotifier watcher with a host registered at it, as a panel brings them, on its own bus
// connection and its own thread (so an item on the main thread can call it with a blocking call),
// plus the host's side: read an item's properties, click it, read and click its dbusmenu menu.
// Use it on a private session bus (an Xvfb session's), never the test run's shared one.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
public:
    explicit FakeStatusNotifierWatcher(bool withHost = true);
    ~FakeStatusNotifierWatcher() override;

    // Takes the watcher's name on the bus; false when someone else holds it.
    bool start();
    // Leaves the bus, as a panel that quits.
    void stop();

    // The registered items' service names, in order.
    QStringList items() const;

    // Host side, on the first registered item. Calls wait for the answer while the event loop runs.
    QVariant itemProperty(const QString &name) const;
    bool activate(int x, int y) const;
    // The indicator service's middle click: "XAyatanaSecondaryActivate", which gives no point.
    bool secondaryActivateWithoutPoint() const;
    // The menu's entries' labels (separators as "-").
    QStringList menuLabels() const;
    // Clicks an entry with "Event", or with "EventGroup" as GTK hosts (libdbusmenu) send clicks.
    bool clickMenuEntry(const QString &label, bool asGroup = false) const;
    // Every label the item announced with its label signal, in order.
    QStringList announcedLabels() const;

signals:
    void itemRegistered(const QString &service);

private:
    QString itemService() const;

    bool m_withHost;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    QObject *m_watcher = nullptr; // lives on m_thread
    QObject *m_listener = nullptr;
};

} // namespace tolvane::test
