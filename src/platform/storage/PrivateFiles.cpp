#include "platform/storage/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {

constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr mode_t kOwnerOnlyFolderMode = S_IRWXU;
constexpr mode_t kOwnerOnlyFileMode = S_IRUSR | S_IWUSR;
// QSaveFile's temporary copies: the final name, a dot and six letters or digits.
constexpr int kSaveCopySuffixLength = 6;

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Renames without ever replacing what is at `to`.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails when the name is taken.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    return ::unlink(from.constData()) == 0 ? 0 : errno;
}

} // namespace

bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return true;
    // One level at a time, each made owner-only by mkdir itself: a folder made here is never open to
    // others, not even between its creation and a later mode change.
    QStringList missing;
    QString probe = QDir::cleanPath(absolute);
    while (!QFileInfo::exists(probe)) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            break;
        probe = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), kOwnerOnlyFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(absolute).isDir();
}

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// A name beside `target` that nothing has: "<name>.XXXXXX", as QSaveFile names its copies.
QByteArray freshCopyName(const QByteArray &target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = target + ".XXXXXX";
    quint64 bits = quint64(QRandomGenerator::global()->generate64());
    for (qsizetype i = name.size() - kSaveCopySuffixLength; i < name.size(); ++i, bits /= 62)
        name[i] = kLetters[bits % 62];
    return name;
}

// The atomic write on the system calls alone (a refresh writes the snapshot this way, so each one
// costs the writer a handful of calls, not QSaveFile's dozens of checks): the bytes go into an
// unnamed owner-only file in the target's folder, flushed to the disk when asked, which is then
// named beside the target and renamed over it. Without unnamed files the copy has its name from the
// start. Either way a process killed meanwhile leaves the old file whole.
std::expected<void, int> writeDirectly(const QByteArray &target, const QByteArray &folder,
                                       const QByteArray &bytes, FileSync sync, bool mayBeUnnamed = true)
{
    QByteArray copy;
    int fd =
        mayBeUnnamed ? ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnlyFileMode) : -1;
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        copy = target + ".XXXXXX";
        fd = ::mkostemp(copy.data(), O_CLOEXEC); // mode 0600
    }
    if (fd < 0)
        return std::unexpected(int(QFileDevice::OpenError));
    const auto fail = [&](QFileDevice::FileError error) {
        ::close(fd);
        if (!copy.isEmpty())
            ::unlink(copy.constData());
        return std::unexpected(int(error));
    };
    if (!writeAll(fd, bytes) || (sync == FileSync::synced && ::fdatasync(fd) != 0))
        return fail(QFileDevice::WriteError);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (int attempt = 0; copy.isEmpty() && attempt < 100; ++attempt) {
            const QByteArray name = freshCopyName(target);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                copy = name;
            else if (errno != EEXIST)
                break;
        }
        if (copy.isEmpty()) {
            // No way to name it (no /proc, say): once more with a named copy.
            ::close(fd);
            return writeDirectly(target, folder, bytes, sync, false);
        }
    }
    if (::close(fd) != 0) {
        ::unlink(copy.constData());
        return std::unexpected(int(QFileDevice::WriteError));
    }
    if (::rename(copy.constData(), target.constData()) != 0) {
        ::unlink(copy.constData());
        return std::unexpected(int(QFileDevice::RenameError));
    }
    return {};
}

} // namespace

std::expected<void, int> writePrivateFileAtomically(const QString &path, const QByteArray &bytes,
                                                    FileSync sync)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // A link is written through, to the file it names, as QSaveFile does; anything else directly.
    struct stat existing {};
    if (::lstat(target.constData(), &existing) != 0 || !S_ISLNK(existing.st_mode)) {
        std::expected<void, int> written = writeDirectly(target, folder, bytes, sync);
        // A missing folder is made (owner-only) on the first write that needs it.
        if (!written && written.error() == int(QFileDevice::OpenError) &&
            !QFileInfo(info.absolutePath()).isDir()) {
            if (!ensurePrivateDirectory(info.absolutePath()))
                return std::unexpected(int(QFileDevice::OpenError));
            written = writeDirectly(target, folder, bytes, sync);
        }
        return written;
    }
    if (!ensurePrivateDirectory(info.absolutePath()))
        return std::unexpected(int(QFileDevice::OpenError));
    // QSaveFile flushes the new file to the disk before it renames it over the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(int(file.error()));
    // The temporary file gets the final mode before any byte is in it. A file system that keeps no
    // modes refuses this; the write goes ahead regardless.
    file.setPermissions(kOwnerReadWrite);
    if (file.write(bytes) != bytes.size()) {
        const int error = int(file.error());
        file.cancelWriting();
        return std::unexpected(error == QFileDevice::NoError ? int(QFileDevice::WriteError) : error);
    }
    if (!file.commit())
        return std::unexpected(file.error() == QFileDevice::NoError ? int(QFileDevice::RenameError)
                                                                    : int(file.error()));
    return {};
}

