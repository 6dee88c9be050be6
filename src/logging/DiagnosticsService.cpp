/*
 * Scrubs diagnostic lines and writes them to the system log whether or not diagnostics are
 * enabled, then passes them as breadcrumbs to an installed client only while they are. Events and
 * error reports take a similar path: the atomic flag is the gate, text values are scrubbed, and
 * the sink is copied under its mutex and called after the lock is released. The consent refusal
 * alone goes past the closed gate. Counters, launch time and clock share a second mutex. Start-up
 * and the switch depend on order: client first, flag next, then the signals that check the flag.
 */
#include "logging/DiagnosticsService.h"

#include "logging/AnalyticsEvents.h"
#include "logging/LogScrubber.h"
#include "logging/ProductAnalytics.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "platform/system/PlatformLog.h"

#include <QLocale>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tolvane {

namespace {

const QString kAppLaunchedLine = QStringLiteral("app launched");
const QString kDisabledByUserLine = QStringLiteral("diagnostics disabled by user");
const QString kEnabledByUserLine = QStringLiteral("diagnostics enabled by user");
const QString kErrorLinePrefix = QStringLiteral("error: ");
const QString kUnknownKind = QStringLiteral("unknown");
const QString kMapboxProvider = QStringLiteral("mapbox");
const QString kPlatformProvider = QStringLiteral("apple");

namespace key {
// Some of these words serve several outputs: "kind" is a metadata key and an event property,
// "category" an event and a breadcrumb property. Renaming one changes every output that uses it.
const QString version = QStringLiteral("version");
const QString enabled = QStringLiteral("enabled");
const QString kind = QStringLiteral("kind");
const QString category = QStringLiteral("category");
const QString level = QStringLiteral("level");
const QString feature = QStringLiteral("feature");
const QString provider = QStringLiteral("provider");
const QString accepted = QStringLiteral("accepted");
const QString configured = QStringLiteral("configured");
const QString notchEnabled = QStringLiteral("notch_enabled");
const QString hasNotch = QStringLiteral("has_notch");
const QString osVersion = QStringLiteral("os_version");
const QString locale = QStringLiteral("locale");
} // namespace key

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An error's default description, in the form the platform prints its errors.
QString describe(const Error &error)
{
    // Domain "Net", code 7 and description "timed out" give: Error Domain=Net Code=7 "timed out".
    // Nothing is scrubbed here; captureError passes the result through log, which does that.
    return QStringLiteral("Error Domain=") + error.domain + QStringLiteral(" Code=") +
           QString::number(error.code) + QStringLiteral(" \"") + error.description + u'"';
}

void forwardPlatformLine(DiagnosticsService &service, const PlatformLogLine &line)
{
    // Platform lines carry plain texts without a privacy mark. All are marked public here, so they
    // reach breadcrumbs as well as the system log, scrubbed on both ways.
    LogMetadata metadata;
    for (const auto &[key, value] : line.metadata)
        metadata.insert(key, LoggableValue::publicValue(value));
    const LogLevel level = line.level == PlatformLogLine::Level::error    ? LogLevel::error
                           : line.level == PlatformLogLine::Level::notice ? LogLevel::notice
                                                                          : LogLevel::info;
    // A category text that matches no raw value files the line under lifecycle, so the line is
    // kept rather than dropped.
    service.log(line.message, level, logCategoryFromRawValue(line.category).value_or(LogCategory::lifecycle),
                metadata);
}

// The public entries, scrubbed; none when no entry is public.
std::optional<QVariantMap> publicOnlyData(const LogMetadata &metadata)
{
    QVariantMap result;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (it.value().isPublic())
            result.insert(it.key(), LogScrubber::scrub(it.value().text));
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

// Code-point order: QString's own comparison is by UTF-16 unit, which puts characters beyond the
// basic plane before U+E000..U+FFFF.
bool codePointLess(const QList<uint> &a, const QList<uint> &b)
{
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

// Entries that are not public are written too, with their values scrubbed; only breadcrumbs leave
// them out. Keys go in unchanged. "poll done" with b=2 and a=1 becomes "poll done a=1 b=2".
QString composeLine(const QString &scrubbedMessage, const LogMetadata &metadata)
{
    if (metadata.isEmpty())
        return scrubbedMessage;
    struct Pair {
        QList<uint> order;
        QString text;
    };
    std::vector<Pair> pairs;
    pairs.reserve(size_t(metadata.size()));
    // The code points are worked out once per key here, so the sort does not convert both keys
    // again at each comparison.
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        pairs.push_back({it.key().toUcs4(), it.key() + u'=' + LogScrubber::scrub(it.value().text)});
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair &a, const Pair &b) { return codePointLess(a.order, b.order); });
    QString line = scrubbedMessage;
    line += u' ';
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            line += u' ';
        line += pairs[i].text;
    }
    return line;
}

} // namespace

