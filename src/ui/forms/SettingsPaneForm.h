#pragma once

#include "ui/kit/ColorScheme.h"

#include <QScrollArea>

class QTimer;
class QVBoxLayout;

namespace tolvane {

// The root of every preferences pane: its sections in one scrolling column on a solid background,
// the top colour of the design's background in the surrounding colour scheme (no gradient). The
// form's palette follows the scheme too, so the standard controls in it match.
class SettingsPaneForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPaneForm(QWidget *parent = nullptr);
    ~SettingsPaneForm() override;

    // Sections (or anything else) in order, top to bottom.
    void addSection(QWidget *section);

    // The background in `scheme`.
    static QColor backgroundColor(ColorScheme scheme);
    ColorScheme colorScheme() const { return m_scheme; }

    // Never narrower than its content, so its rows show whole (with large desktop text above all);
    // only a window held to a screen too small for it makes the form scroll sideways.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // After the scheme in effect was (re)applied; panes with colours of their own recolour here.
    virtual void colorSchemeChanged() {}

private:
    void followEnvironment();
    void applyScheme();
    // Scrolls the focused control back into view, unless the user has scrolled away from it.
    void keepFocusInView();

    QWidget *m_content = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QTimer *m_tabOrder = nullptr;
    // The focused control is to stay in view: it took the focus and the user has not scrolled since.
    bool m_keepFocusInView = false;
    ColorScheme m_scheme = ColorScheme::light;
    QMetaObject::Connection m_environmentConnection;
    QMetaObject::Connection m_focusConnection;
};

} // namespace tolvane
