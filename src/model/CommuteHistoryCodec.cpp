#include "model/CommuteHistoryCodec.h"

#include "model/IsoDate.h"
#include "model/JsonFields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tolvane::CommuteHistoryCodec {

namespace {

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

// Collects the JSON form; any value that cannot be written marks the whole write as failed.
class Writer {
public:
    bool ok() const { return m_ok; }

    QJsonValue number(double value)
    {
        if (!std::isfinite(value))
            m_ok = false;
        return value;
    }

    QJsonValue instant(const QDateTime &value)
    {
        check(value);
        return formatIsoDate(value);
    }

    QJsonObject window(const CommuteWindow &value)
    {
        check(value.start);
        check(value.end);
        return value.toJson();
    }

    QJsonObject sample(const CommuteSample &value)
    {
        return {{kAtKey, instant(value.at)},
                {kTravelTimeKey, number(value.travelTime)},
                {kBaselineKey, number(value.baseline)},
                {kMoodKey, rawValue(value.mood)},
                {kRouteNameKey, value.routeName}};
    }

    QJsonObject route(const RouteSummary &value)
    {
        return {{kNameKey, value.name},
                {kTravelTimeKey, number(value.travelTime)},
                {kDelaySecondsKey, number(value.delaySeconds)}};
    }

    QJsonObject incident(const IncidentSummary &value)
    {
        return {{kLabelKey, value.label},
                {kDetailKey, value.detail},
                {kSeverityKey, rawValue(value.severity)},
                {kIconKey, value.icon}};
    }

    template <typename T> QJsonArray array(const QList<T> &values, QJsonObject (Writer::*one)(const T &))
    {
        QJsonArray result;
        for (const T &value : values)
            result.append((this->*one)(value));
        return result;
    }

    QJsonObject record(const CommuteWindowRecord &value)
    {
        return {{kWindowKey, window(value.window)},
                {kDirectionKey, rawValue(value.direction)},
                {kPollingIntervalKey, number(value.pollingInterval)},
                {kSamplesKey, array(value.samples, &Writer::sample)},
                {kAlternatesKey, array(value.alternates, &Writer::route)},
                {kIncidentsKey, array(value.incidents, &Writer::incident)}};
    }

    QJsonObject snapshot(const CommuteHistorySnapshot &value)
    {
        QJsonObject result{{kSchemaVersionKey, value.schemaVersion},
                           {kIsConfiguredKey, value.isConfigured},
                           {kPollingIntervalKey, number(value.pollingInterval)}};
        if (value.activeRecord)
            result.insert(kActiveRecordKey, record(*value.activeRecord));
        if (value.lastCompletedRecord)
            result.insert(kLastCompletedRecordKey, record(*value.lastCompletedRecord));
        if (value.nextWindow)
            result.insert(kNextWindowKey, window(*value.nextWindow));
        return result;
    }

private:
    // Only what the strict reader takes back may be written: a valid instant in the years 0-9999.
    void check(const QDateTime &value)
    {
        if (!value.isValid() || !parseIsoDate(formatIsoDate(value)))
            m_ok = false;
    }

    bool m_ok = true;
};

// A number the writer could have written: JSON has no infinity, but a huge exponent reads as one.
Decoded<double> readFiniteDouble(const QJsonObject &object, QLatin1String key)
{
    const Decoded<double> value = json::readDouble(object, key);
    if (value && !std::isfinite(*value))
        return std::unexpected(DecodingError{key, QStringLiteral("number out of range")});
    return value;
}

// Stops at the first field that failed, keeping its error.
#define TOLVANE_TRY_READ(name, expression)                                                                   \
    auto name = (expression);                                                                                \
    if (!name)                                                                                               \
        return std::unexpected(std::move(name).error());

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

Decoded<IncidentSummary> readIncident(const QJsonObject &object)
{
    TOLVANE_TRY_READ(label, json::readString(object, kLabelKey))
    TOLVANE_TRY_READ(detail, json::readString(object, kDetailKey))
    TOLVANE_TRY_READ(severity, json::readEnum<IncidentSeverity>(object, kSeverityKey))
    TOLVANE_TRY_READ(icon, json::readString(object, kIconKey))
    return IncidentSummary{*label, *detail, *severity, *icon};
}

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
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<T>();
    TOLVANE_TRY_READ(record, json::readRecord<T>(object, key, read))
    return std::optional<T>(std::move(*record));
}

} // namespace

std::optional<QByteArray> encode(const CommuteHistorySnapshot &snapshot)
{
    Writer writer;
    const QJsonObject root = writer.snapshot(snapshot);
    if (!writer.ok())
        return std::nullopt;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

Decoded<CommuteHistorySnapshot> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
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
    // Read no further than the cap even when the file grows meanwhile.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes || file.error() != QFileDevice::NoError)
        return CommuteHistorySnapshot::notConfigured();
    return read(bytes);
}

#undef TOLVANE_TRY_READ

} // namespace tolvane::CommuteHistoryCodec
