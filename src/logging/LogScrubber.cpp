#include "logging/LogScrubber.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvane::LogScrubber {

namespace {

struct ScrubRule {
    QRegularExpression pattern;
    QString replacement;
};

constexpr size_t kCoordinateRuleCount = 9;
constexpr size_t kAccessKeyRuleCount = 3;
constexpr size_t kAddressRuleCount = 9;
constexpr size_t kScrubRuleCount = kCoordinateRuleCount + kAccessKeyRuleCount + kAddressRuleCount;

// \d, \s and \b follow Unicode (Arabic-Indic digits, no-break spaces) only with this option.
constexpr QRegularExpression::PatternOptions kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr QRegularExpression::PatternOptions kCaseless = kUnicode | QRegularExpression::CaseInsensitiveOption;

ScrubRule scrubRule(const QString &pattern, QRegularExpression::PatternOptions options,
                    const char *replacement)
{
    return ScrubRule{QRegularExpression(pattern, options), QString::fromLatin1(replacement)};
}

// Coordinates in every form they are written in.
std::array<ScrubRule, kCoordinateRuleCount> coordinateRules()
{
    return {{
        scrubRule(QStringLiteral(R"(-?\d{1,3}\.\d+,\s*-?\d{1,3}\.\d+)"), kUnicode, "[coords]"),
        // A pair written with a blank between its numbers ("42.2808 -83.743"), as map sites and
        // position tools print it.
        scrubRule(QStringLiteral(R"((?<![\d.])-?\d{1,3}\.\d+\s+-?\d{1,3}\.\d+(?![\d.]))"), kUnicode,
                  "[coords]"),
        // Degrees, minutes (and seconds) without marks, then a hemisphere: "42 16 51 N",
        // "42 16.85 N", "42:16:51N", "42-16-51 N".
        scrubRule(QStringLiteral(R"((?<![\w.:-])(?:\d{1,3}\s\d{1,2}(?:\.\d+)?(?:\s\d{1,2}(?:\.\d+)?)?)"
                                 R"(|\d{1,3}([:-])\d{1,2}\1\d{1,2}(?:\.\d+)?)\s?[NSEW]\b)"),
                  kUnicode, "[coord]"),
        // A pair with hemispheres instead of signs, after or before the numbers: "42.2808N
        // 83.743W", "42.2808 N, 83.743 W", "N42.2808 W83.743".
        scrubRule(QStringLiteral(R"((?<![\w.])\d{1,3}(?:\.\d+)?\s?[NS],?\s*\d{1,3}(?:\.\d+)?\s?[EW]\b)"),
                  kUnicode, "[coords]"),
        scrubRule(QStringLiteral(R"(\b[NS]\s?\d{1,3}\.\d+,?\s*[EW]\s?\d{1,3}\.\d+(?![\d.]))"), kUnicode,
                  "[coords]"),
        // One of them alone: "42.2808N".
        scrubRule(QStringLiteral(R"((?<![\w.])\d{1,3}\.\d+[NSEW]\b)"), kUnicode, "[coord]"),
        // Named ones, also as JSON keys: lat, latitude, lon, long, longitude, lng.
        scrubRule(
            QStringLiteral(R"((?:lat(?:itude)?|lon(?:g(?:itude)?)?|lng)["']?\s*[:=]\s*["']?-?\d{1,3}\.\d+)"),
            kCaseless, "[coord]"),
        // The same named without a sign: "lat 42.2808 lon -83.743", "lng -83.743".
        scrubRule(QStringLiteral(R"(\b(?:lat(?:itude)?|lon(?:gitude)?|lng)\s+-?\d{1,3}\.\d+)"), kCaseless,
                  "[coord]"),
        // Degrees with minutes and seconds or a hemisphere: 42°16′51″N, 83° 44' 35.2" W, 42.28° N;
        // the degree sign also typed as the ordinal indicator or the ring above.
        scrubRule(
            QStringLiteral(R"(\d{1,3}(?:[.,]\d+)?\s*[°º˚]\s*)"
                           R"((?:\d{1,2}(?:[.,]\d+)?\s*['′’]\s*(?:\d{1,2}(?:[.,]\d+)?\s*(?:["″”]|''|′′))?\s*)"
                           R"((?:[NSEW]\b)?|[NSEW]\b))"),
            kUnicode, "[coord]"),
    }};
}

