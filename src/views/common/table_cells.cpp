#include "views/common/table_cells.h"

#include "ui/format.h"

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

ui::DataCell symbolCell(const QString &symbol, const QString &description)
{
    ui::DataCell cell;
    if (symbol.isEmpty()) {
        // Nothing to open.
        cell.text = ui::MissingValue;
        cell.color = ThemePalette::color(PaletteRole::Fg);
        cell.accessibleDescription = description;
        return cell;
    }
    cell.text = symbol;
    cell.color = ThemePalette::color(PaletteRole::Fg);
    cell.weight = ui::Weight::Medium;
    cell.numericStyle = true;
    cell.action = true;
    cell.hoverColor = ThemePalette::color(PaletteRole::Accent);
    cell.accessibleName = symbol;
    cell.accessibleDescription = description;
    return cell;
}

ui::DataCell removeCell(const QString &symbol)
{
    ui::DataCell cell;
    cell.text = QStringLiteral("\u2715");
    cell.color = ThemePalette::color(PaletteRole::Fg3);
    cell.action = true;
    cell.hoverColor = ThemePalette::color(PaletteRole::Loss);
    cell.toolTip = QStringLiteral("Remove");
    cell.accessibleName = u"Remove " + symbol;
    return cell;
}

} // namespace veltroa::views
