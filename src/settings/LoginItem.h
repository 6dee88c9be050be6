#pragma once

#include "platform/async/Error.h"

#include <QString>

#include <expected>

namespace tolvane {

// Launch at login through an XDG autostart entry, "$XDG_CONFIG_HOME/autostart/app.tolvane.Tolvane.desktop".
// Registered means the entry exists and is not hidden.
class LoginItem {
public:
    enum class Status { notRegistered, enabled };

    // The main program's login item, kept for the run.
    static LoginItem &service();

    // The entry of `program` in `autostartFolder`; empty arguments take the user's autostart folder
    // and this program.
    explicit LoginItem(QString autostartFolder = {}, QString program = {});

    // Writes the entry (atomically); its folder is created when missing.
    std::expected<void, Error> registerItem();
    // Removes the entry; no entry is no failure.
    std::expected<void, Error> unregisterItem();
    Status status() const;

    QString filePath() const { return m_filePath; }

    // The entry's text for `program`.
    static QByteArray desktopEntry(const QString &program);

    static constexpr const char *kErrorDomain = "app.tolvane.Tolvane.LoginItem";

private:
    QString m_folder;
    QString m_filePath;
    QString m_program;
};

} // namespace tolvane
