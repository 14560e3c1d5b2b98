#pragma once

#include "ui/theme.h"

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

namespace veltroa::ui {

struct DataColumn
{
    QString title;
    bool numeric = false; // right-aligned cells, and the numeric text style for text cells
    // Above 0: drawn text cells are at most this wide and cut with "…" beyond it (a name column);
    // such a column may also narrow down to the ellipsis when the table is short of room.
    int maxTextWidth = 0;
};

// A cell the table draws itself: text in its column's style, in `color` (invalid: the table's text
// colour), cut with "…" where the column is narrower. Far cheaper than a widget per cell, so a
// table of hundreds of live rows updates and draws within a frame.
struct DataCell
{
    QString text;
    QColor color;
    Weight weight = Weight::Normal;

    friend bool operator==(const DataCell &, const DataCell &) = default;
};

// A full-width table of 12 px text that scrolls sideways when it is wider than the view. Rows are 32 px
// with a 1 px bottom border and turn --surface-2 while hovered. A cell is plain text in its column's
// style (a label, or drawn by the table) or a widget of the caller's (a coloured change, a button).
class DataTable final : public QScrollArea
{
    Q_OBJECT
public:
    explicit DataTable(QList<DataColumn> columns, QWidget *parent = nullptr);
    ~DataTable() override;

    // One cell per column; missing trailing cells stay empty. Returns the row's index.
    int addRow(const QList<QWidget *> &cells);
    int addRow(const QStringList &texts);
    // A row of drawn cells; a non-null entry of `widgets` puts that widget in its column instead.
    int addPaintedRow(const QList<DataCell> &cells, const QList<QWidget *> &widgets = {});
    // Changes a drawn cell in place.
    void setCell(int row, int column, const DataCell &cell);
    // A drawn cell as it is now (empty for a widget cell).
    DataCell cell(int row, int column) const;
    // Drops the rows from `row` on, with their widgets.
    void removeRowsFrom(int row);
    void clearRows();

    int rowCount() const;
    int columnCount() const;
    // The caller's widget, or the label showing a text cell; none for a drawn cell.
    QWidget *cellWidget(int row, int column) const;
    int hoveredRow() const;
    void setColumnStretch(int column, int stretch);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rowClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Grid;
    Grid *m_grid;
};

} // namespace veltroa::ui
