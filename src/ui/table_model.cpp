// SPDX-License-Identifier: Apache-2.0
#include "ui/table_model.h"

#include "ui/format.h"

#include <QCollator>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace veltroa::ui {

namespace {

// Stores cells in the order given and shows them through an optional sorted mapping. A cell edit
// goes through store(), which measures the text and notes whether widths or order are affected;
// markChanged() then gathers the touched columns and queues one flush. The flush sorts first, then
// reports widths, then data, so the row numbers it sends are those of the new order. Changes of
// the row count, full replacements and new sorts tell the view at once. m_order and m_position are
// inverses of each other, and both are empty while no sort is set.
constexpr int kTextPx = 12;
constexpr std::pair<int, int> kUnchanged{-1, -1};

// One shared cell lets cell() return a reference even when the row or column is out of range.
const TableCell &emptyCell()
{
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
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    // shown() looks up the vectors without a range check, so an index that is invalid or out of
    // range must stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Cell &stored = shown(index);
    const TableCell &cell = stored.cell;
    const TableColumn &column = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ForegroundRole:
        // An unset colour gives an empty QVariant, which leaves the choice of colour to the view.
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
        // Measured when the cell was stored, so asking for it costs no text shaping.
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
        return QVariant::fromValue(Qt::AlignVCenter | (column.numeric ? Qt::AlignRight : Qt::AlignLeft));
    case SortRole:
        if (section != m_sortColumn)
            return QVariant::fromValue(SortState::None);
        return QVariant::fromValue(m_sortOrder == Qt::AscendingOrder ? SortState::Ascending : SortState::Descending);
    case Qt::AccessibleTextRole:
        if (section != m_sortColumn)
            return column.title;
        return QString(column.title
                       + (m_sortOrder == Qt::AscendingOrder ? QStringLiteral(", sorted ascending")
                                                            : QStringLiteral(", sorted descending")));
    default:
        return {};
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    // Only the actions can be current; the figures are read, not visited.
    return shown(index).cell.action ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

void TableModel::setRowCount(int count)
{
    count = std::max(count, 0);
    const int now = rowCount();
    if (count > now) {
        beginInsertRows({}, now, count - 1);
        m_rows.resize(std::size_t(count), std::vector<Cell>(std::size_t(m_columns.size())));
        m_changed.resize(std::size_t(count), kUnchanged);
        // Empty rows have no value, so they come last, after the earlier ones without.
        for (int row = now; row < count && !m_order.empty(); ++row) {
            // A new row has the same number in both mappings, because the earlier rows fill 0 to
            // now - 1 in each.
            m_order.push_back(row);
            m_position.push_back(row);
        }
        endInsertRows();
    } else if (count < now) {
        if (!m_order.empty()) {
            // The rows to go are moved to the end first, so that they go as one run.
            std::vector<int> order;
            // Both copies keep the order shown. With {3, 1, 2, 0} and a count of 2 the result is
            // {1, 0, 3, 2}, so given rows 3 and 2 stand last and leave as shown rows 2 and 3.
            order.reserve(m_order.size());
            std::copy_if(m_order.begin(), m_order.end(), std::back_inserter(order),
                         [count](int row) { return row < count; });
            std::copy_if(m_order.begin(), m_order.end(), std::back_inserter(order),
                         [count](int row) { return row >= count; });
            if (order != m_order)
                reorder(std::move(order));
        }
        beginRemoveRows({}, count, now - 1);
        m_rows.resize(std::size_t(count));
        m_changed.resize(std::size_t(count));
        // A flush may still be queued, and it must not look up rows that are gone.
        std::erase_if(m_changedRows, [count](int row) { return row >= count; });
        if (!m_order.empty()) {
            // The first count entries hold just the rows that stay, so cutting both vectors leaves
            // them inverse to each other.
            m_order.resize(std::size_t(count));
            m_position.resize(std::size_t(count));
        }
        endRemoveRows();
    }
}

void TableModel::setRows(const QList<QList<TableCell>> &rows)
{
    beginResetModel();
    m_rows.assign(std::size_t(rows.size()), std::vector<Cell>(std::size_t(m_columns.size())));
    m_changed.assign(std::size_t(rows.size()), kUnchanged);
    m_changedRows.clear();
    for (int row = 0; row < int(rows.size()); ++row) {
        for (int column = 0; column < columnCount() && column < rows[row].size(); ++column)
            store(row, column, rows[row][column]);
    }
    // The reset makes the view read everything again, so the notes store() has just made are
    // dropped. A flush queued earlier then finds nothing to report.
    m_widthsChanged = false;
    m_resortPending = false;
    m_order = sortedOrder();
    // Inverts the order: {2, 0, 1} gives the positions {1, 2, 0}.
    m_position.assign(m_order.size(), 0);
    for (std::size_t at = 0; at < m_order.size(); ++at)
        m_position[std::size_t(m_order[at])] = int(at);
    endResetModel();
}

void TableModel::setRow(int row, const QList<TableCell> &cells)
{
    for (int column = 0; column < columnCount(); ++column)
        setCell(row, column, column < cells.size() ? cells[column] : TableCell{});
}

void TableModel::setCell(int row, int column, const TableCell &cell)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    // A cell equal to the stored one ends here, with no signal and no flush.
    if (store(row, column, cell))
        markChanged(row, column);
}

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
    return fontFor(column, cell(row, column)).font;
}

