// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "views/markets/cell_grid.h"
#include "views/markets/market_groups.h"
#include "views/markets/market_widgets.h"

namespace veltroa::views {

// Compact rows of the snapshot panel, painted as one list: per row the label over the symbol, and
// the price over the day's change in percent at the right. Clicking a row picks its symbol.
class SnapshotList final : public CellGrid
{
    Q_OBJECT
public:
    explicit SnapshotList(const MarketGroup &instruments, QWidget *parent = nullptr);

    void setQuotes(const QuoteLookup &quotes);
    // The height of a list of that many rows.
    static int heightFor(qsizetype rows);

    int indexOf(const QString &symbol) const;
    QString symbol(int index) const { return m_rows[index].instrument.symbol; }
    QString priceText(int index) const { return m_rows[index].price; }
    QString changeText(int index) const { return m_rows[index].change; }
    QColor changeColor(int index) const { return m_rows[index].changeColor; }

    QString cellName(int index) const override;
    QString cellDescription(int index) const override;

Q_SIGNALS:
    void picked(const QString &symbol);

protected:
    int rowHeight() const override;
    int cellWidthHint() const override;
    void paintCell(QPainter &painter, int index, const QRect &rect) const override;

private:
    struct Row
    {
        MarketInstrument instrument;
        QString price;
        QString change;
        QColor changeColor;
        std::optional<double> percent;
    };
    QList<Row> m_rows;
};

} // namespace veltroa::views
