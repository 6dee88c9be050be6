#pragma once

// Plain reads and writes of a file by path, and its permission bits, for tests that plant files and
// look at what a folder holds afterwards.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace tolvane::test {

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// "<missing>" when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The permission bits of what stands at `path` (a link itself, not followed); -1 when nothing does.
inline int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace tolvane::test
