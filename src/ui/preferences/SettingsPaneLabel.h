#pragma once

#include "ui/preferences/SettingsPane.h"

#include <QWidget>

namespace tolvane {

class FormLabel;
class SymbolTile;

// The sidebar's row of one pane: its coloured tile with the white symbol, then its title. It draws
// no selection of its own; the sidebar list does, and a selected row's title takes the ink made for
// the selection's fill.
class SettingsPaneLabel : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPaneLabel(SettingsPane pane, QWidget *parent = nullptr);

    SettingsPane pane() const { return m_pane; }
    SymbolTile *tile() const { return m_tile; }
    FormLabel *titleLabel() const { return m_title; }
    void setSelected(bool selected);

private:
    SettingsPane m_pane;
    SymbolTile *m_tile = nullptr;
    FormLabel *m_title = nullptr;
};

} // namespace tolvane
