#include "platform/net/ServerAddress.h"

#include "platform/storage/UserDefaults.h"

#include <QHostAddress>

namespace tolvane {

QUrl serverAddressFrom(const UserDefaults &defaults, const QString &key, const QUrl &fallback)
{
    const std::optional<QString> configured = defaults.stringValue(key);
    if (!configured)
        return fallback;
    const QUrl url(configured->trimmed(), QUrl::StrictMode);
    return isUsableServerAddress(url) ? url : fallback;
}

bool isUsableServerAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool isLoopbackAddress(const QUrl &url)
{
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool isPrivateTransportAddress(const QUrl &url)
{
    return isUsableServerAddress(url) &&
           (url.scheme() == QLatin1String("https") || isLoopbackAddress(url));
}

} // namespace tolvane
