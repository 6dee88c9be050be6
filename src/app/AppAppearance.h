#pragma once

#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"

#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <optional>

namespace tolvane {

// The program-wide appearance: `light` and `dark` set the kit's form palette on the application, `system`
// follows the desktop's colour-scheme preference (the desktop portal's "color-scheme"), falling back
// to the platform's own palette when the desktop states none. Main thread only.
class AppAppearance : public QObject {
    Q_OBJECT
public:
    explicit AppAppearance(QObject *parent = nullptr);

    void apply(AppTheme theme);

    // The portal's answer: 1 prefers dark, 2 prefers light, anything else states nothing.
    static std::optional<ColorScheme> schemeFromPortalValue(uint value);

    // Whether a portal setting asks for reduced motion: the portal's own "reduced-motion" (1 asks for
    // it) or, on desktops whose portal has no such key, GNOME's "enable-animations" (false asks for
    // it). Nothing for any other setting.
    static std::optional<bool> reducedMotionFromPortal(const QString &group, const QString &key,
                                                       const QVariant &value);
    // Reads the desktop's reduced-motion request into the animations and follows its changes.
    void followReducedMotion();

    // The desktop's own scheme, whatever the program's theme says: the portal's "color-scheme",
    // else the scheme the platform's palette shows. Read once, then followed.
    ColorScheme desktopScheme();

signals:
    void desktopSchemeChanged();

private slots:
    void onPortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void applyScheme(std::optional<ColorScheme> scheme);
    std::optional<ColorScheme> readDesktopScheme();
    bool listenToPortal();
    std::optional<QVariant> readPortal(const QString &group, const QString &key);

    std::optional<AppTheme> m_theme;
    // The portal's last answer: none before the first read, an empty answer when it states none.
    std::optional<std::optional<ColorScheme>> m_portalScheme;
    std::optional<QPalette> m_platformPalette;
    bool m_listening = false;
};

} // namespace tolvane
