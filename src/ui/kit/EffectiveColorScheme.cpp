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
    applyInEffect();
}

std::optional<ColorScheme> EffectiveColorScheme::portalScheme()
{
    if (!m_portalScheme) {
        const std::optional<QVariant> value = m_portal->read(kAppearanceGroup, kColorSchemeKey);
        m_portalScheme = value ? schemeFromPortalValue(value->toUInt()) : std::nullopt;
    }
    return *m_portalScheme;
}

ColorScheme EffectiveColorScheme::desktopScheme()
{
    return portalScheme().value_or(schemeOf(m_platformPalette));
}

void EffectiveColorScheme::applyInEffect()
{
    const std::optional<ColorScheme> stated = m_forced ? m_forced : portalScheme();
    m_applying = true;
    // With no scheme stated, the default palette is the platform's, which Qt keeps up to date.
    QApplication::setPalette(stated ? formPalette(*stated) : QPalette());
    m_applying = false;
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
                                                  const QVariant &value)
{
    if (group != kAppearanceGroup || key != kColorSchemeKey)
        return;
    const std::optional<ColorScheme> stated = schemeFromPortalValue(value.toUInt());
    if (m_portalScheme && *m_portalScheme == stated)
        return;
    m_portalScheme = stated;
    if (m_applied)
        applyInEffect();
    emit desktopSchemeChanged();
}

} // namespace tolvane
