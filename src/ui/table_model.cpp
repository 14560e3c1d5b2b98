// SPDX-License-Identifier: Apache-2.0
#include "ui/table_model.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace veltroa::ui {

namespace {

constexpr int kTextPx = 12;
// No column is negative, so a first value below 0 is enough to tell a row with nothing pending.
constexpr std::pair<int, int> kUnchanged{-1, -1};

const TableCell &emptyCell()
{
    // Static because cell() returns a reference, which must still be valid after the call for a
    // position outside the table.
    static const TableCell empty;
    return empty;
}

} // namespace

TableModel::TableModel(QList<TableColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
{
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no rows; the same goes for columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Cell &stored = m_rows[std::size_t(index.row())][std::size_t(index.column())];
    const TableCell &cell = stored.cell;
    const TableColumn &column = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ForegroundRole:
        // An invalid colour is passed on as an empty variant, which tells the reader that the cell
        // sets none.
        return cell.color.isValid() ? QVariant(cell.color) : QVariant();
    case Qt::FontRole:
        return fontFor(index.column(), cell).font;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (column.numeric || column.rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ToolTipRole:
        return cell.toolTip.isEmpty() ? QVariant() : QVariant(cell.toolTip);
    case Qt::AccessibleTextRole:
        return cell.accessibleName.isEmpty() ? cell.text : cell.accessibleName;
    case Qt::AccessibleDescriptionRole:
        return cell.accessibleDescription.isEmpty() ? QVariant() : QVariant(cell.accessibleDescription);
    case ActionRole:
        return cell.action;
    case HoverColorRole:
        return cell.hoverColor.isValid() ? QVariant(cell.hoverColor) : QVariant();
    case TextWidthRole:
        // Measured when the cell was stored, so reading it costs no text shaping.
        return stored.width;
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const TableColumn &column = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::TextAlignmentRole:
        // Unlike the cells, the title looks at numeric alone: a column with just rightAligned set
        // keeps its title on the left.
        return QVariant::fromValue(Qt::AlignVCenter | (column.numeric ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    // Only the actions can be current; the figures are read, not visited.
    return cell(index.row(), index.column()).action ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

// Keeps m_rows and m_changed at the same length, since both are indexed by row. Going from 5 rows
// to 3 announces the removal of rows 3 and 4; a negative count empties the table, and an equal one
// sends no signal.
void TableModel::setRowCount(int count)
{
    count = std::max(count, 0);
    const int now = rowCount();
    if (count > now) {
        beginInsertRows({}, now, count - 1);
        m_rows.resize(std::size_t(count), std::vector<Cell>(std::size_t(m_columns.size())));
        m_changed.resize(std::size_t(count), kUnchanged);
        endInsertRows();
    } else if (count < now) {
        beginRemoveRows({}, count, now - 1);
        m_rows.resize(std::size_t(count));
        m_changed.resize(std::size_t(count));
        // Rows that are gone must leave the pending list too, because flushChanges uses its
        // numbers to index m_changed.
        std::erase_if(m_changedRows, [count](int row) { return row >= count; });
        endRemoveRows();
    }
}

void TableModel::setRows(const QList<QList<TableCell>> &rows)
{
    beginResetModel();
    m_rows.assign(std::size_t(rows.size()), std::vector<Cell>(std::size_t(m_columns.size())));
    m_changed.assign(std::size_t(rows.size()), kUnchanged);
    // The reset makes the view read everything again, so older pending changes are dropped. A
    // flush already queued still runs and finds nothing to tell for them.
    m_changedRows.clear();
    for (int row = 0; row < int(rows.size()); ++row) {
        // Cells beyond the last column are ignored, and missing ones stay empty.
        for (int column = 0; column < columnCount() && column < rows[row].size(); ++column)
            store(row, column, rows[row][column]);
    }
    // store() raises this flag while filling the rows, but the reset already announces the new
    // content.
    m_widthsChanged = false;
    endResetModel();
}

void TableModel::setRow(int row, const QList<TableCell> &cells)
{
    // Going through setCell means that just the cells that differ are marked as changed.
    for (int column = 0; column < columnCount(); ++column)
        setCell(row, column, column < cells.size() ? cells[column] : TableCell{});
}

void TableModel::setCell(int row, int column, const TableCell &cell)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (store(row, column, cell))
        markChanged(row, column);
}

// The reference points into the row storage, so it must not be held across a change of the rows.
const TableCell &TableModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return emptyCell();
    return m_rows[std::size_t(row)][std::size_t(column)].cell;
}

int TableModel::textWidth(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return 0;
    return m_rows[std::size_t(row)][std::size_t(column)].width;
}

QFont TableModel::font(int row, int column) const
{
    // The column must exist, as fontFor looks it up without a check. A row out of range gives the
    // column's font in normal weight.
    return fontFor(column, cell(row, column)).font;
}

// Returns whether the cell differed from the stored one. The callers check the position first, and
// marking the change is left to them, since setRows has no need of it.
bool TableModel::store(int row, int column, const TableCell &cell)
{
    Cell &stored = m_rows[std::size_t(row)][std::size_t(column)];
    if (stored.cell == cell)
        return false;
    // Within one column the width depends on these three fields alone, so a new colour or tooltip
    // keeps the measured width.
    const bool sameText = stored.cell.text == cell.text && stored.cell.weight == cell.weight
        && stored.cell.numericStyle == cell.numericStyle;
    const int width = sameText ? stored.width : measure(column, cell);
    if (width != stored.width)
        m_widthsChanged = true;
    stored.width = width;
    stored.cell = cell;
    return true;
}

void TableModel::markChanged(int row, int column)
{
    auto &[first, last] = m_changed[std::size_t(row)];
    // A row enters the list on its first change only, so the list holds no duplicates. Changes in
    // columns 4 and then 1 widen the range to [1, 4], which also covers the untouched columns
    // between.
    if (first < 0) {
        first = last = column;
        m_changedRows.push_back(row);
    } else {
        first = std::min(first, column);
        last = std::max(last, column);
    }
    // One queued call serves all changes made before it runs.
    if (!m_flushPending) {
        m_flushPending = true;
        QMetaObject::invokeMethod(this, &TableModel::flushChanges, Qt::QueuedConnection);
    }
}

void TableModel::flushChanges()
{
    // Must be cleared, or later changes would never queue another flush. When this is called
    // directly, the queued call still comes and handles whatever has changed since.
    m_flushPending = false;
    if (m_widthsChanged) {
        m_widthsChanged = false;
        Q_EMIT textWidthsChanged();
    }
    if (m_changedRows.empty())
        return;
    // Rows are listed in the order they changed; the search for runs below needs them ascending.
    std::sort(m_changedRows.begin(), m_changedRows.end());
    // One signal for each run of adjacent rows, over the columns changed in any of them.
    std::size_t at = 0;
    while (at < m_changedRows.size()) {
        const int top = m_changedRows[at];
        int bottom = top;
        // A copy, so resetting the row's entry on the next line leaves the range intact. With rows
        // 2, 3 and 7 changed over columns [1, 1], [3, 4] and [0, 0], two signals go out: rows 2 to
        // 3 over columns 1 to 4, then row 7 over column 0.
        auto [first, last] = m_changed[std::size_t(top)];
        m_changed[std::size_t(top)] = kUnchanged;
        while (++at < m_changedRows.size() && m_changedRows[at] == bottom + 1) {
            bottom = m_changedRows[at];
            first = std::min(first, m_changed[std::size_t(bottom)].first);
            last = std::max(last, m_changed[std::size_t(bottom)].second);
            m_changed[std::size_t(bottom)] = kUnchanged;
        }
        Q_EMIT dataChanged(index(top, first), index(bottom, last));
    }
    m_changedRows.clear();
}

const TableModel::CellFont &TableModel::fontFor(int column, const TableCell &cell) const
{
    const bool numeric = m_columns[column].numeric || cell.numericStyle;
    // Fonts are built on first use and kept for the model's life, one for each pair of style and
    // weight. References to map entries stay valid when others are added, so the result can be
    // returned by reference.
    const auto [found, added] = m_fonts.try_emplace({numeric, int(cell.weight)});
    if (added) {
        CellFont &entry = found->second;
        entry.font = numeric ? numFont(kTextPx, cell.weight) : bodyFont(kTextPx, cell.weight);
        const QFontMetricsF metrics(entry.font);
        const QString sample = QStringLiteral(" $,.-+%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        const qreal first = metrics.horizontalAdvance(sample.at(0));
        // The font's own fixed-pitch flag is not enough: each sample character must have the
        // advance of the first, and the whole string must be as wide as their sum, which kerning
        // or ligatures could upset. Otherwise the advance is 0 and measure() shapes every text.
        const bool fixed = QFontInfo(entry.font).fixedPitch()
            && std::all_of(sample.begin(), sample.end(),
                           [&](QChar c) { return qFuzzyCompare(metrics.horizontalAdvance(c), first); })
            && qFuzzyCompare(metrics.horizontalAdvance(sample), first * sample.size());
        entry.advance = fixed ? first : 0;
    }
    return found->second;
}

// Rounds up to whole pixels so that the column is not a fraction too narrow for its text: six
// characters with an advance of 7.2 make 43.2 and give 44.
int TableModel::measure(int column, const TableCell &cell) const
{
    if (cell.text.isEmpty())
        return 0;
    const CellFont &font = fontFor(column, cell);
    // In a font of one advance for every glyph, printable ASCII needs no shaping: the width is the
    // count of characters. Anything else may come from a fallback font and is shaped.
    if (font.advance > 0 && std::all_of(cell.text.begin(), cell.text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f;
        }))
        return int(std::ceil(font.advance * cell.text.size()));
    return int(std::ceil(QFontMetricsF(font.font).horizontalAdvance(cell.text)));
}

} // namespace veltroa::ui
