#pragma once

#include "ui/data_table.h"

#include <QString>

namespace veltroa::views {

// The actions that the watchlist and portfolio tables share, drawn by the table.

// A row's symbol, in the numeric style at weight 500, turning --accent while hovered; it opens the
// symbol's quote; "—", and no action, without a symbol. `description` is the whole row as a screen
// reader should hear it.
ui::DataCell symbolCell(const QString &symbol, const QString &description);

// A row's "✕" (--fg-3, --loss while hovered, tooltip "Remove"), named "Remove <symbol>".
ui::DataCell removeCell(const QString &symbol);

} // namespace veltroa::views
