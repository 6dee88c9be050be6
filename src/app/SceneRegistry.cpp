#include "app/SceneRegistry.h"

#include "ui/kit/ProgramWindow.h"
#include "ui/kit/TaskbarHints.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/kit/WindowPlacement.h"

#include <QApplication>

#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// Escape and the desktop's close-window keys (Ctrl+W) close a scene's window when nothing inside
// it took the key first (an open list, a sheet or the map's own Escape keep theirs).
class CloseKeys : public QObject {
public:
    using QObject::QObject;

    static bool closes(const QKeyEvent &key)
    {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        return (key.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
               key.matches(QKeySequence::Close) ||
               (key.key() == Qt::Key_W && modifiers == Qt::ControlModifier);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !closes(*static_cast<QKeyEvent *>(event)))
            return false;
        static_cast<QWidget *>(watched)->close();
        return true;
    }
};

void scrollTooLargeForm(QWidget *window, QWidget *content)
{
    const QSize whole = window->sizeHint();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sceneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    window->layout()->removeWidget(content);
    scroll->setWidget(content);
    window->layout()->addWidget(scroll);
    window->setMaximumSize(whole + QSize(scroll->verticalScrollBar()->sizeHint().width(),
                                         scroll->horizontalScrollBar()->sizeHint().height()));
    window->resize(whole);
}

} // namespace

SceneRegistry::SceneRegistry(ViewEnvironment *rootEnvironment, QObject *parent)
    : QObject(parent), m_rootEnvironment(rootEnvironment)
{}

SceneRegistry::~SceneRegistry()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
}

void SceneRegistry::add(Scene scene)
{
    const QString identifier = scene.identifier;
    m_scenes.insert(identifier, std::move(scene));
}

void SceneRegistry::setFactory(const QString &identifier, Factory factory)
{
    if (auto it = m_scenes.find(identifier); it != m_scenes.end())
        it->factory = std::move(factory);
}

const SceneRegistry::Scene *SceneRegistry::scene(const QString &identifier) const
{
    const auto it = m_scenes.constFind(identifier);
    return it == m_scenes.constEnd() ? nullptr : &*it;
}

QWidget *SceneRegistry::window(const QString &identifier) const
{
    return m_windows.value(identifier).data();
}

bool SceneRegistry::hasVisibleWindow() const
{
    for (const QPointer<QWidget> &window : m_windows) {
        if (window && window->isVisible())
            return true;
    }
    return false;
}

QWidget *SceneRegistry::open(const QString &identifier, std::optional<QRect> openerFrame)
{
    const Scene *definition = scene(identifier);
    if (!definition)
        return nullptr;
    QWidget *existing = window(identifier);
    // A window closed a moment ago is hidden and waits for its deletion on a later turn of the
    // event loop (a busy program may not have turned it yet): shown again, it would go with that
    // deletion. The scene opens afresh instead.
    if (existing && existing->isHidden()) {
        m_windows.remove(identifier);
        existing = nullptr;
    }
    if (!existing) {
        auto *window = new ProgramWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(identifier);
        window->setWindowTitle(definition->title);
        window->setAccessibleName(definition->title);
        window->installEventFilter(new CloseKeys(window));
        auto *environment = new ViewEnvironment(m_rootEnvironment, window);
        ViewEnvironment::install(window, environment);
        if (definition->configureEnvironment)
            definition->configureEnvironment(environment);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *content = definition->factory ? definition->factory(environment) : nullptr;
        if (content) {
            layout->addWidget(content);
            // Shown with the window, and so counted in its size before the window opens.
            content->show();
        }
        const QWidget *active = QApplication::activeWindow();
        if (!openerFrame)
            openerFrame = WindowPlacement::openerFrame(active);
        // The desktop frames the new window as it framed the one in front.
        const QMargins decoration = WindowPlacement::decoration(active);
        if (definition->defaultSize) {
            // Resizable down to what the content needs.
            window->resize(definition->defaultSize->expandedTo(window->minimumSizeHint()));
        } else if (content && !WindowPlacement::fits(window, openerFrame, decoration)) {
            // A form of one size that the screen has no room for (large text on a small screen)
            // scrolls in a window that fits, up to the form's own size.
            scrollTooLargeForm(window, content);
        } else {
            layout->setSizeConstraint(QLayout::SetFixedSize);
        }
        applyWindowKind(window);
        WindowPlacement::placeNear(window, openerFrame, decoration);
        m_windows.insert(identifier, window);
        existing = window;
        emit windowOpened(identifier, window);
    }
    existing->show();
    existing->raise();
    existing->activateWindow();
    return existing;
}

void SceneRegistry::setShowsInTaskbar(bool shows)
{
    if (m_showsInTaskbar == shows)
        return;
    m_showsInTaskbar = shows;
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        if (!window)
            continue;
        const bool visible = window->isVisible();
        applyWindowKind(window);
        // Changing the window kind hides a window; show it again where it was.
        if (visible)
            window->show();
    }
}

void SceneRegistry::applyWindowKind(QWidget *window) const
{
    const Qt::WindowFlags others = window->windowFlags() & ~Qt::WindowType_Mask;
    window->setWindowFlags(others | (m_showsInTaskbar ? Qt::Window : Qt::Tool));
    // Task lists show tool windows too: the window states keep it out of them and the pagers.
    setSkipsTaskbar(window, !m_showsInTaskbar);
}

} // namespace tolvane
