#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace veltroa::views {

class TileGrid;

struct HeatCell
{
    QString label;
    QString sub;                       // shown under the label when not empty
    std::optional<QString> symbol;     // a cell without one cannot be picked
    std::optional<double> value;       // a change in percent units: 1.5 is +1.5 %
};

// The background of a cell: the gain or loss colour over --surface, stronger with the size of the
// move, full (35 %) from |value| >= scale. Zero, absent and NaN give plain --surface.
QColor heatTint(std::optional<double> value, double scale);

// One painted cell of a HeatGrid.
class HeatCellWidget final : public QWidget
{
    Q_OBJECT
public:
    HeatCellWidget(const HeatCell &cell, double scale, QWidget *parent = nullptr);

    void setCell(const HeatCell &cell);
    const HeatCell &cell() const { return m_cell; }
    QString valueText() const;
    QColor tint() const;
    bool isPickable() const;
    void setPickable(bool pickable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void picked(const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isHighlighted() const;

    HeatCell m_cell;
    double m_scale;
    bool m_pickable = false;
    bool m_pressed = false;
};

// Cells in a grid of equal columns coloured by the size of their change. With picking on, a cell
// that has a symbol is a button: outlined on hover, picked on click.
class HeatGrid final : public QWidget
{
    Q_OBJECT
public:
    HeatGrid(int columns, double scale, bool pickable, QWidget *parent = nullptr);

    // Keeps the cell widgets when the cells are the same in number, so a refresh only repaints.
    void setCells(const QList<HeatCell> &cells);
    int cellCount() const;
    HeatCellWidget *cellWidget(int index) const;

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

private:
    TileGrid *m_grid;
    double m_scale;
    bool m_pickable;
};

} // namespace veltroa::views
