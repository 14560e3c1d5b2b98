#pragma once

#include "ui/data_table.h"

#include <QString>

#include <functional>

namespace veltroa::views {

// The actions that the watchlist and portfolio tables share, drawn by the table.

// A row's symbol, in the numeric style at weight 500, turning --accent while hovered; it opens the
// symbol's quote; "—", and no action, without a symbol. `description` is the whole row as a screen
// reader should hear it.
ui::DataCell symbolCell(const QString &symbol, const QString &description);

// A row's "✕" (--fg-3, --loss while hovered, tooltip "Remove"), named "Remove <symbol>".
ui::DataCell removeCell(const QString &symbol);

// A table of one instrument a row, its first column a symbolCell and its last a removeCell:
// `open` and `remove` get the row whose action was used, while `receiver` exists. The table
// itself never takes the focus; the rows' actions do.
ui::DataTable *instrumentTable(QList<ui::DataColumn> columns, const QString &accessibleName, QObject *receiver,
                               std::function<void(int row)> open, std::function<void(int row)> remove);

} // namespace veltroa::views
