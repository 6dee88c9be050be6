#pragma once

#include "widget/views/WidgetFamily.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <expected>
#include <functional>

namespace tolvane {

// One widget host per user session: the host owns a name on the session bus, and a later launch
// asking to add a widget hands the request to it over the bus and ends. Only the session's own
// user can reach the session bus.
class WidgetHostBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvane.Tolvane.Widget")
public:
    static inline const QString kServiceName = QStringLiteral("app.tolvane.Tolvane.Widget");
    static inline const QString kObjectPath = QStringLiteral("/app/tolvane/Tolvane/Widget");

    enum class Role { host, secondary, unavailable };

    // True when the widget was placed; false when the host holds as many as it takes.
    using AddHandler = std::function<bool(WidgetFamily)>;

    // The error a refused request answers with.
    static inline const QString kTooManyWidgetsError =
        QStringLiteral("app.tolvane.Tolvane.Widget.Error.TooManyWidgets");
    static QString tooManyWidgetsMessage();

    // `serviceName`: another name only where two hosts must not meet (tests).
    explicit WidgetHostBus(QDBusConnection connection = QDBusConnection::sessionBus(),
                           QString serviceName = kServiceName, QObject *parent = nullptr);
    ~WidgetHostBus() override;

    // Takes the name (host), finds it taken (secondary), or finds no bus (unavailable: the program
    // then hosts on its own).
    Role start();
    // What the host does with a request from a later launch.
    void setAddHandler(AddHandler handler) { m_addHandler = std::move(handler); }

    // From a later launch: asks the running host to place one more widget. The host's error text
    // when it refuses or does not answer.
    std::expected<void, QString> forwardAdd(WidgetFamily family) const;

public slots:
    // On the bus: the family's name ("small", "medium", "large"); anything else is ignored. A
    // host that holds `kWidgetPlacementsMaxCount` placements answers with kTooManyWidgetsError.
    Q_SCRIPTABLE void Add(const QString &family);

private:
    QDBusConnection m_connection;
    QString m_serviceName;
    AddHandler m_addHandler;
    bool m_registered = false;
};

} // namespace tolvane
