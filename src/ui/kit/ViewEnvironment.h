#pragma once

#include "ui/kit/ColorScheme.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane {

class DevDesignOverrides;

// What a view tree hands down to every view in it: the colour scheme, the developer design
// overrides (or none), the three window-opening actions, whether a capture renders the tree
// offscreen and, from the overrides, the font scale. An environment takes every value it does not
// set itself from its parent environment; one with no parent gives the defaults (the desktop's
// scheme, no overrides, actions that do nothing, a live rendering).
// Setting a value on a child never changes its parent. Main thread only.
class ViewEnvironment : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // `owner` is the QObject parent. Install it on a widget with install() to make it that widget
    // subtree's environment.
    explicit ViewEnvironment(ViewEnvironment *parentEnvironment = nullptr, QObject *owner = nullptr);

    ViewEnvironment *parentEnvironment() const { return m_parent; }

    ColorScheme colorScheme() const;
    void setColorScheme(ColorScheme scheme);
    void inheritColorScheme();

    // None when no environment up the chain holds an instance, or one of them set none.
    DevDesignOverrides *devDesignOverrides() const;
    // A null pointer means "no overrides here and below", not "inherit".
    void setDevDesignOverrides(DevDesignOverrides *overrides);
    void inheritDevDesignOverrides();

    // The overrides' font scale, or 1 without overrides.
    double fontScale() const;
    // A nominal point size of a scaled text, after the font scale.
    double scaled(double nominalPoints) const { return nominalPoints * fontScale(); }

    // True while a capture renders the tree offscreen over a map of its own: the traffic-map window
    // then leaves its live map and background clear, and the Routes pane shows sample addresses.
    bool isRenderingOffscreen() const;
    void setRenderingOffscreen(bool rendering);

    // Run the installed action, or nothing.
    void openPreferencesWindow() const;
    void openMapWindow() const;
    void openFeedbackWindow() const;
    void setOpenPreferencesWindow(Action action);
    void setOpenMapWindow(Action action);
    void setOpenFeedbackWindow(Action action);

    // Makes `environment` the environment of `widget` and everything below it (the environment
    // becomes the widget's child).
    static void install(QWidget *widget, ViewEnvironment *environment);
    // The environment installed nearest above or on `widget`, else the process-wide defaults.
    static ViewEnvironment *of(const QWidget *widget);
    // An environment with nothing set and no parent, shared by every view outside any tree.
    static ViewEnvironment *defaults();

signals:
    // Any effective value changed: here, in a parent, or in the overrides object in effect.
    void changed();

private:
    enum class ActionKind { preferences, map, feedback };
    void runAction(ActionKind kind) const;
    const Action *findAction(ActionKind kind) const;
    void setAction(ActionKind kind, Action action);
    void watchOverrides();

    QPointer<ViewEnvironment> m_parent;
    std::optional<ColorScheme> m_colorScheme;
    std::optional<QPointer<DevDesignOverrides>> m_overrides;
    std::optional<bool> m_renderingOffscreen;
    std::optional<Action> m_openPreferences;
    std::optional<Action> m_openMap;
    std::optional<Action> m_openFeedback;
    QMetaObject::Connection m_overridesConnection;
};

} // namespace tolvane
