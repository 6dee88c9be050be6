/*
 * Turns the values compiled in as macros into one property map, from which string picks out texts
 * and appVersionString composes the release identifier.
 */
#include "platform/system/BundleInfo.h"

#include "BundleInfoValues.h"
#include "platform/system/ApplicationIdentifier.h"

namespace tolvane {

const BundleInfo &BundleInfo::main()
{
    static const BundleInfo info(QVariantMap{
        {kIdentifierKey, QStringLiteral(TOLVANE_BUNDLE_IDENTIFIER)},
        {kShortVersionKey, QStringLiteral(TOLVANE_SHORT_VERSION)},
        {kVersionKey, QStringLiteral(TOLVANE_BUILD_NUMBER)},
        {kAnalyticsAPIKeyKey, QStringLiteral(TOLVANE_ANALYTICS_API_KEY)},
        {kAnalyticsHostKey, QStringLiteral(TOLVANE_ANALYTICS_HOST)},
        {kUpdateFeedURLKey, QStringLiteral(TOLVANE_UPDATE_FEED_URL)},
        {kContactAddressKey, QStringLiteral(TOLVANE_CONTACT_ADDRESS)},
    });
    return info;
}

std::optional<QString> BundleInfo::string(const QString &key) const
{
    const QVariant v = m_info.value(key);
    // The type must match exactly, with no conversion: a number 7 gives none, not "7". An empty
    // text still counts as present.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QString BundleInfo::appVersionString() const
{
    return QString::fromLatin1(kApplicationIdentifier) + u'@' +
           string(kShortVersionKey).value_or(QStringLiteral("0.0.0")) + u'+' +
           string(kVersionKey).value_or(QStringLiteral("0"));
}

} // namespace tolvane
