// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/change_text.h"
#include "views/markets/cell_grid.h"
#include "views/markets/market_groups.h"
#include "views/markets/market_widgets.h"

namespace veltroa::views {

// The strip of index tiles, painted as one grid: per tile the label and symbol, the price in the
// quote's currency and the day's change. Clicking a tile picks its symbol.
class IndexStrip final : public CellGrid
{
    Q_OBJECT
public:
    explicit IndexStrip(const MarketGroup &group, QWidget *parent = nullptr);

    // Tiles whose instrument has no quote show "—".
    void setQuotes(const QuoteLookup &quotes);

    int indexOf(const QString &symbol) const;
    QString symbol(int index) const { return m_tiles[index].instrument.symbol; }
    QString label(int index) const { return m_tiles[index].instrument.label; }
    QString priceText(int index) const { return m_tiles[index].price; }
    const ui::ChangeParts &change(int index) const { return m_tiles[index].change; }

    QString cellName(int index) const override;
    QString cellDescription(int index) const override;

Q_SIGNALS:
    void picked(const QString &symbol);

protected:
    int rowHeight() const override;
    int cellWidthHint() const override;
    void paintCell(QPainter &painter, int index, const QRect &rect) const override;

private:
    struct Tile
    {
        MarketInstrument instrument;
        QString price;
        std::optional<double> absolute;
        std::optional<double> percent;
        ui::ChangeParts change;
    };
    QList<Tile> m_tiles;
};

} // namespace veltroa::views
