/*
 * Keeps settings in a map that mirrors one XML property list file. Construction and reload() fill
 * the map through loadLocked(); setValues() changes it and calls writeLocked(), which rewrites the
 * whole file or puts that off while a Batch is alive. One mutex guards the map and its flags, and
 * the methods ending in Locked expect the caller to hold it. The static functions at the end read
 * a stored value as a wanted type: the scalar readings convert leniently, the "as" functions
 * refuse inexact conversions.
 */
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
const QString kStrayCopiesMessage = QStringLiteral("user defaults removed copies of an interrupted save");
const QString kUnreadableSuffix = QStringLiteral("unreadable");
// Far above anything this program writes; a bigger file is not ours to parse.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Exactly representable as a double, while the largest qint64, 2^63 - 1, is not and would round up
// to this value. Upper range checks therefore use >=.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The bounds are tested first because casting
// NaN or an out-of-range double to an integer is undefined behaviour.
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

// The pointers borrow from the byte array given to numberStart(), which must outlive them; callers
// keep it in a named local.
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
        // Tested before multiplying, so the product cannot overflow. After 922337203685477580 a
        // digit 7 still fits and gives the maximum, while a digit 8 saturates; with a minus sign
        // that is exactly the smallest qint64.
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
    // from_chars would also accept "inf", "nan" and a minus sign of its own, so a digit or point
    // is required first; "--5" gives 0.
    if (p == end || !(*p == '.' || (*p >= '0' && *p <= '9')))
        return 0;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched then; the text still names a huge or tiny number.
        const bool tiny = QByteArray(p, result.ptr - p).toLower().contains("e-");
        // "1e-400" becomes 0 and "1e400" infinity; the sign is applied below.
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
    if (const int removed = removeStraySaveCopies(m_filePath); removed > 0)
        platformLog({PlatformLogLine::Level::notice,
                     kLogCategory,
                     kStrayCopiesMessage,
                     {{QStringLiteral("count"), QString::number(removed)}}});
    loadLocked();
}

// The depth belongs to the UserDefaults object, not to a thread, so saves requested by other
// threads are deferred too. Batches may nest, and the defaults must outlive them.
UserDefaults::Batch::Batch(UserDefaults &defaults) : m_defaults(defaults)
{
    QMutexLocker lock(&m_defaults.m_mutex);
    ++m_defaults.m_batchDepth;
}

UserDefaults::Batch::~Batch()
{
    QMutexLocker lock(&m_defaults.m_mutex);
    // The outermost batch writes once, however many changes were made. A failure here cannot be
    // returned; it is logged and leaves m_inSync false, so a later setValues() tries again.
    if (--m_defaults.m_batchDepth == 0 && m_defaults.m_batchPending) {
        m_defaults.m_batchPending = false;
        m_defaults.writeLocked();
    }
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

// Normalizes the values before touching the map, so one unsupported value rejects the whole call
// without any change. An invalid QVariant stands for removal. When the save fails, the result is
// false but the new values stay in memory.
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
    bool changed = false;
    for (auto it = canonical.cbegin(); it != canonical.cend(); ++it) {
        const auto stored = m_values.constFind(it.key());
        if (it.value().isValid()) {
            if (stored == m_values.cend() || *stored != it.value()) {
                m_values.insert(it.key(), it.value());
                changed = true;
            }
        } else if (stored != m_values.cend()) {
            m_values.remove(it.key());
            changed = true;
        }
    }
    // Unchanged values skip the save unless the file is known to lag behind; then even a repeated
    // set() retries the write.
    if (!changed && m_inSync)
        return true;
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

// Replaces the map with the file's content, dropping values that were not saved. If the file
// cannot be used, the map stays empty, and whether saving is allowed depends on the bad file
// having been moved away.
void UserDefaults::loadLocked()
{
    m_values.clear();
    m_inSync = false;
    m_writable = true;
    const QFileInfo info(m_filePath);
    // exists() is false for a dangling link, yet something occupies the path, so that case goes on
    // to the read below instead of counting as absent.
    if (!info.exists() && !info.isSymLink()) {
        platformLog({PlatformLogLine::Level::info, kLogCategory, kFileAbsentMessage, {}});
        m_inSync = true;
        return;
    }
    QString reason;
    if (info.isFile() && info.size() > kMaxFileBytes) {
        reason = QStringLiteral("size");
    } else if (const std::optional<QByteArray> bytes = readWholeFile(m_filePath, kMaxFileBytes); !bytes) {
        reason = QStringLiteral("read");
    } else if (const std::optional<QVariant> root = PropertyList::decode(*bytes);
               !root || root->typeId() != QMetaType::QVariantMap) {
        reason = QStringLiteral("format");
    } else {
        m_values = root->toMap();
        m_inSync = true;
        return;
    }
    // The next write would replace the user's settings for good: keep them under another name.
    QList<std::pair<QString, QString>> metadata{{QStringLiteral("reason"), reason}};
    if (const std::expected<QString, int> moved = moveAside(m_filePath, kUnreadableSuffix)) {
        metadata.append({QStringLiteral("movedTo"), *moved});
        m_inSync = true;
    } else {
        metadata.append({QStringLiteral("moveError"), QString::number(moved.error())});
        // m_inSync stays false as well, so outside a batch later saves reach writeLocked() and
        // fail with -2 until a reload() sets m_writable again.
        m_writable = false;
    }
    platformLog({PlatformLogLine::Level::error, kLogCategory, kFileUnreadableMessage, metadata});
}

bool UserDefaults::writeLocked()
{
    if (m_batchDepth > 0) {
        // True here means accepted, not saved: the destructor of the last Batch does the write.
        m_batchPending = true;
        return true;
    }
    m_inSync = false;
    // Codes below 0 are ours: no property-list form, or an unreadable file that still sits there.
    int error = 0;
    std::optional<QByteArray> bytes;
    if (!m_writable) {
        error = -2;
    } else if (bytes = PropertyList::encode(m_values, PropertyList::Format::xml); !bytes) {
        error = -1;
    } else if (const auto written = writePrivateFileAtomically(m_filePath, *bytes); !written) {
        error = written.error();
    }
    if (error == 0) {
        m_inSync = true;
        return true;
    }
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
        // The leading integer decides: "12abc" is true, while "no" and "0.5" are false, although
        // the double 0.5 reads as true.
        return leadingInteger(text) != 0;
    }
    default:
        return false;
    }
}

// Fractions are cut, oversized doubles are clamped, and text counts up to its first non-digit, so
// "12px" gives 12.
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
        // Gives the shortest digits that read back as the same double, so 0.1 becomes "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

std::optional<QVariantList> UserDefaults::arrayReading(const QVariant &value)
{
    // Tested first because toList() would also convert other sequences, such as string lists.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

// Accepts numbers equal to 0 or 1; 2, 0.5 and texts such as "YES" give no value, unlike in
// booleanReading().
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
        // Refuses integers a double cannot hold: 9007199254740993 (2^53 + 1) comes back as
        // 9007199254740992. The comparison with 2^63 must precede the cast, since the largest
        // qint64 rounds up to 2^63, which no longer fits.
        if (d >= kTwoTo63 || qint64(d) != i)
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

} // namespace tolvane
