#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// Asks the widget program to rebuild the timelines of one widget kind.
class WidgetCenter {
public:
    virtual ~WidgetCenter() = default;

    virtual void reloadTimelines(const QString &kind) = 0;

    // The process-wide centre: stamps in the shared container, or nothing when there is none.
    static WidgetCenter &shared();
};

// Replaces the kind's stamp file in the container atomically with a new token; the widget program
// notices the replaced file through its folder watch. Failures are silent: a missed reload only
// delays the widget until the next one.
class StampFileWidgetCenter : public WidgetCenter {
public:
    // Without a container folder every request is dropped.
    explicit StampFileWidgetCenter(std::optional<QString> containerDir);

    void reloadTimelines(const QString &kind) override;

private:
    std::optional<QString> m_containerDir;
    quint64 m_sequence = 0;
};

} // namespace tolvane
