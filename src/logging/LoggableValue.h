#pragma once

#include <QMap>
#include <QString>

namespace tolvane {

// A metadata value of a diagnostic line. Every value is written, scrubbed, to the local log; only
// public values ever leave the machine (breadcrumbs, captured-error properties).
// `public` is a C++ keyword, so that case is built with publicValue().
struct LoggableValue {
    enum class Kind { Public, LocalOnly, Redacted };

    Kind kind = Kind::LocalOnly;
    QString text;

    static LoggableValue publicValue(QString text) { return {Kind::Public, std::move(text)}; }
    // Useful on this machine, needless elsewhere (exact latencies, for example).
    static LoggableValue localOnly(QString text) { return {Kind::LocalOnly, std::move(text)}; }
    // Treated exactly like localOnly.
    static LoggableValue redacted(QString text) { return {Kind::Redacted, std::move(text)}; }

    bool isPublic() const { return kind == Kind::Public; }
    friend bool operator==(const LoggableValue &, const LoggableValue &) = default;
};

// Metadata of a line: snake-case keys ("consecutive_failures") to values.
using LogMetadata = QMap<QString, LoggableValue>;

} // namespace tolvane