// Access keys, also inside a URL.
std::array<ScrubRule, kAccessKeyRuleCount> accessKeyRules()
{
    return {{
        // Mapbox public tokens: "pk.", then the Base64 of a JSON object's opening '{"'.
        scrubRule(QStringLiteral(R"(pk\.eyJ[A-Za-z0-9_.\-]+)"), kUnicode, "[api_key]"),
        // Every other token of the same form, whichever key it is and whether or not it is the
        // one in effect: secret ("sk.") and temporary ("tk.") ones.
        scrubRule(QStringLiteral(R"((?:sk|tk)\.eyJ[A-Za-z0-9_.\-]+)"), kUnicode, "[api_key]"),
        scrubRule(QStringLiteral(R"(access_token=[^&\s"]+)"), kCaseless, "access_token=[redacted]"),
    }};
}

// Words that never stand between a house number and a street word typed in small letters: with
// them the words read as a sentence or a quantity ("2 minutes down the road", "a 5 min drive", "4
// routes each way"), not as a street's name.
const QString kNotAStreetName = QStringLiteral(
    "(?:a|an|the|this|that|these|those|my|your|our|their|his|her|its|each|every|any|some|no|all|both|"
    "more|less|most|other|another|few|many|several|per|of|on|in|at|to|for|by|from|via|into|onto|off|"
    "over|under|down|up|along|across|through|past|near|with|without|toward|towards|around|out|about|"
    "after|before|behind|between|than|then|and|or|but|nor|so|if|as|is|are|was|were|be|been|am|pm|has|"
    "have|had|do|does|did|will|would|can|could|should|may|might|must|not|get|got|take|took|make|made|"
    "go|went|left|ms|s|sec|secs|second|seconds|min|mins|minute|minutes|h|hr|hrs|hour|hours|day|days|"
    "week|weeks|month|months|year|years|km|kms|m|mi|mile|miles|ft|feet|foot|yd|yds|yard|yards|meter|"
    "meters|metre|metres|kilometer|kilometers|kilometre|kilometres|mph|kph|kmh|percent|times|x|lane|"
    "lanes|way|ways|car|cars|route|routes|exit|exits|stop|stops|turn|turns)");

// The street words an address in English ends with, abbreviated and written out.
struct StreetWord {
    const char *abbreviated; // empty: none
    const char *full;
};
constexpr StreetWord kStreetWords[] = {
    {"St", "Street"},    {"Ave", "Avenue"},  {"Rd", "Road"},     {"Blvd", "Boulevard"}, {"Dr", "Drive"},
    {"Ln", "Lane"},      {"", "Way"},        {"Pl", "Place"},    {"Ct", "Court"},       {"Cir", "Circle"},
    {"Pkwy", "Parkway"}, {"Hwy", "Highway"}, {"Ter", "Terrace"},
};

// One of them as a whole word, with an optional dot after it.
QString streetWordPattern()
{
    QStringList words;
    for (const StreetWord &word : kStreetWords) {
        if (*word.abbreviated)
            words.append(QLatin1StringView(word.abbreviated));
        words.append(QLatin1StringView(word.full));
    }
    return QStringLiteral("(?:") + words.join(u'|') + QStringLiteral(R"()\b\.?)");
}

// A house number, with a letter or a half: "221", "221B", "12 1/2", "12½". A letter that reads as a
// unit ("42m", "2h", "30s", "2x") makes a quantity.
const QString kHouseNumber = QStringLiteral(R"(\d{1,5}(?:(?![hmsxHMSX]\b)\p{L}\b|\s?½|\s+1/2\b)?)");

// A flat, suite or unit with its number or letter: "apt 4b", "Suite 200", "#12".
const QString kUnit = QStringLiteral(
    R"((?:\b(?:apt|apartment|unit|suite|ste|flat|fl|floor|room|rm|bldg|building)\b\.?\s*#?|#)\s*)"
    R"((?:\p{L}{0,2}-?\d[\p{L}\d\-]{0,6}|\p{L})\b)");

