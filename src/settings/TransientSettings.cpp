#include "settings/TransientSettings.h"

#include <QFile>

namespace tolvane {

TransientSettings::TransientSettings(Clock &clock, const QString &userDefaultsPath)
{
    const QString source = userDefaultsPath.isEmpty() ? UserDefaults::standardFilePath() : userDefaultsPath;
    // QTemporaryDir makes the folder owner-only; without one (no writable temporary folder) the
    // copy's writes fail harmlessly and the store keeps its values in memory.
    const QString copy = m_folder.isValid() ? m_folder.filePath(QStringLiteral("defaults.plist")) : QString();
    if (!copy.isEmpty() && QFile::exists(source))
        QFile::copy(source, copy);
    m_defaults = std::make_unique<UserDefaults>(copy);
    m_store = std::make_unique<SettingsStore>(*m_defaults, clock, SettingsStore::Persistence::transient);
}

TransientSettings::~TransientSettings()
{
    // The store's last flush (if any) lands in the copy, before the copy goes.
    m_store.reset();
    m_defaults.reset();
}

} // namespace tolvane
