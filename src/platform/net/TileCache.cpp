#include "platform/net/TileCache.h"

#include "platform/storage/PrivateFiles.h"
#include "platform/system/ApplicationIdentifier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {

// An open descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The cache folder, made owner-only when missing, opened without following a link: only a real
// folder of this user holds tiles. Everything in it is then reached relative to this descriptor.
FileDescriptor openCacheFolder(const QString &directory)
{
    if (!ensurePrivateDirectory(directory))
        return FileDescriptor();
    FileDescriptor folder(
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return FileDescriptor();
    return folder;
}

// The regular file `name` in `folder`, at most `maxBytes` long; never through a link, never a
// device or pipe (opening does not wait for a writer). Its modification time becomes now: it
// records the last use, which eviction goes by.
std::optional<QByteArray> readTileFile(int folder, const QByteArray &name, qint64 maxBytes)
{
    FileDescriptor file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    ::futimens(file.get(), nullptr);
    return bytes;
}

// Replaces `name` in `folder` with `bytes`: a new owner-only file renamed over the name, so a link
// standing there is replaced itself and whatever it points at is never written.
bool writeTileFile(int folder, const QByteArray &name, const QByteArray &bytes)
{
    // One fixed name per tile, so a copy left by a kill is cleared by the next store of that tile.
    const QByteArray temporary = name + ".new";
    ::unlinkat(folder, temporary.constData(), 0);
    FileDescriptor file(::openat(folder, temporary.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ::unlinkat(folder, temporary.constData(), 0);
            return false;
        }
        done += put;
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    return true;
}

using std::chrono::seconds;

// A tile file: this first line, one line of JSON with the caching facts, then the image bytes.
constexpr QByteArrayView kFileMagic = "TOLVANE-TILE 1\n";
const QString kFileSuffix = QStringLiteral(".tile");
constexpr qint64 kMetaAllowance = 16 * 1024;

// The HTTP date form ("Sun, 06 Nov 1994 08:49:37 GMT"); format parsing reads English names.
std::optional<QDateTime> httpDate(const QByteArray &text)
{
    const QString trimmed = QString::fromLatin1(text).trimmed();
    if (!trimmed.endsWith(QLatin1String(" GMT")))
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed.chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!parsed.isValid())
        return std::nullopt;
    parsed.setTimeSpec(Qt::UTC);
    return parsed;
}

// The longest lifetime taken from a server: a tile is looked at again within this, whatever the
// headers say, and no date computed from a lifetime can overflow.
constexpr qint64 kMaximumLifetimeSeconds = 30LL * 24 * 3600;

// A directive's value in seconds, at most `kMaximumLifetimeSeconds`: none when the directive is
// another one, -1 when its value is unreadable or negative (what is unreadable counts as stale).
std::optional<qint64> directiveSeconds(const QByteArray &directive, QByteArrayView name)
{
    const qsizetype equals = directive.indexOf('=');
    if (equals < 0 ||
        QByteArrayView(directive).first(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArray value = directive.mid(equals + 1).trimmed();
    if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    if (value.isEmpty() ||
        !std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    // However many digits: a number past what fits is as good as forever.
    qint64 number = 0;
    for (const char c : std::as_const(value)) {
        number = number * 10 + (c - '0');
        if (number > kMaximumLifetimeSeconds)
            return kMaximumLifetimeSeconds;
    }
    return number;
}

} // namespace

std::optional<seconds> tileFreshnessLifetime(const HttpHeaders &headers, const QDateTime &now,
                                             seconds defaultLifetime)
{
    QList<QByteArray> directives;
    std::optional<QByteArray> expires;
    std::optional<QByteArray> date;
    qint64 age = 0;
    for (const auto &[name, value] : headers) {
        if (name.compare("Cache-Control", Qt::CaseInsensitive) == 0) {
            for (const QByteArray &part : value.split(','))
                directives.append(part.trimmed());
        } else if (name.compare("Expires", Qt::CaseInsensitive) == 0 && !expires) {
            expires = value;
        } else if (name.compare("Date", Qt::CaseInsensitive) == 0 && !date) {
            date = value;
        } else if (name.compare("Age", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 parsed = value.trimmed().toLongLong(&ok);
            if (ok && parsed > 0)
                age = std::min(parsed, kMaximumLifetimeSeconds);
        }
    }

    std::optional<qint64> maxAge;
    bool noCache = false;
    for (const QByteArray &directive : std::as_const(directives)) {
        if (directive.compare("no-store", Qt::CaseInsensitive) == 0)
            return std::nullopt;
        if (directive.compare("no-cache", Qt::CaseInsensitive) == 0 || directive.startsWith("no-cache=") ||
            directive.startsWith("NO-CACHE="))
            noCache = true;
        if (const std::optional<qint64> value = directiveSeconds(directive, "max-age"); value && !maxAge)
            maxAge = value;
    }
    const auto bounded = [](qint64 lifetime) {
        return seconds(std::clamp<qint64>(lifetime, 0, kMaximumLifetimeSeconds));
    };
    if (noCache)
        return seconds(0);
    if (maxAge)
        return bounded(*maxAge - age);
    if (expires) {
        const std::optional<QDateTime> until = httpDate(*expires);
        if (!until)
            return seconds(0); // an invalid date means already expired
        const std::optional<QDateTime> sent = date ? httpDate(*date) : std::nullopt;
        return bounded((sent ? *sent : now).secsTo(*until) - age);
    }
    return bounded(defaultLifetime.count());
}

TileCache::TileCache(HttpClient &http, QString directory, Clock &clock, TileCacheLimits limits,
                     QObject *parent)
    : QObject(parent), m_http(http), m_directory(std::move(directory)), m_clock(clock), m_limits(limits)
{
    m_limits.maxConnections = std::clamp(m_limits.maxConnections, 1, int(m_workers.size()));
}

TileCache::~TileCache()
{
    m_queue.clear();
    m_fetchUrls.clear();
    // Running requests resume at once, see the cancellation and return without touching this object.
    m_lifetime.cancel();
}

QString TileCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
           QLatin1String(kApplicationIdentifier) + QStringLiteral("/tiles");
}

QByteArray TileCache::fileNameFor(const QUrl &url)
{
    // The address is hashed, so nothing a server or a setting says ever shapes a path.
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return digest + kFileSuffix.toLatin1();
}

bool TileCache::isFresh(const Meta &meta) const
{
    return meta.expires.isValid() && m_clock.now() < meta.expires;
}

std::optional<TileCache::Stored> TileCache::readStored(const QUrl &url)
{
    const FileDescriptor folder = openCacheFolder(m_directory);
    if (!folder)
        return std::nullopt;
    const std::optional<QByteArray> bytes =
        readTileFile(folder.get(), fileNameFor(url), m_limits.maxTileBytes + kFileMagic.size() + kMetaAllowance);
    if (!bytes || !bytes->startsWith(kFileMagic))
        return std::nullopt;
    const qsizetype metaEnd = bytes->indexOf('\n', kFileMagic.size());
    if (metaEnd < 0)
        return std::nullopt;
    const QJsonObject object =
        QJsonDocument::fromJson(bytes->mid(kFileMagic.size(), metaEnd - kFileMagic.size())).object();
    if (object.value(QStringLiteral("url")).toString() != QString::fromLatin1(url.toEncoded()))
        return std::nullopt;
    Stored stored;
    stored.meta.expires =
        QDateTime::fromMSecsSinceEpoch(qint64(object.value(QStringLiteral("expires")).toDouble()), Qt::UTC);
    stored.meta.etag = object.value(QStringLiteral("etag")).toString().toLatin1();
    stored.meta.lastModified = object.value(QStringLiteral("lastModified")).toString().toLatin1();
    stored.data = bytes->mid(metaEnd + 1);
    if (stored.data.isEmpty())
        return std::nullopt;
    m_metaIndex.insert(url, stored.meta);
    return stored;
}

void TileCache::store(const QUrl &url, const Stored &stored)
{
    m_metaIndex.insert(url, stored.meta);
    const QJsonObject object{
        {QStringLiteral("url"), QString::fromLatin1(url.toEncoded())},
        {QStringLiteral("expires"), double(stored.meta.expires.toMSecsSinceEpoch())},
        {QStringLiteral("etag"), QString::fromLatin1(stored.meta.etag)},
        {QStringLiteral("lastModified"), QString::fromLatin1(stored.meta.lastModified)},
    };
    QByteArray bytes = kFileMagic.toByteArray();
    bytes += QJsonDocument(object).toJson(QJsonDocument::Compact);
    bytes += '\n';
    bytes += stored.data;

    // A cache that cannot be written only costs a fetch next time.
    const FileDescriptor folder = openCacheFolder(m_directory);
    if (!folder)
        return;
    const QByteArray name = fileNameFor(url);
    const qint64 before = diskBytes();
    struct stat old {};
    const qint64 replaced =
        ::fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
            ? qint64(old.st_size)
            : 0;
    if (!writeTileFile(folder.get(), name, bytes))
        return;
    m_diskBytes = before - replaced + bytes.size();
    evictIfNeeded();
}

qint64 TileCache::diskBytes()
{
    if (!m_diskBytes) {
        qint64 total = 0;
        const QFileInfoList files =
            QDir(m_directory).entryInfoList({QLatin1Char('*') + kFileSuffix},
                                            QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &file : files)
            total += file.size();
        m_diskBytes = total;
    }
    return *m_diskBytes;
}

void TileCache::evictIfNeeded()
{
    if (diskBytes() <= m_limits.maxDiskBytes)
        return;
    // Down to nine tenths, so that the folder is not listed again for every new tile.
    const qint64 target = m_limits.maxDiskBytes / 10 * 9;
    QFileInfoList files =
        QDir(m_directory)
            .entryInfoList({QLatin1Char('*') + kFileSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &file : std::as_const(files))
        total += file.size();
    for (const QFileInfo &file : std::as_const(files)) {
        if (total <= target)
            break;
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
    m_diskBytes = total;
    // Which addresses went is not known from the hashed names; the index is only a shortcut.
    m_metaIndex.clear();
}

std::optional<TileCache::Tile> TileCache::cached(const QUrl &url)
{
    if (!url.isValid())
        return std::nullopt;
    std::optional<Stored> stored = readStored(url);
    if (!stored)
        return std::nullopt;
    return Tile{std::move(stored->data), isFresh(stored->meta)};
}

void TileCache::request(const QUrl &url, const QUrl &fetchUrl)
{
    if (!url.isValid() || m_lifetime.isCancelled() || m_active.contains(url))
        return;
    if (m_queue.contains(url)) {
        // A waiting tile goes out with the newest key.
        if (fetchUrl.isValid() && fetchUrl != url)
            m_fetchUrls.insert(url, fetchUrl);
        return;
    }
    // The floor under every lifetime, kept apart from the dates: whatever a server's headers make
    // of those, the same tile is not asked for again within it.
    if (const auto asked = m_askedAt.constFind(url);
        asked != m_askedAt.cend() && m_clock.monotonic() - *asked < m_limits.minimumLifetime)
        return;
    if (const auto failed = m_failedAt.constFind(url); failed != m_failedAt.cend()) {
        if (m_clock.monotonic() - *failed < m_limits.retryAfterFailure)
            return;
        m_failedAt.erase(failed);
    }
    auto known = m_metaIndex.constFind(url);
    if (known == m_metaIndex.cend()) {
        readStored(url);
        known = m_metaIndex.constFind(url);
    }
    if (known != m_metaIndex.cend() && isFresh(*known))
        return;
    m_queue.append(url);
    if (fetchUrl.isValid() && fetchUrl != url)
        m_fetchUrls.insert(url, fetchUrl);
    pump();
}

void TileCache::retainOnly(const QSet<QUrl> &wanted, const void *owner)
{
    m_wantedBy.insert(owner, wanted);
    dropUnwanted();
}

void TileCache::release(const void *owner)
{
    if (m_wantedBy.remove(owner) > 0)
        dropUnwanted();
}

void TileCache::dropUnwanted()
{
    const auto isWanted = [this](const QUrl &url) {
        return std::any_of(m_wantedBy.cbegin(), m_wantedBy.cend(),
                           [&url](const QSet<QUrl> &set) { return set.contains(url); });
    };
    m_queue.removeIf([&](const QUrl &url) { return !isWanted(url); });
    for (auto it = m_fetchUrls.begin(); it != m_fetchUrls.end();)
        it = isWanted(it.key()) ? std::next(it) : m_fetchUrls.erase(it);
}

void TileCache::pump()
{
    for (int slot = 0; slot < m_limits.maxConnections && !m_queue.isEmpty(); ++slot) {
        if (m_busy[size_t(slot)])
            continue;
        m_busy[size_t(slot)] = true;
        ++m_running;
        m_workers[size_t(slot)] = worker(QPointer<TileCache>(this), slot, m_lifetime);
    }
}

QCoro::Task<void> TileCache::worker(QPointer<TileCache> self, int slot, CancelToken token)
{
    while (self && !token.isCancelled() && !self->m_queue.isEmpty()) {
        const QUrl url = self->m_queue.takeFirst();
        const QUrl fetchUrl = self->m_fetchUrls.take(url);
        self->m_active.insert(url);
        self->noteAsked(url);
        const auto known = self->m_metaIndex.constFind(url);
        const std::optional<Meta> previous =
            known != self->m_metaIndex.cend() ? std::optional<Meta>(*known) : std::nullopt;
        HttpHeaders headers;
        if (previous && !previous->etag.isEmpty())
            headers.append({QByteArrayLiteral("If-None-Match"), previous->etag});
        if (previous && !previous->lastModified.isEmpty())
            headers.append({QByteArrayLiteral("If-Modified-Since"), previous->lastModified});
        HttpClient &http = self->m_http;
        // No tile is larger: a longer answer is refused as it is read, not once it is whole.
        const qint64 maxTileBytes = self->m_limits.maxTileBytes;
        const HttpClient::Result result =
            co_await http.get(fetchUrl.isValid() ? fetchUrl : url, token, headers, maxTileBytes);
        // Cancelled by the destructor: the object is being torn down, touch nothing.
        if (token.isCancelled() || !self)
            co_return;
        self->m_active.remove(url);
        self->finish(url, result, previous);
    }
    if (self && !token.isCancelled()) {
        self->m_busy[size_t(slot)] = false;
        --self->m_running;
    }
}

void TileCache::finish(const QUrl &url, const HttpClient::Result &result, const std::optional<Meta> &previous)
{
    if (!result) {
        fail(url);
        return;
    }
    const QDateTime now = m_clock.now();
    const auto lifetimeFrom = [&](const HttpHeaders &headers) {
        return tileFreshnessLifetime(headers, now, m_limits.defaultLifetime);
    };
    if (result->status == 304 && previous) {
        std::optional<Stored> stored = readStored(url);
        if (!stored) {
            fail(url);
            return;
        }
        const std::optional<seconds> lifetime = lifetimeFrom(result->headers);
        stored->meta.expires =
            now.addSecs(std::max(lifetime.value_or(seconds(0)), m_limits.minimumLifetime).count());
        if (const auto etag = result->header("ETag"))
            stored->meta.etag = *etag;
        store(url, *stored);
        emit tileArrived(url, stored->data);
        return;
    }
    if (result->status != 200 || result->body.isEmpty() || result->body.size() > m_limits.maxTileBytes) {
        fail(url);
        return;
    }
    const std::optional<seconds> lifetime = lifetimeFrom(result->headers);
    Stored stored;
    stored.data = result->body;
    stored.meta.expires =
        now.addSecs(std::max(lifetime.value_or(seconds(0)), m_limits.minimumLifetime).count());
    stored.meta.etag = result->header("ETag").value_or(QByteArray());
    stored.meta.lastModified = result->header("Last-Modified").value_or(QByteArray());
    if (lifetime) {
        store(url, stored);
    } else {
        // Not to be stored: kept in the index only, so it is not asked for again at once.
        m_metaIndex.insert(url, stored.meta);
    }
    emit tileArrived(url, stored.data);
}

void TileCache::noteAsked(const QUrl &url)
{
    const std::chrono::milliseconds now = m_clock.monotonic();
    // Only the last minute matters: older marks go before the list grows long.
    if (m_askedAt.size() >= 1024)
        m_askedAt.removeIf(
            [&](const auto &entry) { return now - entry.value() >= m_limits.minimumLifetime; });
    m_askedAt.insert(url, now);
}

void TileCache::fail(const QUrl &url)
{
    m_failedAt.insert(url, m_clock.monotonic());
    emit tileFailed(url);
}

} // namespace tolvane
