#pragma once

#include "ui/preferences/TrafficPanePresenter.h"

#include <QWidget>

namespace tolvane {

class FormLabel;
class GlyphLabel;
class SymbolTile;

// The two halves of one provider row of the Traffic pane: the label (badge, name, detail; dimmed
// on the inactive row) and the content (the row's control, then the status mark on the active row).
class ProviderRow : public QObject {
    Q_OBJECT
public:
    // `action` is the row's control (may be none); the row shows it while the model asks for one.
    ProviderRow(QWidget *action, QObject *parent = nullptr);

    QWidget *label() const { return m_label; }
    QWidget *content() const { return m_content; }
    GlyphLabel *mark() const { return m_mark; }
    FormLabel *detail() const { return m_detail; }
    SymbolTile *badge() const { return m_badge; }
    QWidget *action() const { return m_action; }
    // The opacity the label is drawn at (each of its parts carries it).
    double labelOpacity() const { return m_labelOpacity; }

    void apply(const ProviderRowModel &model, ColorScheme scheme);

private:
    QWidget *m_label = nullptr;
    QWidget *m_content = nullptr;
    SymbolTile *m_badge = nullptr;
    FormLabel *m_name = nullptr;
    FormLabel *m_detail = nullptr;
    double m_labelOpacity = 1;
    QWidget *m_action = nullptr;
    GlyphLabel *m_mark = nullptr;
};

} // namespace tolvane
