#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace tolvane {

// Owner-only storage: folders this program creates are 0700, files it writes are 0600.

// Creates `path` and any missing parents, each new folder with mode 0700 (existing folders keep
// their mode). True when the folder exists afterwards.
bool ensurePrivateDirectory(const QString &path);

// Replaces the file at `path` with `bytes` atomically (the old file stays whole when anything
// fails), mode 0600 from the start where the file system keeps modes, creating its folder as
// `ensurePrivateDirectory` does.
// The error is the QFileDevice::FileError code of the failing step.
std::expected<void, int> writePrivateFileAtomically(const QString &path, const QByteArray &bytes);

// Reads the whole file when it exists, is a regular file and is at most `maxBytes` long.
std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes);

} // namespace tolvane
