#pragma once

#include "platform/net/UpdateChecker.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tolvane {

// Mirrors the update checker's two observable properties for the views. Both fields start false
// and take the checker's values from the first notifications, which arrive asynchronously on the
// main thread; the fields notify on every write.
class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates NOTIFY
                   automaticallyChecksForUpdatesChanged)
public:
    explicit CheckForUpdatesViewModel(UpdateChecker *updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    UpdateChecker *updater() const { return m_updater; }

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    void setCanCheckForUpdates(bool value);
    void setAutomaticallyChecksForUpdates(bool value);

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    // The observations end with this object: both are connections with it as their context.
    std::optional<QMetaObject::Connection> m_canCheckObservation;
    std::optional<QMetaObject::Connection> m_autoCheckObservation;
    QPointer<UpdateChecker> m_updater;
};

} // namespace tolvane
