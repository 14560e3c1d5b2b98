#include "views/common/table_cells.h"

#include "ui/controls.h"
#include "ui/theme.h"

#include <QWidget>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr int kCellPx = 12;

} // namespace

ui::Button *symbolButton(const QString &symbol)
{
    ui::ButtonLook look;
    look.text = ThemePalette::color(PaletteRole::Fg);
    look.hoverText = ThemePalette::color(PaletteRole::Accent);
    look.font = ui::numFont(kCellPx, ui::Weight::Medium);
    look.padding = {};
    auto *button = new ui::Button(symbol, look);
    button->setAccessibleName(symbol);
    setSymbolText(button, symbol);
    return button;
}

ui::Button *removeButton(const QString &symbol)
{
    ui::ButtonLook look;
    look.text = ThemePalette::color(PaletteRole::Fg3);
    look.hoverText = ThemePalette::color(PaletteRole::Loss);
    look.font = ui::bodyFont(kCellPx);
    look.padding = {4, 0, 4, 0};
    auto *button = new ui::Button(QStringLiteral("\u2715"), look);
    button->setToolTip(QStringLiteral("Remove"));
    button->setAccessibleName(u"Remove " + symbol);
    button->setFixedSize(button->sizeHint());
    return button;
}

void setAccessibleText(QWidget *widget, const QString &name, const QString &description)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void setSymbolText(ui::Button *button, const QString &symbol)
{
    if (button->text() == symbol && button->minimumSize() == button->maximumSize())
        return;
    button->setText(symbol);
    // Fixed, so a table of many rows places it without measuring its text again.
    button->setFixedSize(button->sizeHint());
}

} // namespace veltroa::views
