#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tolvane {

// The desktop's settings as the desktop portal publishes them ("org.freedesktop.portal.Settings"):
// one value read on request and every change heard afterwards. Only a portal that runs already is
// asked (starting one could take seconds), and it must answer at once. Main thread only.
class PortalSettings : public QObject {
    Q_OBJECT
public:
    explicit PortalSettings(QObject *parent = nullptr);

    // The value of `key` in `group`, its variant wrapping taken off; none without a running portal or
    // when the portal has no such value.
    std::optional<QVariant> read(const QString &group, const QString &key);

    // The portal wraps values in one or two variants depending on its version and its method.
    static QVariant unwrapped(QVariant value);

signals:
    // A setting changed; `value` is unwrapped. Heard once a read found the portal running.
    void settingChanged(const QString &group, const QString &key, const QVariant &value);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    bool listen();

    bool m_listening = false;
};

} // namespace tolvane
