/*
 * Lays out a header row and body rows of fixed height in one grid widget inside a scroll area that
 * scrolls only sideways. The outer table forwards its calls to that grid and asks for a new layout
 * whenever rows change, because its own height follows from the row count. The grid keeps the body
 * cells by row and is the one place that knows which row is hovered or pressed. Cells report the
 * pointer entering them through an event filter, while clicks they don't handle reach the grid,
 * which turns a press and release on one row into a signal.
 */
#include "ui/data_table.h"

#include "ui/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <vector>

namespace veltroa::ui {

namespace {

constexpr int kHeaderHeight = metrics::dataTableHeaderHeight;
constexpr int kRowHeight = 32;    // the row's bottom border comes under it
constexpr int kCellPadding = 12;
constexpr int kTextPx = 12;

class HeaderCell final : public QWidget
{
public:
    // The font is set before any size is asked for, since the width hint measures the title with
    // it.
    HeaderCell(QString title, bool numeric, QWidget *parent)
        : QWidget(parent), m_title(std::move(title)), m_numeric(numeric)
    {
        setFont(labelFont());
        setAccessibleName(m_title);
        setFixedHeight(kHeaderHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // A title 50 px wide asks for 50 + 2 * 12 = 74 px. The same value serves as the minimum,
        // so a column never gets narrower than its heading.
        return {fontMetrics().horizontalAdvance(m_title) + 2 * kCellPadding, kHeaderHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ThemePalette::color(PaletteRole::Surface));
        painter.fillRect(0, height() - 1, width(), 1, ThemePalette::color(PaletteRole::Border));
        painter.setPen(ThemePalette::color(PaletteRole::Fg3));
        // The last pixel row is left out so that the text is centred in the area above the border
        // line.
        const QRect text = rect().adjusted(kCellPadding, 0, -kCellPadding, -1);
        painter.drawText(text, Qt::AlignVCenter | Qt::TextSingleLine | (m_numeric ? Qt::AlignRight : Qt::AlignLeft),
                         m_title);
    }

private:
    QString m_title;
    bool m_numeric;
};

// Holds one body cell's content with the cell's padding and alignment; the row's border is painted
// by the grid in the pixel row under it.
class BodyCell final : public QWidget
{
public:
    // Adding the content to the layout makes it a child of this cell, so deleting the cell deletes
    // the content too. A null content gives an empty cell that still holds the row's height and
    // takes part in hovering.
    BodyCell(QWidget *content, bool numeric, QWidget *parent) : QWidget(parent), m_content(content)
    {
        setFixedHeight(kRowHeight + 1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the content off the border, leaving 32 of the cell's 33 px.
        layout->setContentsMargins(kCellPadding, 0, kCellPadding, 1);
        if (!content)
            return;
        // The table's text size, set on the content itself; family and weight stay the caller's.
        QFont font = content->font();
        font.setPixelSize(kTextPx);
        content->setFont(font);
        layout->addWidget(content, 0, Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

// The label has no parent yet; it gets one when it is placed in a body cell. Plain text format
// keeps markup in the string from being interpreted.
QLabel *textCell(const QString &text, bool numeric)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setText(text);
    label->setFont(numeric ? numFont(kTextPx) : bodyFont(kTextPx));
    return label;
}

} // namespace

class DataTable::Grid final : public QWidget
{
public:
    Grid(QList<DataColumn> columns, DataTable *table)
        : m_table(table), m_columns(std::move(columns)), m_layout(new QGridLayout(this))
    {
        setObjectName(QStringLiteral("dataTableGrid"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        for (int column = 0; column < m_columns.size(); ++column) {
            auto *cell = new HeaderCell(m_columns[column].title, m_columns[column].numeric, this);
            cell->installEventFilter(this);
            m_layout->addWidget(cell, 0, column);
        }
    }

    // Takes ownership of all widgets passed in and returns the index of the new row. Layout row 0
    // holds the headings, so body row 0 sits in layout row 1, and so on.
    int addRow(const QList<QWidget *> &cells)
    {
        const int row = int(m_rows.size());
        std::vector<BodyCell *> bodyCells;
        for (int column = 0; column < m_columns.size(); ++column) {
            auto *cell = new BodyCell(column < cells.size() ? cells[column] : nullptr, m_columns[column].numeric, this);
            cell->installEventFilter(this);
            m_layout->addWidget(cell, row + 1, column);
            // A child added to a visible parent starts hidden, and the layout counts hidden
            // widgets as empty. Showing it here lets the size hint include the new row straight
            // away.
            cell->show();
            bodyCells.push_back(cell);
        }
        // Widgets beyond the last column have no cell to own them, so they are deleted here rather
        // than leaked.
        for (qsizetype extra = m_columns.size(); extra < cells.size(); ++extra)
            delete cells[extra];
        m_rows.push_back(std::move(bodyCells));
        return row;
    }

    void clearRows()
    {
        // A deleted cell leaves the layout by itself, so the next row added starts again at layout
        // row 1.
        for (const auto &cells : m_rows) {
            for (BodyCell *cell : cells)
                delete cell;
        }
        m_rows.clear();
        // The hovered index would otherwise refer to a row that is gone.
        setHovered(-1);
    }

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    bool isNumeric(int column) const { return m_columns[column].numeric; }
    int hoveredRow() const { return m_hovered; }
    QGridLayout *grid() const { return m_layout; }

    QWidget *cellWidget(int row, int column) const
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return m_rows[std::size_t(row)][std::size_t(column)]->content();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Entering a heading gives -1 and so ends the hover. The event is only observed; returning
        // false lets the cell handle it as usual.
        if (event->type() == QEvent::Enter)
            setHovered(rowOf(watched));
        return false;
    }

    // Moving onto a child cell doesn't count as leaving the grid, so this runs only when the
    // pointer goes outside it.
    void leaveEvent(QEvent *) override { setHovered(-1); }

    // Plain cells and labels ignore mouse presses, which then arrive here in grid coordinates. A
    // widget that accepts the press, such as a button, keeps the click to itself. Any other button
    // stores -1 and cancels a pending click.
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint().y());
        // Pressing on row 2 and releasing on row 3 does nothing. The grid is still used after the
        // signal, so a connected slot must not delete the table directly.
        if (event->button() == Qt::LeftButton && row >= 0 && row == m_pressed)
            Q_EMIT m_table->rowClicked(row);
        m_pressed = -1;
    }

    // Runs before the child cells paint. They draw no background of their own, so the hover fill
    // and the border show through them. The border comes after the fill, which covers its pixel
    // row as well.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int row = 0; row < rowCount(); ++row) {
            const QRect cells = rowRect(row);
            if (row == m_hovered)
                painter.fillRect(cells, ThemePalette::color(PaletteRole::Surface2));
            painter.fillRect(0, cells.bottom(), width(), 1, ThemePalette::color(PaletteRole::Border));
        }
    }

private:
    // Uses the position the layout gave the row's first cell, so the table needs at least one
    // column. The width is the grid's, not the cell's.
    QRect rowRect(int row) const
    {
        const QWidget *first = m_rows[std::size_t(row)].front();
        return {0, first->y(), width(), first->height()};
    }

