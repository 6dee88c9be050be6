/*
 * Builds a sidebar row from what SettingsPanes returns for one pane: a tile and a title side by
 * side, both children of the label. Selecting the row only switches the title's palette role, so
 * the tile stays the same.
 */
#include "ui/preferences/SettingsPaneLabel.h"

#include "ui/forms/FormLabel.h"
#include "ui/preferences/SymbolTile.h"

#include <QHBoxLayout>

namespace tolvane {

namespace {
namespace look {
constexpr int spacing = 9;
constexpr int verticalPadding = 2;
// In the order of Look's fields: side, corner radius, symbol points, weight.
const SymbolTile::Look tile{21, 5.5, 11, QFont::DemiBold};
} // namespace look
} // namespace

SettingsPaneLabel::SettingsPaneLabel(SettingsPane pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, look::verticalPadding, 0, look::verticalPadding);
    line->setSpacing(look::spacing);
    m_tile = new SymbolTile(look::tile, SettingsPanes::symbolName(pane), SettingsPanes::tint(pane), this);
    m_title = new FormLabel(SettingsPanes::title(pane), this);
    line->addWidget(m_tile, 0, Qt::AlignVCenter);
    // Stretch 1 against the tile's 0 gives the title the spare width.
    line->addWidget(m_title, 1, Qt::AlignVCenter);
    setAccessibleName(SettingsPanes::title(pane));
}

void SettingsPaneLabel::setSelected(bool selected)
{
    m_title->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
}

} // namespace tolvane
