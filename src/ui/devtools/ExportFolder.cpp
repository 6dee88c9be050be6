/*
 * Prepares the folder that pictures are written to and puts each refusal into words. A folder
 * named by the user is created if missing, resolved to its real path and checked, with its
 * contents left alone; the per-user working folder is checked for type and owner, made private and
 * only then emptied. Both report failure as a readable reason, built from the same few helpers.
 */
#include "ui/devtools/ExportFolder.h"

#include "platform/storage/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::ExportFolder {

namespace {

const QString kOwnedByAnotherUser = QStringLiteral("owned by another user");

} // namespace

QString workingFolderPath(const QString &temporaryRoot)
{
    // With /tmp as root and user id 1000 this gives /tmp/tolvane-screenshots-1000. The effective
    // id is also the one prepareWorkingFolder compares the owner with.
    return QDir(temporaryRoot).filePath(kWorkingFolderName + u'-' + QString::number(::geteuid()));
}

QString defaultFolderDescription()
{
    return workingFolderPath(QDir::tempPath());
}

std::expected<QString, QString> prepareOutputFolder(const QString &path)
{
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("no folder named"));
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return std::unexpected(QStringLiteral("not a folder"));
    if (!info.exists() && !QDir().mkpath(info.absoluteFilePath()))
        return std::unexpected(QStringLiteral("cannot be made"));
    // The folder itself, wherever a link named on the command line points.
    const QString folder = QFileInfo(info.absoluteFilePath()).canonicalFilePath();
    // The canonical path is empty when nothing exists at the path.
    if (folder.isEmpty())
        return std::unexpected(QStringLiteral("cannot be made"));
    // Creating files in a folder takes both write and search permission.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return std::unexpected(QStringLiteral("not writable: ") + systemReason(errno));
    // Opened only to learn whether it can be; the result is dropped at the end of this statement.
    if (const std::expected<OpenFolder, int> opened = OpenFolder::open(folder); !opened)
        return std::unexpected(opened.error() == EPERM ? kOwnedByAnotherUser : systemReason(opened.error()));
    return folder;
}

std::expected<void, QString> prepareWorkingFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat describes a link itself, not its target, which the link check below depends on.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return std::unexpected(systemReason(errno));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // mkdir fails if anything already stands there, and also if the parent folders could not
        // be made.
        if (::mkdir(native.constData(), 0700) != 0)
            return std::unexpected(systemReason(errno));
        // Made just now, but someone may have been quicker: look again at what stands there.
        if (::lstat(native.constData(), &info) != 0)
            return std::unexpected(systemReason(errno));
    }
    if (S_ISLNK(info.st_mode))
        return std::unexpected(QStringLiteral("a symbolic link stands there"));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid())
        return std::unexpected(kOwnedByAnotherUser);
    // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both brought
    // back to 0700. This comes after the owner check.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(systemReason(errno));

    // Empty it: links inside are removed themselves, never followed.
    const QDir folder(path);
    // Hidden and System bring in dot files, broken links and special files, which a plain listing
    // leaves out.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // isDir is also true for a link to a folder, so the link test keeps removeRecursively out
        // of its target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return {};
}

QString openFailureReason(int error)
{
    switch (error) {
    case ENOTDIR:
        return QStringLiteral("not a folder (or a symbolic link stands there)");
    case EPERM:
        return kOwnedByAnotherUser;
    default:
        return systemReason(error);
    }
}

QString systemReason(int error)
{
    // strerror answers in the locale's encoding, hence the local 8-bit conversion.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace tolvane::ExportFolder
