#pragma once

#include "ui/theme.h"

#include <QColor>
#include <QString>

class QWidget;

namespace veltroa::ui {
class Button;
class NumberText;
}

namespace veltroa::views {

// The cells that the watchlist and portfolio tables share.

// A row's symbol, in the numeric style at weight 500, turning --accent while hovered; it opens the
// symbol's quote.
ui::Button *symbolButton(const QString &symbol);

// A row's "✕" (--fg-3, --loss while hovered, tooltip "Remove"), named "Remove <symbol>" for
// screen readers.
ui::Button *removeButton(const QString &symbol);

// A figure in the numeric style, "—" until it is set.
ui::NumberText *figureCell(ui::PaletteRole role, ui::Weight weight = ui::Weight::Normal);

// Sets a text cell (a QLabel or an ElidedLabel), its colour, and what a screen reader says for it.
void setCell(QWidget *cell, const QString &text, const QColor &color, const QString &spoken);

} // namespace veltroa::views
