#pragma once

#include <QProcess>
#include <QString>

namespace tolvane::test {

// Debian's Ayatana indicator service (package ayatana-indicator-application), the StatusNotifier
// host behind the indicator plugins of XFCE, MATE and Budgie: it keeps the session's
// "org.kde.StatusNotifierWatcher" and hands the items to the plugin, which draws them with their
// labels. It runs on the session bus this process points at (an Xvfb session's).
class IndicatorService {
public:
    static inline const QString kProgram =
        QStringLiteral("/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service");
    static inline const QString kPackage = QStringLiteral("ayatana-indicator-application");

    IndicatorService() = default;
    ~IndicatorService();
    IndicatorService(const IndicatorService &) = delete;
    IndicatorService &operator=(const IndicatorService &) = delete;

    static bool isInstalled();

    // Starts the service; false (with `error()`) when it is missing or does not keep the watcher
    // within `timeoutMs`.
    bool start(int timeoutMs);
    void stop();

    // What the service holds of the items it shows, as it tells its panel plugins: per item its
    // icon name and its label.
    struct Shown {
        QString iconName;
        QString label;
        QString title;
    };
    QList<Shown> shownItems() const;

    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

} // namespace tolvane::test