std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes)
{
    // Not blocking: opening a pipe would wait for a writer, and a device passes no size check.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // What was opened is checked, not what the name pointed at a moment before.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than its size: a file that grew meanwhile is read on, up to the limit.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            break;
        if (got < 0 || done + got > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
        done += got;
        if (done == bytes.size())
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(maxBytes) + 1));
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

int removeStraySaveCopies(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.';
    const QDir folder = info.absoluteDir();
    int removed = 0;
    const QStringList candidates =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : candidates) {
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (suffix.size() != kSaveCopySuffixLength ||
            !std::all_of(suffix.begin(), suffix.end(), isAsciiLetterOrDigit))
            continue;
        if (QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

std::expected<QString, int> moveAside(const QString &path, const QString &why, const QDateTime &when)
{
    const QFileInfo info(path);
    const QString base =
        info.fileName() + u'.' + why + u'-' + when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray from = QFile::encodeName(info.absoluteFilePath());
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? base : base + u'-' + QString::number(attempt);
        const QByteArray to = QFile::encodeName(info.absoluteDir().filePath(name));
        const int error = renameWithoutReplacing(from, to);
        if (error == EEXIST && attempt < 100)
            continue;
        if (error != 0)
            return std::unexpected(error);
        // The moved copy keeps the user's settings: nobody else reads it. A link is left as it is.
        struct stat moved {};
        if (::lstat(to.constData(), &moved) == 0 && !S_ISLNK(moved.st_mode))
            ::chmod(to.constData(), S_ISDIR(moved.st_mode) ? kOwnerOnlyFolderMode : kOwnerOnlyFileMode);
        return name;
    }
}

namespace {

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

std::expected<OpenFolder, int> OpenFolder::open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno == ELOOP ? ENOTDIR : errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        const int error = info.st_uid != ::geteuid() ? EPERM : errno;
        ::close(fd);
        return std::unexpected(error);
    }
    return OpenFolder(fd, path, true);
}

std::expected<OpenFolder, int> OpenFolder::openForReading(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    return OpenFolder(fd, path, false);
}

OpenFolder::OpenFolder(OpenFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_writable(other.m_writable)
{}

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_writable = other.m_writable;
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    if (m_fd < 0 || !m_writable || !isPlainName(name))
        return false;
    const QByteArray native = QFile::encodeName(name);
    // Whatever stands there goes first (a folder stays and makes the create fail); the new file
    // is then created, so nothing planted under the name is ever opened.
    if (::unlinkat(m_fd, native.constData(), 0) != 0 && errno != ENOENT)
        return false;
    const int fd = ::openat(m_fd, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kOwnerOnlyFileMode);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

std::expected<QByteArray, OpenFolder::ReadFailure> OpenFolder::readFile(const QString &name,
                                                                        qint64 maxBytes) const
{
    using Reason = ReadFailure::Reason;
    if (m_fd < 0 || !isPlainName(name))
        return std::unexpected(ReadFailure{Reason::failed, EINVAL});
    // Not blocking: opening a pipe would wait for a writer. What was opened is then checked, not what
    // the name pointed at a moment before: a device passes no size check and reads on without end.
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno == ELOOP ? ReadFailure{Reason::link}
                                              : ReadFailure{Reason::failed, errno});
    struct stat info {};
    std::optional<ReadFailure> refused;
    if (::fstat(fd, &info) != 0)
        refused = ReadFailure{Reason::failed, errno};
    else if (!S_ISREG(info.st_mode))
        refused = ReadFailure{Reason::notRegularFile};
    else if (info.st_size > maxBytes)
        refused = ReadFailure{Reason::tooLarge};
    if (refused) {
        ::close(fd);
        return std::unexpected(*refused);
    }
    // Its size when opened, at most: a file that grows meanwhile is not read on.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(ReadFailure{Reason::failed, error});
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

QStringList OpenFolder::entryNames() const
{
    if (m_fd < 0)
        return {};
    // A listing of its own: reading the entries moves the position of the descriptor they are read from.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return {};
    }
    QStringList names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
    }
    ::closedir(listing);
    return names;
}

} // namespace tolvane
