#pragma once

#include "platform/net/AnalyticsClient.h"

#include <QList>
#include <QStringList>

namespace tolvane::test {

// An analytics client that sends nothing: it runs the before-send hooks like the real one and
// records what would have been queued.
class RecordingAnalyticsClient : public AnalyticsClient {
public:
    struct Step {
        QString message;
        QVariantMap properties;
    };
    struct Report {
        Error error;
        QVariantMap properties;
    };

    bool setup(Configuration configuration) override;
    bool isSetUp() const override { return m_isSetUp; }
    void capture(const QString &name, const QVariantMap &properties) override;
    void captureError(const Error &error, const QVariantMap &properties) override;
    void addExceptionStep(const QString &message, const QVariantMap &properties) override;
    void close() override;

    // The configuration of the last set-up.
    Configuration configuration;
    int setupCount = 0;
    int closeCount = 0;
    // Events after the before-send hooks, in order.
    QList<Event> events;
    QList<Step> steps;
    QList<Report> reports;

    QStringList eventNames() const;
    void clear();

private:
    bool m_isSetUp = false;
};

} // namespace tolvane::test
