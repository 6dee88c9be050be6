#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

#include <optional>

namespace tolvane {

// The user-defaults domain: typed values (bool, integer, double, text, array, dictionary; dates and
// data are kept as found) in an XML property list, "$XDG_CONFIG_HOME/app.tolvane.Tolvane/defaults.plist"
// for the standard domain. Every change is written through at once, atomically, mode 0600 in a 0700
// folder; a change that leaves every value as it was writes nothing. A missing file reads as empty.
// An unreadable or malformed file reads as empty too and is never overwritten: it is moved aside at
// once ("defaults.plist.unreadable-<UTC time>", owner-only) and the line saying so names the new
// file; when it cannot be moved, nothing is written until a reload. Temporary copies that a killed
// save left beside the file are removed when the domain is opened. Values come back with the
// canonical types of PropertyList: bool, qint64, double, QString, QVariantList, QVariantMap. Safe to
// use from any thread.
class UserDefaults {
public:
    explicit UserDefaults(QString filePath);
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The program's own domain, created on first use.
    static UserDefaults &standard();
    static QString standardFilePath();

    QString filePath() const { return m_filePath; }

    // The stored object; an invalid QVariant when the key holds nothing.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const;
    QVariantMap dictionaryRepresentation() const;

    // The reading rules below applied to the stored object.
    bool boolValue(const QString &key) const { return booleanReading(object(key)); }
    qint64 integerValue(const QString &key) const { return integerReading(object(key)); }
    double doubleValue(const QString &key) const { return doubleReading(object(key)); }
    std::optional<QString> stringValue(const QString &key) const { return textReading(object(key)); }
    std::optional<QVariantList> arrayValue(const QString &key) const { return arrayReading(object(key)); }

    // Stores `value` (an invalid QVariant removes the key) and writes the file. False when the value
    // has no property-list form (nothing changes then) or the file could not be written (the value
    // stays in memory and the failure is logged).
    bool set(const QString &key, const QVariant &value);
    // Several changes with one write of the file; all or nothing for values without a property-list form.
    bool setValues(const QVariantMap &values);
    bool remove(const QString &key);

    // Reads the file again, dropping what is in memory.
    void reload();

    // Changes made while a batch is open (from any thread) are kept in memory and written once,
    // when the outermost batch closes. Their setters report success; a failed write is logged.
    class Batch {
    public:
        explicit Batch(UserDefaults &defaults);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        UserDefaults &m_defaults;
    };

    // The platform's reading rules, in one place.
    // Boolean reading: a boolean as is; a number is true when not 0; a text is true when it is
    // "YES" or "true" in any letter case or when its leading integer is not 0; anything else false.
    static bool booleanReading(const QVariant &value);
    // Integer reading: booleans as 0 and 1, doubles truncated toward zero (saturating, NaN as 0), a
    // text by its leading integer ("6.5" gives 6, "abc" gives 0), anything else 0.
    static qint64 integerReading(const QVariant &value);
    // Double reading: booleans as 0 and 1, integers converted, a text by its leading decimal number,
    // anything else 0.
    static double doubleReading(const QVariant &value);
    // Text reading: a text as is; a number in its shortest decimal form (booleans as "1" and "0");
    // anything else absent.
    static std::optional<QString> textReading(const QVariant &value);
    static std::optional<QVariantList> arrayReading(const QVariant &value);

    // Typed casts of a stored object, as the platform bridges its numbers: present only when the
    // object is that kind of value exactly.
    // A boolean, or a number equal to 0 or 1.
    static std::optional<bool> asBool(const QVariant &value);
    // An integer, a boolean (0 or 1), or a double with no fractional part inside the qint64 range.
    static std::optional<qint64> asInteger(const QVariant &value);
    // A double, a boolean (0 or 1), or an integer that a double represents exactly.
    static std::optional<double> asDouble(const QVariant &value);

private:
    void loadLocked();
    bool writeLocked();

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    // The file holds m_values (or is absent while m_values is empty).
    bool m_inSync = false;
    // False while an unreadable file could not be moved aside: writing would destroy it.
    bool m_writable = true;
    int m_batchDepth = 0;
    bool m_batchPending = false;
};

} // namespace tolvane
