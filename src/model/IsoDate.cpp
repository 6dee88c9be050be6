/*
 * Converts between instants and the fixed 20-character UTC form. Writing computes the calendar
 * date with integer arithmetic and fills the caller's buffer; formatIsoDate wraps that and falls
 * back to QDateTime for what the form can't hold. Reading checks the separators, then the digits,
 * then the field ranges.
 */
#include "model/IsoDate.h"

namespace tolvane {

namespace {

// Whole seconds, rounded down, so a written date never lies in the future of its instant.
qint64 wholeSeconds(const QDateTime &instant)
{
    const qint64 ms = instant.toMSecsSinceEpoch();
    // Integer division truncates toward zero, so negative values are rounded down by hand: -1 ms
    // gives -1 s, and -1000 ms also gives -1 s.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

void writeDigits(char *out, int value, int count)
{
    // Fills from the right, which pads with leading zeros; digits beyond the count are dropped.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

} // namespace

bool writeIsoDate(const QDateTime &instant, char *out)
{
    if (!instant.isValid())
        return false;
    const qint64 seconds = wholeSeconds(instant);
    // Days since 1970-01-01 to a proleptic Gregorian date with a year 0 (H. Hinnant's civil_from_days).
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    // As days are rounded down, this stays within 0 to 86399 even before 1970: second -1 is day
    // -1, second 86399, or 23:59:59.
    const qint64 secondOfDay = seconds - days * 86400;
    // Counts from 0000-03-01, so a leap day falls at the end of its year. For 1970-01-01 the steps
    // give shifted 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and monthIndex 10,
    // hence day 1, month 1 and year 369 + 1600 + 1.
    const qint64 shifted = days + 719468;
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Year 0 is 1 BC, which the file form cannot tell apart from a real year.
    if (year < 1 || year > 9999)
        return false;
    writeDigits(out, int(year), 4);
    out[4] = '-';
    writeDigits(out + 5, month, 2);
    out[7] = '-';
    writeDigits(out + 8, day, 2);
    out[10] = 'T';
    writeDigits(out + 11, int(secondOfDay / 3600), 2);
    out[13] = ':';
    writeDigits(out + 14, int(secondOfDay / 60 % 60), 2);
    out[16] = ':';
    writeDigits(out + 17, int(secondOfDay % 60), 2);
    out[19] = 'Z';
    return true;
}

QString formatIsoDate(const QDateTime &instant)
{
    // There is no terminating null, so the length must be passed along with the buffer.
    char text[kIsoDateLength];
    if (writeIsoDate(instant, text))
        return QString::fromLatin1(text, kIsoDateLength);
    // Outside the form's years: what QDateTime makes of it (the strict reader refuses it).
    return QDateTime::fromSecsSinceEpoch(wholeSeconds(instant.toUTC()), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

namespace {

bool readDigits(QStringView text, qsizetype at, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

} // namespace

std::optional<QDateTime> parseIsoDate(QStringView text)
{
    // The length test comes first because the indexing after it, and in readDigits, relies on all
    // 20 characters being there.
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day)
        || !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
        return std::nullopt;
    const QDate date(year, month, day);
    // QDate refuses days such as 2023-02-29 and the year 0; a leap second written as 60 is refused
    // here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

} // namespace tolvane
