// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/theme.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace veltroa::ui {

namespace metrics {
inline constexpr int dataTableHeaderHeight = 28; // the bottom border included
} // namespace metrics

struct TableColumn
{
    QString title;
    bool numeric = false; // right-aligned cells in the numeric text style
    // Above 0: cell texts are at most this wide and cut with "…" beyond it (a name column); such a
    // column may also narrow down to the ellipsis when the table is short of room.
    int maxTextWidth = 0;
    // Right-aligned cells in the plain style (a column of row buttons).
    bool rightAligned = false;
};

// One cell: text in its column's style (or the numeric one), in `color` (invalid: the table's text
// colour), cut with "…" where the column is narrower.
//
// With `action` set the cell is a button: `hoverColor` while the pointer is over it, a tooltip, and
// a name and description for screen readers. Actions are what the keyboard moves between.
struct TableCell
{
    QString text{};
    QColor color{};
    Weight weight = Weight::Normal;
    bool numericStyle = false;

    bool action = false;
    QColor hoverColor{};
    QString toolTip{};
    // What a screen reader says for the cell; the text when empty.
    QString accessibleName{};
    QString accessibleDescription{};
    // The figure the text shows, by which a numeric column sorts; missing (like "—") sorts last.
    std::optional<double> sortValue{};

    friend bool operator==(const TableCell &, const TableCell &) = default;
};

// Rows of cells for a TableView. Changes are gathered and told to the view once per pass of the
// event loop, as one dataChanged for each run of changed rows, over the columns that changed in it:
// a quotes answer for hundreds of rows then costs one repaint, not one per cell.
//
// Rows may be shown sorted by one column: a numeric column by its cells' sortValue, any other by
// text. Cells without a value ("—", or empty) come last in either direction; rows that tie keep
// the order they were given in. The setters and cell() take the rows as given; the item model's
// indexes are the rows as shown (sourceRow() and shownRow() map between them).
class TableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        ActionRole = Qt::UserRole + 1, // bool: the cell is a button
        HoverColorRole, // QColor: an action's text while the pointer is over it
        TextWidthRole, // int: the text's width in its font, unelided
    };
    // Header role: the column's sort, as SortState.
    static constexpr int SortRole = Qt::UserRole + 10;
    enum class SortState { None, Ascending, Descending };
    Q_ENUM(SortState)

    explicit TableModel(QList<TableColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const TableColumn &column(int column) const { return m_columns[column]; }
    const QList<TableColumn> &columns() const { return m_columns; }

    // Adds empty rows at the end, or drops rows from the end, to reach `count`.
    void setRowCount(int count);
    // Replaces every row at once.
    void setRows(const QList<QList<TableCell>> &rows);
    // Changes one row's cells in place (missing trailing cells become empty).
    void setRow(int row, const QList<TableCell> &cells);
    void setCell(int row, int column, const TableCell &cell);

    const TableCell &cell(int row, int column) const;
    int textWidth(int row, int column) const;
    QFont font(int row, int column) const;

    // Tells the view now what changed since the last time, instead of on the next pass.
    void flushChanges();

    // Shows the rows ordered by `column`; a column out of range shows them as given.
    void setSort(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    int sourceRow(int shownRow) const;
    int shownRow(int sourceRow) const;

Q_SIGNALS:
    // A text's width changed, so the columns may want other widths (sent before dataChanged; rows
    // added, dropped or replaced may change them too).
    void textWidthsChanged();

private:
    struct Cell
    {
        TableCell cell;
        int width = 0;
    };
    struct CellFont
    {
        QFont font;
        qreal advance = 0; // the one advance of every glyph in a monospaced font, else 0
    };

    const CellFont &fontFor(int column, const TableCell &cell) const;
    int measure(int column, const TableCell &cell) const;
    bool store(int row, int column, const TableCell &cell);
    void markChanged(int row, int column);
    const Cell &shown(const QModelIndex &index) const;
    std::vector<int> sortedOrder() const;
    // Moves the rows to `order` (shown row to given row), telling the view as a layout change.
    void reorder(std::vector<int> order);

    QList<TableColumn> m_columns;
    std::vector<std::vector<Cell>> m_rows;
    mutable std::map<std::pair<bool, int>, CellFont> m_fonts;

    // The columns changed in each row since the last flush, as [first, last]; {-1, -1} for none.
    std::vector<std::pair<int, int>> m_changed;
    std::vector<int> m_changedRows;
    bool m_widthsChanged = false;
    bool m_flushPending = false;

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Shown row to given row, and back; empty while the rows show as given.
    std::vector<int> m_order;
    std::vector<int> m_position;
    bool m_resortPending = false;
};

} // namespace veltroa::ui
