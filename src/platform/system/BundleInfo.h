#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tolvane {

// The build-time property list of the program: identifier, version strings and the analytics
// credentials, filled in by CMake (see BundleInfoValues.h.in). Tests build their own from a map.
class BundleInfo {
public:
    static inline const QString kIdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString kShortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString kVersionKey = QStringLiteral("CFBundleVersion");
    static inline const QString kAnalyticsAPIKeyKey = QStringLiteral("AnalyticsAPIKey");
    static inline const QString kAnalyticsHostKey = QStringLiteral("AnalyticsHost");
    static inline const QString kUpdateFeedURLKey = QStringLiteral("UpdateFeedURL");
    // Who to write to about this build's traffic (an e-mail or web address); empty when not set.
    static inline const QString kContactAddressKey = QStringLiteral("ContactAddress");

    explicit BundleInfo(QVariantMap info) : m_info(std::move(info)) {}

    // The running program's own values.
    static const BundleInfo &main();

    // The raw value under `key` (invalid when missing).
    QVariant value(const QString &key) const { return m_info.value(key); }
    // The value under `key` when it is a text; none when missing or of another type.
    std::optional<QString> string(const QString &key) const;

    // The release identifier: "<fixed identifier>@<short version>+<build number>", with "0.0.0" and "0"
    // standing in for a missing or non-text version and build number.
    QString appVersionString() const;

private:
    QVariantMap m_info;
};

} // namespace tolvane
