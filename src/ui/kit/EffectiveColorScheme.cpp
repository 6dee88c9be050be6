#include "ui/kit/EffectiveColorScheme.h"

#include "platform/system/PortalSettings.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QEvent>

namespace tolvane {

namespace {

const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

ColorScheme schemeOf(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

} // namespace

EffectiveColorScheme::EffectiveColorScheme(ViewEnvironment *root, QObject *parent)
    : QObject(parent), m_root(root), m_portal(new PortalSettings(this)),
      m_platformPalette(QApplication::palette())
{
    connect(m_portal, &PortalSettings::settingChanged, this, &EffectiveColorScheme::onPortalSettingChanged);
}

EffectiveColorScheme::~EffectiveColorScheme()
{
    // The platform's palette again: what comes after (another program object in a test) starts from it.
    if (m_applied)
        QApplication::setPalette(QPalette());
}

std::optional<ColorScheme> EffectiveColorScheme::schemeFromPortalValue(uint value)
{
    if (value == 1)
        return ColorScheme::dark;
    if (value == 2)
        return ColorScheme::light;
    return std::nullopt;
}

void EffectiveColorScheme::apply(std::optional<ColorScheme> forced)
{
    m_forced = forced;
    if (!m_applied) {
        m_applied = true;
        // The platform's own palette changes reach the application object.
        qApp->installEventFilter(this);
    }
    listen();
    applyInEffect();
}

void EffectiveColorScheme::listen()
{
    if (m_listening)
        return;
    m_listening = true;
    m_portal->follow(kAppearanceGroup, kColorSchemeKey);
}

std::optional<ColorScheme> EffectiveColorScheme::portalScheme() const
{
    return m_portalScheme.value_or(std::nullopt);
}

ColorScheme EffectiveColorScheme::knownDesktopScheme() const
{
    return portalScheme().value_or(schemeOf(m_platformPalette));
}

ColorScheme EffectiveColorScheme::desktopScheme()
{
    listen();
    return knownDesktopScheme();
}

void EffectiveColorScheme::applyInEffect()
{
    const std::optional<ColorScheme> stated = m_forced ? m_forced : portalScheme();
    m_applying = true;
    // With no scheme stated, the default palette is the platform's, which Qt keeps up to date.
    QApplication::setPalette(stated ? formPalette(*stated) : QPalette());
    m_applying = false;
    // The platform's palette as it is now: while a scheme was forced its changes could not be seen.
    if (!stated)
        m_platformPalette = QApplication::palette();
    m_scheme = stated.value_or(schemeOf(m_platformPalette));
    if (m_root && m_told != m_scheme) {
        m_told = m_scheme;
        // Every window's environment hears it and redraws.
        m_root->setColorScheme(m_scheme);
    }
}

bool EffectiveColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    // The platform's palette changed (a desktop without a portal switched its colours).
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying && !m_forced &&
        !portalScheme()) {
        const ColorScheme before = schemeOf(m_platformPalette);
        m_platformPalette = QApplication::palette();
        if (schemeOf(m_platformPalette) != before) {
            applyInEffect();
            emit desktopSchemeChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

void EffectiveColorScheme::onPortalSettingChanged(const QString &group, const QString &key,
                                                  const std::optional<QVariant> &value)
{
    if (group != kAppearanceGroup || key != kColorSchemeKey)
        return;
    const std::optional<ColorScheme> stated = value ? schemeFromPortalValue(value->toUInt()) : std::nullopt;
    if (m_portalScheme && *m_portalScheme == stated)
        return;
    const ColorScheme before = knownDesktopScheme();
    m_portalScheme = stated;
    // A forced scheme stays: the answer only changes what the desktop prefers.
    if (m_applied)
        applyInEffect();
    if (knownDesktopScheme() != before)
        emit desktopSchemeChanged();
}

} // namespace tolvane
