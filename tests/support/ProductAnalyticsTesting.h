#pragma once

#include "logging/ProductAnalytics.h"
#include "platform/net/AnalyticsClient.h"
#include "platform/system/BundleInfo.h"

namespace tolvane {

// Puts a test's own client and bundle values under the analytics facade (none restores the real
// ones). The facade must not be set up while they change.
struct ProductAnalyticsTesting {
    static void setClient(AnalyticsClient *client) { ProductAnalytics::m_clientOverride = client; }
    static void setBundle(const BundleInfo *bundle) { ProductAnalytics::m_bundleOverride = bundle; }
};

} // namespace tolvane

namespace tolvane::test {

// For as long as it lives, the program reads bundle values with an analytics key and host, as a
// build configured to send diagnostics and feedback does (nothing is sent unless a test sends).
class ConfiguredAnalytics {
public:
    explicit ConfiguredAnalytics(const QString &host = QStringLiteral("https://analytics.invalid"))
        : m_bundle(QVariantMap{{BundleInfo::kAnalyticsAPIKeyKey, QStringLiteral("phc_test")},
                               {BundleInfo::kAnalyticsHostKey, host}})
    {
        ProductAnalyticsTesting::setBundle(&m_bundle);
    }
    ~ConfiguredAnalytics() { ProductAnalyticsTesting::setBundle(nullptr); }
    ConfiguredAnalytics(const ConfiguredAnalytics &) = delete;
    ConfiguredAnalytics &operator=(const ConfiguredAnalytics &) = delete;

private:
    BundleInfo m_bundle;
};

} // namespace tolvane::test
