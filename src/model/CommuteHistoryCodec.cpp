/*
 * Turns a history snapshot into compact JSON bytes and back. Encoding walks the snapshot through
 * one Writer, which appends to a single buffer and records in a flag whether some value could not
 * be written; encode() looks at that flag once, at the end. Decoding parses the bytes into a JSON
 * object and reads it field by field, and the first failure ends the whole read with its error. On
 * top of decode(), read() adds the version check and turns failures into the not-configured
 * snapshot, and readFile() puts the size limit in front of that.
 */
#include "model/CommuteHistoryCodec.h"

#include "model/IsoDate.h"
#include "model/JsonFields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tolvane::CommuteHistoryCodec {

namespace {

// These texts are the file format: changing one makes files already written unreadable, or drops
// the value silently where the key is optional.
const QLatin1String kSchemaVersionKey("schemaVersion");
const QLatin1String kIsConfiguredKey("isConfigured");
const QLatin1String kActiveRecordKey("activeRecord");
const QLatin1String kLastCompletedRecordKey("lastCompletedRecord");
const QLatin1String kNextWindowKey("nextWindow");
const QLatin1String kPollingIntervalKey("pollingInterval");
const QLatin1String kWindowKey("window");
const QLatin1String kDirectionKey("direction");
const QLatin1String kSamplesKey("samples");
const QLatin1String kAlternatesKey("alternates");
const QLatin1String kIncidentsKey("incidents");
const QLatin1String kAtKey("at");
const QLatin1String kTravelTimeKey("travelTime");
const QLatin1String kBaselineKey("baseline");
const QLatin1String kMoodKey("mood");
const QLatin1String kRouteNameKey("routeName");
const QLatin1String kNameKey("name");
const QLatin1String kDelaySecondsKey("delaySeconds");
const QLatin1String kLabelKey("label");
const QLatin1String kDetailKey("detail");
const QLatin1String kSeverityKey("severity");
const QLatin1String kIconKey("icon");
// The slot, start and end keys serve only the writer here. CommuteWindow::fromJson reads them back
// with its own constants of the same spelling, so both sets have to change together.
const QLatin1String kSlotKey("slot");
const QLatin1String kStartKey("start");
const QLatin1String kEndKey("end");

// Writes the compact JSON form straight into bytes: keys in code-point order (as QJsonDocument
// writes them), instants through the fixed-width date writer. Any value that cannot be written
// marks the whole write as failed.
class Writer {
public:
    explicit Writer(qsizetype expectedSize) { m_out.reserve(expectedSize); }

    bool ok() const { return m_ok; }
    // Moves the buffer out and so ends the writer's use; ok() has to be asked first, because after
    // a failure the buffer holds broken JSON.
    QByteArray take() { return std::move(m_out); }

    // Absent optional records leave out the key as well as the value. The calls stand in the
    // sorted order of the keys, and nothing sorts them later, so a new field has to be put in its
    // alphabetical place.
    void snapshot(const CommuteHistorySnapshot &value)
    {
        Object object(*this);
        if (value.activeRecord)
            object.key(kActiveRecordKey).record(*value.activeRecord);
        object.key(kIsConfiguredKey).boolean(value.isConfigured);
        if (value.lastCompletedRecord)
            object.key(kLastCompletedRecordKey).record(*value.lastCompletedRecord);
        if (value.nextWindow)
            object.key(kNextWindowKey).window(*value.nextWindow);
        object.key(kPollingIntervalKey).number(value.pollingInterval);
        object.key(kSchemaVersionKey).integer(value.schemaVersion);
    }

private:
    // Opens an object on construction, closes it when it goes; key() writes the separator and the key.
    class Object {
    public:
        explicit Object(Writer &writer) : m_writer(writer) { m_writer.m_out.append('{'); }
        // The brace is written at the end of the scope that holds the Object, after the values of
        // its keys, so nested objects close from the inside out.
        ~Object() { m_writer.m_out.append('}'); }
        // Returns the writer so that the value can be chained on. Exactly one value call has to
        // follow each key, otherwise the output is not valid JSON.
        Writer &key(QLatin1String name)
        {
            if (!m_first)
                m_writer.m_out.append(',');
            m_first = false;
            m_writer.m_out.append('"').append(name.data(), name.size()).append("\":");
            return m_writer;
        }

