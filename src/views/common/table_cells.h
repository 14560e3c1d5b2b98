#pragma once

#include "ui/table_view.h"

#include <QString>

#include <functional>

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

} // namespace veltroa::views