    int rowAt(int y) const
    {
        for (int row = 0; row < rowCount(); ++row) {
            const QRect cells = rowRect(row);
            if (y >= cells.top() && y <= cells.bottom())
                return row;
        }
        return -1;
    }

    int rowOf(QObject *cell) const
    {
        for (int row = 0; row < rowCount(); ++row) {
            for (const BodyCell *candidate : m_rows[std::size_t(row)]) {
                if (candidate == cell)
                    return row;
            }
        }
        return -1; // a header cell
    }

    void setHovered(int row)
    {
        // Moving between cells of one row causes no repaint.
        if (row == m_hovered)
            return;
        m_hovered = row;
        update();
    }

    DataTable *m_table;
    QList<DataColumn> m_columns;
    QGridLayout *m_layout;
    std::vector<std::vector<BodyCell *>> m_rows;
    int m_hovered = -1;
    int m_pressed = -1;
};

DataTable::DataTable(QList<DataColumn> columns, QWidget *parent)
    : QScrollArea(parent), m_grid(new Grid(std::move(columns), this))
{
    setObjectName(QStringLiteral("dataTable"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The fixed vertical policy and the height hint make the table as tall as its rows, so there
    // is nothing to scroll vertically.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    // The scroll area takes ownership of the grid.
    setWidget(m_grid);
}

DataTable::~DataTable() = default;

int DataTable::addRow(const QList<QWidget *> &cells)
{
    const int row = m_grid->addRow(cells);
    updateGeometry();
    return row;
}

int DataTable::addRow(const QStringList &texts)
{
    QList<QWidget *> cells;
    // Surplus texts are dropped before a label is made for them; missing ones become empty cells
    // in the other overload.
    for (int column = 0; column < texts.size() && column < columnCount(); ++column)
        cells.append(textCell(texts[column], m_grid->isNumeric(column)));
    return addRow(cells);
}

void DataTable::clearRows()
{
    m_grid->clearRows();
    updateGeometry();
}

int DataTable::rowCount() const
{
    return m_grid->rowCount();
}

int DataTable::columnCount() const
{
    return m_grid->columnCount();
}

QWidget *DataTable::cellWidget(int row, int column) const
{
    return m_grid->cellWidget(row, column);
}

int DataTable::hoveredRow() const
{
    return m_grid->hoveredRow();
}

void DataTable::setColumnStretch(int column, int stretch)
{
    m_grid->grid()->setColumnStretch(column, stretch);
}

QSize DataTable::sizeHint() const
{
    // As tall as the rows, plus the scroll bar while the table is wider than the view.
    const bool scrolls = m_grid->minimumSizeHint().width() > width();
    // A grid that needs 700 px in a 600 px view gets the bar's height added, so the bar doesn't
    // cover the last row.
    const int barHeight = scrolls ? horizontalScrollBar()->sizeHint().height() : 0;
    return {m_grid->sizeHint().width(), m_grid->sizeHint().height() + barHeight};
}

QSize DataTable::minimumSizeHint() const
{
    // No minimum width, since a narrow table can scroll, but the full height is always required.
    return {0, sizeHint().height()};
}

void DataTable::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The height hint depends on the current width: crossing the point where the scroll bar
    // appears changes it, so the parent layout has to ask again.
    updateGeometry();
}

} // namespace veltroa::ui
