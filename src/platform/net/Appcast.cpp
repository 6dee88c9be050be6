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

bool onlyZeros(const QList<Part> &parts, qsizetype from)
{
    return std::all_of(parts.begin() + from, parts.end(), [](const Part &part) {
        return part.kind == PartKind::dot ||
               (part.kind == PartKind::number && compareNumbers(part.text, u"0") == 0);
    });
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    const QList<Part> left = split(a);
    const QList<Part> right = split(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const Part &l = left[i];
        const Part &r = right[i];
        if (l.kind != r.kind)
            return int(l.kind) < int(r.kind) ? -1 : 1;
        int order = 0;
        if (l.kind == PartKind::number)
            order = compareNumbers(l.text, r.text);
        else if (l.kind == PartKind::text)
            order = l.text.compare(r.text);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    // The longer one is newer unless what it adds is text (a pre-release mark) or only zeros.
    const bool leftLonger = left.size() > right.size();
    const QList<Part> &longer = leftLonger ? left : right;
    if (onlyZeros(longer, common))
        return 0;
    const int longerIsNewer = longer[common].kind == PartKind::text ? -1 : 1;
    return leftLonger ? longerIsNewer : -longerIsNewer;
}

} // namespace tolvane::Appcast
