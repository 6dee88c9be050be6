#include "platform/net/Appcast.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace tolvane::Appcast {

namespace {

const QString kNamespaceUri = QString::fromLatin1(kNamespace);

bool isAppcast(const QXmlStreamReader &reader, QLatin1StringView name)
{
    return reader.namespaceUri() == kNamespaceUri && reader.name() == name;
}

bool isPlain(const QXmlStreamReader &reader, QLatin1StringView name)
{
    return reader.namespaceUri().isEmpty() && reader.name() == name;
}

std::optional<QString> appcastAttribute(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    if (!attributes.hasAttribute(kNamespaceUri, name))
        return std::nullopt;
    return attributes.value(kNamespaceUri, name).toString().trimmed();
}

// Only web pages are opened in the browser; a feed cannot steer the desktop to a file or a
// program's own link scheme.
std::optional<QUrl> webPage(const QString &text, const QUrl &feedUrl)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url = feedUrl.resolved(QUrl(trimmed, QUrl::StrictMode));
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

struct ItemFields {
    QString title;
    QString link;
    QString releaseNotesLink;
    QString fullReleaseNotesLink;
    std::optional<QString> versionElement;
    std::optional<QString> shortVersionElement;
    std::optional<QString> channel;
    std::optional<QString> enclosureVersion;
    std::optional<QString> enclosureShortVersion;
    bool otherSystem = false;
    bool deltaEnclosure = false;
};

void readEnclosure(const QXmlStreamAttributes &attributes, ItemFields &fields)
{
    fields.enclosureVersion = appcastAttribute(attributes, QLatin1StringView("version"));
    fields.enclosureShortVersion = appcastAttribute(attributes, QLatin1StringView("shortVersionString"));
    if (const auto os = appcastAttribute(attributes, QLatin1StringView("os")))
        fields.otherSystem = !os->isEmpty() && os->compare(QLatin1String("linux"), Qt::CaseInsensitive) != 0;
    fields.deltaEnclosure = attributes.hasAttribute(kNamespaceUri, QLatin1StringView("deltaFrom"));
}

// Reads the children of one <item>; the reader stands on its start element.
void readItem(QXmlStreamReader &reader, ItemFields &fields)
{
    while (reader.readNextStartElement()) {
        if (isPlain(reader, QLatin1StringView("title"))) {
            fields.title = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isPlain(reader, QLatin1StringView("link"))) {
            fields.link = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isPlain(reader, QLatin1StringView("enclosure"))) {
            readEnclosure(reader.attributes(), fields);
            reader.skipCurrentElement();
        } else if (isAppcast(reader, QLatin1StringView("version"))) {
            fields.versionElement = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isAppcast(reader, QLatin1StringView("shortVersionString"))) {
            fields.shortVersionElement =
                reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isAppcast(reader, QLatin1StringView("channel"))) {
            fields.channel = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (isAppcast(reader, QLatin1StringView("releaseNotesLink")) &&
                   fields.releaseNotesLink.isEmpty()) {
            fields.releaseNotesLink = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isAppcast(reader, QLatin1StringView("fullReleaseNotesLink")) &&
                   fields.fullReleaseNotesLink.isEmpty()) {
            fields.fullReleaseNotesLink = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else {
            reader.skipCurrentElement();
        }
    }
}

std::optional<AppcastItem> usableItem(const ItemFields &fields, const QUrl &feedUrl)
{
    // The element is preferred when both the element and the enclosure attribute give a version.
    const QString version = fields.versionElement.value_or(fields.enclosureVersion.value_or(QString()));
    if (version.isEmpty() || fields.otherSystem || fields.deltaEnclosure)
        return std::nullopt;
    if (fields.channel && fields.channel->isEmpty())
        return std::nullopt;

    AppcastItem item;
    item.title = fields.title;
    item.version = version;
    item.displayVersion = fields.shortVersionElement.value_or(fields.enclosureShortVersion.value_or(version));
    if (item.displayVersion.isEmpty())
        item.displayVersion = version;
    item.channel = fields.channel;
    for (const QString *candidate : {&fields.link, &fields.fullReleaseNotesLink, &fields.releaseNotesLink}) {
        if ((item.releasePage = webPage(*candidate, feedUrl)))
            break;
    }
    return item;
}

} // namespace

std::expected<QList<AppcastItem>, ParseFailure> parse(QByteArrayView data, const QUrl &feedUrl)
{
    if (data.size() > kMaximumSize)
        return std::unexpected(ParseFailure::tooLarge);

    QXmlStreamReader reader(QByteArray::fromRawData(data.data(), data.size()));
    QList<AppcastItem> items;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::unexpected(ParseFailure::documentTypeDeclaration);
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Comments and processing instructions may come before and after the root.
        if (sawRoot || !isPlain(reader, QLatin1StringView("rss")))
            return std::unexpected(ParseFailure::malformed);
        sawRoot = true;
        while (reader.readNextStartElement()) {
            if (!isPlain(reader, QLatin1StringView("channel"))) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                if (!isPlain(reader, QLatin1StringView("item"))) {
                    reader.skipCurrentElement();
                    continue;
                }
                ItemFields fields;
                readItem(reader, fields);
                if (auto item = usableItem(fields, feedUrl))
                    items.append(std::move(*item));
            }
        }
    }
    if (reader.hasError() || !sawRoot)
        return std::unexpected(ParseFailure::malformed);
    return items;
}

namespace {

enum class PartKind { text, dot, number };

struct Part {
    PartKind kind;
    QStringView text;
};

PartKind kindOf(QChar c)
{
    if (c == u'.')
        return PartKind::dot;
    if (c >= u'0' && c <= u'9')
        return PartKind::number;
    return PartKind::text;
}

QList<Part> split(QStringView version)
{
    QList<Part> parts;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= version.size(); ++i) {
        if (i == version.size() || kindOf(version[i]) != kindOf(version[start]) ||
            kindOf(version[i]) == PartKind::dot) {
            parts.append({kindOf(version[start]), version.mid(start, i - start)});
            start = i;
        }
    }
    return parts;
}

// Digit runs of any length, compared by value without converting them.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The part at `index`: past its end, a version goes on with zeros (".0.0..." after a number or
// text, "0.0..." after a dot or when empty), so that trailing zero parts make no difference.
// Comparing such endless sequences part by part is a total order, whatever the lengths.
Part partAt(const QList<Part> &parts, qsizetype index)
{
    static constexpr QStringView zero = u"0";
    static constexpr QStringView dot = u".";
    if (index < parts.size())
        return parts[index];
    const bool zeroFirst = parts.isEmpty() || parts.last().kind == PartKind::dot;
    const bool isZero = ((index - parts.size()) % 2 == 0) == zeroFirst;
    return isZero ? Part{PartKind::number, zero} : Part{PartKind::dot, dot};
}

int compareParts(const Part &l, const Part &r)
{
    if (l.kind != r.kind)
        return int(l.kind) < int(r.kind) ? -1 : 1;
    if (l.kind == PartKind::number)
        return compareNumbers(l.text, r.text);
    if (l.kind == PartKind::text)
        return l.text.compare(r.text);
    return 0;
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    const QList<Part> left = split(a);
    const QList<Part> right = split(b);
    // Past both ends the two zero tails either match from there on or differ within two parts.
    const qsizetype end = std::max(left.size(), right.size()) + 2;
    for (qsizetype i = 0; i < end; ++i) {
        const int order = compareParts(partAt(left, i), partAt(right, i));
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace tolvane::Appcast
