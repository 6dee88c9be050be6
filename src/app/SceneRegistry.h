#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class ViewEnvironment;

// The program's windows, each opened by its identifier. A window is built by its scene's factory
// the first time it opens and again after it was closed; opening an open window raises it. Closing
// a window never ends the program (the tray item stays). Main thread only.
class SceneRegistry : public QObject {
    Q_OBJECT
public:
    // Builds a window's content. `environment` is the content's own view environment (a child of
    // the program's root environment); the factory installs it on the content or hands it on.
    using Factory = std::function<QWidget *(ViewEnvironment *environment)>;

    struct Scene {
        QString identifier;
        QString title;
        // None: sized to its content and not resizable beyond it.
        std::optional<QSize> defaultSize;
        Factory factory;
        // Called with each new window's environment, for the actions the scene installs.
        std::function<void(ViewEnvironment *environment)> configureEnvironment;
    };

    // `rootEnvironment` is the parent of every window's environment.
    explicit SceneRegistry(ViewEnvironment *rootEnvironment, QObject *parent = nullptr);
    ~SceneRegistry() override;

    void add(Scene scene);
    // Replaces the content of one scene; windows opened later use it.
    void setFactory(const QString &identifier, Factory factory);
    bool contains(const QString &identifier) const { return m_scenes.contains(identifier); }
    const Scene *scene(const QString &identifier) const;

    // Shows the scene's window (built when needed) and raises it; null for an unknown identifier.
    // A window built now opens on screen near `openerFrame` (the frame of what it was opened from;
    // none: the program's active window, else the middle of the screen under the pointer).
    QWidget *open(const QString &identifier, std::optional<QRect> openerFrame = std::nullopt);
    // The scene's open window, or null.
    QWidget *window(const QString &identifier) const;
    // Whether any window of the registry is visible.
    bool hasVisibleWindow() const;

    // Whether windows take a taskbar entry; off makes them tool windows. Applies to open windows.
    void setShowsInTaskbar(bool shows);

signals:
    void windowOpened(const QString &identifier, QWidget *window);

private:
    void applyWindowKind(QWidget *window) const;

    ViewEnvironment *m_rootEnvironment;
    QHash<QString, Scene> m_scenes;
    QHash<QString, QPointer<QWidget>> m_windows;
    bool m_showsInTaskbar = true;
};

} // namespace tolvane
