#pragma once

#include "platform/net/HttpClient.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <expected>
#include <optional>

namespace tolvane {

class Clock;

// The one failure a sender of feedback sees.
enum class FeedbackSubmissionError { unavailable };

// "Feedback could not be sent right now. Please check your connection and try again."
QString description(FeedbackSubmissionError error);

// Delivers one piece of user feedback, whatever the diagnostics setting says. With diagnostics on
// and the analytics client set up it is an ordinary "feedback" event; otherwise, when the build
// carries the analytics key and host, it is posted once, directly, as a one-event batch that makes
// no person profile; without them it fails at once. Nothing is kept for a later attempt.
class FeedbackDelivery {
public:
    using Result = std::expected<void, FeedbackSubmissionError>;

    static constexpr std::chrono::milliseconds kPostTimeout{10'000};

    // Posts through `http` (the program's session), each post given `postTimeout`.
    FeedbackDelivery(HttpClient &http, Clock &clock, std::chrono::milliseconds postTimeout = kPostTimeout);
    // Cancels a post still on its way: its sender sees it fail.
    ~FeedbackDelivery();
    FeedbackDelivery(const FeedbackDelivery &) = delete;
    FeedbackDelivery &operator=(const FeedbackDelivery &) = delete;

    // Completes without suspending on the analytics path and whenever it fails before sending.
    QCoro::Task<Result> sendFeedback(QString message, std::optional<QString> email);

    // The batch endpoint of an analytics host text: "<host>/batch", one separator whatever the host
    // text ends with. None when the text is not an http(s) address with a host.
    static std::optional<QUrl> batchEndpoint(const QString &host);
    // Whether this build can deliver feedback at all: it carries an analytics key and a host with
    // a usable endpoint. Without, every send fails at once.
    static bool isAvailable();

private:
    QCoro::Task<Result> postFeedback(QString token, QString host, QVariantMap properties);

    HttpClient &m_http;
    Clock &m_clock;
    std::chrono::milliseconds m_postTimeout;
    CancelToken m_lifetime;
};

} // namespace tolvane
