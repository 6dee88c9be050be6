#include "platform/net/ServerAddress.h"

#include "platform/storage/UserDefaults.h"

namespace tolvane {

QUrl serverAddressFrom(const UserDefaults &defaults, const QString &key, const QUrl &fallback)
{
    const std::optional<QString> configured = defaults.stringValue(key);
    if (!configured)
        return fallback;
    const QUrl url(configured->trimmed(), QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        return url;
    return fallback;
}

} // namespace tolvane