// Street addresses and postal codes.
std::array<ScrubRule, kAddressRuleCount> addressRules()
{
    return {{
        scrubRule(QStringLiteral(R"(\b)") + kHouseNumber +
                      QStringLiteral(R"(\s+[A-Z][A-Za-z]+(?:\s+[A-Z][A-Za-z]+){0,3}\s+)") +
                      streetWordPattern(),
                  kUnicode, "[address]"),
        // The same typed in any case ("from 221 baker street", "350 5th ave"). In small letters a
        // street word is an ordinary word too ("a 5 min drive", "2 minutes down the road"), so no
        // word between the number and the street word may be one that reads as a sentence or a
        // quantity rather than a name.
        scrubRule(QStringLiteral(R"(\b)") + kHouseNumber + QStringLiteral(R"(\s+(?:(?!)") + kNotAStreetName +
                      QStringLiteral(R"(\b)(?:\p{L}++(?:['’\-]\p{L}++)*+|\d{1,3}(?:st|nd|rd|th))\s+){1,4})") +
                      streetWordPattern(),
                  kCaseless, "[address]"),
        // The house number after the street, as most of Europe writes it: a street named by its
        // ending ("Hauptstraße 12", "Berliner Straße 5a", "Keizersgracht 123", "Drottninggatan 5").
        scrubRule(
            QStringLiteral(R"(\b(?:\p{Lu}[\p{L}\-]*\s+){0,2}(?=\p{Lu})\p{L}*)"
                           R"((?i:straße|strasse|str\.|weg|gasse|platz|allee|damm|ufer|chaussee|gracht|)"
                           R"(laan|straat|plein|kade|gatan|vägen|vej|veien|gade|katu|utca))"
                           R"(\s+\d{1,5}[a-zA-Z]?\b)"),
            kUnicode, "[address]"),
        // ... or by a street word before its name: "Via Roma 10", "Calle de Alcalá 42".
        scrubRule(QStringLiteral(
                      R"(\b(?:Calle|Carrer|Via|Viale|Piazza|Corso|Largo|Rua|Avenida|Plaza|Paseo|Praça|)"
                      R"(Travessa|Camino|Ulica)\s+(?:(?:de|del|della|di|da|do|dos|das|la|las|los|el)\s+)*)"
                      R"(\p{Lu}[\p{L}'\-]*(?:\s+\p{Lu}[\p{L}'\-]*){0,3},?\s+\d{1,5}[a-zA-Z]?\b)"),
                  kUnicode, "[address]"),
        // The number first and the street word in small letters, as in French: "12 rue de la Paix".
        scrubRule(QStringLiteral(
                      R"(\b\d{1,5}(?:\s?(?:bis|ter))?,?\s+(?i:rue|avenue|boulevard|bd|place|allée|impasse|)"
                      R"(chemin|quai|route|cours|passage)\s+(?:(?:de|du|des|la|le|les)\s+|[ld]['’])*)"
                      R"(\p{Lu}[\p{L}'’\-]*(?:\s+\p{Lu}[\p{L}'’\-]*){0,3})"),
                  kUnicode, "[address]"),
        // A postal code before the town: "10115 Berlin", "75008 Paris", "1010 Wien" (four digits
        // that read as a year stay), "1012 AB Amsterdam", "00-950 Warszawa", "114 55 Stockholm",
        // "1100-148 Lisboa", "D-10115 Berlin".
        scrubRule(QStringLiteral(R"(\b(?:[A-Z]{1,2}-)?(?:\d{5}|(?!(?:19|20)\d\d\b)\d{4}(?:\s?[A-Z]{2}\b)?|)"
                                 R"(\d{2}-\d{3}|\d{3}\s\d{2}|\d{4}-\d{3})\s+\p{Lu}\p{Ll}+)"),
                  kUnicode, "[address]"),
        // Postal codes after the town: a state and ZIP code ("Ann Arbor, MI 48104"), a British or
        // Canadian postcode ("SW1A 1AA", "M5V 3L9").
        scrubRule(
            QStringLiteral(R"((?<=, )[A-Z]{2}\s\d{5}(?:-\d{4})?\b|\b[A-Z]{1,2}\d[A-Z\d]?\s?\d[A-Z]{2}\b|)"
                           R"(\b[A-Z]\d[A-Z]\s?\d[A-Z]\d\b|)"
                           // A state typed in small letters ("new york, ny 10118") is one of the
                           // states, and nothing but "USA" may follow its ZIP code on the line:
                           // ", in 30000 ms" stays.
                           R"((?<=, )(?i:A[LKZR]|C[AOT]|D[EC]|FL|GA|HI|I[DLNA]|K[SY]|LA|M[EDAINSOT]|)"
                           R"(N[EVHJMYCD]|O[HKR]|P[AR]|RI|S[CD]|T[NX]|UT|V[TA]|W[AVIY])\s\d{5}(?:-\d{4})?\b)"
                           R"((?!\h*(?!(?i:usa?|united states)\b)[\p{L}\p{N}]))"),
            kUnicode, "[address]"),
        // A post-office box: "PO Box 123", "P.O. Box 123", "Post Office Box 123", "Postfach 1234".
        scrubRule(QStringLiteral(R"(\b(?:p\.?\s?o\.?\s?box|post\s+office\s+box|postfach)\s*#?\s*\d{1,10}\b)"),
                  kCaseless, "[address]"),
        // A flat, suite or unit before or after a street address found above goes with it:
        // "apt 4b, 350 5th ave", "350 Fifth Avenue, Suite 200". Alone ("unit 3") it names no place.
        scrubRule(kUnit + QStringLiteral(R"(,?\s+\[address\](?:,?\s+)") + kUnit +
                      QStringLiteral(R"()?|\[address\],?\s+)") + kUnit,
                  kCaseless, "[address]"),
    }};
}

