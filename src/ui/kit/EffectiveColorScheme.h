#pragma once

#include "ui/kit/ColorScheme.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QVariant>

#include <optional>

namespace tolvane {

class PortalSettings;
class ViewEnvironment;

// The one place a program decides its colour scheme: the scheme it forces (the main program's
// light or dark theme), else the desktop's preference. The desktop's preference is the portal's
// "color-scheme" once the portal has answered with one, else the platform's palette. The portal is
// asked without waiting (asking starts it where the bus starts it on demand): the first windows may
// show in the palette's scheme and turn when the answer comes; a portal that appears later is asked
// then. The scheme in effect goes on the application's palette (the kit's form palette, or the
// platform's own when nothing states a scheme) and on the views' root environment, which tells
// every view when it changes. Nothing is asked or applied before the first apply() or
// desktopScheme(). Main thread only.
class EffectiveColorScheme : public QObject {
    Q_OBJECT
public:
    // `root`: the environment every window's environment descends from.
    explicit EffectiveColorScheme(ViewEnvironment *root, QObject *parent = nullptr);
    ~EffectiveColorScheme() override;

    // Decides the scheme with `forced` (none: follow the desktop) and applies it; from then on the
    // desktop's changes are followed.
    void apply(std::optional<ColorScheme> forced);

    ColorScheme scheme() const { return m_scheme; }

    // The desktop's own scheme, whatever is forced, as known now; desktopSchemeChanged tells of a change.
    ColorScheme desktopScheme();

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, anything else states nothing.
    static std::optional<ColorScheme> schemeFromPortalValue(uint value);

    // The portal this object listens to, for the program's other desktop settings.
    PortalSettings &portal() const { return *m_portal; }

signals:
    void desktopSchemeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onPortalSettingChanged(const QString &group, const QString &key,
                                const std::optional<QVariant> &value);
    void listen();
    std::optional<ColorScheme> portalScheme() const;
    ColorScheme knownDesktopScheme() const;
    void applyInEffect();

    QPointer<ViewEnvironment> m_root;
    PortalSettings *m_portal;
    std::optional<ColorScheme> m_forced;
    // The portal's last word: none before its first answer, an empty one when it states none.
    std::optional<std::optional<ColorScheme>> m_portalScheme;
    // The platform's palette as it was before any scheme was put on the application, and as it is
    // whenever nothing states a scheme (a forced scheme hides it until then).
    QPalette m_platformPalette;
    ColorScheme m_scheme = ColorScheme::light;
    // What the root environment was last told.
    std::optional<ColorScheme> m_told;
    bool m_listening = false;
    bool m_applied = false;
    bool m_applying = false;
};

} // namespace tolvane