    private:
        Writer &m_writer;
        bool m_first = true;
    };

    void record(const CommuteWindowRecord &value)
    {
        Object object(*this);
        object.key(kAlternatesKey).array(value.alternates, &Writer::route);
        object.key(kDirectionKey).string(rawValue(value.direction));
        object.key(kIncidentsKey).array(value.incidents, &Writer::incident);
        object.key(kPollingIntervalKey).number(value.pollingInterval);
        object.key(kSamplesKey).array(value.samples, &Writer::sample);
        object.key(kWindowKey).window(value.window);
    }

    void window(const CommuteWindow &value)
    {
        Object object(*this);
        object.key(kEndKey).instant(value.end);
        object.key(kSlotKey).string(rawValue(value.slot));
        object.key(kStartKey).instant(value.start);
    }

    void sample(const CommuteSample &value)
    {
        Object object(*this);
        object.key(kAtKey).instant(value.at);
        object.key(kBaselineKey).number(value.baseline);
        object.key(kMoodKey).string(rawValue(value.mood));
        object.key(kRouteNameKey).string(value.routeName);
        object.key(kTravelTimeKey).number(value.travelTime);
    }

    // A route comes out as {"delaySeconds":120,"name":"A1","travelTime":1620.5}, for example.
    void route(const RouteSummary &value)
    {
        Object object(*this);
        object.key(kDelaySecondsKey).number(value.delaySeconds);
        object.key(kNameKey).string(value.name);
        object.key(kTravelTimeKey).number(value.travelTime);
    }

    void incident(const IncidentSummary &value)
    {
        Object object(*this);
        object.key(kDetailKey).string(value.detail);
        object.key(kIconKey).string(value.icon);
        object.key(kLabelKey).string(value.label);
        object.key(kSeverityKey).string(rawValue(value.severity));
    }

    // Calls the given member function for each element and puts commas only between them. An empty
    // list gives "[]" and its key stays in the file, which matters because the reader treats the
    // lists as required.
    template <typename T> void array(const QList<T> &values, void (Writer::*one)(const T &))
    {
        m_out.append('[');
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_out.append(',');
            (this->*one)(values[i]);
        }
        m_out.append(']');
    }

    void boolean(bool value) { m_out.append(value ? "true" : "false"); }

    void integer(qint64 value)
    {
        // A qint64 takes at most 20 characters with its sign, so to_chars cannot run out of room
        // and its error code needs no check.
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        m_out.append(text, end - text);
    }

    // Whole numbers without a decimal point; others in the shortest text that reads back exactly.
    void number(double value)
    {
        // NaN and the infinities have no JSON form. Nothing is appended for them and the walk
        // simply goes on, since encode() discards the whole buffer in the end.
        if (!std::isfinite(value)) {
            m_ok = false;
            return;
        }
        constexpr double kExactIntegers = 9007199254740992.0; // 2^53
        // Below 2^53 a whole double converts to qint64 without loss: 60.0 becomes "60", while 0.5
        // goes on to the general form. The limit also keeps the cast in range, as converting a
        // huge double to qint64 would be undefined. Negative zero is written as "0", which still
        // compares equal to it.
        if (value == std::trunc(value) && std::abs(value) < kExactIntegers) {
            integer(qint64(value));
            return;
        }
        // The shortest form of a double needs at most 24 characters, so 32 are enough. Large
        // values may come out with an exponent, such as 1e+300, which JSON allows.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        m_out.append(text, end - text);
    }

    // Only what the strict reader takes back may be written: a valid instant in the years 1-9999.
    void instant(const QDateTime &value)
    {
        char text[kIsoDateLength];
        if (!writeIsoDate(value, text)) {
            m_ok = false;
            return;
        }
        // The buffer has no terminating zero, so the length has to be passed along.
        m_out.append('"').append(text, kIsoDateLength).append('"');
    }

