#pragma once

#include "model/RawValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace tolvane {

// Why a keyed record could not be read: the key at which reading stopped (a dotted path once
// nested records pass it up) and a short reason. Reading never falls back to a default.
struct DecodingError {
    QString key;
    QString reason;

    // "data corrupted at <key>: <reason>", for logs and wrapped errors.
    QString message() const;

    // The same error seen from the record that holds this one under `outerKey`.
    DecodingError nestedIn(const QString &outerKey) const;
};

template <typename T> using Decoded = std::expected<T, DecodingError>;

namespace json {

// JSON text as QJsonDocument::fromJson reads it, with one difference that makes answers holding
// long escaped texts (route lines) much cheaper: while parsing, each escaped backslash stands in as
// the DEL character, so texts read from `document` go through `text()` to get their backslashes
// back. The error (and its offset) is always that of the text as given.
struct ParsedJson {
    QJsonDocument document;
    QJsonParseError error{};
    bool backslashStandIns = false;

    bool ok() const { return error.error == QJsonParseError::NoError; }
    QString text(QString read) const;
};

ParsedJson parseJson(const QByteArray &body);
// Turns the stand-ins of parseJson back into backslashes.
void restoreBackslashes(QString &text);

// Readers of one required key of a JSON object. A missing key, a null and a value of another JSON
// type all fail.

Decoded<QJsonValue> required(const QJsonObject &object, QLatin1String key);
Decoded<QString> readString(const QJsonObject &object, QLatin1String key);
Decoded<double> readDouble(const QJsonObject &object, QLatin1String key);
Decoded<bool> readBool(const QJsonObject &object, QLatin1String key);
// A JSON number without a fraction that fits an int ("50" and "50.0" both read as 50).
Decoded<int> readInt(const QJsonObject &object, QLatin1String key);
// Absent when the key is missing or null; otherwise as readInt.
Decoded<std::optional<int>> readOptionalInt(const QJsonObject &object, QLatin1String key);
Decoded<QJsonObject> readObject(const QJsonObject &object, QLatin1String key);
Decoded<QJsonArray> readArray(const QJsonObject &object, QLatin1String key);
Decoded<QStringList> readStringList(const QJsonObject &object, QLatin1String key);
// A file date, strictly "YYYY-MM-DDTHH:MM:SSZ".
Decoded<QDateTime> readDate(const QJsonObject &object, QLatin1String key);

QJsonArray toArray(const QStringList &texts);

DecodingError wrongType(QLatin1String key, const char *expected);

// An enumeration stored as its raw text; any other text fails.
template <typename E> Decoded<E> readEnum(const QJsonObject &object, QLatin1String key)
{
    const Decoded<QString> text = readString(object, key);
    if (!text)
        return std::unexpected(text.error());
    if (const std::optional<E> value = fromRawValue<E>(*text))
        return *value;
    return std::unexpected(DecodingError{key, QStringLiteral("unknown value \"%1\"").arg(*text)});
}

// A required array of records, each read by `readElement(const QJsonObject &)`; the error names
// the element's index ("incidents.2.type").
template <typename T, typename Reader>
Decoded<QList<T>> readList(const QJsonObject &object, QLatin1String key, Reader readElement)
{
    const Decoded<QJsonArray> array = readArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    QList<T> result;
    result.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QString elementKey = QString(key) + u'.' + QString::number(i);
        const QJsonValue element = array->at(i);
        if (!element.isObject())
            return std::unexpected(DecodingError{elementKey, QStringLiteral("expected an object")});
        Decoded<T> value = readElement(element.toObject());
        if (!value)
            return std::unexpected(value.error().nestedIn(elementKey));
        result.append(std::move(*value));
    }
    return result;
}

// A required nested record read by `readRecord(const QJsonObject &)`.
template <typename T, typename Reader>
Decoded<T> readRecord(const QJsonObject &object, QLatin1String key, Reader readRecord)
{
    const Decoded<QJsonObject> nested = readObject(object, key);
    if (!nested)
        return std::unexpected(nested.error());
    Decoded<T> value = readRecord(*nested);
    if (!value)
        return std::unexpected(value.error().nestedIn(QString(key)));
    return value;
}

// An optional nested record: absent when the key is missing or null; otherwise as readRecord.
template <typename T, typename Reader>
Decoded<std::optional<T>> readOptionalRecord(const QJsonObject &object, QLatin1String key, Reader readRecord)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<T>();
    Decoded<T> record = json::readRecord<T>(object, key, readRecord);
    if (!record)
        return std::unexpected(record.error());
    return std::optional<T>(std::move(*record));
}

} // namespace json
} // namespace tolvane
