/*
 * Holds the analytics names as shared string constants, so that senders refer to one spelling
 * instead of repeating the text. Events and feature values sit in separate namespaces, but both
 * are plain strings, so the compiler won't notice one passed in place of the other.
 */
#pragma once

#include <QString>

namespace tolvane {

// Every analytics event name the program sends, and the fixed values of "feature" in "feature_used".
// Property keys and values are snake-case texts; every value is a text.
namespace AnalyticsEvent {
// The text is what gets sent, not the identifier: renaming a constant changes nothing outside the
// program, while editing its text starts a different event name.
inline const QString appLaunched = QStringLiteral("app_launched");
inline const QString diagnosticsConsent = QStringLiteral("diagnostics_consent");
// Goes with a "feature" property whose value comes from the second namespace below.
inline const QString featureUsed = QStringLiteral("feature_used");
inline const QString providerChanged = QStringLiteral("provider_changed");
inline const QString errorOccurred = QStringLiteral("error_occurred");
// This name is also the beginning of the next one, so tell the two apart by the whole text, not by
// a prefix.
inline const QString feedback = QStringLiteral("feedback");
inline const QString feedbackSubmitted = QStringLiteral("feedback_submitted");
inline const QString preferencesOpened = QStringLiteral("preferences_opened");
inline const QString mapWindowOpened = QStringLiteral("map_window_opened");
inline const QString routeFetchSucceeded = QStringLiteral("route_fetch_succeeded");
inline const QString routeFetchFailed = QStringLiteral("route_fetch_failed");
inline const QString byokKeyRejected = QStringLiteral("byok_key_rejected");
inline const QString directionAutoSwitched = QStringLiteral("direction_auto_switched");
inline const QString pollRecovered = QStringLiteral("poll_recovered");
inline const QString staleDisplayServed = QStringLiteral("stale_display_served");
inline const QString directionResolved = QStringLiteral("direction_resolved");
// The poll scheduler sends this after every failed pass from the second in a row on, not just when
// the backoff begins, with the failure count put through a bucket.
inline const QString pollBackoffTriggered = QStringLiteral("poll_backoff_triggered");
inline const QString onboardingAddressesSaved = QStringLiteral("onboarding_addresses_saved");
inline const QString byokKeySaved = QStringLiteral("byok_key_saved");
inline const QString geocodeFailed = QStringLiteral("geocode_failed");
inline const QString locationTimeout = QStringLiteral("location_timeout");
inline const QString locationAuthorizationChanged = QStringLiteral("location_authorization_changed");
inline const QString locationRequestFailed = QStringLiteral("location_request_failed");
inline const QString widgetsInstalled = QStringLiteral("widgets_installed");
inline const QString updateFound = QStringLiteral("update_found");
inline const QString updateInstallFailed = QStringLiteral("update_install_failed");
inline const QString appcastFetchFailed = QStringLiteral("appcast_fetch_failed");
inline const QString notchVisibilityChanged = QStringLiteral("notch_visibility_changed");
inline const QString notchStateChanged = QStringLiteral("notch_state_changed");
inline const QString byokInputAbandoned = QStringLiteral("byok_input_abandoned");
} // namespace AnalyticsEvent

// The values of "feature" in "feature_used".
namespace AnalyticsFeature {
// These are property values, not event names; a new feature needs a constant here and no new
// event.
inline const QString widgetOpened = QStringLiteral("widget_opened");
inline const QString detachedMap = QStringLiteral("detached_map");
inline const QString developerMode = QStringLiteral("developer_mode");
inline const QString useCurrentLocation = QStringLiteral("use_current_location");
inline const QString diagnosticsCopy = QStringLiteral("diagnostics_copy");
inline const QString diagnosticsExport = QStringLiteral("diagnostics_export");
} // namespace AnalyticsFeature

} // namespace tolvane
