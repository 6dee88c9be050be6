/*
 * Reads a non-blocking inotify descriptor that the constructor opens and the destructor closes.
 * events() drains the kernel's queue, and replacements() and opens() each count over one such
 * drain, so a call to one of the three leaves nothing for the next. A test that needs both counts
 * has to take them from a single events() list.
 */
#include "support/FolderWatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>

namespace tolvane::test {

FolderWatch::FolderWatch(const QString &folder, bool alsoOpens)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const uint32_t mask =
        IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE | (alsoOpens ? IN_OPEN : 0u);
    if (m_fd >= 0)
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), mask);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QList<FolderWatch::Event> FolderWatch::events()
{
    QList<Event> result;
    if (m_fd < 0)
        return result;
    // Room for 64 events with names of the greatest length; inotify refuses a read whose buffer
    // cannot hold the next event.
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        // An empty queue gives -1 here instead of blocking.
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            result.append({event->mask, event->len > 0 ? QFile::decodeName(event->name) : QString()});
            // len includes the name's padding.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return result;
}

int FolderWatch::replacements(const QString &name)
{
    int count = 0;
    for (const Event &event : events()) {
        if (event.name == name && (event.mask & (IN_CREATE | IN_MOVED_TO)))
            ++count;
    }
    return count;
}

int FolderWatch::opens(const QString &name)
{
    int count = 0;
    for (const Event &event : events()) {
        if (event.name == name && (event.mask & IN_OPEN))
            ++count;
    }
    return count;
}

} // namespace tolvane::test
