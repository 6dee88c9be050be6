#pragma once

#include <QWidget>

namespace tolvane {

// A small popup window attached to a button, holding one piece of content (the quick-settings
// menu). A click outside closes it and goes no further, so the click that closes it on its own
// button does not open it again; Escape closes it too. It deletes itself once closed.
class QuickSettingsPopup : public QWidget {
    Q_OBJECT
public:
    // `anchor` is the button it points at and also its parent (so it shares the anchor's view
    // environment).
    QuickSettingsPopup(QWidget *content, QWidget *anchor);

    QWidget *content() const { return m_content; }
    // Shows it under the anchor, or above it when there is no room below.
    void present();

    static constexpr double cornerRadius = 10;
    static constexpr int margin = 1;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
    QWidget *m_anchor;
};

} // namespace tolvane
