#pragma once

#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"

#include <QObject>
#include <QVariant>

#include <optional>

namespace tolvane {

class EffectiveColorScheme;
class ViewEnvironment;

// The program-wide appearance: `light` and `dark` force their scheme, `system` forces none and follows
// the desktop (see EffectiveColorScheme, which puts the scheme on the palette and on the views' root
// environment); and the desktop's request for reduced motion. Main thread only.
class AppAppearance : public QObject {
    Q_OBJECT
public:
    // `root`: the views' root environment.
    explicit AppAppearance(ViewEnvironment *root, QObject *parent = nullptr);

    void apply(AppTheme theme);

    // Whether a portal setting asks for reduced motion: the portal's own "reduced-motion" (1 asks for
    // it) or, on desktops whose portal has no such key, GNOME's "enable-animations" (false asks for
    // it). Nothing for any other setting.
    static std::optional<bool> reducedMotionFromPortal(const QString &group, const QString &key,
                                                       const QVariant &value);
    // Asks for the desktop's reduced-motion request and follows it into the animations: the
    // portal's own key where the portal states it, else GNOME's.
    void followReducedMotion();

    // The desktop's own scheme, whatever the program's theme says.
    ColorScheme desktopScheme();

signals:
    void desktopSchemeChanged();

private:
    void onPortalSettingChanged(const QString &group, const QString &key,
                                const std::optional<QVariant> &value);

    EffectiveColorScheme *m_scheme;
    // What each of the two settings asks for, as last stated.
    std::optional<bool> m_portalReducedMotion;
    std::optional<bool> m_gnomeReducedMotion;
};

} // namespace tolvane
