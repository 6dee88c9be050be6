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
    for (const auto &[group, key] : {std::pair{kAppearanceGroup, kReducedMotionKey},
                                     std::pair{kGnomeInterfaceGroup, kEnableAnimationsKey}}) {
        if (const std::optional<QVariant> value = m_scheme->portal().read(group, key)) {
            if (const std::optional<bool> reduced = reducedMotionFromPortal(group, key, *value)) {
                Animation::setReducedMotion(*reduced);
                return;
            }
        }
    }
}

void AppAppearance::onPortalSettingChanged(const QString &group, const QString &key, const QVariant &value)
{
    if (const std::optional<bool> reduced = reducedMotionFromPortal(group, key, value))
        Animation::setReducedMotion(*reduced);
}

} // namespace tolvane
