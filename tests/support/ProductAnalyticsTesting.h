#pragma once

#include "diagnostics/ProductAnalytics.h"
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