bool TableModel::store(int row, int column, const TableCell &cell)
{
    Cell &stored = m_rows[std::size_t(row)][std::size_t(column)];
    if (stored.cell == cell)
        return false;
    // Only the text, the weight and the numeric style can alter the width within a column. A new
    // colour or tooltip keeps the old measurement.
    const bool sameText = stored.cell.text == cell.text && stored.cell.weight == cell.weight
        && stored.cell.numericStyle == cell.numericStyle;
    const int width = sameText ? stored.width : measure(column, cell);
    if (width != stored.width)
        m_widthsChanged = true;
    // Text and sortValue are both compared, whichever of them the column sorts by. An extra
    // request is harmless, since the flush moves rows only when the order comes out different.
    if (column == m_sortColumn && (stored.cell.text != cell.text || stored.cell.sortValue != cell.sortValue))
        m_resortPending = true;
    stored.width = width;
    stored.cell = cell;
    return true;
}

void TableModel::markChanged(int row, int column)
{
    auto &[first, last] = m_changed[std::size_t(row)];
    // A row is listed only at its first change, so the flush meets it once. Later changes widen
    // the range: columns 4 and then 1 give [1, 4], which also covers the unchanged 2 and 3.
    if (first < 0) {
        first = last = column;
        m_changedRows.push_back(row);
    } else {
        first = std::min(first, column);
        last = std::max(last, column);
    }
    // However many cells change in this pass, one queued call is enough. After a direct call to
    // flushChanges() the queued one still arrives and reports whatever has gathered by then.
    if (!m_flushPending) {
        m_flushPending = true;
        QMetaObject::invokeMethod(this, &TableModel::flushChanges, Qt::QueuedConnection);
    }
}

void TableModel::flushChanges()
{
    m_flushPending = false;
    if (m_resortPending) {
        m_resortPending = false;
        // Must come before the calls to shownRow() below, which would otherwise give positions
        // from the old order.
        if (std::vector<int> order = sortedOrder(); order != m_order)
            reorder(std::move(order));
    }
    if (m_widthsChanged) {
        m_widthsChanged = false;
        Q_EMIT textWidthsChanged();
    }
    if (m_changedRows.empty())
        return;
    // Told by the rows as shown: one signal for each run of adjacent rows, over the columns changed
    // in any of them.
    std::vector<std::pair<int, int>> rows; // shown row, given row
    rows.reserve(m_changedRows.size());
    for (const int row : m_changedRows)
        rows.emplace_back(shownRow(row), row);
    std::sort(rows.begin(), rows.end());
    std::size_t at = 0;
    while (at < rows.size()) {
        const int top = rows[at].first;
        int bottom = top;
        // A copy, so that resetting the row's entry on the next line does not wipe the range being
        // built.
        auto [first, last] = m_changed[std::size_t(rows[at].second)];
        m_changed[std::size_t(rows[at].second)] = kUnchanged;
        // Shown rows 2, 3 and 5 with the columns [1, 1], [3, 4] and [0, 0] give two signals: rows
        // 2 to 3 over columns 1 to 4, then row 5 over column 0.
        while (++at < rows.size() && rows[at].first == bottom + 1) {
            bottom = rows[at].first;
            auto &changed = m_changed[std::size_t(rows[at].second)];
            first = std::min(first, changed.first);
            last = std::max(last, changed.second);
            changed = kUnchanged;
        }
        Q_EMIT dataChanged(index(top, first), index(bottom, last));
    }
    m_changedRows.clear();
}

