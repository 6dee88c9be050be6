#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace tolvane {

class AnalyticsClient;
class BundleInfo;
class HttpClient;
class SystemLogger;

// The analytics facade: sets the analytics client up from the bundle's project key and host, with a
// last-moment scrub of every outgoing property, and closes it again. Main thread for setup and stop;
// isSetUp may be read anywhere.
class ProductAnalytics {
public:
    ProductAnalytics() = delete;

    // Whether the client has been set up in this run and not closed since.
    static bool isSetUp();
    // The bundle's "AnalyticsAPIKey" and "AnalyticsHost": none when missing, not a text, empty, or an
    // unexpanded build placeholder ("$(...").
    static std::optional<QString> projectToken();
    static std::optional<QString> host();
    // The build carries both: diagnostics can be sent at all.
    static bool isConfigured() { return projectToken() && host(); }

    // The session the program's analytics client sends through: start-up hands over the program's
    // one, and takes it away (none) before the session goes, which closes a client still set up.
    // Without a session there is no client, and set-up does nothing.
    static void setHttpClient(HttpClient *http);

    // Sets the client up once; without both credentials (or a session) nothing happens and nothing
    // is logged.
    static void setup();
    // Closes the client; nothing when it is not set up.
    static void stop();

    // The facade's own log channel, apart from the diagnostic categories.
    static const SystemLogger &logger();

    // Every text in `value`, also inside lists and maps at any depth, through the diagnostic scrub.
    static QVariant scrubValue(const QVariant &value);

private:
    // None without a session.
    static AnalyticsClient *client();
    static const BundleInfo &bundle();

    // Set by tests only; the real client and the program's own bundle otherwise.
    static inline AnalyticsClient *m_clientOverride = nullptr;
    static inline const BundleInfo *m_bundleOverride = nullptr;
    static inline HttpClient *m_http = nullptr;
    static inline AnalyticsClient *m_realClient = nullptr;

    friend struct ProductAnalyticsTesting;
};

} // namespace tolvane
