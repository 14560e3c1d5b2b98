// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/table_model.h"

#include <QPair>
#include <QPoint>
#include <QTableView>

#include <vector>

namespace veltroa::ui {

// A full-width table of 12 px text over a TableModel, that scrolls sideways when it is wider than
// its place and is always as tall as its rows (the page around it scrolls). The header is 28 px,
// rows are 32 px with a 1 px bottom border and turn --surface-2 while hovered. Columns take the width
// of their widest text, extra room going to the stretching columns, and do not narrow again while
// the table has rows.
//
// Action cells (the symbol link, "✕") are what the keyboard visits: Tab and Shift+Tab go through them
// in reading order before leaving the table, the arrow keys move between them, Enter or Space trigger
// them like a click; the focused one has a ring in --accent while the focus came from the keyboard.
// Screen readers see Qt's own table, each cell read by its Qt::AccessibleTextRole.
//
// A sortable table sorts by a column when its head is clicked, the other way round when clicked
// again. Tab still comes in on the first action; Up from the top row goes on to the heads (the
// action's own, else the first), where Left and Right move between them, Enter or Space sort, and
// Down or Tab go back to the rows. A screen reader hears the sorted head as "<title>, sorted
// ascending" (or descending), and the table's description says how to reach the heads.
class TableView final : public QTableView
{
    Q_OBJECT
public:
    explicit TableView(QList<TableColumn> columns, QWidget *parent = nullptr);
    ~TableView() override;

    TableModel *tableModel() const { return m_model; }
    int rowCount() const { return m_model->rowCount(); }
    int columnCount() const { return m_model->columnCount(); }
    const TableCell &cell(int row, int column) const { return m_model->cell(row, column); }

    void setColumnStretch(int column, int stretch);

    // Off by default: the rows stay in the order given.
    void setSortable(bool sortable);
    bool isSortable() const { return m_sortable; }
    // Sorts as a click would; a column without a title is not sortable.
    void sortBy(int column);
    // The head the keyboard is on, while the table has the focus; -1 otherwise.
    int focusedHeader() const;

    // Where an action can be clicked, in the viewport's coordinates; empty for any other cell.
    QRect actionRect(int row, int column) const;
    // The action that has the keyboard focus, as {row, column}; {-1, -1} without one.
    QPair<int, int> focusedAction() const;
    int hoveredRow() const { return m_hoveredRow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rowClicked(int row);
    // An action was clicked, or triggered with Enter or Space.
    void actionTriggered(int row, int column);
    // The user chose the sort, with a head's click or the keyboard (the model tells every change).
    void sortChosen(int column, Qt::SortOrder order);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Delegate;
    friend class Delegate;
    class Header;
    friend class Header;

    const TableCell &shownCell(int row, int column) const { return m_model->cell(m_model->sourceRow(row), column); }
    bool isSortableColumn(int column) const;
    int nextHeader(int from, int step) const;
    void focusHeader(int section);
    bool showsHeaderRing(int section) const;
    int accessibleHeadIndex(int section) const;

    QModelIndex actionAt(const QPoint &point) const;
    QModelIndex firstAction(bool fromEnd) const;
    QModelIndex nextAction(const QModelIndex &from, bool forward) const;
    QModelIndex neighbour(const QModelIndex &from, int key) const;
    QModelIndex focusedIndex() const;
    void moveFocus(const QModelIndex &to, bool byKeyboard);
    void trigger(const QModelIndex &action);
    void setHovered(int row, const QModelIndex &action);
    bool showsFocusRing(const QModelIndex &index) const;

    void layoutLater();
    void measureColumns() const;
    void placeColumns();

    TableModel *m_model;
    Delegate *m_delegate;
    Header *m_header = nullptr;
    bool m_sortable = false;
    // The head the keyboard is on; -1 while it is on the rows.
    int m_headerFocus = -1;
    // The given row of the focused action while the rows are reordered.
    int m_focusRowBeforeLayout = -1;
    std::vector<int> m_stretch;
    mutable std::vector<int> m_preferred;
    mutable std::vector<int> m_minimum;
    // The widest of each since the table last had no rows.
    mutable std::vector<int> m_widestPreferred;
    mutable std::vector<int> m_widestMinimum;
    mutable bool m_measured = false;
    bool m_layoutPending = false;
    QSize m_notifiedHint;

    int m_hoveredRow = -1;
    QPersistentModelIndex m_hoveredAction;
    int m_pressedRow = -1;
    QPersistentModelIndex m_pressedAction;
    bool m_keyboardFocus = false;
    QPoint m_focus{-1, -1}; // the focused action's column and row
};

} // namespace veltroa::ui
