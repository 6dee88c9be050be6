#pragma once

#include "platform/async/CancelToken.h"
#include "platform/system/Clock.h"
#include "widget/CommuteTimelineProvider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tolvane {

// Keeps the entry of the moment: asks the provider for a timeline (which reads the snapshot once)
// when told to reload, then moves from entry to entry at their dates by itself, reading nothing in
// between. Main thread only.
class CommuteTimelineDriver : public QObject {
    Q_OBJECT
public:
    CommuteTimelineDriver(CommuteTimelineProvider provider, Clock &clock, QObject *parent = nullptr);
    ~CommuteTimelineDriver() override;

    // A new timeline from the provider; the entry for now shows at once.
    void reload();

    const CommuteTimeline &timeline() const { return m_timeline; }
    // The entry shown now; the provider's placeholder before the first reload.
    const CommuteEntry &currentEntry() const { return m_current; }

signals:
    // The entry shown changed (by a reload or by reaching an entry's date).
    void entryChanged();

private:
    void showEntryForNow();
    void waitForNextEntry();
    static QCoro::Task<void> sleepUntilNext(QPointer<CommuteTimelineDriver> self, Clock *clock,
                                            std::chrono::milliseconds duration, CancelToken token);

    CommuteTimelineProvider m_provider;
    Clock &m_clock;
    CommuteTimeline m_timeline;
    CommuteEntry m_current;
    std::optional<CancelToken> m_sleepToken;
};

} // namespace tolvane
