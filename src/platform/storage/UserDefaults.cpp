#include "platform/storage/UserDefaults.h"

#include "platform/storage/PrivateFiles.h"
#include "platform/storage/PropertyList.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/PlatformLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <limits>

namespace tolvane {

namespace {

const QString kFileName = QStringLiteral("defaults.plist");
const QString kLogCategory = QStringLiteral("settings");
const QString kFileAbsentMessage = QStringLiteral("user defaults file absent");
const QString kFileUnreadableMessage = QStringLiteral("user defaults file unreadable");
const QString kWriteFailedMessage = QStringLiteral("user defaults write failed");
// Far above anything this program writes; a bigger file is not ours to parse.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

constexpr double kTwoTo63 = 9223372036854775808.0;

qint64 saturatingTruncate(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (d < -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

struct NumberStart {
    const char *p;
    const char *end;
    bool negative;
};

// Skips leading white space and an optional sign, as the C library's number readers do.
NumberStart numberStart(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return {p, end, negative};
}

// Leading white space, then an optional sign and digits; what follows is ignored.
qint64 leadingInteger(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    auto [p, end, negative] = numberStart(bytes);
    qint64 value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Leading white space, then the longest decimal number there ("1.5e3", ".5", "-2"); 0 when none.
double leadingDouble(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const auto [p, end, negative] = numberStart(bytes);
    if (p == end || !(*p == '.' || (*p >= '0' && *p <= '9')))
        return 0;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched then; the text still names a huge or tiny number.
        const bool tiny = QByteArray(p, result.ptr - p).toLower().contains("e-");
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

bool isExactlyIntegral(double d)
{
    return std::isfinite(d) && std::trunc(d) == d && d >= -kTwoTo63 && d < kTwoTo63;
}

} // namespace

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath))
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance(standardFilePath());
    return instance;
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(kApplicationIdentifier) + QLatin1Char('/') + kFileName;
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

bool UserDefaults::set(const QString &key, const QVariant &value)
{
    return setValues({{key, value}});
}

bool UserDefaults::setValues(const QVariantMap &values)
{
    QVariantMap canonical;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!it.value().isValid()) {
            canonical.insert(it.key(), QVariant());
            continue;
        }
        const std::optional<QVariant> value = PropertyList::normalized(it.value());
        if (!value)
            return false;
        canonical.insert(it.key(), *value);
    }
    QMutexLocker lock(&m_mutex);
    for (auto it = canonical.cbegin(); it != canonical.cend(); ++it) {
        if (it.value().isValid())
            m_values.insert(it.key(), it.value());
        else
            m_values.remove(it.key());
    }
    return writeLocked();
}

bool UserDefaults::remove(const QString &key)
{
    return setValues({{key, QVariant()}});
}

void UserDefaults::reload()
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

void UserDefaults::loadLocked()
{
    m_values.clear();
    const QFileInfo info(m_filePath);
    if (!info.exists()) {
        platformLog({PlatformLogLine::Level::info, kLogCategory, kFileAbsentMessage, {}});
        return;
    }
    const std::optional<QByteArray> bytes = readWholeFile(m_filePath, kMaxFileBytes);
    if (!bytes) {
        platformLog({PlatformLogLine::Level::error,
                     kLogCategory,
                     kFileUnreadableMessage,
                     {{QStringLiteral("reason"), QStringLiteral("read")}}});
        return;
    }
    const std::optional<QVariant> root = PropertyList::decode(*bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        platformLog({PlatformLogLine::Level::error,
                     kLogCategory,
                     kFileUnreadableMessage,
                     {{QStringLiteral("reason"), QStringLiteral("format")}}});
        return;
    }
    m_values = root->toMap();
}

bool UserDefaults::writeLocked()
{
    const std::optional<QByteArray> bytes = PropertyList::encode(m_values, PropertyList::Format::xml);
    int error = 0;
    if (!bytes) {
        error = -1;
    } else if (const auto written = writePrivateFileAtomically(m_filePath, *bytes); !written) {
        error = written.error();
    }
    if (error == 0)
        return true;
    platformLog({PlatformLogLine::Level::error,
                 kLogCategory,
                 kWriteFailedMessage,
                 {{QStringLiteral("error"), QString::number(error)}}});
    return false;
}

bool UserDefaults::booleanReading(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return leadingInteger(text) != 0;
    }
    default:
        return false;
    }
}

qint64 UserDefaults::integerReading(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return saturatingTruncate(value.toDouble());
    case QMetaType::QString:
        return leadingInteger(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleReading(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        return double(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return leadingDouble(value.toString());
    default:
        return 0.0;
    }
}

std::optional<QString> UserDefaults::textReading(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

std::optional<QVariantList> UserDefaults::arrayReading(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryReading(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<bool> UserDefaults::asBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Double: {
        const double d = value.typeId() == QMetaType::Double ? value.toDouble() : double(value.toLongLong());
        if (d == 0.0 || d == 1.0)
            return d == 1.0;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> UserDefaults::asInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        if (isExactlyIntegral(value.toDouble()))
            return qint64(value.toDouble());
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<double> UserDefaults::asDouble(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::LongLong: {
        const qint64 i = value.toLongLong();
        const double d = double(i);
        if (d >= kTwoTo63 || qint64(d) != i)
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

} // namespace tolvane
