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

ui::DataTable *instrumentTable(QList<ui::DataColumn> columns, const QString &accessibleName, QObject *receiver,
                               std::function<void(int row)> open, std::function<void(int row)> remove)
{
    const int last = int(columns.size()) - 1;
    auto *table = new ui::DataTable(std::move(columns));
    table->setAccessibleName(accessibleName);
    table->setFocusPolicy(Qt::NoFocus);
    QObject::connect(table, &ui::DataTable::actionTriggered, receiver,
                     [last, open = std::move(open), remove = std::move(remove)](int row, int column) {
                         if (column == 0)
                             open(row);
                         else if (column == last)
                             remove(row);
                     });
    return table;
}

} // namespace veltroa::views
