#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace tolvane::test {

// What happens to the entries of one folder (not its subfolders), as the kernel reports it
// (inotify). The kernel queues each event during the call that causes it, so everything done
// before `events()` is in its answer.
class FolderWatch {
public:
    // `alsoOpens`: report every opening of an entry as well (IN_OPEN), to show what was read.
    explicit FolderWatch(const QString &folder, bool alsoOpens = false);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    struct Event {
        uint32_t mask = 0; // IN_* bits
        QString name;
    };

    bool isValid() const { return m_watch >= 0; }
    // Every event since the last call.
    QList<Event> events();
    // How often `name` got new contents under its name by a creation or a rename onto it (an atomic
    // save is one), since the last call.
    int replacements(const QString &name);
    // How often `name` was opened since the last call (needs `alsoOpens`).
    int opens(const QString &name);

private:
    int m_fd = -1;
    int m_watch = -1;
};

} // namespace tolvane::test
