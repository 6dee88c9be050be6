/*
 * Sends one feedback message by one of two routes: as an ordinary event through the diagnostics
 * service, or as a direct HTTP post to the analytics batch address. sendFeedback scrubs the
 * message, builds the property map both routes share and picks the route; postFeedback wraps that
 * map in a one-event batch and waits for the answer. Whatever stops a send comes back as the
 * single unavailable error.
 */
#include "diagnostics/FeedbackDelivery.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "logging/ProductAnalytics.h"
#include "model/IsoDate.h"
#include "platform/net/ServerAddress.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tolvane {

namespace {
const QString kMessageKey = QStringLiteral("message");
const QString kVersionKey = QStringLiteral("version");
const QString kEmailKey = QStringLiteral("email");
const QString kPersonProfileKey = QStringLiteral("$process_person_profile");

void logUi(const QString &message, LogLevel level)
{
    DiagnosticsService::shared().log(message, level, LogCategory::ui);
}
} // namespace

QString description(FeedbackSubmissionError)
{
    return QStringLiteral(
        "Feedback could not be sent right now. Please check your connection and try again.");
}

FeedbackDelivery::FeedbackDelivery(HttpClient &http, Clock &clock, std::chrono::milliseconds postTimeout)
    : m_http(http), m_clock(clock), m_postTimeout(postTimeout)
{}

FeedbackDelivery::~FeedbackDelivery()
{
    m_lifetime.cancel();
}

std::optional<QUrl> FeedbackDelivery::batchEndpoint(const QString &host)
{
    // Strict parsing gives an invalid URL for malformed text instead of repairing it, so blanks
    // around the host text are trimmed first.
    QUrl url(host.trimmed(), QUrl::StrictMode);
    // The message and the e-mail address never cross the network in clear.
    if (!isPrivateTransportAddress(url))
        return std::nullopt;
    // An empty path and "/" both end as "/batch"; "/in" and "/in/" both end as "/in/batch".
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("batch"));
    return url;
}

bool FeedbackDelivery::isAvailable()
{
    const std::optional<QString> host = ProductAnalytics::host();
    // The host is tested before it is dereferenced, so the order of these operands matters.
    return ProductAnalytics::projectToken() && host && batchEndpoint(*host);
}

QCoro::Task<FeedbackDelivery::Result> FeedbackDelivery::sendFeedback(QString message,
                                                                     std::optional<QString> email)
{
    DiagnosticsService &service = DiagnosticsService::shared();
    // When scrubbing yields no text, the message property is still sent, as an empty string.
    QVariantMap properties{
        {kMessageKey, DiagnosticsService::scrubSensitiveData(message).value_or(QString())},
        {kVersionKey, BundleInfo::main().appVersionString()},
    };
    // The address goes out as given, without the message's scrubbing; an absent or empty one
    // leaves the key out.
    if (email && !email->isEmpty())
        properties.insert(kEmailKey, *email);

    if (service.isEnabled() && ProductAnalytics::isSetUp()) {
        DiagnosticsService::AnalyticsProperties event;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            event.insert(it.key(), it.value().toString());
        service.signal(AnalyticsEvent::feedback, event);
        logUi(QStringLiteral("feedback sent"), LogLevel::info);
        // Success here means the event was handed to the service; no answer about its delivery is
        // awaited.
        co_return Result();
    }
    const std::optional<QString> token = ProductAnalytics::projectToken();
    const std::optional<QString> host = ProductAnalytics::host();
    if (token && host) {
        // Written before the post starts, so this line says nothing about the outcome.
        logUi(QStringLiteral("feedback queued with diagnostics off"), LogLevel::info);
        co_return co_await postFeedback(*token, *host, std::move(properties));
    }
    logUi(QStringLiteral("feedback unavailable: analytics credentials missing"), LogLevel::error);
    co_return std::unexpected(FeedbackSubmissionError::unavailable);
}

// The arguments are taken by value: they live in the coroutine's own frame and stay valid while
// the post is suspended.
QCoro::Task<FeedbackDelivery::Result> FeedbackDelivery::postFeedback(QString token, QString host,
                                                                     QVariantMap properties)
{
    const std::optional<QUrl> endpoint = batchEndpoint(host);
    if (!endpoint)
        co_return std::unexpected(FeedbackSubmissionError::unavailable);

    // One clock reading serves both the event and the batch, so their two times are equal.
    const QString sentAt = formatIsoDate(m_clock.now());
    properties.insert(kPersonProfileKey, false);
    const QJsonObject event{
        {QStringLiteral("event"), AnalyticsEvent::feedback},
        {QStringLiteral("distinct_id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)},
        {QStringLiteral("timestamp"), sentAt},
    };
    const QJsonObject body{
        {QStringLiteral("api_key"), token},
        {QStringLiteral("sent_at"), sentAt},
        {QStringLiteral("batch"), QJsonArray{event}},
    };
    const HttpClient::Result response =
        co_await m_http.post(*endpoint, QJsonDocument(body).toJson(QJsonDocument::Compact),
                             "application/json", m_lifetime, {}, kDefaultMaxBodySize, m_postTimeout);
    // A transport failure leaves no response, so that is tested before the status. A 204 succeeds;
    // a 302 or 500 fails.
    if (response && response->status >= 200 && response->status <= 299)
        co_return Result();
    co_return std::unexpected(FeedbackSubmissionError::unavailable);
}

} // namespace tolvane
