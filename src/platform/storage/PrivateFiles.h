#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace tolvane {

// Owner-only storage: folders this program creates are 0700, files it writes are 0600.

// Creates `path` and any missing parents, each new folder with mode 0700 from its creation on (never
// wider for a moment; existing folders keep their mode). True when the folder exists afterwards.
bool ensurePrivateDirectory(const QString &path);

// Whether an atomic write waits until its bytes are on the disk before it replaces the old file.
// Without the wait a crash of the machine right after the write may leave the old file or an empty
// one in its place (never a part of the new one): only for files whose loss costs nothing worth a
// disk flush, such as a request to reload that the next request repeats.
enum class FileSync { synced, unsynced };

// Replaces the file at `path` with `bytes` atomically (the old file stays whole when anything
// fails), mode 0600 from the start where the file system keeps modes, creating its folder as
// `ensurePrivateDirectory` does.
// The error is the QFileDevice::FileError code of the failing step.
std::expected<void, int> writePrivateFileAtomically(const QString &path, const QByteArray &bytes,
                                                    FileSync sync = FileSync::synced);

// Reads the whole file when it exists, is a regular file and is at most `maxBytes` long. Memory
// follows the file's size, not the cap.
std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes);

// Removes the temporary copies ("<name>.XXXXXX", six letters or digits) that an atomic write of
// `path` leaves behind when the process is killed during the save. Only for a start-up, before this
// process writes `path`: a save in progress has such a copy too. The number of copies removed.
int removeStraySaveCopies(const QString &path);

// Renames the file at `path` to "<name>.<why>-<yyyyMMddTHHmmssZ>" (a counter follows when that name
// is taken) in the same folder, owner-only, so that nothing written later replaces it. The new
// file name (without folder), or the errno of the failed rename.
std::expected<QString, int> moveAside(const QString &path, const QString &why,
                                      const QDateTime &when = QDateTime::currentDateTimeUtc());

// A folder of this user, opened once: every file is then read and written relative to it by name,
// never through a link, wherever its path may point later (a folder swapped for a link while a
// long job writes into it keeps receiving nothing).
class OpenFolder {
public:
    // The real folder at `path` (not a link) owned by this user; the errno otherwise (ENOTDIR for
    // something else standing there, EPERM for a folder of another user).
    static std::expected<OpenFolder, int> open(const QString &path);
    // A folder only read from: the one `path` leads to (links on the way followed: someone named
    // it), whoever owns it. Nothing can be written into it through this object.
    static std::expected<OpenFolder, int> openForReading(const QString &path);

    OpenFolder(OpenFolder &&other) noexcept;
    OpenFolder &operator=(OpenFolder &&other) noexcept;
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder();

    // Replaces the entry `name` (a plain name, no slash) with a new owner-only file holding
    // `bytes`; a link standing there is removed, never followed. A folder of that name stays, and
    // the write fails.
    bool writeFile(const QString &name, const QByteArray &bytes) const;
    // Why readFile read nothing.
    struct ReadFailure {
        enum class Reason { link, notRegularFile, tooLarge, failed };
        Reason reason = Reason::failed;
        int error = 0; // the errno, when it failed
    };
    // The regular file `name` when at most `maxBytes` long; never through a link, never a pipe or a
    // device (nothing waits for a writer, nothing reads on without end).
    std::expected<QByteArray, ReadFailure> readFile(const QString &name, qint64 maxBytes) const;
    // The names of its entries (without "." and ".."), in the order the file system gives them;
    // none when it cannot be listed.
    QStringList entryNames() const;
    // The path it was opened at (where it was then).
    const QString &path() const { return m_path; }

private:
    OpenFolder(int fd, QString path, bool writable) : m_fd(fd), m_path(std::move(path)), m_writable(writable)
    {}
    int m_fd = -1;
    QString m_path;
    bool m_writable = true;
};

} // namespace tolvane