// Applied in this order, each on the result of the previous one. Coordinates go first, so
// "lat=40.71,-74.00" becomes "lat=[coords]" and the assignment rule no longer matches.
const std::array<ScrubRule, kScrubRuleCount> &scrubRules()
{
    static const std::array<ScrubRule, kScrubRuleCount> rules = [] {
        std::array<ScrubRule, kScrubRuleCount> built;
        auto next = built.begin();
        for (ScrubRule &each : coordinateRules())
            *next++ = std::move(each);
        for (ScrubRule &each : accessKeyRules())
            *next++ = std::move(each);
        for (ScrubRule &each : addressRules())
            *next++ = std::move(each);
        // Compile now, once, so threads that scrub at the same time only ever read the patterns.
        for (ScrubRule &built_rule : built)
            built_rule.pattern.optimize();
        return built;
    }();
    return rules;
}

constexpr qsizetype kShortestScrubbedKey = 8;
// The last few keys stay known: a request made with the previous key may still fail after a change.
constexpr qsizetype kScrubbedKeysKept = 8;

std::mutex g_accessKeysMutex;
QStringList g_accessKeys;
// The user's stored addresses and the lines of them that could identify a place alone, longest
// first so that a whole address goes before its parts.
QStringList g_addressTexts;
constexpr qsizetype kShortestScrubbedAddress = 5;
constexpr qsizetype kShortestScrubbedAddressPart = 8;
QStringList g_addresses;

// The words of one of those texts, folded to one case: every word, and the ones that say something
// (numbers, and words of two letters or more).
struct AddressWords {
    QSet<QString> all;
    QSet<QString> significant;
};
std::vector<AddressWords> g_addressWords;

struct WordSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The words of a text: runs of letters, digits and the marks that go with them; blanks and
// punctuation only separate them.
std::vector<WordSpan> wordSpans(QStringView text)
{
    std::vector<WordSpan> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const bool inWord = QChar::isLetterOrNumber(c) || QChar::isMark(c);
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            words.push_back({start, i});
            start = -1;
        }
        i += width;
    }
    if (start >= 0)
        words.push_back({start, text.size()});
    return words;
}

// A street word abbreviated and written out are one word: "Baker St 221" names "221 Baker Street".
QString streetWordFullForm(const QString &folded)
{
    static const QHash<QString, QString> fullForms = [] {
        QHash<QString, QString> forms;
        for (const StreetWord &word : kStreetWords) {
            if (*word.abbreviated)
                forms.insert(QString::fromLatin1(word.abbreviated).toCaseFolded(),
                             QString::fromLatin1(word.full).toCaseFolded());
        }
        // German writes its street word abbreviated too: "Berliner Str. 5".
        const QString strasse = QStringLiteral("straße").toCaseFolded();
        forms.insert(QStringLiteral("str"), strasse);
        forms.insert(QStringLiteral("strasse"), strasse);
        return forms;
    }();
    return fullForms.value(folded, folded);
}

