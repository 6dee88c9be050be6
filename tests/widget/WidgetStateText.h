/*
 * Turns a widget state into one line of text, built up from window to record to state, so that a
 * failed comparison shows what each side held.
 */
#pragma once

// Readable failure messages for the widget's values in QCOMPARE.

#include "model/IsoDate.h"
#include "widget/CommuteWidgetState.h"

#include <QtTest>

namespace tolvane {

inline QString describeWindow(const CommuteWindow &window)
{
    return QStringLiteral("%1 %2..%3")
        .arg(rawValue(window.slot), formatIsoDate(window.start), formatIsoDate(window.end));
}

inline QString describeRecord(const CommuteWindowRecord &record)
{
    return QStringLiteral("{%1 %2 every %3 s, %4 samples}")
        .arg(describeWindow(record.window), rawValue(record.direction),
             QString::number(record.pollingInterval), QString::number(record.samples.size()));
}

// Tries each alternative in turn, as a state holds one at a time; what matches none is reported as
// notConfigured. An off-window state with neither neighbour reads "offWindow next=none last=none".
inline QString describeState(const CommuteWidgetState &state)
{
    if (const auto *awaiting = state.as<CommuteWidgetState::AwaitingFirstSample>())
        return QStringLiteral("awaitingFirstSample ") + describeRecord(awaiting->record);
    if (const auto *live = state.as<CommuteWidgetState::Live>())
        return QStringLiteral("live%1 ").arg(live->isStale ? QStringLiteral(" stale") : QString()) +
               describeRecord(live->record);
    if (const auto *off = state.as<CommuteWidgetState::OffWindow>()) {
        return QStringLiteral("offWindow next=%1 last=%2")
            .arg(off->next ? describeWindow(*off->next) : QStringLiteral("none"),
                 off->last ? describeRecord(*off->last) : QStringLiteral("none"));
    }
    return QStringLiteral("notConfigured");
}

// QCOMPARE finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CommuteWidgetState. The returned text is allocated on the heap and the caller frees it with
// delete[].
inline char *toString(const CommuteWidgetState &state)
{
    return QTest::toString(describeState(state));
}

} // namespace tolvane
