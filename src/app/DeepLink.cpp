#include "app/DeepLink.h"

#include "model/BoundedText.h"

#include <QByteArray>
#include <QUrl>

namespace tolvane {

namespace {

QString percentDecoded(QStringView text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The end of the part that starts at `from`: the first of `stops`, else the end of the text.
qsizetype partEnd(QStringView text, qsizetype from, QStringView stops)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (stops.contains(text[i]))
            return i;
    }
    return text.size();
}

} // namespace

std::optional<DeepLink> DeepLink::parse(QStringView raw)
{
    const qsizetype colon = raw.indexOf(u':');
    if (colon < 0 || raw.left(colon) != kScheme)
        return std::nullopt;

    DeepLink link;
    qsizetype position = colon + 1;
    if (raw.mid(position).startsWith(u"//")) {
        position += 2;
        const qsizetype end = partEnd(raw, position, u"/?#");
        QStringView authority = raw.mid(position, end - position);
        // user information and a port are not part of the host
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.mid(at + 1);
        if (!authority.startsWith(u'[')) {
            if (const qsizetype portColon = authority.indexOf(u':'); portColon >= 0)
                authority = authority.left(portColon);
        }
        link.host = boundedText(percentDecoded(authority), kMaxPartCharacters);
        position = end;
    }

    const qsizetype question = raw.indexOf(u'?', position);
    const qsizetype fragment = raw.indexOf(u'#', position);
    if (question < 0 || (fragment >= 0 && fragment < question))
        return link;
    const qsizetype queryEnd = fragment >= 0 ? fragment : raw.size();
    const QStringView query = raw.mid(question + 1, queryEnd - question - 1);
    for (const QStringView item : query.tokenize(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView name = equals >= 0 ? item.left(equals) : item;
        if (percentDecoded(name) != kFromItem)
            continue;
        // Only the first item named "from" counts, also when it has no value.
        if (equals >= 0)
            link.from = boundedText(percentDecoded(item.mid(equals + 1)), kMaxPartCharacters);
        break;
    }
    return link;
}

QString DeepLink::reportedSource() const
{
    const QString value = source();
    return value == kDefaultSource || value == kWidgetSource ? value : kOtherSource;
}

} // namespace tolvane
