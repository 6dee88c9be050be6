#pragma once

#include <QString>

#include <expected>

namespace tolvane {

// The folder a screenshot export draws into: the one a launch names, taken as it is, or the per-user
// working folder, emptied first. Neither is ever followed through a link planted by someone else.
namespace ExportFolder {

inline const QString kWorkingFolderName = QStringLiteral("tolvane-screenshots");

// The working folder an export without a named folder draws into: one per user under the temporary
// folder, since that folder is shared by every user of the machine.
QString workingFolderPath(const QString &temporaryRoot);
// That folder for this process's temporary folder, as the usage names it.
QString defaultFolderDescription();
// The folder a launch named for the pictures, made (with the folders above it) when missing: its
// absolute path, or why it cannot take them (something else stands there, it cannot be made, it is
// not writable, it belongs to another user). Nothing in it is removed.
std::expected<QString, QString> prepareOutputFolder(const QString &path);
// Empties the working folder, or creates it (mode 0700). Refuses, without deleting anything,
// anything at `path` that is not a real folder owned by this user (a symbolic link planted there by
// someone else, a file, a folder of another user); the reason is the error.
std::expected<void, QString> prepareWorkingFolder(const QString &path);

// Why the folder could not be opened for writing (`error` as `OpenFolder::open` gives it), in the
// words prepareOutputFolder uses.
QString openFailureReason(int error);
// The system's words for `error` (an errno).
QString systemReason(int error);

} // namespace ExportFolder
} // namespace tolvane
