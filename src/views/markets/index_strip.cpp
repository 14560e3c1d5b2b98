// SPDX-License-Identifier: Apache-2.0
#include "views/markets/index_strip.h"

#include "ui/format.h"
#include "ui/spoken.h"

#include <QPainter>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Paints one tile per instrument of a group: label and symbol on the first line, then the price,
// then the change. Tiles are created once, in group order, and that order is the cell index.
// setQuotes overwrites their figures in place, and painting, the width hint and the spoken name
// read what it stored. The change is kept both as raw numbers, for speech, and as prepared parts,
// for painting, so the two must be updated together. Activating a tile emits its symbol.
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kGap = 8;
constexpr int kPriceGap = 4;
constexpr int kChangeGap = 2;

QFont labelFont()
{
    return ui::bodyFont(11, ui::Weight::Medium);
}

QFont symbolFont()
{
    return ui::numFont(10);
}

QFont priceFont()
{
    return ui::numFont(16);
}

QFont changeFont()
{
    return ui::numFont(11);
}

} // namespace

IndexStrip::IndexStrip(const MarketGroup &group, QWidget *parent)
    : CellGrid(4, parent)
{
    setFade(true);
    // Tiles start with the values setQuotes gives a symbol it cannot find, so the strip can be
    // painted before quotes arrive.
    for (const MarketInstrument &instrument : group)
        m_tiles.append({instrument, ui::MissingValue, std::nullopt, std::nullopt, ui::changeParts({}, {})});
    setCellCount(int(m_tiles.size()));
    connect(this, &CellGrid::activated, this, [this](int index) { Q_EMIT picked(symbol(index)); });
}

void IndexStrip::setQuotes(const QuoteLookup &quotes)
{
    for (Tile &tile : m_tiles) {
        const auto found = quotes.constFind(tile.instrument.symbol);
        // A symbol absent from the lookup loses its earlier figures; nothing is carried over from
        // the previous call.
        if (found == quotes.constEnd()) {
            tile.price = ui::MissingValue;
            tile.absolute = tile.percent = std::nullopt;
        } else {
            // A quote without a currency is formatted with an empty currency string.
            tile.price = ui::formatPrice(found->regularMarketPrice.toOptional(), tile.instrument.symbol,
                                         found->currency.value_or(QString()));
            tile.absolute = found->regularMarketChange.toOptional();
            tile.percent = found->regularMarketChangePercent.toOptional();
        }
        // Runs for found and missing quotes alike, so the painted parts cannot lag behind the
        // numbers.
        tile.change = ui::changeParts(tile.absolute, tile.percent);
    }
    update();
}

// Gives the first match, or -1, which must not be passed on to symbol().
int IndexStrip::indexOf(const QString &symbol) const
{
    for (int index = 0; index < m_tiles.size(); ++index) {
        if (m_tiles[index].instrument.symbol == symbol)
            return index;
    }
    return -1;
}

QString IndexStrip::cellName(int index) const
{
    const Tile &tile = m_tiles[index];
    QStringList parts{tile.instrument.label, ui::spokenFigure(tile.price, QStringLiteral("price"))};
    // Speech follows what is painted: a part whose text is empty is left out. With only a percent
    // present, the phrase has label, price and percent.
    if (!tile.change.absolute.isEmpty())
        parts << ui::spokenChange(tile.absolute, false);
    if (!tile.change.percent.isEmpty())
        parts << ui::spokenSignedPercent(tile.percent);
    // With neither part, the missing change is spoken once rather than once per part.
    if (tile.change.absolute.isEmpty() && tile.change.percent.isEmpty())
        parts << ui::spokenChange(std::nullopt, false);
    return ui::spokenPhrase(parts);
}

QString IndexStrip::cellDescription(int index) const
{
    return symbol(index);
}

int IndexStrip::rowHeight() const
{
    // Mirrors the steps of paintCell: 26 px of padding and gaps (10 + 4 + 2 + 10) plus lines for
    // sizes 11, 16 and 11. A step changed in one place must change in the other.
    return kPadY + lineHeight(11) + kPriceGap + lineHeight(16) + kChangeGap + lineHeight(11) + kPadY;
}

int IndexStrip::cellWidthHint() const
{
    int widest = 0;
    // A tile needs the wider of its first line and its price. The change is not measured here;
    // paintCell fits it to the width it gets.
    for (const Tile &tile : m_tiles) {
        widest = std::max(widest,
                          QFontMetrics(labelFont()).horizontalAdvance(tile.instrument.label) + kGap
                              + labelTextSize(symbolFont(), tile.instrument.symbol).width());
        widest = std::max(widest, labelTextSize(priceFont(), tile.price).width());
    }
    return widest + 2 * kPadX;
}

void IndexStrip::paintCell(QPainter &painter, int index, const QRect &rect) const
{
    const Tile &tile = m_tiles[index];
    const int left = rect.left() + kPadX;
    const int width = rect.width() - 2 * kPadX;
    int top = rect.top() + kPadY;

    // First line: the label, cut with "…", and the symbol at the right, both centred on the line.
    const int line = lineHeight(11);
    // Measured first because the symbol is drawn whole and the label gets what is left: 150 px
    // with a 40 px symbol leaves 102 for the label after the gap.
    const QSize symbolSize = labelTextSize(symbolFont(), tile.instrument.symbol);
    painter.setFont(symbolFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    // Half the height difference centres the smaller text: 12 px in a 16 px line starts 2 px down.
    painter.drawText(QRect(left + width - symbolSize.width(), top + (line - symbolSize.height()) / 2,
                           symbolSize.width(), symbolSize.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, tile.instrument.symbol);
    painter.setFont(labelFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    drawFittedText(painter, QRect(left, top, std::max(0, width - symbolSize.width() - kGap), line),
                   Qt::AlignLeft | Qt::AlignVCenter, tile.instrument.label);
    top += line + kPriceGap;

    QStringList prices;
    // Prices of all tiles are compared, so the widest one sets the font size for the whole strip.
    for (const Tile &each : m_tiles)
        prices << each.price;
    painter.setFont(sharedFigureFont(priceFont(), width, prices));
    drawFigure(painter, QRect(left, top, width, lineHeight(16)), Qt::AlignLeft | Qt::AlignVCenter, tile.price);
    top += lineHeight(16) + kChangeGap;

    // The change may run into the tile's right-hand inset before it is drawn smaller.
    painter.setFont(figureFont(changeFont(), width + kPadX,
                               [&tile](const QFont &fitted) { return tile.change.width(QFontMetrics(fitted)); }));
    // Read after the font is set, since the fitted font may be smaller than changeFont() and its
    // height and ascent place the text.
    const QFontMetrics metrics = painter.fontMetrics();
    // The vertical position passed is a baseline: in a 15 px line, a font 13 px high with an
    // ascent of 10 is drawn at top + 1 + 10.
    tile.change.paint(painter, left, top + (lineHeight(11) - metrics.height()) / 2 + metrics.ascent());
}

} // namespace veltroa::views
