#pragma once

#include "platform/async/CancelToken.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <optional>

namespace tolvane {

struct TileCacheLimits {
    // Tile servers run on donated capacity; their usage rules ask for few parallel connections.
    int maxConnections = 2;
    qint64 maxDiskBytes = 128LL * 1024 * 1024;
    qint64 maxTileBytes = 2LL * 1024 * 1024;
    // How long a tile stays fresh when the server says nothing about it.
    std::chrono::seconds defaultLifetime{7 * 24 * 3600};
    // However short the server's lifetime, a tile just fetched is not fetched again at once: every
    // arrival repaints the map, and the repaint would otherwise ask again. Whatever the headers
    // say, a tile is never asked for more often than this.
    std::chrono::seconds minimumLifetime{60};
    // A tile that failed is not asked for again this soon.
    std::chrono::seconds retryAfterFailure{300};
};

// How long a response stays fresh, from its caching headers: "Cache-Control" (no-store: none at
// all; no-cache: zero; max-age less the "Age", where a max-age that is negative or not a number
// means already stale), else "Expires" against "Date" (or `now`; not a date: already stale), else
// `defaultLifetime`. Never longer than 30 days, however far off the server's date or number is.
// None when the response must not be stored.
std::optional<std::chrono::seconds> tileFreshnessLifetime(const HttpHeaders &headers, const QDateTime &now,
                                                          std::chrono::seconds defaultLifetime);

// Raster map tiles kept on disk by their address, fetched through the HTTP client while stale or
// missing. At most `maxConnections` requests run at once; the rest wait in order. Stale tiles are
// revalidated with the validators the server gave. The folder never holds much more than
// `maxDiskBytes`: the tiles used longest ago go first. Main thread only.
class TileCache : public QObject {
    Q_OBJECT
public:
    struct Tile {
        QByteArray data;
        bool isFresh = false;
    };

    TileCache(HttpClient &http, QString directory, Clock &clock = Clock::system(),
              TileCacheLimits limits = {}, QObject *parent = nullptr);
    // Abandons queued requests and cancels running ones.
    ~TileCache() override;

    // "$XDG_CACHE_HOME/app.tolvane.Tolvane/tiles".
    static QString defaultDirectory();

    // The stored tile, fresh or stale; never starts a request.
    std::optional<Tile> cached(const QUrl &url);
    // Fetches the tile unless it is fresh on disk, already waiting or running, or failed recently.
    // `url` is what the tile is known and stored by; the request goes to `fetchUrl` when that is
    // given (the address with an access key, which stays out of every file name and stored record).
    void request(const QUrl &url, const QUrl &fetchUrl = {});
    // Drops waiting requests for tiles no longer wanted (the map moved on); running ones finish.
    // Each map says what it wants under its own `owner`, so maps sharing the cache never drop each
    // other's tiles; `release` forgets an owner (a map that went or moved to another cache).
    void retainOnly(const QSet<QUrl> &wanted, const void *owner = nullptr);
    void release(const void *owner);

    int runningCount() const { return m_running; }
    int waitingCount() const { return int(m_queue.size()); }
    // Bytes of the tile files in the folder.
    qint64 diskBytes();

    const QString &directory() const { return m_directory; }
    const TileCacheLimits &limits() const { return m_limits; }

signals:
    // A tile arrived or was confirmed unchanged; `data` is its image file.
    void tileArrived(const QUrl &url, const QByteArray &data);
    void tileFailed(const QUrl &url);

private:
    struct Meta {
        QDateTime expires;
        QByteArray etag;
        QByteArray lastModified;
    };
    struct Stored {
        Meta meta;
        QByteArray data;
    };

    static QByteArray fileNameFor(const QUrl &url);
    std::optional<Stored> readStored(const QUrl &url);
    void store(const QUrl &url, const Stored &stored);
    void evictIfNeeded();
    void dropUnwanted();
    bool isFresh(const Meta &meta) const;
    void pump();
    void finish(const QUrl &url, const HttpClient::Result &result, const std::optional<Meta> &previous);
    void fail(const QUrl &url);
    void noteAsked(const QUrl &url);

    static QCoro::Task<void> worker(QPointer<TileCache> self, int slot, CancelToken token);

    HttpClient &m_http;
    QString m_directory;
    Clock &m_clock;
    TileCacheLimits m_limits;
    CancelToken m_lifetime;
    QList<QUrl> m_queue;
    QHash<QUrl, QUrl> m_fetchUrls;
    QHash<const void *, QSet<QUrl>> m_wantedBy;
    QSet<QUrl> m_active;
    QHash<QUrl, Meta> m_metaIndex;
    QHash<QUrl, std::chrono::milliseconds> m_failedAt;
    QHash<QUrl, std::chrono::milliseconds> m_askedAt;
    std::optional<qint64> m_diskBytes;
    int m_running = 0;
    std::array<std::optional<QCoro::Task<void>>, 8> m_workers;
    std::array<bool, 8> m_busy{};
};

} // namespace tolvane
