#include "platform/storage/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tolvane {

namespace {

constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return true;
    // Create one level at a time so that every folder made here gets 0700 before anything lands in it.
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
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir())
            return false;
        QFile::setPermissions(folder, kOwnerOnlyFolder);
    }
    return QFileInfo(absolute).isDir();
}

std::expected<void, int> writePrivateFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (!ensurePrivateDirectory(QFileInfo(path).absolutePath()))
        return std::unexpected(int(QFileDevice::OpenError));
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
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace tolvane
