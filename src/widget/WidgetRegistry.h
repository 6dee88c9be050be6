#pragma once

#include "model/WidgetPlacements.h"

#include <QList>
#include <QString>

namespace tolvane {

// The widget program's record of the placed widgets ("widgets.json" in the shared container), which
// the main program's census reads. The widget program never creates the container (the main
// program owns it) and never writes into one that is read-only.
class WidgetRegistry {
public:
    // `containerDir`: where the container is, whether or not it exists yet.
    explicit WidgetRegistry(QString containerDir);

    QString path() const;

    // What the record holds; none when it is missing, unreadable, damaged or of another schema.
    QList<WidgetPlacement> load() const;

    struct Restored {
        QList<WidgetPlacement> placements;
        // The record could not be read and still sits where the next save would replace it (it
        // could not be moved aside): nothing may be written over it.
        bool keepRecord = false;
        // The record listed more placements than are used and went aside whole: the ones used are
        // to be recorded anew.
        bool setAside = false;
    };
    // For the host at its start: what the record holds. A record that is there but cannot be read
    // (damaged, another schema, too large, not a file) is the user's layout all the same: it is
    // renamed to "widgets.json.unreadable-<UTC time>" before anything replaces it. So is a record
    // listing more than `kWidgetPlacementsMaxCount` placements, whose first ones are used. Copies
    // left by a save that was cut short are removed.
    Restored restore() const;

    enum class SaveResult { written, noContainer, readOnly, tooLarge, failed };
    // Replaces the record atomically (owner-only), unless the container is missing or read-only.
    // A record its readers would refuse is not written (tooLarge).
    SaveResult save(const QList<WidgetPlacement> &placements) const;

    // No write permission for its owner, none for this process, or on a read-only mount. The
    // permission bits count even where this process could write regardless (running as root).
    bool isContainerReadOnly() const;

private:
    QString m_containerDir;
};

} // namespace tolvane
