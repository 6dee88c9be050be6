#include "app/AppAppearance.h"

#include "platform/system/PortalSettings.h"
#include "ui/kit/Animation.h"
#include "ui/kit/EffectiveColorScheme.h"

#include <utility>

namespace tolvane {

namespace {

const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kReducedMotionKey = QStringLiteral("reduced-motion");
const QString kGnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimationsKey = QStringLiteral("enable-animations");

} // namespace

AppAppearance::AppAppearance(ViewEnvironment *root, QObject *parent)
    : QObject(parent), m_scheme(new EffectiveColorScheme(root, this))
{
    connect(m_scheme, &EffectiveColorScheme::desktopSchemeChanged, this,
            &AppAppearance::desktopSchemeChanged);
    connect(&m_scheme->portal(), &PortalSettings::settingChanged, this,
            &AppAppearance::onPortalSettingChanged);
}

void AppAppearance::apply(AppTheme theme)
{
    switch (theme) {
    case AppTheme::light:
        m_scheme->apply(ColorScheme::light);
        return;
    case AppTheme::dark:
        m_scheme->apply(ColorScheme::dark);
        return;
    case AppTheme::system:
        m_scheme->apply(std::nullopt);
        return;
    }
}

ColorScheme AppAppearance::desktopScheme()
{
    return m_scheme->desktopScheme();
}

std::optional<bool> AppAppearance::reducedMotionFromPortal(const QString &group, const QString &key,
                                                           const QVariant &value)
{
    const QVariant plain = PortalSettings::unwrapped(value);
    if (group == kAppearanceGroup && key == kReducedMotionKey)
        return plain.toUInt() == 1;
    if (group == kGnomeInterfaceGroup && key == kEnableAnimationsKey && plain.typeId() == QMetaType::Bool)
        return !plain.toBool();
    return std::nullopt;
}

void AppAppearance::followReducedMotion()
{
    m_scheme->portal().follow(kAppearanceGroup, kReducedMotionKey);
    m_scheme->portal().follow(kGnomeInterfaceGroup, kEnableAnimationsKey);
}

void AppAppearance::onPortalSettingChanged(const QString &group, const QString &key,
                                           const std::optional<QVariant> &value)
{
    const std::optional<bool> reduced = value ? reducedMotionFromPortal(group, key, *value) : std::nullopt;
    if (group == kAppearanceGroup && key == kReducedMotionKey)
        m_portalReducedMotion = reduced;
    else if (group == kGnomeInterfaceGroup && key == kEnableAnimationsKey)
        m_gnomeReducedMotion = reduced;
    else
        return;
    if (const std::optional<bool> asked =
            m_portalReducedMotion ? m_portalReducedMotion : m_gnomeReducedMotion)
        Animation::setReducedMotion(*asked);
}

} // namespace tolvane