DiagnosticsService &DiagnosticsService::shared()
{
    // The initialisation of a local static runs once even when several threads arrive together, so
    // the sink is installed once. The object is never destroyed, which keeps the pointer captured
    // by the sink valid until the process ends.
    static DiagnosticsService *const instance = [] {
        auto *service = new DiagnosticsService(Clock::system());
        // The platform stand-ins sit below this service; their lines come in through this sink.
        setPlatformLogSink([service](const PlatformLogLine &line) { forwardPlatformLine(*service, line); });
        return service;
    }();
    return *instance;
}

// Only the clock's address is kept, so the clock must outlive the service or be replaced through
// setClock.
DiagnosticsService::DiagnosticsService(Clock &clock) : m_clock(&clock)
{
    const QString subsystem = QString::fromLatin1(kApplicationIdentifier);
    for (size_t i = 0; i < allLogCategories.size(); ++i)
        m_loggers[i] = std::make_unique<SystemLogger>(subsystem, rawValue(allLogCategories[i]));
}

void DiagnosticsService::log(const QString &message, LogLevel level, LogCategory category,
                             const LogMetadata &metadata)
{
    const QString cleanMessage = LogScrubber::scrub(message);
    // The enumerator's value is the index. This holds because allLogCategories lists the
    // categories in declaration order, starting at zero; reordering only one of the two would send
    // lines to the wrong logger.
    const SystemLogger &logger = *m_loggers[size_t(category)];
    logger.write(systemLogLevel(level), composeLine(cleanMessage, metadata));
    // The gate is checked again inside; this one only saves scrubbing while disabled.
    if (isEnabled())
        addBreadcrumb(cleanMessage, level, category, publicOnlyData(metadata));
}

void DiagnosticsService::breadcrumb(const QString &message, LogLevel level, LogCategory category,
                                    const LogMetadata &metadata)
{
    if (!isEnabled())
        return;
    addBreadcrumb(LogScrubber::scrub(message), level, category, publicOnlyData(metadata));
}

std::optional<QString> DiagnosticsService::scrubSensitiveData(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return LogScrubber::scrub(*text);
}

// Expects a message and data that are already scrubbed; both callers do this, and nothing is
// scrubbed again here.
void DiagnosticsService::addBreadcrumb(const QString &message, LogLevel level, LogCategory category,
                                       std::optional<QVariantMap> data)
{
    if (!isEnabled())
        return;
    QVariantMap properties = data.value_or(QVariantMap{});
    // Inserted after the metadata, so an entry of the caller's named "category" or "level" is
    // replaced by the real one.
    properties.insert(key::category, rawValue(category));
    properties.insert(key::level, logLevelName(level));
    // The copy keeps the function alive if another thread removes the sink meanwhile, and calling
    // it outside the lock lets it use this service or change the sinks without a deadlock. A call
    // already under way can therefore still finish after the sink was removed.
    std::shared_ptr<const BreadcrumbSink> sink;
    {
        std::lock_guard lock(m_sinkMutex);
        sink = m_breadcrumbSink;
    }
    if (sink)
        (*sink)(message, properties);
}

void DiagnosticsService::setBreadcrumbSink(BreadcrumbSink sink)
{
    // An empty function becomes a null pointer, so addBreadcrumb needs to test only the pointer.
    auto shared = sink ? std::make_shared<const BreadcrumbSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(m_sinkMutex);
    m_breadcrumbSink = std::move(shared);
}

void DiagnosticsService::setAnalyticsSink(AnalyticsSink sink)
{
    // One function is enough to keep the sink, so callers must test the member they want as well
    // as the pointer.
    auto shared =
        (sink.event || sink.error) ? std::make_shared<const AnalyticsSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(m_sinkMutex);
    m_analyticsSink = std::move(shared);
}

std::shared_ptr<const DiagnosticsService::AnalyticsSink> DiagnosticsService::analyticsSink() const
{
    std::lock_guard lock(m_sinkMutex);
    return m_analyticsSink;
}

void DiagnosticsService::deliverEvent(const QString &name, const AnalyticsProperties &parameters)
{
    // Keys and the name are fixed words of ours; only values can carry a user's data.
    AnalyticsProperties scrubbedParameters;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        scrubbedParameters.insert(it.key(), LogScrubber::scrub(it.value()));
    const std::shared_ptr<const AnalyticsSink> sink = analyticsSink();
    if (sink && sink->event)
        sink->event(name, scrubbedParameters);
}

void DiagnosticsService::signal(const QString &name, const AnalyticsProperties &parameters)
{
    // Checked before anything is scrubbed: while off, a signal costs its caller only the map.
    if (!isEnabled())
        return;
    deliverEvent(name, parameters);
}

void DiagnosticsService::trackFeatureUsed(const QString &feature)
{
    signal(AnalyticsEvent::featureUsed, {{key::feature, feature}});
}

void DiagnosticsService::trackProviderChange(const QString &provider)
{
    signal(AnalyticsEvent::providerChanged, {{key::provider, provider}});
}

