// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "views/markets/cell_grid.h"

#include <QList>
#include <QWidget>

#include <array>

class QLabel;

namespace veltroa::views {

// The rows of a movers table painted as one list, in the data table's look: column heads "Sym",
// "Name", "Last" and "%", then per item its symbol (a link that picks it), name, last price and
// change in percent. A screen reader hears a row as one phrase.
class MoversList final : public CellGrid
{
    Q_OBJECT
public:
    explicit MoversList(QWidget *parent = nullptr);

    void setItems(const QList<service::Quote> &items);

    int rowCount() const { return cellCount(); }
    QString symbol(int row) const { return m_rows[row].symbol; }
    QString name(int row) const { return m_rows[row].name; }
    QString lastText(int row) const { return m_rows[row].last; }
    QString changeText(int row) const { return m_rows[row].change; }
    QColor changeColor(int row) const { return m_rows[row].changeColor; }
    // Where the symbol link of a row is.
    QRect symbolRect(int row) const;
    // The row whose symbol is under the mouse, or -1.
    int hoveredSymbol() const { return m_hoveredSymbol; }

    QString cellName(int index) const override;
    QString cellDescription(int index) const override;

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

protected:
    int rowHeight() const override;
    int cellWidthHint() const override;
    int headerHeight() const override;
    void paintHeader(QPainter &painter, const QRect &rect) const override;
    void paintCell(QPainter &painter, int index, const QRect &rect) const override;
    bool isClickTarget(int index, const QPoint &position) const override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Row
    {
        QString symbol;
        QString name;
        QString last;
        QString change;
        QColor changeColor;
        QString spoken;
    };
    // Column widths for a width: the symbol, last and change columns as wide as their widest
    // content, the name column the rest.
    std::array<int, 4> columnWidths(int width) const;
    std::array<int, 4> preferredWidths() const;
    void setHoveredSymbol(int row);

    QList<Row> m_rows;
    std::array<int, 4> m_columns{};
    int m_hoveredSymbol = -1;
};

// One list of the day's movers in a panel: its title and item count over a MoversList, and
// "Unavailable." when the list is empty.
class MoversTable final : public QWidget
{
    Q_OBJECT
public:
    explicit MoversTable(const QString &title, QWidget *parent = nullptr);

    void setItems(const QList<service::Quote> &items);

    QString countText() const;
    MoversList *list() const { return m_list; }
    bool showsUnavailable() const;
    // The height of a table with no items, as one is built.
    static int emptyHeight();

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

private:
    QLabel *m_count;
    MoversList *m_list;
    QWidget *m_unavailable;
};

} // namespace veltroa::views
