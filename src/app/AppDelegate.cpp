#include "app/AppDelegate.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tolvane {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{}

void AppDelegate::openUrls(const QStringList &urls)
{
    if (!m_onOpenURL) {
        m_pendingURLs += urls;
        return;
    }
    for (const QString &url : urls)
        m_onOpenURL(url);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows && m_onReopen)
        m_onReopen();
    return true;
}

void AppDelegate::setOnOpenURL(UrlHandler handler)
{
    m_onOpenURL = std::move(handler);
    if (!m_onOpenURL || m_pendingURLs.isEmpty())
        return;
    const QStringList queued = std::exchange(m_pendingURLs, {});
    // A copy: a handler may replace itself while the queue drains.
    const UrlHandler onOpenURL = m_onOpenURL;
    for (const QString &url : queued)
        onOpenURL(url);
}

void AppDelegate::installSettingsShortcut()
{
    if (m_shortcutInstalled || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_shortcutInstalled = true;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The key press reaches the application filter once per receiver on its way up; a focus widget
    // is the first one, a window without focus widget gets it directly.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Caps Lock is no modifier in Qt; the keypad flag only says where the key sits.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier || key->key() != Qt::Key_Comma)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut of a view takes it; the press itself follows.
        event->accept();
        return false;
    }
    if (m_onSettingsShortcut)
        m_onSettingsShortcut();
    return true;
}

} // namespace tolvane
