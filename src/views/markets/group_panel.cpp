// SPDX-License-Identifier: Apache-2.0
#include "views/markets/group_panel.h"

#include "ui/format.h"
#include "ui/panel.h"
#include "ui/spoken.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Turns a quote lookup into ready texts and colours for a grid of price cells, and wraps that grid
// in a titled panel. The instruments are fixed at construction; setQuotes rewrites the figures
// held per cell, and painting, the width hint and the spoken names read those stored values. The
// panel hands quotes down to its grid and turns an activated cell index back into a symbol for its
// own signal.
constexpr int kPadX = 10;
constexpr int kPadY = 8;
constexpr int kPriceGap = 2;

QFont labelFont()
{
    return ui::captionFont(10);
}

QFont priceFont()
{
    return ui::numFont(13);
}

QFont changeFont()
{
    return ui::numFont(10);
}

// Yields as the formatting kit writes them (4.250%); every other member of a group, whatever it
// measures, as a bare rate with four decimals, the compact look of these grids.
QString groupPriceText(const QString &symbol, const service::Quote *quote)
{
    // A symbol without a quote and a quote without a price both end as an empty optional, so the
    // formatters below have one missing case to handle.
    const std::optional<double> price = quote ? quote->regularMarketPrice.toOptional() : std::nullopt;
    if (ui::priceKind(symbol) == ui::PriceKind::Yield)
        return ui::formatPrice(price, symbol, {});
    return ui::formatRate(price);
}

} // namespace

GroupGrid::GroupGrid(const MarketGroup &group, QWidget *parent)
    : CellGrid(3, parent)
{
    // The order of the group becomes the cell index that symbol(), indexOf() and the activated
    // signal share.
    for (const MarketInstrument &instrument : group)
        m_cells.append({instrument, {}, {}, {}, std::nullopt});
    setCellCount(int(m_cells.size()));
    // An empty lookup sends each cell down the missing-quote path, so texts and colours are set
    // before the first paint.
    setQuotes({});
}

void GroupGrid::setQuotes(const QuoteLookup &quotes)
{
    for (Cell &cell : m_cells) {
        // The pointer taken from this lookup entry is used only within the iteration; just derived
        // values stay in the cell.
        const auto found = quotes.constFind(cell.instrument.symbol);
        const service::Quote *quote = found == quotes.constEnd() ? nullptr : &*found;
        const service::Field<double> *percent = quote ? &quote->regularMarketChangePercent : nullptr;
        cell.price = groupPriceText(cell.instrument.symbol, quote);
        cell.percent = percent ? percent->toOptional() : std::nullopt;
        cell.change = ui::formatSignedPercent(cell.percent);
        cell.changeColor = deltaColor(percent);
    }
    update();
}

// With duplicate symbols the first cell wins. Callers must test for -1, because the accessors that
// take an index do not check it.
int GroupGrid::indexOf(const QString &symbol) const
{
    for (int index = 0; index < m_cells.size(); ++index) {
        if (m_cells[index].instrument.symbol == symbol)
            return index;
    }
    return -1;
}

QString GroupGrid::cellName(int index) const
{
    const Cell &cell = m_cells[index];
    return ui::spokenPhrase({cell.instrument.label, ui::spokenFigure(cell.price, QStringLiteral("price")),
                             ui::spokenChange(cell.percent, true)});
}

QString GroupGrid::cellDescription(int index) const
{
    return symbol(index);
}

int GroupGrid::rowHeight() const
{
    // Adds up the same steps that paintCell walks down: 18 px of padding and gap (8 + 2 + 8) plus
    // three lines. Change both together, or the change line leaves its cell.
    return kPadY + lineHeight(10) + kPriceGap + lineHeight(13) + lineHeight(10) + kPadY;
}

int GroupGrid::cellWidthHint() const
{
    int widest = 0;
    // Labels and prices decide the width; the change text is not measured. An empty group gives
    // just the padding, 20 px.
    for (const Cell &cell : m_cells) {
        widest = std::max({widest, QFontMetrics(labelFont()).horizontalAdvance(cell.instrument.label),
                           labelTextSize(priceFont(), cell.price).width()});
    }
    return widest + 2 * kPadX;
}

void GroupGrid::paintCell(QPainter &painter, int index, const QRect &rect) const
{
    const Cell &cell = m_cells[index];
    const int left = rect.left() + kPadX;
    const int width = rect.width() - 2 * kPadX;
    int top = rect.top() + kPadY;
    painter.setFont(labelFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    drawFittedText(painter, QRect(left, top, width, lineHeight(10)), Qt::AlignLeft | Qt::AlignVCenter,
                   cell.instrument.label);
    top += lineHeight(10) + kPriceGap;
    QStringList prices;
    QStringList changes;
    // All cells are gathered although one is painted, because the font size is shared: one long
    // price makes the prices of the whole grid smaller. Prices and changes are sized apart, so a
    // long price leaves the changes alone.
    for (const Cell &each : m_cells) {
        prices << each.price;
        changes << each.change;
    }
    painter.setFont(sharedFigureFont(priceFont(), width, prices));
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    drawFigure(painter, QRect(left, top, width, lineHeight(13)), Qt::AlignLeft | Qt::AlignVCenter, cell.price);
    top += lineHeight(13);
    painter.setFont(sharedFigureFont(changeFont(), width, changes));
    painter.setPen(ui::themed(cell.changeColor));
    drawFigure(painter, QRect(left, top, width, lineHeight(10)), Qt::AlignLeft | Qt::AlignVCenter, cell.change);
}

GroupPanel::GroupPanel(const QString &title, const MarketGroup &group, QWidget *parent)
    : QWidget(parent)
    , m_size(int(group.size()))
    , m_grid(new GroupGrid(group))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the outer layout makes this widget its owner.
    auto *panel = new ui::Panel;
    outer->addWidget(panel);

    auto *header = new ui::PanelHeader(title);
    header->addAction(ui::headerNote(QString::number(group.size())));
    panel->addWidget(header);

    m_grid->setObjectName(u"groupGrid:" + title);
    m_grid->setAccessibleName(title);
    connect(m_grid, &CellGrid::activated, this, [this](int index) { Q_EMIT symbolPicked(m_grid->symbol(index)); });
    panel->addWidget(m_grid);
    // The stretch takes spare height, which keeps the grid at the top when the panel is taller
    // than its rows.
    panel->contentLayout()->addStretch(1);
}

void GroupPanel::setQuotes(const QuoteLookup &quotes)
{
    m_grid->setQuotes(quotes);
}

void GroupPanel::setWide(bool wide)
{
    // When wide, the column count is the first of 4, 6 and 8 that holds the group in one row: 5
    // members get 6 columns. More than 8 members wrap at 8.
    if (!wide)
        m_grid->setColumns(3);
    else
        m_grid->setColumns(m_size <= 4 ? 4 : m_size <= 6 ? 6 : 8);
}

int GroupPanel::columns() const
{
    return m_grid->columns();
}

} // namespace veltroa::views