    // UTF-8 with the escapes JSON requires: quote, backslash and the control characters.
    void string(const QString &value)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        const QByteArray utf8 = value.toUtf8();
        m_out.append('"');
        // Start of the run of bytes not yet copied. Plain bytes are only passed over and then
        // copied in one go when an escape or the end is reached: for a"b the run a is copied, then
        // the escaped quote, then the run b.
        qsizetype plainFrom = 0;
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // Working on bytes cannot split a character: in UTF-8 each byte of a multi-byte
            // character is 0x80 or above and so counts as plain.
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            m_out.append(utf8.constData() + plainFrom, i - plainFrom);
            plainFrom = i + 1;
            switch (c) {
            case '"':
                m_out.append("\\\"");
                break;
            case '\\':
                m_out.append("\\\\");
                break;
            case '\b':
                m_out.append("\\b");
                break;
            case '\f':
                m_out.append("\\f");
                break;
            case '\n':
                m_out.append("\\n");
                break;
            case '\r':
                m_out.append("\\r");
                break;
            case '\t':
                m_out.append("\\t");
                break;
            default:
                m_out.append("\\u00").append(kHex[c >> 4]).append(kHex[c & 0xf]);
            }
        }
        // The rest after the last escape, or the whole text when nothing had to be escaped.
        m_out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
        m_out.append('"');
    }

    QByteArray m_out;
    bool m_ok = true;
};

// A number the writer could have written: JSON has no infinity, but a huge exponent reads as one.
Decoded<double> readFiniteDouble(const QJsonObject &object, QLatin1String key)
{
    const Decoded<double> value = json::readDouble(object, key);
    // A read that already failed passes through with its own error; only a value that was read and
    // is not finite gets the new one.
    if (value && !std::isfinite(*value))
        return std::unexpected(DecodingError{key, QStringLiteral("number out of range")});
    return value;
}

// Stops at the first field that failed, keeping its error.
#define TOLVANE_TRY_READ(name, expression)                                                                   \
    auto name = (expression);                                                                                \
    if (!name)                                                                                               \
        return std::unexpected(std::move(name).error());

// The result is filled by position, so the order in the braces has to follow the members of
// CommuteSample. Travel time and baseline are both doubles, and swapping them would still compile.
// The order of the reads only decides which error is reported when several fields are bad.
Decoded<CommuteSample> readSample(const QJsonObject &object)
{
    TOLVANE_TRY_READ(at, json::readDate(object, kAtKey))
    TOLVANE_TRY_READ(travelTime, readFiniteDouble(object, kTravelTimeKey))
    TOLVANE_TRY_READ(baseline, readFiniteDouble(object, kBaselineKey))
    TOLVANE_TRY_READ(mood, json::readEnum<TrafficMood>(object, kMoodKey))
    TOLVANE_TRY_READ(routeName, json::readString(object, kRouteNameKey))
    return CommuteSample{*at, *travelTime, *baseline, *mood, *routeName};
}

Decoded<RouteSummary> readRoute(const QJsonObject &object)
{
    TOLVANE_TRY_READ(name, json::readString(object, kNameKey))
    TOLVANE_TRY_READ(travelTime, readFiniteDouble(object, kTravelTimeKey))
    TOLVANE_TRY_READ(delay, readFiniteDouble(object, kDelaySecondsKey))
    return RouteSummary{*name, *travelTime, *delay};
}

// Label, detail and icon are all strings, so the compiler would not notice if two of them changed
// places in the braces.
Decoded<IncidentSummary> readIncident(const QJsonObject &object)
{
    TOLVANE_TRY_READ(label, json::readString(object, kLabelKey))
    TOLVANE_TRY_READ(detail, json::readString(object, kDetailKey))
    TOLVANE_TRY_READ(severity, json::readEnum<IncidentSeverity>(object, kSeverityKey))
    TOLVANE_TRY_READ(icon, json::readString(object, kIconKey))
    return IncidentSummary{*label, *detail, *severity, *icon};
}

