#pragma once

#include "platform/system/LogStore.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

namespace tolvane {

// One channel of the system log: the Qt logging category "<subsystem>.<category>" (so
// QT_LOGGING_RULES can switch it; debug lines are off unless enabled there), whose lines Qt's
// message handler writes to stderr, plus a copy of every written line in the LogStore.
// Safe to use from any thread once built.
class SystemLogger {
public:
    SystemLogger(const QString &subsystem, const QString &category, LogStore &store = LogStore::shared());
    SystemLogger(const SystemLogger &) = delete;
    SystemLogger &operator=(const SystemLogger &) = delete;

    const QString &subsystem() const { return m_subsystem; }
    const QString &category() const { return m_category; }
    const QLoggingCategory &loggingCategory() const { return m_loggingCategory; }

    // Whether lines of this level are written at all (the category's current filter rules).
    bool isEnabled(SystemLogLevel level) const;

    // Writes `line` when its level is enabled; drops it silently otherwise.
    void write(SystemLogLevel level, const QString &line) const;

private:
    QString m_subsystem;
    QString m_category;
    // QLoggingCategory keeps only the pointer to its name, so the bytes live here, declared first.
    QByteArray m_name;
    QLoggingCategory m_loggingCategory;
    LogStore &m_store;
};

} // namespace tolvane