// A word as the stored addresses are compared: folded to one case, a street word written out.
QString addressWord(QStringView text, const WordSpan &span)
{
    return streetWordFullForm(text.sliced(span.start, span.end - span.start).toString().toCaseFolded());
}

AddressWords addressWords(const QString &text)
{
    AddressWords words;
    for (const WordSpan &span : wordSpans(text)) {
        const QString word = addressWord(text, span);
        words.all.insert(word);
        if (word.size() >= 2 || std::ranges::any_of(word, [](QChar c) { return c.isNumber(); }))
            words.significant.insert(word);
    }
    return words;
}

// Every run of words that holds all significant words of a stored address (or of one of its lines)
// in any order, case and punctuation, with its street word in either form ("Baker St 221, London"
// for "221 Baker Street, London"). Nothing but that address's words may stand in the run: its town
// alone, or its words spread over a sentence, stay.
std::vector<WordSpan> storedAddressWordRuns(const QString &text)
{
    std::vector<WordSpan> found;
    if (g_addressWords.empty())
        return found;
    const std::vector<WordSpan> spans = wordSpans(text);
    std::vector<QString> words;
    words.reserve(spans.size());
    for (const WordSpan &span : spans)
        words.push_back(addressWord(text, span));
    for (const AddressWords &address : g_addressWords) {
        for (size_t first = 0; first < spans.size();) {
            if (!address.all.contains(words[first])) {
                ++first;
                continue;
            }
            size_t end = first;
            QSet<QString> seen;
            for (; end < spans.size() && address.all.contains(words[end]); ++end) {
                if (address.significant.contains(words[end]))
                    seen.insert(words[end]);
            }
            if (seen.size() == address.significant.size())
                found.push_back({spans[first].start, spans[end - 1].end});
            first = end;
        }
    }
    return found;
}

// Where a stored address text stands, in any case.
std::vector<WordSpan> storedAddressTextSpans(const QString &text, const QString &address)
{
    std::vector<WordSpan> found;
    for (qsizetype at = text.indexOf(address, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(address, at + address.size(), Qt::CaseInsensitive))
        found.push_back({at, at + address.size()});
    return found;
}

std::vector<WordSpan> patternSpans(const QRegularExpression &pattern, const QString &text)
{
    std::vector<WordSpan> found;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.push_back({match.capturedStart(), match.capturedEnd()});
    }
    return found;
}

// `text` with each of `spans` replaced by "[address]"; spans that overlap are replaced as one.
QString withAddressMarkers(const QString &text, std::vector<WordSpan> spans)
{
    if (spans.empty())
        return text;
    std::ranges::sort(spans, [](const WordSpan &a, const WordSpan &b) { return a.start < b.start; });
    QString result;
    qsizetype copied = 0;
    for (const WordSpan &span : spans) {
        if (span.start < copied) {
            copied = std::max(copied, span.end);
            continue;
        }
        result += QStringView(text).sliced(copied, span.start - copied);
        result += QStringLiteral("[address]");
        copied = span.end;
    }
    result += QStringView(text).sliced(copied);
    return result;
}

// A text with its URLs' "+", "-" and "%20" read as the blanks they stand for, and for each of its
// characters (and its end) where it stands in the original.
struct UrlSpacing {
    QString text;
    std::vector<qsizetype> origin;
};

// None when no URL holds such a separator. A URL is a run without blanks that holds a "/" or a "?":
// a whole address, a path ("/place/PO-Box-12/") or a query ("?q=PO+Box+12").
std::optional<UrlSpacing> spacedUrls(const QString &text)
{
    if (!text.contains(u'/') && !text.contains(u'?'))
        return std::nullopt;
    UrlSpacing spaced;
    bool changed = false;
    const auto keep = [&](QChar c, qsizetype from) {
        spaced.text += c;
        spaced.origin.push_back(from);
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            keep(text[i], i);
            ++i;
            continue;
        }
        qsizetype end = i;
        bool url = false;
        for (; end < text.size() && !text[end].isSpace(); ++end)
            url = url || text[end] == u'/' || text[end] == u'?';
        while (i < end) {
            if (url && (text[i] == u'+' || text[i] == u'-')) {
                keep(u' ', i);
                ++i;
                changed = true;
            } else if (url && QStringView(text).sliced(i, end - i).startsWith(u"%20")) {
                keep(u' ', i);
                i += 3;
                changed = true;
            } else {
                keep(text[i], i);
                ++i;
            }
        }
    }
    if (!changed)
        return std::nullopt;
    spaced.origin.push_back(text.size());
    return spaced;
}

