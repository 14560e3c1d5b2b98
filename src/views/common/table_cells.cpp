// SPDX-License-Identifier: Apache-2.0
#include "views/common/table_cells.h"

#include "host/key_value_store.h"
#include "state/persisted_state.h"
#include "ui/format.h"

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

// Builds the symbol and remove cells of a row, sends a table's used actions to the caller's
// callbacks, and ties a table's sort order to the stored settings. A cell only marks itself as an
// action; the table then reports row and column, so instrumentTable tells opening from removing by
// position alone. The cells must therefore stand in the first and last columns. rememberSort reads
// the settings once when called and writes them again at each order chosen later.
ui::TableCell symbolCell(const QString &symbol, const QString &description)
{
    ui::TableCell cell;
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

ui::TableCell removeCell(const QString &symbol)
{
    ui::TableCell cell;
    cell.text = QStringLiteral("\u2715");
    cell.color = ThemePalette::color(PaletteRole::Fg3);
    cell.action = true;
    cell.hoverColor = ThemePalette::color(PaletteRole::Loss);
    cell.toolTip = QStringLiteral("Remove");
    cell.accessibleName = u"Remove " + symbol;
    return cell;
}

ui::TableView *instrumentTable(QList<ui::TableColumn> columns, const QString &accessibleName, QObject *receiver,
                               std::function<void(int row)> open, std::function<void(int row)> remove)
{
    // Taken before `columns` is moved into the table, after which its size can't be relied on.
    // Seven columns give 6.
    const int last = int(columns.size()) - 1;
    auto *table = new ui::TableView(std::move(columns));
    table->setAccessibleName(accessibleName);
    QObject::connect(table, &ui::TableView::actionTriggered, receiver,
                     [last, open = std::move(open), remove = std::move(remove)](int row, int column) {
                         if (column == 0)
                             open(row);
                         else if (column == last)
                             remove(row);
                     });
    return table;
}

void rememberSort(ui::TableView *table, host::KeyValueStore &store, const QString &list, const QStringList &keys)
{
    table->setSortable(true);
    // The settings name the column by key, not by position. A key that `keys` lacks gives -1 and
    // leaves the table's order alone; an empty one is turned away because it would match the first
    // unsortable column.
    if (const auto sort = state::loadSettings(store).listSort(list)) {
        const qsizetype column = keys.indexOf(sort->column);
        if (column >= 0 && !sort->column.isEmpty())
            table->tableModel()->setSort(int(column), sort->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // `store` is held by reference, so it must outlive the table, whose end also ends this
    // connection.
    QObject::connect(table, &ui::TableView::sortChosen, table, [&store, list, keys](int column, Qt::SortOrder order) {
        if (column < 0 || column >= keys.size() || keys[column].isEmpty())
            return;
        // Read afresh at each choice, so that settings saved since the table was made are not
        // overwritten with an old copy.
        state::AppSettings settings = state::loadSettings(store);
        settings.setListSort(list, state::AppSettings::ListSort{keys[column], order == Qt::DescendingOrder});
        // Caught here because Qt does not support exceptions that leave a slot.
        try {
            state::saveSettings(store, settings);
        } catch (const host::StoreError &) {
        }
    });
}

} // namespace veltroa::views
