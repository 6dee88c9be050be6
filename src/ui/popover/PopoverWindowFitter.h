#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvane {

// Keeps the popover's untitled window as tall as its content: once per opening and per distinct
// content height, on a later turn of the event loop (never in the middle of a layout pass), and
// only when the window is off by more than one point. The top edge stays; the window grows or
// shrinks downwards. Windows with a title bar, windows not on screen, an unknown height and
// preview hosts are left alone. Main thread only.
class PopoverWindowFitter : public QObject {
    Q_OBJECT
public:
    // `content` is the view whose window is fitted; the fitter belongs to it.
    explicit PopoverWindowFitter(QWidget *content);

    struct Key {
        int openToken = 0;
        double height = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };

    // Called with the opening's token and the content's height whenever either may have changed.
    void update(int openToken, double contentHeight);


private:
    void fit(double height);

    QPointer<QWidget> m_content;
    std::optional<Key> m_lastKey;
};

} // namespace tolvane
