// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "views/markets/cell_grid.h"
#include "views/markets/market_groups.h"
#include "views/markets/market_widgets.h"

#include <QWidget>

namespace veltroa::views {

// The cells of one instrument group, painted as one grid: per cell the label, the price as a plain
// fixed-point number and the change in percent. Treasury yields read with 3 decimals and "%"
// (ui::priceKind tells them), everything else as a rate with 4 decimals.
class GroupGrid final : public CellGrid
{
    Q_OBJECT
public:
    explicit GroupGrid(const MarketGroup &group, QWidget *parent = nullptr);

    void setQuotes(const QuoteLookup &quotes);

    int indexOf(const QString &symbol) const;
    QString symbol(int index) const { return m_cells[index].instrument.symbol; }
    QString priceText(int index) const { return m_cells[index].price; }
    QString changeText(int index) const { return m_cells[index].change; }
    QColor changeColor(int index) const { return m_cells[index].changeColor; }

    QString cellName(int index) const override;
    QString cellDescription(int index) const override;

protected:
    int rowHeight() const override;
    int cellWidthHint() const override;
    void paintCell(QPainter &painter, int index, const QRect &rect) const override;

private:
    struct Cell
    {
        MarketInstrument instrument;
        QString price;
        QString change;
        QColor changeColor;
        std::optional<double> percent;
    };
    QList<Cell> m_cells;
};

// A panel of one instrument group: its title and member count over a GroupGrid.
class GroupPanel final : public QWidget
{
    Q_OBJECT
public:
    GroupPanel(const QString &title, const MarketGroup &group, QWidget *parent = nullptr);

    void setQuotes(const QuoteLookup &quotes);
    // Columns for a window content width from 1024 px, or below it.
    void setWide(bool wide);
    int columns() const;
    GroupGrid *grid() const { return m_grid; }

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

private:
    int m_size;
    GroupGrid *m_grid;
};

} // namespace veltroa::views
