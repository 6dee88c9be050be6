#pragma once

#include "widget/views/WidgetFamily.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace tolvane {

// One widget host per user session: the host owns a name on the session bus, and a later launch
// asking to add a widget hands the request to it over the bus and ends. Only the session's own
// user can reach the session bus.
class WidgetHostBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvane.Tolvane.Widget")
public:
    static inline const QString kServiceName = QStringLiteral("app.tolvane.Tolvane.Widget");
    static inline const QString kObjectPath = QStringLiteral("/app/tolvane/Tolvane/Widget");

    enum class Role { host, secondary, unavailable };

    using AddHandler = std::function<void(WidgetFamily)>;

    explicit WidgetHostBus(QDBusConnection connection = QDBusConnection::sessionBus(),
                           QObject *parent = nullptr);
    ~WidgetHostBus() override;

    // Takes the name (host), finds it taken (secondary), or finds no bus (unavailable: the program
    // then hosts on its own).
    Role start();
    // What the host does with a request from a later launch.
    void setAddHandler(AddHandler handler) { m_addHandler = std::move(handler); }

    // From a later launch: asks the running host to place one more widget. False when it does not
    // answer.
    bool forwardAdd(WidgetFamily family) const;

public slots:
    // On the bus: the family's name ("small", "medium", "large"); anything else is ignored.
    Q_SCRIPTABLE void Add(const QString &family);

private:
    QDBusConnection m_connection;
    AddHandler m_addHandler;
    bool m_registered = false;
};

} // namespace tolvane