void TableModel::setSort(int column, Qt::SortOrder order)
{
    // A column without a title cannot be sorted by, and asking for it removes the sort just as an
    // out-of-range column does.
    if (column < 0 || column >= columnCount() || m_columns[column].title.isEmpty())
        column = -1;
    if (column == m_sortColumn && (column < 0 || order == m_sortOrder))
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // The sort below works on the current cells, so it settles any pending request too.
    m_resortPending = false;
    std::vector<int> rows = sortedOrder();
    // Empty when there is no sort, but also when a sort is set and the table has no rows.
    if (rows.empty()) {
        // As given again.
        if (!m_order.empty()) {
            // Going through the identity order lets reorder() carry persistent indexes along. The
            // vectors are cleared only afterwards, to return to the unsorted state.
            std::vector<int> given(m_order.size());
            std::iota(given.begin(), given.end(), 0);
            reorder(std::move(given));
        }
        m_order.clear();
        m_position.clear();
    } else {
        reorder(std::move(rows));
    }
    // Covers the whole header, because the column that loses the sort mark changes as well as the
    // one that gains it.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TableModel::sourceRow(int shownRow) const
{
    if (shownRow < 0 || shownRow >= rowCount())
        return -1;
    return m_order.empty() ? shownRow : m_order[std::size_t(shownRow)];
}

int TableModel::shownRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= rowCount())
        return -1;
    return m_position.empty() ? sourceRow : m_position[std::size_t(sourceRow)];
}

// Needs a valid index of this model. The index carries a shown row, while m_rows is kept by given
// row.
const TableModel::Cell &TableModel::shown(const QModelIndex &index) const
{
    return m_rows[std::size_t(sourceRow(index.row()))][std::size_t(index.column())];
}

// The given rows in their sorted order; empty without a sort.
std::vector<int> TableModel::sortedOrder() const
{
    if (m_sortColumn < 0)
        return {};
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    const auto column = std::size_t(m_sortColumn);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (m_columns[m_sortColumn].numeric) {
        const auto key = [&](int row) -> const std::optional<double> & {
            return m_rows[std::size_t(row)][column].cell.sortValue;
        };
        const auto usable = [](const std::optional<double> &value) { return value && !std::isnan(*value); };
        // The values 3, none, 1, 3 give the rows {2, 0, 3, 1} ascending and {0, 3, 2, 1}
        // descending. Stable sorting keeps rows 0 and 3 in the order given both ways.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto &left = key(a);
            const auto &right = key(b);
            // Decided before the direction is looked at, so missing values stay last. NaN counts
            // as missing, because comparing it directly would break the strict ordering that
            // sorting relies on.
            if (!usable(left) || !usable(right))
                return usable(left) && !usable(right);
            return descending ? *left > *right : *left < *right;
        });
        return order;
    }
    // Text as a reader orders it: without regard to case, and digits by their number ("A2" before "A10").
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto text = [&](int row) -> const QString & { return m_rows[std::size_t(row)][column].cell.text; };
    const auto usable = [](const QString &value) { return !value.isEmpty() && value != MissingValue; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Same rule as for numbers, with an empty text or the placeholder as the missing value.
        const QString &left = text(a);
        const QString &right = text(b);
        if (!usable(left) || !usable(right))
            return usable(left) && !usable(right);
        const int compared = collator.compare(left, right);
        return descending ? compared > 0 : compared < 0;
    });
    return order;
}

void TableModel::reorder(std::vector<int> order)
{
    // Sent before the persistent indexes are listed, since a view may create some in answer to it.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> position(order.size());
    for (std::size_t at = 0; at < order.size(); ++at)
        position[std::size_t(order[at])] = int(at);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &held : before) {
        // Still uses the old m_order to find which given row the index stood for; the new position
        // then says where that row goes. The members may be replaced only after this loop.
        const int given = sourceRow(held.row());
        after.append(given < 0 ? QModelIndex() : index(position[std::size_t(given)], held.column()));
    }
    m_order = std::move(order);
    m_position = std::move(position);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const TableModel::CellFont &TableModel::fontFor(int column, const TableCell &cell) const
{
    const bool numeric = m_columns[column].numeric || cell.numericStyle;
    // Fonts are built on first use and kept by style and weight. References to them stay good as
    // others are added, because a std::map does not move its entries.
    const auto [found, added] = m_fonts.try_emplace({numeric, int(cell.weight)});
    if (added) {
        CellFont &entry = found->second;
        entry.font = numeric ? numFont(kTextPx, cell.weight) : bodyFont(kTextPx, cell.weight);
        const QFontMetricsF metrics(entry.font);
        const QString sample = QStringLiteral(" $,.-+%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        const qreal first = metrics.horizontalAdvance(sample.at(0));
        // The font's own claim of fixed pitch is not enough: each sample character must have the
        // same advance, and the whole sample must be as wide as their sum, which kerning would
        // upset.
        const bool fixed = QFontInfo(entry.font).fixedPitch()
            && std::all_of(sample.begin(), sample.end(),
                           [&](QChar c) { return qFuzzyCompare(metrics.horizontalAdvance(c), first); })
            && qFuzzyCompare(metrics.horizontalAdvance(sample), first * sample.size());
        // Zero sends measure() down the shaping path for this font.
        entry.advance = fixed ? first : 0;
    }
    return found->second;
}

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
