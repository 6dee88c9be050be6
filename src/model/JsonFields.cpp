#include "model/JsonFields.h"

#include "model/IsoDate.h"

#include <QByteArrayView>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tolvane {

QString DecodingError::message() const
{
    // The two-argument arg() substitutes both places in one pass, so a "%2" inside the key isn't
    // taken for a placeholder.
    return QStringLiteral("data corrupted at %1: %2")
        .arg(key.isEmpty() ? QStringLiteral("<root>") : key, reason);
}

DecodingError DecodingError::nestedIn(const QString &outerKey) const
{
    // Prefixes the path as the error moves outward: "type" nested in "incidents.2" becomes
    // "incidents.2.type". An error about the record itself has an empty key and takes the outer
    // key alone.
    return DecodingError{key.isEmpty() ? outerKey : outerKey + u'.' + key, reason};
}

namespace json {

namespace {

// Qt's JSON reader builds a string that holds an escape one character at a time, at about a hundred
// times the cost of one without, and a route line is full of backslashes, each written as "\\".
// DEL needs no escape in JSON; answers that hold it themselves, raw or as "\u007f", are parsed as
// they are.
constexpr char kBackslashStandIn = '\x7f';

std::optional<QByteArray> withBackslashStandIns(const QByteArray &body)
{
    // Without an escaped backslash there is nothing to gain, and with a DEL already in the body
    // the two could not be told apart when restoring.
    if (!body.contains("\\\\") || body.contains(kBackslashStandIn))
        return std::nullopt;
    QByteArray result;
    // The result is never longer than the body, since each replaced pair shrinks from two bytes to
    // one.
    result.reserve(body.size());
    const char *at = body.constData();
    const char *const end = at + body.size();
    while (at < end) {
        const auto *slash = static_cast<const char *>(std::memchr(at, '\\', size_t(end - at)));
        // No backslash is left, or a lone one ends the text; the rest is copied unchanged, leaving
        // the parser to judge it.
        if (!slash || end - slash < 2) {
            result.append(at, end - at);
            break;
        }
        result.append(at, slash - at);
        if (slash[1] == '\\') {
            result.append(kBackslashStandIn);
        } else {
            // This escape would decode to a real DEL, which restoring would wrongly turn into a
            // backslash, so the whole replacement is given up.
            if (slash[1] == 'u' && end - slash >= 6 &&
                QByteArrayView(slash + 2, 4).compare("007f", Qt::CaseInsensitive) == 0)
                return std::nullopt;
            // Any other escape is copied whole.
            result.append(slash, 2);
        }
        at = slash + 2;
    }
    return result;
}

} // namespace

ParsedJson parseJson(const QByteArray &body)
{
    ParsedJson parsed;
    if (const std::optional<QByteArray> lighter = withBackslashStandIns(body)) {
        parsed.document = QJsonDocument::fromJson(*lighter, &parsed.error);
        parsed.backslashStandIns = true;
        // A failed parse is repeated on the original body, because the replacement shortens the
        // text and would shift the error offset.
        if (parsed.ok())
            return parsed;
        // The error and its offset as in the text as given.
        parsed.backslashStandIns = false;
    }
    parsed.document = QJsonDocument::fromJson(body, &parsed.error);
    return parsed;
}

void restoreBackslashes(QString &text)
{
    text.replace(QChar(kBackslashStandIn), QChar(u'\\'));
}

QString ParsedJson::text(QString read) const
{
    if (backslashStandIns)
        restoreBackslashes(read);
    return read;
}

DecodingError wrongType(QLatin1String key, const char *expected)
{
    return DecodingError{key, QStringLiteral("expected %1").arg(QLatin1String(expected))};
}

Decoded<QJsonValue> required(const QJsonObject &object, QLatin1String key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::unexpected(DecodingError{key, QStringLiteral("missing")});
    if (it->isNull())
        return std::unexpected(DecodingError{key, QStringLiteral("null")});
    return it.value();
}

namespace {

// The value at a required key, when it passes `hasType`.
template <typename Check>
Decoded<QJsonValue> typed(const QJsonObject &object, QLatin1String key, Check hasType, const char *expected)
{
    // A missing or null value keeps its own error; the type check runs only on a value that is
    // present.
    Decoded<QJsonValue> value = required(object, key);
    if (value && !hasType(*value))
        return std::unexpected(wrongType(key, expected));
    return value;
}

Decoded<int> intFrom(const QJsonValue &value, QLatin1String key)
{
    // A value that isn't a number becomes 0.5, whose fraction makes the next test refuse it, so
    // both cases share one error.
    const double number = value.isDouble() ? value.toDouble() : 0.5;
    // The range is tested before the cast, which would be undefined outside it. Every int is exact
    // as a double, so 2147483647 passes and 2147483648 fails.
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::unexpected(wrongType(key, "an integer"));
    return static_cast<int>(number);
}

} // namespace

Decoded<QString> readString(const QJsonObject &object, QLatin1String key)
{
    const auto value = typed(object, key, std::mem_fn(&QJsonValue::isString), "a text");
    if (!value)
        return std::unexpected(value.error());
    return value->toString();
}

Decoded<double> readDouble(const QJsonObject &object, QLatin1String key)
{
    const auto value = typed(object, key, std::mem_fn(&QJsonValue::isDouble), "a number");
    if (!value)
        return std::unexpected(value.error());
    return value->toDouble();
}

Decoded<bool> readBool(const QJsonObject &object, QLatin1String key)
{
    const auto value = typed(object, key, std::mem_fn(&QJsonValue::isBool), "a boolean");
    if (!value)
        return std::unexpected(value.error());
    return value->toBool();
}

Decoded<int> readInt(const QJsonObject &object, QLatin1String key)
{
    const auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    return intFrom(*value, key);
}

Decoded<std::optional<int>> readOptionalInt(const QJsonObject &object, QLatin1String key)
{
    // value() gives Undefined for a missing key. Only that and null count as absent; a wrong type
    // or a fraction is still an error.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<int>();
    const Decoded<int> number = intFrom(value, key);
    if (!number)
        return std::unexpected(number.error());
    return std::optional<int>(*number);
}

Decoded<QJsonObject> readObject(const QJsonObject &object, QLatin1String key)
{
    const auto value = typed(object, key, std::mem_fn(&QJsonValue::isObject), "an object");
    if (!value)
        return std::unexpected(value.error());
    return value->toObject();
}

Decoded<QJsonArray> readArray(const QJsonObject &object, QLatin1String key)
{
    const auto value = typed(object, key, std::mem_fn(&QJsonValue::isArray), "an array");
    if (!value)
        return std::unexpected(value.error());
    return value->toArray();
}

Decoded<QDateTime> readDate(const QJsonObject &object, QLatin1String key)
{
    const Decoded<QString> text = readString(object, key);
    if (!text)
        return std::unexpected(text.error());
    // Two failures stay distinct: a value that isn't a string has already failed in readString,
    // while a string of the wrong form gets the error below.
    if (const std::optional<QDateTime> instant = parseIsoDate(*text))
        return *instant;
    return std::unexpected(
        DecodingError{key, QStringLiteral("expected a date of the form YYYY-MM-DDTHH:MM:SSZ")});
}

Decoded<QStringList> readStringList(const QJsonObject &object, QLatin1String key)
{
    const Decoded<QJsonArray> array = readArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    QStringList texts;
    texts.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        // One element of another type fails the whole list, and the error carries its zero-based
        // index, as in "key.2" for the third.
        if (!element.isString())
            return std::unexpected(
                DecodingError{QString(key) + u'.' + QString::number(i), QStringLiteral("expected a text")});
        texts.append(element.toString());
    }
    return texts;
}

QJsonArray toArray(const QStringList &texts)
{
    QJsonArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

} // namespace json
} // namespace tolvane
