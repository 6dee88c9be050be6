/*
 * Reads the JSON text of a directions answer into the plain records of the header, or gives the
 * first error met. decodeAnswer handles the shape shared by both answers and calls a reader per
 * route, which calls the readers for legs, annotations and incidents. Absent and null are accepted
 * only where a field goes through optionalField. The backslash flag is the one piece of shared
 * state: it is set per thread before the first text is read and put back when decoding ends, so
 * texts have to be read through readText or readTextList.
 */
#include "providers/MapboxDirectionsResponse.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopeGuard>

#include <optional>
#include <utility>

namespace tolvane {

namespace {

// Whether the texts being read hold stand-ins for backslashes (see parseJson), for the duration
// of one answer's reading.
thread_local bool t_backslashStandIns = false;

void restoreIfStandIns(QString &text)
{
    if (t_backslashStandIns)
        json::restoreBackslashes(text);
}

// Use this in place of json::readString for texts kept from the answer, as only this one restores
// backslashes.
Decoded<QString> readText(const QJsonObject &object, QLatin1String key)
{
    Decoded<QString> text = json::readString(object, key);
    if (text)
        restoreIfStandIns(*text);
    return text;
}

Decoded<QStringList> readTextList(const QJsonObject &object, QLatin1String key)
{
    Decoded<QStringList> texts = json::readStringList(object, key);
    if (texts) {
        for (QString &text : *texts)
            restoreIfStandIns(text);
    }
    return texts;
}

// Moves the value of a reading into `target`, or returns its error from the calling reader.
#define TOLVANE_READ_INTO(target, reading)                                                                   \
    do {                                                                                                     \
        auto tolvaneReading = (reading);                                                                     \
        if (!tolvaneReading)                                                                                 \
            return std::unexpected(tolvaneReading.error());                                                  \
        target = std::move(*tolvaneReading);                                                                 \
    } while (false)

// QJsonObject gives an undefined value for a missing key and a null value for a JSON null; the two
// are treated alike.
bool isAbsent(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

// A key that may be missing or null; any other value must satisfy `read`.
template <typename Reader>
auto optionalField(const QJsonObject &object, QLatin1String key, Reader read)
    -> Decoded<std::optional<typename decltype(read(object, key))::value_type>>
{
    using Value = typename decltype(read(object, key))::value_type;
    if (isAbsent(object, key))
        return std::optional<Value>();
    // A value that is present but of the wrong type is an error and is not turned into absence, so
    // a changed format shows up as a decoding failure.
    auto value = read(object, key);
    if (!value)
        return std::unexpected(value.error());
    return std::optional<Value>(std::move(*value));
}

Decoded<qint64> int64Value(const QJsonValue &value, QLatin1String key)
{
    if (!value.isDouble())
        return std::unexpected(json::wrongType(key, "a number"));
    // toInteger answers its fallback for fractions and for numbers outside the 64-bit range;
    // two different fallbacks tell that apart from a real value.
    const qint64 first = value.toInteger(0);
    // For 2.5 the calls answer 0 and 1, which differ, so it is refused. A real 0 answers 0 both
    // times and a real 7 answers 7 both times. One call alone could not tell a real 0 from the
    // fallback.
    if (first != value.toInteger(1))
        return std::unexpected(json::wrongType(key, "a whole number within 64 bits"));
    return first;
}

// Used through optionalField for the geometry indexes, where a missing or null key has been
// handled before this is reached.
Decoded<qint64> readInt64(const QJsonObject &object, QLatin1String key)
{
    const Decoded<QJsonValue> value = json::required(object, key);
    if (!value)
        return std::unexpected(value.error());
    return int64Value(*value, key);
}

// A list of whole numbers in which an entry may be null.
Decoded<QList<std::optional<qint64>>> readNullableInt64List(const QJsonObject &object, QLatin1String key)
{
    const Decoded<QJsonArray> array = json::readArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    QList<std::optional<qint64>> values;
    values.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue entry = array->at(i);
        // A null keeps its place as an empty entry. Dropping it would shift the later numbers
        // against the congestion levels, which are matched by position.
        if (entry.isNull()) {
            values.append(std::nullopt);
            continue;
        }
        const Decoded<qint64> value = int64Value(entry, key);
        // One bad entry fails the whole list, and the error is nested under the key to show where
        // it happened.
        if (!value)
            return std::unexpected(value.error().nestedIn(QString(key)));
        values.append(*value);
    }
    return values;
}

// The lengths of the two lists are not compared here; combineLegCongestion copes with a shorter
// list of numbers.
Decoded<MapboxAnnotation> readAnnotation(const QJsonObject &object)
{
    MapboxAnnotation annotation;
    TOLVANE_READ_INTO(annotation.congestion,
                      optionalField(object, QLatin1String("congestion"), readTextList));
    TOLVANE_READ_INTO(annotation.congestionNumeric,
                      optionalField(object, QLatin1String("congestion_numeric"), readNullableInt64List));
    return annotation;
}

// The fields are all optional, so an empty object is a valid incident. Whether one without a
// description is of use is decided later, by the provider.
Decoded<MapboxIncident> readIncident(const QJsonObject &object)
{
    MapboxIncident incident;
    TOLVANE_READ_INTO(incident.description, optionalField(object, QLatin1String("description"), readText));
    TOLVANE_READ_INTO(incident.longDescription,
                      optionalField(object, QLatin1String("long_description"), readText));
    TOLVANE_READ_INTO(incident.impact, optionalField(object, QLatin1String("impact"), readText));
    TOLVANE_READ_INTO(incident.type, optionalField(object, QLatin1String("type"), readText));
    TOLVANE_READ_INTO(incident.closed, optionalField(object, QLatin1String("closed"), json::readBool));
    TOLVANE_READ_INTO(incident.affectedRoadNames,
                      optionalField(object, QLatin1String("affected_road_names"), readTextList));
    TOLVANE_READ_INTO(incident.lanesBlocked,
                      optionalField(object, QLatin1String("lanes_blocked"), readTextList));
    TOLVANE_READ_INTO(incident.geometryIndexStart,
                      optionalField(object, QLatin1String("geometry_index_start"), readInt64));
    TOLVANE_READ_INTO(incident.geometryIndexEnd,
                      optionalField(object, QLatin1String("geometry_index_end"), readInt64));
    return incident;
}

// Gives the list reader the (object, key) shape that optionalField calls, with the record reader
// already filled in.
Decoded<QList<MapboxIncident>> readIncidents(const QJsonObject &object, QLatin1String key)
{
    return json::readList<MapboxIncident>(object, key, readIncident);
}

// The same adapter for a single nested record.
Decoded<MapboxAnnotation> readAnnotationAt(const QJsonObject &object, QLatin1String key)
{
    return json::readRecord<MapboxAnnotation>(object, key, readAnnotation);
}

// A leg may lack any of its fields. An absent incident list stays distinct from an empty one,
// though the provider treats them alike.
Decoded<MapboxLeg> readLeg(const QJsonObject &object)
{
    MapboxLeg leg;
    TOLVANE_READ_INTO(leg.summary, optionalField(object, QLatin1String("summary"), readText));
    TOLVANE_READ_INTO(leg.annotation, optionalField(object, QLatin1String("annotation"), readAnnotationAt));
    TOLVANE_READ_INTO(leg.incidents, optionalField(object, QLatin1String("incidents"), readIncidents));
    return leg;
}

// Duration, distance, geometry and legs are required, so a route lacking one of them fails the
// whole answer. Only the typical duration may be absent.
Decoded<MapboxRoute> readRoute(const QJsonObject &object)
{
    MapboxRoute route;
    TOLVANE_READ_INTO(route.duration, json::readDouble(object, QLatin1String("duration")));
    TOLVANE_READ_INTO(route.durationTypical,
                      optionalField(object, QLatin1String("duration_typical"), json::readDouble));
    TOLVANE_READ_INTO(route.distance, json::readDouble(object, QLatin1String("distance")));
    TOLVANE_READ_INTO(route.geometry, readText(object, QLatin1String("geometry")));
    TOLVANE_READ_INTO(route.legs, json::readList<MapboxLeg>(object, QLatin1String("legs"), readLeg));
    return route;
}

// Requires the duration alone, so an answer without geometry or legs, which readRoute would
// refuse, can still be read.
Decoded<MapboxFreeFlowResponse::Entry> readFreeFlowEntry(const QJsonObject &object)
{
    MapboxFreeFlowResponse::Entry entry;
    TOLVANE_READ_INTO(entry.duration, json::readDouble(object, QLatin1String("duration")));
    return entry;
}

Decoded<QJsonObject> parseObject(const QByteArray &body, bool &backslashStandIns)
{
    const json::ParsedJson parsed = json::parseJson(body);
    // Handed out before the error checks, so the flag is set on failing paths too. The caller
    // needs it before reading any text of the object.
    backslashStandIns = parsed.backslashStandIns;
    if (!parsed.ok())
        return std::unexpected(DecodingError{QString(), QStringLiteral("not valid JSON (%1 at offset %2)")
                                                            .arg(parsed.error.errorString())
                                                            .arg(parsed.error.offset)});
    // Valid JSON with another root, such as a list, is refused here, so the readers can rely on
    // having an object.
    if (!parsed.document.isObject())
        return std::unexpected(DecodingError{QString(), QStringLiteral("expected an object")});
    return parsed.document.object();
}

#undef TOLVANE_READ_INTO

} // namespace

namespace {

// Both answers share their outer shape: a required "code" and an optional list "routes".
template <typename Response, typename Entry, typename Reader>
Decoded<Response> decodeAnswer(const QByteArray &body, Reader readEntry)
{
    // Parsing comes first because it finds out whether this answer needs its backslashes restored.
    bool backslashStandIns = false;
    const Decoded<QJsonObject> object = parseObject(body, backslashStandIns);
    if (!object)
        return std::unexpected(object.error());
    // The previous flag is saved and not assumed to be false, so a decode inside another one on
    // the same thread would not disturb it. The guard puts it back on the error returns below as
    // well; a flag left on would alter the texts of the next answer.
    const bool outer = std::exchange(t_backslashStandIns, backslashStandIns);
    const auto restore = qScopeGuard([outer] { t_backslashStandIns = outer; });
    Response response;
    const Decoded<QString> code = readText(*object, QLatin1String("code"));
    if (!code)
        return std::unexpected(code.error());
    response.code = *code;
    // The list may be absent so that an answer holding just a code such as "NoRoute" decodes, and
    // the caller can report that code instead of a decoding error.
    auto routes =
        optionalField(*object, QLatin1String("routes"), [&](const QJsonObject &o, QLatin1String key) {
            return json::readList<Entry>(o, key, readEntry);
        });
    if (!routes)
        return std::unexpected(routes.error());
    response.routes = std::move(*routes);
    return response;
}

} // namespace

Decoded<MapboxDirectionsResponse> MapboxDirectionsResponse::decode(const QByteArray &body)
{
    return decodeAnswer<MapboxDirectionsResponse, MapboxRoute>(body, readRoute);
}

// `Entry` is the nested record holding just a duration, which keeps the other parts of a route out
// of the checks.
Decoded<MapboxFreeFlowResponse> MapboxFreeFlowResponse::decode(const QByteArray &body)
{
    return decodeAnswer<MapboxFreeFlowResponse, Entry>(body, readFreeFlowEntry);
}

} // namespace tolvane
