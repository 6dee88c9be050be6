#pragma once

#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>

#include <memory>

namespace tolvane {

class Clock;

// A settings store that starts from the user's stored preferences as they stand and keeps nothing:
// it reads a private copy of the defaults file, never the secret store, and what it is given goes
// into that copy, which goes with this object. Renders of sample data (the screenshot export, the
// preview view models) run on it, so the user's settings, secrets and settings export stay as they were.
class TransientSettings {
public:
    // From the defaults file at `userDefaultsPath` (the standard domain's when empty); a missing or
    // unreadable file gives the catalogue's defaults.
    explicit TransientSettings(Clock &clock, const QString &userDefaultsPath = {});
    TransientSettings(const TransientSettings &) = delete;
    TransientSettings &operator=(const TransientSettings &) = delete;
    ~TransientSettings();

    SettingsStore &store() { return *m_store; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsStore> m_store;
};

} // namespace tolvane
