/*
 * Resolves a setting by climbing a chain of environments: a set optional answers at once, an empty
 * one asks the parent, and the root falls back to a default. changed() travels the other way, from
 * parent to children, so a view needs to listen only to its own environment. Views find theirs
 * with of(), which climbs the widget tree instead.
 */
#include "ui/kit/ViewEnvironment.h"

#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/TextScaledStyle.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace tolvane {

namespace {

// Without a scheme set anywhere, follow the desktop's palette.
ColorScheme desktopColorScheme()
{
    // A window colour of rgb(32, 32, 32) has a lightness of about 0.13 and gives dark; exactly 0.5
    // gives light.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

// Every program and test that shows the views gets the style whose buttons grow with the desktop's
// text, before its first window.
void installTextScaledStyle()
{
    TextScaledStyle::install();
}

} // namespace

// Also runs in a program without a QApplication, where install() returns at once.
Q_COREAPP_STARTUP_FUNCTION(installTextScaledStyle)

ViewEnvironment::ViewEnvironment(ViewEnvironment *parentEnvironment, QObject *owner)
    : QObject(owner), m_parent(parentEnvironment)
{
    if (m_parent) {
        // Forwarded even when this environment sets the changed value itself, so a listener may
        // hear changed() while its own values stay the same.
        connect(m_parent, &ViewEnvironment::changed, this, &ViewEnvironment::changed);
    }
}

ColorScheme ViewEnvironment::colorScheme() const
{
    if (m_colorScheme) {
        return *m_colorScheme;
    }
    return m_parent ? m_parent->colorScheme() : desktopColorScheme();
}

void ViewEnvironment::setColorScheme(ColorScheme scheme)
{
    m_colorScheme = scheme;
    emit changed();
}

void ViewEnvironment::inheritColorScheme()
{
    m_colorScheme.reset();
    emit changed();
}

DevDesignOverrides *ViewEnvironment::devDesignOverrides() const
{
    // Tests the optional, not the pointer: a null set here ends the climb. The QPointer also turns
    // null when the object is destroyed, which then reads as no overrides, not as inherit.
    if (m_overrides) {
        return m_overrides->data();
    }
    return m_parent ? m_parent->devDesignOverrides() : nullptr;
}

void ViewEnvironment::setDevDesignOverrides(DevDesignOverrides *overrides)
{
    m_overrides = QPointer<DevDesignOverrides>(overrides);
    watchOverrides();
    emit changed();
}

void ViewEnvironment::inheritDevDesignOverrides()
{
    m_overrides.reset();
    watchOverrides();
    emit changed();
}

// Only an environment that sets the object listens to it; its children hear it through changed().
void ViewEnvironment::watchOverrides()
{
    // Dropped first, so a replaced object no longer triggers changed() and setting the same one
    // twice does not connect it twice.
    disconnect(m_overridesConnection);
    if (m_overrides && *m_overrides) {
        m_overridesConnection =
            connect(m_overrides->data(), &DevDesignOverrides::changed, this, &ViewEnvironment::changed);
    }
}

double ViewEnvironment::fontScale() const
{
    const DevDesignOverrides *overrides = devDesignOverrides();
    return overrides ? overrides->fontScale() : 1.0;
}

bool ViewEnvironment::isRenderingOffscreen() const
{
    if (m_renderingOffscreen)
        return *m_renderingOffscreen;
    return m_parent && m_parent->isRenderingOffscreen();
}

void ViewEnvironment::setRenderingOffscreen(bool rendering)
{
    m_renderingOffscreen = rendering;
    emit changed();
}

const ViewEnvironment::Action *ViewEnvironment::findAction(ActionKind kind) const
{
    const std::optional<Action> &own = kind == ActionKind::preferences ? m_openPreferences
                                       : kind == ActionKind::map       ? m_openMap
                                                                       : m_openFeedback;
    // A set but empty function also ends the search; runAction() then does nothing, so it switches
    // off the parent's action for this subtree.
    if (own) {
        return &*own;
    }
    return m_parent ? m_parent->findAction(kind) : nullptr;
}

void ViewEnvironment::runAction(ActionKind kind) const
{
    if (const Action *action = findAction(kind); action && *action) {
        (*action)();
    }
}

void ViewEnvironment::setAction(ActionKind kind, Action action)
{
    std::optional<Action> &own = kind == ActionKind::preferences ? m_openPreferences
                                 : kind == ActionKind::map       ? m_openMap
                                                                 : m_openFeedback;
    own = std::move(action);
}

void ViewEnvironment::openPreferencesWindow() const
{
    runAction(ActionKind::preferences);
}

void ViewEnvironment::openMapWindow() const
{
    runAction(ActionKind::map);
}

void ViewEnvironment::openFeedbackWindow() const
{
    runAction(ActionKind::feedback);
}

void ViewEnvironment::setOpenPreferencesWindow(Action action)
{
    setAction(ActionKind::preferences, std::move(action));
}

void ViewEnvironment::setOpenMapWindow(Action action)
{
    setAction(ActionKind::map, std::move(action));
}

void ViewEnvironment::setOpenFeedbackWindow(Action action)
{
    setAction(ActionKind::feedback, std::move(action));
}

void ViewEnvironment::install(QWidget *widget, ViewEnvironment *environment)
{
    if (widget && environment) {
        // The QObject parent link lets of() find the environment and makes the widget delete it
        // with itself.
        environment->setParent(widget);
    }
}

ViewEnvironment *ViewEnvironment::of(const QWidget *widget)
{
    // Looks at direct children only, since a deeper search could return the environment of some
    // subtree below. parentWidget() also leads from a dialog to its owner, whose environment it
    // then shares.
    for (const QWidget *current = widget; current; current = current->parentWidget()) {
        if (auto *found = current->findChild<ViewEnvironment *>(QString(), Qt::FindDirectChildrenOnly)) {
            return found;
        }
    }
    return defaults();
}

ViewEnvironment *ViewEnvironment::defaults()
{
    // Lives for the whole process; never given a parent, so it never changes.
    static ViewEnvironment *const instance = new ViewEnvironment();
    return instance;
}

} // namespace tolvane
