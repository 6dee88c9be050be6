/*
 * Writes widget placements as a compact JSON record marked with a schema number, and reads such a
 * record back. The storage variant is the plain encoder plus a size limit. Decoding checks from
 * the outside in: JSON syntax, schema, list, then the entries, and the first problem found rejects
 * the record with a message. Too many entries are not an error; the list is cut at the maximum
 * count.
 */
#include "model/WidgetPlacements.h"

#include "model/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tolvane {

namespace {
// Written into each record and compared for equality on reading, so raising it makes the decoder
// refuse records written with the earlier number.
constexpr int kSchema = 1;
const QLatin1String kSchemaKey("schema");
const QLatin1String kPlacementsKey("placements");
const QLatin1String kKindKey("kind");
const QLatin1String kFamilyKey("family");
const QLatin1String kXKey("x");
const QLatin1String kYKey("y");
const QLatin1String kScreenKey("screen");

// Qt's JSON reader drops a U+FEFF that opens a text, so one written there would not read back:
// such marks are left out on both sides, and what is written reads back as written.
QString storedText(const QString &text)
{
    // Two marks followed by "clock" give start 2 and the text "clock"; a text made up of marks
    // alone becomes empty. Marks after the first other character are kept.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QChar(0xFEFF))
        ++start;
    return start == 0 ? text : text.mid(start);
}
} // namespace

QByteArray encodeWidgetPlacements(const QList<WidgetPlacement> &placements)
{
    QJsonArray list;
    for (const WidgetPlacement &placement : placements) {
        QJsonObject object{{kKindKey, storedText(placement.kind)},
                           {kFamilyKey, storedText(placement.family)},
                           {kXKey, placement.position.x()},
                           {kYKey, placement.position.y()}};
        // Tested after stripping, so a screen name made up of marks alone counts as none. Leaving
        // the key out loses nothing, because the decoder reads a missing screen as an empty
        // string.
        if (const QString screen = storedText(placement.screen); !screen.isEmpty())
            object.insert(kScreenKey, screen);
        list.append(object);
    }
    return QJsonDocument(QJsonObject{{kSchemaKey, kSchema}, {kPlacementsKey, list}})
        .toJson(QJsonDocument::Compact);
}

std::expected<QByteArray, QString> encodeWidgetPlacementsForStorage(const QList<WidgetPlacement> &placements)
{
    QByteArray bytes = encodeWidgetPlacements(placements);
    // Measures the encoded bytes, not the number of placements. A record of exactly the limit
    // passes, and a larger one is refused whole rather than shortened.
    if (bytes.size() > kWidgetPlacementsMaxBytes)
        return std::unexpected(QStringLiteral("record of %1 bytes is over the limit").arg(bytes.size()));
    return bytes;
}

std::expected<QList<WidgetPlacement>, QString> decodeWidgetPlacements(const QByteArray &bytes,
                                                                      qsizetype *listed)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Both tests are needed: a text whose top level is an array parses without error but has no
    // keys to read.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    const Decoded<int> schema = json::readInt(root, kSchemaKey);
    if (!schema)
        return std::unexpected(schema.error().message());
    // Checked ahead of the placements so that entries under another schema are not read by this
    // one's rules.
    if (*schema != kSchema)
        return std::unexpected(QStringLiteral("unknown schema %1").arg(*schema));
    const Decoded<QJsonArray> list = json::readArray(root, kPlacementsKey);
    if (!list)
        return std::unexpected(list.error().message());

    // Reports the full length before the cut, so a caller can compare it with the returned list
    // and see that entries were dropped. It is set before the entries are checked and may
    // therefore be filled although an error follows; the failures above leave it untouched.
    if (listed)
        *listed = list->size();
    QList<WidgetPlacement> placements;
    // Bounded by the maximum so that an overlong list in the input does not decide how much memory
    // is reserved.
    placements.reserve(std::min(list->size(), kWidgetPlacementsMaxCount));
    for (const QJsonValue &value : *list) {
        // Entries past the maximum are not looked at, so a malformed one there does not reject the
        // record.
        if (placements.size() == kWidgetPlacementsMaxCount)
            break;
        if (!value.isObject())
            return std::unexpected(QStringLiteral("a placement is not an object"));
        const QJsonObject object = value.toObject();
        const Decoded<QString> kind = json::readString(object, kKindKey);
        const Decoded<QString> family = json::readString(object, kFamilyKey);
        const Decoded<int> x = json::readInt(object, kXKey);
        const Decoded<int> y = json::readInt(object, kYKey);
        // All four fields have been read by now; the order of these tests decides which error is
        // reported when several are bad.
        if (!kind)
            return std::unexpected(kind.error().message());
        if (!family)
            return std::unexpected(family.error().message());
        if (!x)
            return std::unexpected(x.error().message());
        if (!y)
            return std::unexpected(y.error().message());
        // Records of earlier versions carry no screen.
        QString screen;
        // A missing screen is accepted, but one that is present and cannot be read as a string
        // rejects the whole record.
        if (object.contains(kScreenKey)) {
            const Decoded<QString> named = json::readString(object, kScreenKey);
            if (!named)
                return std::unexpected(named.error().message());
            screen = storedText(*named);
        }
        // Stripped here as well, since a JSON escape can still bring in a leading mark that the
        // encoder would not have written.
        placements.append({storedText(*kind), storedText(*family), QPoint(*x, *y), screen});
    }
    return placements;
}

} // namespace tolvane
