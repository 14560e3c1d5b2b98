#pragma once

#include "ui/table_model.h"
#include "ui/theme.h"

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QAccessibleInterface;

namespace veltroa::ui {

struct DataColumn
{
    QString title;
    bool numeric = false; // right-aligned cells, and the numeric text style for text cells
    // Above 0: drawn text cells are at most this wide and cut with "…" beyond it (a name column);
    // such a column may also narrow down to the ellipsis when the table is short of room.
    int maxTextWidth = 0;
    // Right-aligned cells in the plain style (a column of row buttons).
    bool rightAligned = false;
};

// A cell the table draws itself: text in its column's style (or the numeric one), in `color`
// (invalid: the table's text colour), cut with "…" where the column is narrower. Far cheaper than a
// widget per cell, so a table of hundreds of live rows updates and draws within a frame.
//
// With `action` set the cell is a button drawn by the table: `hoverColor` while the pointer is over
// it, a tooltip, and a name and description for screen readers. Actions take part in the Tab order
// in reading order (the arrow keys move between them too), show a focus ring in --accent while they
// have the keyboard focus, and Enter or Space trigger them like a click (DataTable::actionTriggered).
struct DataCell
{
    QString text{};
    QColor color{};
    Weight weight = Weight::Normal;
    bool numericStyle = false;

    bool action = false;
    QColor hoverColor{};
    QString toolTip{};
    // The name read out; the text when empty.
    QString accessibleName{};
    QString accessibleDescription{};

    friend bool operator==(const DataCell &, const DataCell &) = default;
};

// A full-width table of 12 px text that scrolls sideways when it is wider than the view. Rows are 32 px
// with a 1 px bottom border and turn --surface-2 while hovered. A cell is plain text in its column's
// style (a label, or drawn by the table), a button drawn by the table, or a widget of the caller's
// (a coloured change, a button). Assistive technology reads the column heads and every drawn cell.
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
    // Where a drawn action can be clicked, in the coordinates of widget() (the rows' area).
    QRect actionRect(int row, int column) const;
    // The action that has the keyboard focus, as {row, column}; {-1, -1} without one.
    QPair<int, int> focusedAction() const;
    int hoveredRow() const;
    void setColumnStretch(int column, int stretch);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rowClicked(int row);
    // A drawn action was clicked, or triggered with Enter or Space.
    void actionTriggered(int row, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Grid;
    class GridAccessible;
    class CellAccessible;
    static QAccessibleInterface *accessibleFor(const QString &className, QObject *object);

    Grid *m_grid;
};

} // namespace veltroa::ui
