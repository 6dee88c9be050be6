#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tolvane {

// The desktop's settings as the desktop portal publishes them ("org.freedesktop.portal.Settings"):
// the values a program follows, each asked for when it is first followed and again whenever a
// portal takes the portal's name on the bus, and every change heard. Asking starts a portal that
// the bus starts on demand; nothing here waits for an answer (a portal may take seconds to start),
// so the first windows may show before the answer, which then turns them. Main thread only.
class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit PortalSettings(QObject *parent = nullptr);

    // Asks for the value of `key` in `group` now and whenever a portal appears; the answers come as
    // settingChanged. Following a value twice asks once.
    void follow(const QString &group, const QString &key);

    // The portal wraps values in one or two variants depending on its version and its method.
    static QVariant unwrapped(QVariant value);

signals:
    // What the portal states for a setting, unwrapped: in an answer to a question about a followed
    // value, or in a change of any value. None when the portal answered with an error (no such
    // value, no portal, no answer in time): it states nothing. An answer given before a change
    // that has been heard since is out of date and left out.
    void settingChanged(const QString &group, const QString &key, const std::optional<QVariant> &value);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void ask(const QString &group, const QString &key);
    void askAll();

    // The portal's unique name on the bus, learnt without waiting: changes come only from it.
    QString m_owner;
    bool m_ownerChanged = false;

    // For each followed value ("group\nkey"), the changes of it heard so far: an answer is current
    // only while none came after its question.
    QHash<QString, quint64> m_followed;
};

} // namespace tolvane
