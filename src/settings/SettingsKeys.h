#pragma once

#include "settings/KeychainHelper.h"

#include <QString>

namespace tolvane {

// The user-defaults keys and secret-store accounts of every stored setting, named once: the store
// reads and writes them, the settings export lists them.
namespace SettingsKey {
inline const QString &homeAddress = KeychainHelper::kHomeAddress;
inline const QString &workAddress = KeychainHelper::kWorkAddress;
inline const QString homeCoordinatePinned = QStringLiteral("homeCoordinatePinned");
inline const QString workCoordinatePinned = QStringLiteral("workCoordinatePinned");
inline const QString &homeCoordinate = KeychainHelper::kHomeCoordinate;
inline const QString &workCoordinate = KeychainHelper::kWorkCoordinate;
inline const QString morningStartHour = QStringLiteral("morningStartHour");
inline const QString morningStartMinute = QStringLiteral("morningStartMinute");
inline const QString morningEndHour = QStringLiteral("morningEndHour");
inline const QString morningEndMinute = QStringLiteral("morningEndMinute");
inline const QString eveningStartHour = QStringLiteral("eveningStartHour");
inline const QString eveningStartMinute = QStringLiteral("eveningStartMinute");
inline const QString eveningEndHour = QStringLiteral("eveningEndHour");
inline const QString eveningEndMinute = QStringLiteral("eveningEndMinute");
inline const QString commuteDays = QStringLiteral("commuteDays");
inline const QString commutePollingInterval = QStringLiteral("commutePollingInterval");
inline const QString offPeakPollingInterval = QStringLiteral("offPeakPollingInterval");
inline const QString appTheme = QStringLiteral("appTheme");
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
inline const QString showDockIcon = QStringLiteral("showDockIcon");
inline const QString showInNotch = QStringLiteral("showInNotch");
inline const QString developerModeEnabled = QStringLiteral("developerModeEnabled");
inline const QString devAddressOverrideEnabled = QStringLiteral("devAddressOverrideEnabled");
inline const QString betaUpdatesEnabled = QStringLiteral("betaUpdatesEnabled");
inline const QString &devHomeAddress = KeychainHelper::kDevHomeAddress;
inline const QString &devWorkAddress = KeychainHelper::kDevWorkAddress;
inline const QString &devHomeCoordinate = KeychainHelper::kDevHomeCoordinate;
inline const QString &devWorkCoordinate = KeychainHelper::kDevWorkCoordinate;
inline const QString &mapboxAPIKey = KeychainHelper::kMapboxAPIKey;
inline const QString mapboxKeySource = QStringLiteral("mapboxKeySource");
inline const QString preferredMapsApp = QStringLiteral("preferredMapsApp");
inline const QString baselineSource = QStringLiteral("baselineSource");
inline const QString useMapboxBaseline = QStringLiteral("useMapboxBaseline");
inline const QString baselineToWorkTime = QStringLiteral("baselineToWorkTime");
inline const QString baselineToHomeTime = QStringLiteral("baselineToHomeTime");
inline const QString baselineFetchedAt = QStringLiteral("baselineFetchedAt");
inline const QString moodYellowRatio = QStringLiteral("moodYellowRatio");
inline const QString moodRedRatio = QStringLiteral("moodRedRatio");
inline const QString moodMinimumDelayMinutes = QStringLiteral("moodMinimumDelayMinutes");
inline const QString diagnosticsEnabled = QStringLiteral("diagnosticsEnabled");
inline const QString diagnosticsConsentResolved = QStringLiteral("diagnosticsConsentResolved");

inline const QString moodTuningDefaultsVersion = QStringLiteral("moodTuningDefaultsVersion");
inline const QString hasSignalledAddressesConfigured = QStringLiteral("hasSignalledAddressesConfigured");
inline const QString retiredMoodKeys[] = {
    QStringLiteral("moodDelayWeight"),    QStringLiteral("moodCongestionWeight"),
    QStringLiteral("moodIncidentWeight"), QStringLiteral("moodSystemWeight"),
    QStringLiteral("moodClearThreshold"), QStringLiteral("moodHeavyThreshold"),
};
} // namespace SettingsKey

} // namespace tolvane
