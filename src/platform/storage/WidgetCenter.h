#pragma once

#include "model/WidgetPlacements.h"
#include "platform/async/Error.h"

#include <QList>
#include <QString>

#include <expected>

#include <optional>

namespace tolvane {

inline constexpr const char *kWidgetCenterErrorDomain = "WidgetCenterErrorDomain";
inline constexpr int kWidgetRecordUnreadable = 1;

// Asks the widget program to rebuild the timelines of one widget kind.
class WidgetCenter {
public:
    virtual ~WidgetCenter() = default;

    virtual void reloadTimelines(const QString &kind) = 0;
    // The widgets placed now, as the widget program last recorded them. No record means no widgets;
    // a record that cannot be read is an error.
    virtual std::expected<QList<WidgetPlacement>, Error> currentConfigurations() const = 0;

    // The process-wide centre: stamps in the shared container, or nothing when there is none.
    static WidgetCenter &shared();
};

// Replaces the kind's stamp file in the container atomically with a new token, on the shared file
// queue (after every file queued before), without waiting for the disk; the widget program notices
// the replaced file through its folder watch. Failures are silent: a missed reload only delays the
// widget until the next one.
class StampFileWidgetCenter : public WidgetCenter {
public:
    // Without a container folder every request is dropped.
    explicit StampFileWidgetCenter(std::optional<QString> containerDir);

    void reloadTimelines(const QString &kind) override;
    std::expected<QList<WidgetPlacement>, Error> currentConfigurations() const override;

private:
    std::optional<QString> m_containerDir;
    quint64 m_sequence = 0;
};

} // namespace tolvane
