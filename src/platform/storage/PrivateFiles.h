#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>

namespace tolvane {

// Owner-only storage: folders this program creates are 0700, files it writes are 0600.

// Creates `path` and any missing parents, each new folder with mode 0700 from its creation on (never
// wider for a moment; existing folders keep their mode). True when the folder exists afterwards.
bool ensurePrivateDirectory(const QString &path);

// Replaces the file at `path` with `bytes` atomically (the old file stays whole when anything
// fails), mode 0600 from the start where the file system keeps modes, creating its folder as
// `ensurePrivateDirectory` does.
// The error is the QFileDevice::FileError code of the failing step.
std::expected<void, int> writePrivateFileAtomically(const QString &path, const QByteArray &bytes);

// Reads the whole file when it exists, is a regular file and is at most `maxBytes` long.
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

} // namespace tolvane
