#include "views/common/table_cells.h"

#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"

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
    return button;
}

ui::NumberText *figureCell(PaletteRole role, ui::Weight weight)
{
    auto *cell = new ui::NumberText(ui::MissingValue);
    ui::setTextStyle(cell, ui::numFont(kCellPx, weight), ThemePalette::color(role));
    return cell;
}

void setCell(QWidget *cell, const QString &text, const QColor &color, const QString &spoken)
{
    if (auto *label = qobject_cast<QLabel *>(cell))
        label->setText(text);
    else if (auto *elided = qobject_cast<ui::ElidedLabel *>(cell))
        elided->setText(text);
    if (cell->palette().color(QPalette::WindowText) != color) {
        QPalette palette = cell->palette();
        palette.setColor(QPalette::WindowText, color);
        cell->setPalette(palette);
    }
    cell->setAccessibleName(spoken);
}

} // namespace veltroa::views
