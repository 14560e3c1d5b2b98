#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QGridLayout;

namespace veltroa::ui {

namespace metrics {
inline constexpr int dataTableHeaderHeight = 28; // the bottom border included
} // namespace metrics

struct DataColumn
{
    QString title;
    bool numeric = false; // right-aligned cells, and the numeric text style for text cells
};

// A full-width table of 12 px text that scrolls sideways when it is wider than the view. Rows are 32 px
// with a 1 px bottom border and turn --surface-2 while hovered. A cell is either plain text in its
// column's style or a widget of the caller's (a coloured change, a button).
class DataTable final : public QScrollArea
{
    Q_OBJECT
public:
    explicit DataTable(QList<DataColumn> columns, QWidget *parent = nullptr);
    ~DataTable() override;

    // One cell per column; missing trailing cells stay empty. Returns the row's index.
    int addRow(const QList<QWidget *> &cells);
    int addRow(const QStringList &texts);
    void clearRows();

    int rowCount() const;
    int columnCount() const;
    // The caller's widget, or the label showing a text cell.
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
