#include "app/AppAppearance.h"

#include "ui/kit/Animation.h"
#include "ui/kit/FormPalette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <utility>

namespace tolvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kReducedMotionKey = QStringLiteral("reduced-motion");
const QString kGnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimationsKey = QStringLiteral("enable-animations");
// The portal answers at once or not at all; a start-up must not hang on it.
constexpr int kPortalTimeoutMs = 250;

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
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

bool AppAppearance::listenToPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only a portal that runs already: starting one could take seconds.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kPortalService))
        return false;
    if (!m_listening) {
        m_listening =
            bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                        SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    }
    return true;
}

std::optional<QVariant> AppAppearance::readPortal(const QString &group, const QString &key)
{
    if (!listenToPortal())
        return std::nullopt;
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << group << key;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(read, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapped(reply.arguments().constFirst());
}

std::optional<ColorScheme> AppAppearance::readDesktopScheme()
{
    const std::optional<QVariant> value = readPortal(kAppearanceGroup, kColorSchemeKey);
    if (!value)
        return std::nullopt;
    return schemeFromPortalValue(value->toUInt());
}

std::optional<bool> AppAppearance::reducedMotionFromPortal(const QString &group, const QString &key,
                                                           const QVariant &value)
{
    const QVariant plain = unwrapped(value);
    if (group == kAppearanceGroup && key == kReducedMotionKey)
        return plain.toUInt() == 1;
    if (group == kGnomeInterfaceGroup && key == kEnableAnimationsKey && plain.typeId() == QMetaType::Bool)
        return !plain.toBool();
    return std::nullopt;
}

void AppAppearance::followReducedMotion()
{
    for (const auto &[group, key] : {std::pair{kAppearanceGroup, kReducedMotionKey},
                                     std::pair{kGnomeInterfaceGroup, kEnableAnimationsKey}}) {
        if (const std::optional<QVariant> value = readPortal(group, key)) {
            if (const std::optional<bool> reduced = reducedMotionFromPortal(group, key, *value)) {
                Animation::setReducedMotion(*reduced);
                return;
            }
        }
    }
}

ColorScheme AppAppearance::desktopScheme()
{
    if (!m_portalScheme)
        m_portalScheme = readDesktopScheme();
    if (*m_portalScheme)
        return **m_portalScheme;
    const QPalette platform = m_platformPalette.value_or(QApplication::palette());
    return platform.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

void AppAppearance::onPortalSettingChanged(const QString &group, const QString &key,
                                           const QDBusVariant &value)
{
    if (group == kAppearanceGroup && key == kColorSchemeKey) {
        m_portalScheme = schemeFromPortalValue(unwrapped(value.variant()).toUInt());
        emit desktopSchemeChanged();
    }
    if (const std::optional<bool> reduced = reducedMotionFromPortal(group, key, value.variant())) {
        Animation::setReducedMotion(*reduced);
        return;
    }
    if (group != kAppearanceGroup || key != kColorSchemeKey || m_theme != AppTheme::system)
        return;
    applyScheme(schemeFromPortalValue(unwrapped(value.variant()).toUInt()));
}

} // namespace tolvane