// One bad element in a list fails the whole record, since readSample, readRoute and readIncident
// hand their errors upwards. The lists are moved into the result because the samples can be many.
Decoded<CommuteWindowRecord> readRecord(const QJsonObject &object)
{
    TOLVANE_TRY_READ(window, json::readRecord<CommuteWindow>(object, kWindowKey, &CommuteWindow::fromJson))
    TOLVANE_TRY_READ(direction, json::readEnum<CommuteDirection>(object, kDirectionKey))
    TOLVANE_TRY_READ(pollingInterval, readFiniteDouble(object, kPollingIntervalKey))
    TOLVANE_TRY_READ(samples, json::readList<CommuteSample>(object, kSamplesKey, &readSample))
    TOLVANE_TRY_READ(alternates, json::readList<RouteSummary>(object, kAlternatesKey, &readRoute))
    TOLVANE_TRY_READ(incidents, json::readList<IncidentSummary>(object, kIncidentsKey, &readIncident))
    return CommuteWindowRecord{*window,
                               *direction,
                               *pollingInterval,
                               std::move(*samples),
                               std::move(*alternates),
                               std::move(*incidents)};
}

// An optional record: absent when the key is missing or null, a failure when present but unreadable.
template <typename T, typename Reader>
Decoded<std::optional<T>> readOptionalRecord(const QJsonObject &object, QLatin1String key, Reader read)
{
    // Looking up a missing key gives an undefined value, which is distinct from an explicit null,
    // so both are tested. Anything else goes to readRecord, and its error is passed on.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<T>();
    TOLVANE_TRY_READ(record, json::readRecord<T>(object, key, read))
    return std::optional<T>(std::move(*record));
}

} // namespace

std::optional<QByteArray> encode(const CommuteHistorySnapshot &snapshot)
{
    // About 130 bytes a sample and 300 for the rest of a record: one allocation for most files.
    const auto samples = [](const std::optional<CommuteWindowRecord> &record) {
        return record ? record->samples.size() : 0;
    };
    // The size is only a reservation; longer output makes the buffer grow. With 100 samples in the
    // active record and 50 in the last one it is 1024 + 160 * 150 = 25024 bytes.
    Writer writer(1024 + 160 * (samples(snapshot.activeRecord) + samples(snapshot.lastCompletedRecord)));
    writer.snapshot(snapshot);
    if (!writer.ok())
        return std::nullopt;
    return writer.take();
}

// The version number is read but not judged here, so a caller can decode a file of another version
// and look at it; read() does the judging.
Decoded<CommuteHistorySnapshot> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Errors about the document as a whole carry an empty key, as no single field is to blame.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(DecodingError{QString(), error.errorString()});
    if (!document.isObject())
        return std::unexpected(DecodingError{QString(), QStringLiteral("expected an object")});
    const QJsonObject root = document.object();

    TOLVANE_TRY_READ(schemaVersion, json::readInt(root, kSchemaVersionKey))
    TOLVANE_TRY_READ(isConfigured, json::readBool(root, kIsConfiguredKey))
    TOLVANE_TRY_READ(active, readOptionalRecord<CommuteWindowRecord>(root, kActiveRecordKey, &readRecord))
    TOLVANE_TRY_READ(last,
                     readOptionalRecord<CommuteWindowRecord>(root, kLastCompletedRecordKey, &readRecord))
    TOLVANE_TRY_READ(next, readOptionalRecord<CommuteWindow>(root, kNextWindowKey, &CommuteWindow::fromJson))
    TOLVANE_TRY_READ(pollingInterval, readFiniteDouble(root, kPollingIntervalKey))
    return CommuteHistorySnapshot{*schemaVersion,   *isConfigured, std::move(*active),
                                  std::move(*last), *next,         *pollingInterval};
}

// The version is looked at only after a successful decode. The fallback replaces the snapshot as a
// whole, so callers never see a partly read one.
CommuteHistorySnapshot read(const QByteArray &bytes)
{
    auto snapshot = decode(bytes);
    if (!snapshot || snapshot->schemaVersion != CommuteHistorySnapshot::currentSchemaVersion)
        return CommuteHistorySnapshot::notConfigured();
    return std::move(*snapshot);
}

CommuteHistorySnapshot readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return CommuteHistorySnapshot::notConfigured();
    // As much as the file holds (a read of the cap would take that much memory first, whatever the
    // file's size) and no further than the cap even when the file grows meanwhile.
    const QByteArray bytes = file.read(std::min<qint64>(file.size(), maxFileBytes) + 1);
    if (bytes.size() > maxFileBytes || file.error() != QFileDevice::NoError)
        return CommuteHistorySnapshot::notConfigured();
    return read(bytes);
}

#undef TOLVANE_TRY_READ

} // namespace tolvane::CommuteHistoryCodec
