/*
 * Connects the shared DiagnosticsService to an analytics client. Set-up reads both credentials
 * from the bundle, configures the client and installs sinks that turn diagnostic events, errors
 * and breadcrumbs into client calls. Those sinks hold a plain reference to the client, so they
 * must be taken out before it is closed or deleted. A session has to be handed over before set-up,
 * unless an override supplies the client. One atomic flag decides whether set-up and stop have
 * anything to do.
 */
#include "logging/ProductAnalytics.h"

#include "logging/DiagnosticsService.h"
#include "platform/net/HttpAnalyticsClient.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/CrashMarker.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "platform/system/SystemLogger.h"

#include <atomic>
#include <utility>

namespace tolvane {

namespace {

const QString kLoggerCategory = QStringLiteral("analytics");
const QString kSetUpLine = QStringLiteral("analytics client initialized");
const QString kClosedLine = QStringLiteral("analytics client closed");
const QString kPlaceholderPrefix = QStringLiteral("$(");

// Stored with release and read with acquire, so a thread that reads true also sees what set-up
// wrote before raising it.
std::atomic<bool> g_isSetUp{false};

std::optional<QString> credential(const BundleInfo &bundle, const QString &key)
{
    const std::optional<QString> value = bundle.string(key);
    // The null test must stay first: the other two dereference the value.
    if (!value || value->isEmpty() || value->startsWith(kPlaceholderPrefix))
        return std::nullopt;
    return value;
}

// The client's hook: every property value scrubbed again just before the event is queued. It never
// drops an event.
std::optional<AnalyticsClient::Event> scrubBeforeSend(AnalyticsClient::Event event)
{
    for (auto it = event.properties.begin(); it != event.properties.end(); ++it)
        it.value() = ProductAnalytics::scrubValue(it.value());
    return event;
}

} // namespace

bool ProductAnalytics::isSetUp()
{
    return g_isSetUp.load(std::memory_order_acquire);
}

const BundleInfo &ProductAnalytics::bundle()
{
    return m_bundleOverride ? *m_bundleOverride : BundleInfo::main();
}

std::optional<QString> ProductAnalytics::projectToken()
{
    return credential(bundle(), BundleInfo::kAnalyticsAPIKeyKey);
}

std::optional<QString> ProductAnalytics::host()
{
    return credential(bundle(), BundleInfo::kAnalyticsHostKey);
}

const SystemLogger &ProductAnalytics::logger()
{
    static const SystemLogger instance(QString::fromLatin1(kApplicationIdentifier), kLoggerCategory);
    return instance;
}

void ProductAnalytics::setHttpClient(HttpClient *http)
{
    // Handing over the same session again keeps the client and its set-up as they are.
    if (http == m_http)
        return;
    // The sinks and the client itself read through the old session: they go first.
    if (isSetUp() && !m_clientOverride)
        stop();
    // The exchange clears the pointer along with the delete, so the next client() call builds a
    // new client on the new session. If none was made yet, this deletes null, which does nothing.
    delete std::exchange(m_realClient, nullptr);
    m_http = http;
}

AnalyticsClient *ProductAnalytics::client()
{
    if (m_clientOverride)
        return m_clientOverride;
    // Made on first use, on the main thread (set-up runs there), and kept while the session is.
    if (!m_realClient && m_http)
        m_realClient = new HttpAnalyticsClient(*m_http, Clock::system(), CrashMarker::defaultPath(),
                                               BundleInfo::main().appVersionString());
    return m_realClient;
}

QVariant ProductAnalytics::scrubValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        // If the scrub returns no value, the text stays as it was.
        return DiagnosticsService::scrubSensitiveData(value.toString()).value_or(value.toString());
    case QMetaType::QStringList: {
        QStringList texts = value.toStringList();
        for (QString &text : texts)
            text = DiagnosticsService::scrubSensitiveData(text).value_or(text);
        return texts;
    }
    // Each element goes through scrubValue again, so a text in a map in a list is reached on the
    // third call. The work is done on a copy; the caller's value does not change.
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = scrubValue(element);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = scrubValue(it.value());
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = scrubValue(it.value());
        return hash;
    }
    default:
        // Numbers, Booleans and dates carry no text.
        return value;
    }
}

void ProductAnalytics::setup()
{
    if (isSetUp())
        return;
    const std::optional<QString> token = projectToken();
    if (!token)
        return;
    const std::optional<QString> serviceHost = host();
    if (!serviceHost)
        return;

    AnalyticsClient::Configuration configuration;
    configuration.projectToken = *token;
    configuration.host = *serviceHost;
    configuration.captureApplicationLifecycleEvents = true;
    configuration.captureErrorsAutomatically = true;
    configuration.beforeSend = {scrubBeforeSend};
    // The qualified name is needed: the local variable is already in scope here and would hide the
    // method.
    AnalyticsClient *const client = ProductAnalytics::client();
    if (!client)
        return;
    // The lambdas below capture the client object through this reference, not the local pointer,
    // so they stay valid after set-up returns, for as long as the client exists.
    AnalyticsClient &analytics = *client;
    // A host that is no web address cannot be sent to; that counts as missing.
    if (!analytics.setup(std::move(configuration)))
        return;

    DiagnosticsService::AnalyticsSink sink;
    sink.event = [&analytics](const QString &name,
                              const DiagnosticsService::AnalyticsProperties &properties) {
        QVariantMap values;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            values.insert(it.key(), it.value());
        analytics.capture(name, values);
    };
    // The category and the optional text are dropped; only the error and its properties reach the
    // client.
    sink.error = [&analytics](const Error &error, LogCategory, const std::optional<QString> &,
                              const QVariantMap &properties) { analytics.captureError(error, properties); };
    DiagnosticsService &service = DiagnosticsService::shared();
    service.setAnalyticsSink(std::move(sink));
    service.setBreadcrumbSink([&analytics](const QString &message, const QVariantMap &data) {
        analytics.addExceptionStep(message, data);
    });

    // Raised last, so every early return above leaves it false and a later call can try again.
    g_isSetUp.store(true, std::memory_order_release);
    logger().write(SystemLogLevel::info, kSetUpLine);
}

void ProductAnalytics::stop()
{
    if (!isSetUp())
        return;
    DiagnosticsService &service = DiagnosticsService::shared();
    // Empty sinks go in before the close, so that later diagnostics are not passed to a closed
    // client.
    service.setAnalyticsSink({});
    service.setBreadcrumbSink({});
    // Closing does not delete: the real client is kept, and a later set-up on the same session
    // configures that same object again.
    if (AnalyticsClient *const analytics = client())
        analytics->close();
    g_isSetUp.store(false, std::memory_order_release);
    logger().write(SystemLogLevel::info, kClosedLine);
}

} // namespace tolvane
