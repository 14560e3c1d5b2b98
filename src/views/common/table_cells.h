// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/table_view.h"

#include <QStringList>

#include <QString>

#include <functional>

namespace veltroa::host {
class KeyValueStore;
}

namespace veltroa::views {

// The actions that the watchlist and portfolio tables share.

// A row's symbol, in the numeric style at weight 500, turning --accent while hovered; it opens the
// symbol's quote; "—", and no action, without a symbol. `description` is the whole row as a screen
// reader should hear it.
ui::TableCell symbolCell(const QString &symbol, const QString &description);

// A row's "✕" (--fg-3, --loss while hovered, tooltip "Remove"), named "Remove <symbol>".
ui::TableCell removeCell(const QString &symbol);

// A table of one instrument a row, its first column a symbolCell and its last a removeCell:
// `open` and `remove` get the row whose action was used, while `receiver` exists. The table takes
// the focus only for its rows' actions.
ui::TableView *instrumentTable(QList<ui::TableColumn> columns, const QString &accessibleName, QObject *receiver,
                               std::function<void(int row)> open, std::function<void(int row)> remove);

// Makes `table` sortable by its columns named in `keys` (in column order; an empty key is not
// sortable), starts it in the order the settings keep for `list`, and keeps there each order the
// user chooses. A store that refuses the write leaves the order for this visit only.
void rememberSort(ui::TableView *table, host::KeyValueStore &store, const QString &list, const QStringList &keys);

} // namespace veltroa::views
