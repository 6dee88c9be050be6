#pragma once

#include "model/CommuteHistorySnapshot.h"
#include "model/JsonFields.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane {

// The one JSON form of the commute-history snapshot, shared by the program that writes it and the
// widget program that reads it. Compact JSON; instants as "YYYY-MM-DDTHH:MM:SSZ"; optional values
// are left out when absent.
namespace CommuteHistoryCodec {

// The name of the snapshot file in the shared container.
inline constexpr auto fileName = "current.json";

// The file's bytes, or nothing when a number is not finite or an instant cannot be written in the
// file's date form: a write then fails as a whole.
std::optional<QByteArray> encode(const CommuteHistorySnapshot &snapshot);

// Strict reading of any schema version: a missing required key, a null in one, a wrong JSON type,
// an unknown enumeration text, a date with a fraction or an offset, or a number that is not finite
// fails, naming the key. Unknown keys are ignored; a missing or null optional key reads as absent.
Decoded<CommuteHistorySnapshot> decode(const QByteArray &bytes);

// The reading rule every reader follows: undecodable bytes or another schema version give the
// not-configured snapshot.
CommuteHistorySnapshot read(const QByteArray &bytes);

// The largest snapshot file read: many times any snapshot the program writes (its texts and lists
// are bounded), small enough that a damaged or planted file cannot exhaust the reader's memory.
inline constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

// Reads the file at `path` by the rule above; a missing or unreadable file, or one larger than
// maxFileBytes, is not configured too.
CommuteHistorySnapshot readFile(const QString &path);

} // namespace CommuteHistoryCodec

} // namespace tolvane