void DiagnosticsService::captureError(const Error &error, LogCategory category,
                                      const std::optional<QString> &kind, const LogMetadata &extra)
{
    const QString kindText = kind.value_or(kUnknownKind);
    LogMetadata metadata = extra;
    metadata.insert(key::kind, LoggableValue::publicValue(kindText));
    // Runs before the gate check so the error reaches the system log even while disabled. While
    // enabled it also leaves a breadcrumb ahead of the event and the report.
    log(kErrorLinePrefix + describe(error), LogLevel::error, category, metadata);
    // signal checks the gate itself, but the direct call of the error sink below does not, so it
    // relies on this return.
    if (!isEnabled())
        return;
    signal(AnalyticsEvent::errorOccurred, {{key::category, rawValue(category)}, {key::kind, kindText}});
    // The "kind" inserted above is public, so it is part of these properties; "category" is added
    // separately because metadata does not hold it.
    QVariantMap properties = publicOnlyData(metadata).value_or(QVariantMap());
    properties.insert(key::category, rawValue(category));
    const std::shared_ptr<const AnalyticsSink> sink = analyticsSink();
    if (sink && sink->error)
        sink->error(error, category, kindText, properties);
}

void DiagnosticsService::setLaunchContextSource(std::function<LaunchContext()> source)
{
    m_launchContextSource = std::move(source);
}

void DiagnosticsService::emitLaunchSignal()
{
    // The source is asked at each launch signal, so the values are current. It runs even while
    // disabled, since the gate is checked only in signal.
    const LaunchContext context = m_launchContextSource ? m_launchContextSource() : LaunchContext{};
    const AnalyticsProperties properties{
        {key::provider, context.hasMapboxKey ? kMapboxProvider : kPlatformProvider},
        {key::configured, boolText(context.bothCoordinatesKnown)},
        {key::notchEnabled, boolText(context.notchEnabled)},
        {key::hasNotch, boolText(context.hasNotch)},
        {key::osVersion, QSysInfo::prettyProductName()},
        {key::locale, QLocale::system().name()},
    };
    signal(AnalyticsEvent::appLaunched, properties);
}

void DiagnosticsService::configure(bool enabled)
{
    // The flag must be set before the launch signal, or signal would drop it. The client is set up
    // before the flag, so the gate does not open ahead of it.
    recordLaunchTime();
    if (enabled)
        ProductAnalytics::setup();
    setEnabledFlag(enabled);
    emitLaunchSignal();
    log(kAppLaunchedLine, LogLevel::info, LogCategory::lifecycle,
        {{key::version, LoggableValue::publicValue(BundleInfo::main().appVersionString())},
         {key::enabled, LoggableValue::publicValue(boolText(enabled))}});
}

void DiagnosticsService::setEnabled(bool enabled)
{
    // The flag starts as false, so switching off before anything was enabled reports no decision,
    // and repeating a value sends no second consent event.
    if (enabled == isEnabled())
        return;
    if (!enabled) {
        // Still enabled here, so this line is the last breadcrumb the client receives.
        log(kDisabledByUserLine, LogLevel::info, LogCategory::lifecycle);
        setEnabledFlag(false);
        // The gate is closed now; the decision still reaches the client before it closes.
        deliverEvent(AnalyticsEvent::diagnosticsConsent, {{key::accepted, boolText(false)}});
        // Stopping comes last because the consent event above still needs the client's sink.
        ProductAnalytics::stop();
        return;
    }
    ProductAnalytics::setup();
    setEnabledFlag(true);
    log(kEnabledByUserLine, LogLevel::info, LogCategory::lifecycle);
    signal(AnalyticsEvent::diagnosticsConsent, {{key::accepted, boolText(true)}});
    // A run started while disabled had its launch signal dropped, so it is sent now. Switching off
    // and on again within one run sends it once more.
    emitLaunchSignal();
}

void DiagnosticsService::incrementPolls()
{
    std::lock_guard lock(m_counterMutex);
    ++m_totalPolls;
}

void DiagnosticsService::incrementErrors()
{
    std::lock_guard lock(m_counterMutex);
    ++m_totalErrors;
}

qint64 DiagnosticsService::totalPolls() const
{
    std::lock_guard lock(m_counterMutex);
    return m_totalPolls;
}

qint64 DiagnosticsService::totalErrors() const
{
    std::lock_guard lock(m_counterMutex);
    return m_totalErrors;
}

double DiagnosticsService::sessionUptime() const
{
    std::lock_guard lock(m_counterMutex);
    if (!m_launchedAt)
        return 0;
    // 1500 ms give 1.5. The difference is signed, so a clock that reads earlier than the recorded
    // launch gives a negative uptime.
    return double(m_launchedAt->msecsTo(m_clock->now())) / 1000.0;
}

void DiagnosticsService::recordLaunchTime()
{
    std::lock_guard lock(m_counterMutex);
    // A second call restarts the uptime but leaves the poll and error counts as they are.
    m_launchedAt = m_clock->now();
}

void DiagnosticsService::setClock(Clock &clock)
{
    std::lock_guard lock(m_counterMutex);
    // The recorded launch time stays that of the previous clock; recordLaunchTime must run again
    // before the uptime is measured on the new clock alone.
    m_clock = &clock;
}

} // namespace tolvane
