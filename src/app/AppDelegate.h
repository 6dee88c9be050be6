#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace tolvane {

// Receives what reaches the program outside its windows (opened links, a second launch, the
// settings shortcut) and hands it to the handlers the application installs once its tray item is
// up. Links that arrive earlier wait in order and are replayed when the link handler is installed.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using UrlHandler = std::function<void(const QString &url)>;

    explicit AppDelegate(QObject *parent = nullptr);

    // Opened links, in the order given.
    void openUrls(const QStringList &urls);
    // A second launch without links. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    void setOnReopen(Handler handler) { m_onReopen = std::move(handler); }
    void setOnSettingsShortcut(Handler handler) { m_onSettingsShortcut = std::move(handler); }
    // Installing a handler hands it every waiting link at once, in the order received.
    void setOnOpenURL(UrlHandler handler);

    // Catches Ctrl+comma in every window of the program (Caps Lock aside, no other modifier); the
    // key press goes no further, also while no handler is set. Installs once.
    void installSettingsShortcut();
    bool isSettingsShortcutInstalled() const { return m_shortcutInstalled; }

    const QStringList &pendingURLs() const { return m_pendingURLs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_onReopen;
    Handler m_onSettingsShortcut;
    UrlHandler m_onOpenURL;
    QStringList m_pendingURLs;
    bool m_shortcutInstalled = false;
};

} // namespace tolvane