// Replaces what `find` finds in `text` (when `inText`) and then in its URLs read with blanks (when
// `inUrls`).
template <typename Find> QString markAddresses(const QString &text, Find find, bool inText, bool inUrls)
{
    QString result = inText ? withAddressMarkers(text, find(text)) : text;
    if (!inUrls)
        return result;
    const std::optional<UrlSpacing> spaced = spacedUrls(result);
    if (!spaced)
        return result;
    std::vector<WordSpan> spans = find(spaced->text);
    for (WordSpan &span : spans)
        span = {spaced->origin[size_t(span.start)], spaced->origin[size_t(span.end)]};
    return withAddressMarkers(result, std::move(spans));
}

void rebuildAddressTexts()
{
    QStringList texts;
    for (const QString &address : std::as_const(g_addresses)) {
        texts.append(address);
        // "Hauptstraße 12, 80331 München": a log line may hold one of its lines without the rest.
        const QStringList parts = address.split(u',');
        if (parts.size() < 2)
            continue;
        for (const QString &raw : parts) {
            const QString part = raw.trimmed();
            if (part.size() >= kShortestScrubbedAddressPart &&
                std::ranges::any_of(part, [](QChar c) { return c.isDigit(); }))
                texts.append(part);
        }
    }
    std::ranges::stable_sort(texts, [](const QString &a, const QString &b) { return a.size() > b.size(); });
    texts.removeDuplicates();
    g_addressTexts = texts;
    g_addressWords.clear();
    for (const QString &text : std::as_const(texts)) {
        // Only a place with a number (a house, a postcode) is looked for in any order: the words of
        // "Current Location" or of a town alone are ordinary words of many texts.
        AddressWords words = addressWords(text);
        const bool numbered = std::ranges::any_of(words.significant, [](const QString &word) {
            return std::ranges::any_of(word, [](QChar c) { return c.isNumber(); });
        });
        if (numbered && words.significant.size() >= 2)
            g_addressWords.push_back(std::move(words));
    }
}

struct DigitMarks {
    bool digit = false;
    bool beforeDot = false;
    bool beforeBlanks = false;
    bool beforeBlanksAndCapital = false;
    bool afterBlank = false;
};

// Where digits stand in plain ASCII text. The patterns read digits and blanks by Unicode, so text
// with anything beyond ASCII gets every mark.
DigitMarks digitMarks(QStringView text)
{
    if (!std::ranges::all_of(text, [](QChar c) { return c.unicode() < 128; }))
        return {true, true, true, true, true};
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto isBlank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    DigitMarks marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text[i].unicode()))
            continue;
        marks.digit = true;
        if (i > 0 && isBlank(text[i - 1].unicode()))
            marks.afterBlank = true;
        if (i + 1 >= text.size())
            break;
        if (text[i + 1] == u'.') {
            marks.beforeDot = true;
            continue;
        }
        // A house number's letter stands between its digits and the blanks: "221B Baker St".
        qsizetype next = i + 1;
        if (next + 1 < text.size() && isLetter(text[next].unicode()) && isBlank(text[next + 1].unicode()))
            ++next;
        if (isBlank(text[next].unicode())) {
            marks.beforeBlanks = true;
            qsizetype after = next;
            while (after < text.size() && isBlank(text[after].unicode()))
                ++after;
            if (after < text.size() && text[after] >= u'A' && text[after] <= u'Z')
                marks.beforeBlanksAndCapital = true;
            i = after - 1;
        }
    }
    return marks;
}

