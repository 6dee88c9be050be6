#pragma once

#include "model/CommuteWindowRecord.h"

#include <optional>
#include <variant>

namespace tolvane {

// What one widget entry shows. Derived from the snapshot at the entry's instant
// (`CommuteChartData::state`) and read by every widget view.
struct CommuteWidgetState {
    // A window is in force and has no sample yet; the record names the window, the direction and
    // the polling interval.
    struct AwaitingFirstSample {
        CommuteWindowRecord record;
        friend bool operator==(const AwaitingFirstSample &, const AwaitingFirstSample &) = default;
    };
    // The window in force has samples; stale when the newest is older than three polling intervals.
    struct Live {
        CommuteWindowRecord record;
        bool isStale = false;
        friend bool operator==(const Live &, const Live &) = default;
    };
    // No window is in force. `next` only when it starts later than the entry's instant; `last` is
    // the most recent record with samples.
    struct OffWindow {
        std::optional<CommuteWindow> next;
        std::optional<CommuteWindowRecord> last;
        friend bool operator==(const OffWindow &, const OffWindow &) = default;
    };
    // No configured commute and no record with samples.
    struct NotConfigured {
        friend bool operator==(const NotConfigured &, const NotConfigured &) = default;
    };

    using Case = std::variant<AwaitingFirstSample, Live, OffWindow, NotConfigured>;
    Case value = NotConfigured{};

    static CommuteWidgetState awaitingFirstSample(CommuteWindowRecord record)
    {
        return {AwaitingFirstSample{std::move(record)}};
    }
    static CommuteWidgetState live(CommuteWindowRecord record, bool isStale)
    {
        return {Live{std::move(record), isStale}};
    }
    static CommuteWidgetState offWindow(std::optional<CommuteWindow> next,
                                        std::optional<CommuteWindowRecord> last)
    {
        return {OffWindow{std::move(next), std::move(last)}};
    }
    static CommuteWidgetState notConfigured() { return {NotConfigured{}}; }

    // The payload when the state is of case T, else null.
    template <typename T> const T *as() const { return std::get_if<T>(&value); }

    friend bool operator==(const CommuteWidgetState &, const CommuteWidgetState &) = default;
};

} // namespace tolvane
