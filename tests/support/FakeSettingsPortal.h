#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariant>

#include <memory>

namespace tolvane::test {

// A desktop portal's settings on the session bus, as "xdg-desktop-portal" publishes them: the service
// "org.freedesktop.portal.Desktop" with "org.freedesktop.portal.Settings" answering Read (the value
// wrapped twice, as the portal has always done) and ReadOne (once), and sending SettingChanged.
// It answers from a thread and a bus connection of its own, so a program in the same process that
// blocks on its question still gets the answer, as do other processes on the bus whatever the test
// is doing. Answers may be held back and let go later, as a portal that is slow to answer does.
class FakeSettingsPortal {
public:
    FakeSettingsPortal();
    ~FakeSettingsPortal();
    FakeSettingsPortal(const FakeSettingsPortal &) = delete;
    FakeSettingsPortal &operator=(const FakeSettingsPortal &) = delete;

    // Takes the portal's name on the session bus; false when another owns it or there is no bus.
    bool start();

    // Sets a value (a later Read answers it) without telling anyone.
    void set(const QString &group, const QString &key, const QVariant &value);
    // Sets a value and sends SettingChanged, as the portal does when the desktop's setting changes.
    void change(const QString &group, const QString &key, const QVariant &value);

    // Holds back the answers to the questions asked from now on, until releaseAnswers().
    void holdAnswers();
    // Sends the answers held back, in the order they were asked.
    void releaseAnswers();
    // How many answers are held back now.
    int heldAnswers() const;
    // Lets every answer sent so far to this process reach its session bus connection's receivers:
    // the answer to a question asked now comes behind them.
    void awaitAnswersSent() const;

    // The appearance's colour scheme: 0 no preference, 1 dark, 2 light.
    void setColorScheme(uint value) { set(kAppearance, kColorScheme, value); }
    void changeColorScheme(uint value) { change(kAppearance, kColorScheme, value); }

    static inline const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kColorScheme = QStringLiteral("color-scheme");

    struct Values {
        mutable QMutex mutex;
        QHash<QString, QVariant> values; // "group\nkey"
        bool holding = false;
        QList<QDBusMessage> held;
    };

private:
    std::shared_ptr<Values> m_values = std::make_shared<Values>();
    QThread m_thread;
    QString m_connectionName;
    bool m_started = false;
};

} // namespace tolvane::test
