#pragma once

#include <QString>

class QWidget;

namespace veltroa::ui {
class Button;
}

namespace veltroa::views {

// The cells that the watchlist and portfolio tables share.

// A row's symbol, in the numeric style at weight 500, turning --accent while hovered; it opens the
// symbol's quote.
ui::Button *symbolButton(const QString &symbol);

// Sets what a screen reader says for a widget, touching only what changed (each change is an
// accessibility event).
void setAccessibleText(QWidget *widget, const QString &name, const QString &description);

// Gives a symbol button another symbol.
void setSymbolText(ui::Button *button, const QString &symbol);

// A row's "✕" (--fg-3, --loss while hovered, tooltip "Remove"), named "Remove <symbol>" for
// screen readers.
ui::Button *removeButton(const QString &symbol);

} // namespace veltroa::views