// Which address rules could match `text`, each by a condition its match cannot do without: a digit
// with blanks after it (and a capital for the case-sensitive rules), a digit after a blank, the
// word of a post-office box. A unit goes with a marker made before it: by one of the rules above
// (so with a digit) or for a stored address.
std::array<bool, kAddressRuleCount> addressRulesMayMatch(const QString &text, const DigitMarks &marks)
{
    const bool postBox = marks.digit && (text.contains(QLatin1StringView("box"), Qt::CaseInsensitive) ||
                                         text.contains(QLatin1StringView("postfach"), Qt::CaseInsensitive));
    return {
        marks.beforeBlanksAndCapital,
        marks.beforeBlanks,
        marks.afterBlank,
        marks.afterBlank,
        marks.beforeBlanks,
        marks.beforeBlanksAndCapital,
        marks.digit,
        postBox,
        marks.digit || text.contains(QLatin1StringView("[address]")),
    };
}

} // namespace

QString scrub(const QString &text)
{
    QString result = text;
    {
        std::lock_guard lock(g_accessKeysMutex);
        for (const QString &key : std::as_const(g_accessKeys))
            result.replace(key, QStringLiteral("[api_key]"));
        // Written by hand, an address is typed in any case; it is found whatever the case.
        for (const QString &address : std::as_const(g_addressTexts))
            result = markAddresses(
                result, [&address](const QString &in) { return storedAddressTextSpans(in, address); }, true,
                true);
        if (!g_addressWords.empty())
            result = markAddresses(result, storedAddressWordRuns, true, true);
    }
    // Most lines hold nothing a rule could match; these cheap looks spare them the patterns. Each
    // is a condition a rule's match cannot do without: the coordinate rules need a digit before a
    // dot, the token rules their literal marks.
    const DigitMarks marks = digitMarks(result);
    const bool hemisphere = marks.digit && std::ranges::any_of(result, [](QChar c) {
                                return c == u'N' || c == u'S' || c == u'E' || c == u'W';
                            });
    const std::array<bool, kCoordinateRuleCount + kAccessKeyRuleCount> mayMatch{
        marks.beforeDot && result.contains(u','),
        marks.beforeDot,
        hemisphere,
        hemisphere,
        marks.beforeDot && hemisphere,
        marks.beforeDot && hemisphere,
        marks.beforeDot && (result.contains(u'=') || result.contains(u':')),
        marks.beforeDot,
        result.contains(u'°') || result.contains(u'º') || result.contains(u'˚'),
        result.contains(QLatin1StringView("pk.eyJ")),
        result.contains(QLatin1StringView("k.eyJ")),
        result.contains(u'_') && result.contains(u'='),
    };
    const auto &rules = scrubRules();
    for (size_t i = 0; i < mayMatch.size(); ++i) {
        if (mayMatch[i])
            result.replace(rules[i].pattern, rules[i].replacement);
    }
    // Inside a URL "+", "-" and "%20" stand for blanks: the address rules read it so as well.
    const std::optional<UrlSpacing> urls = spacedUrls(result);
    const std::array<bool, kAddressRuleCount> inText = addressRulesMayMatch(result, marks);
    const std::array<bool, kAddressRuleCount> inUrls =
        urls ? addressRulesMayMatch(urls->text, digitMarks(urls->text))
             : std::array<bool, kAddressRuleCount>{};
    for (size_t i = 0; i < kAddressRuleCount; ++i) {
        const QRegularExpression &pattern = rules[mayMatch.size() + i].pattern;
        result = markAddresses(
            result, [&pattern](const QString &in) { return patternSpans(pattern, in); }, inText[i],
            inUrls[i]);
    }
    return result;
}

void scrubAccessKey(const QString &key)
{
    if (key.size() < kShortestScrubbedKey)
        return;
    std::lock_guard lock(g_accessKeysMutex);
    g_accessKeys.removeAll(key);
    g_accessKeys.prepend(key);
    while (g_accessKeys.size() > kScrubbedKeysKept)
        g_accessKeys.removeLast();
}

void setStoredAddresses(const QStringList &addresses)
{
    QStringList kept;
    for (const QString &address : addresses) {
        const QString text = address.trimmed();
        if (text.size() >= kShortestScrubbedAddress)
            kept.append(text);
    }
    std::lock_guard lock(g_accessKeysMutex);
    g_addresses = kept;
    rebuildAddressTexts();
}

} // namespace tolvane::LogScrubber
