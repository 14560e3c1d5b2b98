// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "views/markets/cell_grid.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace veltroa::views {

struct HeatCell
{
    QString label;
    QString sub; // shown under the label when not empty
    std::optional<QString> symbol; // a cell without one cannot be picked
    std::optional<double> value; // a change in percent units: 1.5 is +1.5 %
};

// The background of a cell: the gain or loss colour over --surface, stronger with the size of the
// move, full (35 %) from |value| >= scale. Zero, absent and NaN give plain --surface.
QColor heatTint(std::optional<double> value, double scale);

// Cells in a grid of equal columns coloured by the size of their change, painted as one widget.
// With picking on, a cell that has a symbol is a button: outlined on hover, picked on click.
class HeatGrid final : public CellGrid
{
    Q_OBJECT
public:
    HeatGrid(int columns, double scale, bool pickable, QWidget *parent = nullptr);

    void setCells(const QList<HeatCell> &cells);
    const HeatCell &cell(int index) const { return m_cells[index]; }
    int indexOf(const QString &symbol) const;
    QString valueText(int index) const;
    QColor tint(int index) const;

    QString cellName(int index) const override;
    QString cellDescription(int index) const override;
    bool isCellActive(int index) const override;

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

protected:
    int rowHeight() const override;
    int cellWidthHint() const override;
    QColor cellBackground(int index) const override;
    void paintCell(QPainter &painter, int index, const QRect &rect) const override;

private:
    QList<HeatCell> m_cells;
    double m_scale;
    bool m_pickable;
};

} // namespace veltroa::views
