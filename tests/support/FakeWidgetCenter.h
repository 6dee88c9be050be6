/*
 * Keeps the kinds passed to reloadTimelines() in a list and answers currentConfigurations() from a
 * public field, which a test can set to placements or to an error.
 */
#pragma once

#include "platform/storage/WidgetCenter.h"

#include <QStringList>

namespace tolvane::test {

// Records every reload request, in order.
class FakeWidgetCenter : public WidgetCenter {
public:
    void reloadTimelines(const QString &kind) override { m_reloads.append(kind); }
    std::expected<QList<WidgetPlacement>, Error> currentConfigurations() const override
    {
        return configurations;
    }

    // What `currentConfigurations` answers.
    std::expected<QList<WidgetPlacement>, Error> configurations = QList<WidgetPlacement>();

    // Refers to the live list, which later requests extend and clear() empties.
    const QStringList &reloads() const { return m_reloads; }
    void clear() { m_reloads.clear(); }

private:
    QStringList m_reloads;
};

} // namespace tolvane::test
