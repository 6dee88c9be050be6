#include "app/AppAppearance.h"

#include "ui/kit/FormPalette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tolvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// The portal answers at once or not at all; a start-up must not hang on it.
constexpr int kPortalTimeoutMs = 250;

// The portal wraps the value in one or two variants depending on its version.
uint unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

} // namespace

AppAppearance::AppAppearance(QObject *parent) : QObject(parent)
{}

std::optional<ColorScheme> AppAppearance::schemeFromPortalValue(uint value)
{
    if (value == 1)
        return ColorScheme::dark;
    if (value == 2)
        return ColorScheme::light;
    return std::nullopt;
}

void AppAppearance::apply(AppTheme theme)
{
    if (!m_platformPalette)
        m_platformPalette = QApplication::palette();
    m_theme = theme;
    switch (theme) {
    case AppTheme::light:
        applyScheme(ColorScheme::light);
        return;
    case AppTheme::dark:
        applyScheme(ColorScheme::dark);
        return;
    case AppTheme::system:
        applyScheme(readDesktopScheme());
        return;
    }
}

void AppAppearance::applyScheme(std::optional<ColorScheme> scheme)
{
    QApplication::setPalette(scheme ? formPalette(*scheme) : *m_platformPalette);
}

std::optional<ColorScheme> AppAppearance::readDesktopScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only a portal that runs already: starting one could take seconds.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kPortalService))
        return std::nullopt;
    if (!m_listening) {
        m_listening =
            bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                        SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    }
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << kAppearanceGroup << kColorSchemeKey;
    const QDBusMessage reply = bus.call(read, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return schemeFromPortalValue(unwrapped(reply.arguments().constFirst()));
}

void AppAppearance::onPortalSettingChanged(const QString &group, const QString &key,
                                           const QDBusVariant &value)
{
    if (group != kAppearanceGroup || key != kColorSchemeKey || m_theme != AppTheme::system)
        return;
    applyScheme(schemeFromPortalValue(unwrapped(value.variant())));
}

} // namespace tolvane
