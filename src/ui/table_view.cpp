// SPDX-License-Identifier: Apache-2.0
#include "ui/table_view.h"

#include "ui/focus_visible.h"

#include <QAccessible>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace veltroa::ui {

namespace {

constexpr int kHeaderHeight = metrics::dataTableHeaderHeight;
constexpr int kRowHeight = 32; // the row's bottom border comes under it
constexpr int kRowPitch = kRowHeight + 1;
constexpr int kCellPadding = 12;
// Room around an action's text that still takes its clicks, and its focus ring's offset.
constexpr int kActionSlack = 6;
constexpr int kRingMargin = 3;
// The sorted head's arrow, and the room it takes beside the title.
constexpr int kSortArrowWidth = 7;
constexpr int kSortArrowGap = 4;
constexpr int kSortArrowRoom = kSortArrowGap + kSortArrowWidth;

QColor color(PaletteRole role)
{
    return ThemePalette::color(role);
}

// The cell's text box: its column less the padding, its row less the border.
QRect textBox(const QRect &cell)
{
    return {cell.left() + kCellPadding, cell.top(), std::max(0, cell.width() - 2 * kCellPadding), kRowHeight};
}

bool isAction(const QModelIndex &index)
{
    return index.isValid() && index.data(TableModel::ActionRole).toBool();
}

} // namespace

// The column heads: 12 px of padding, the label style in --fg-3 on --surface, a border under them.
// While the table sorts, a click on a head sorts by its column (again: the other way round); the
// sorted head is in --fg-2 with an arrow on the side away from its cells, and the head the
// keyboard is on has the focus ring.
class TableView::Header final : public QHeaderView
{
public:
    explicit Header(TableView *view)
        : QHeaderView(Qt::Horizontal, view)
        , m_view(view)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(0);
        setFixedHeight(kHeaderHeight);
        setFont(labelFont());
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override
    {
        painter->fillRect(rect, color(PaletteRole::Surface));
        painter->fillRect(rect.left(), kHeaderHeight - 1, rect.width(), 1, color(PaletteRole::Border));
        const QFont font = labelFont();
        painter->setFont(font);
        const auto alignment =
            Qt::Alignment(model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        const QString title = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const auto sort =
            qvariant_cast<TableModel::SortState>(model()->headerData(section, Qt::Horizontal, TableModel::SortRole));
        const QRect box = rect.adjusted(kCellPadding, 0, -kCellPadding, -1);
        const bool sorted = sort != TableModel::SortState::None;
        const int titleWidth = std::min(QFontMetrics(font).horizontalAdvance(title), box.width());
        const int used = std::min(titleWidth + (sorted ? kSortArrowRoom : 0), box.width());
        const bool right = alignment & Qt::AlignRight;
        const QRect content(right ? box.right() + 1 - used : box.left(), box.top(), used, box.height());
        painter->setPen(color(sorted ? PaletteRole::Fg2 : PaletteRole::Fg3));
        painter->drawText(box, int(alignment | Qt::TextSingleLine), title);
        if (sorted) {
            const qreal x = right ? content.left() : content.left() + titleWidth + kSortArrowGap;
            const qreal y = box.center().y() + 0.5;
            const qreal half = kSortArrowWidth / 2.0;
            const qreal rise = sort == TableModel::SortState::Ascending ? -2 : 2;
            const QPointF points[] = {{x, y - rise}, {x + 2 * half, y - rise}, {x + half, y + rise}};
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(color(PaletteRole::Fg2));
            painter->drawPolygon(points, 3);
            painter->restore();
        }
        if (m_view->showsHeaderRing(section)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(color(PaletteRole::Accent), 1));
            painter->setBrush(Qt::NoBrush);
            const int height = QFontMetrics(font).height();
            const QRectF ring = QRectF(content.left(), box.top() + (box.height() - height) / 2, used, height)
                                    .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin)
                                    .adjusted(0.5, 0.5, -0.5, -0.5);
            painter->drawRoundedRect(ring, metrics::radiusSmall, metrics::radiusSmall);
            painter->restore();
        }
    }

private:
    TableView *m_view;
};

// Draws every cell, and knows where an action's text sits in it: the row's hover, the border under
// it, the text cut to its room, an action in its hover colour under the pointer and with the focus
// ring while the keyboard is on it; its tooltip shows only over the action itself.
class TableView::Delegate final : public QStyledItemDelegate
{
public:
    explicit Delegate(TableView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    // The text as drawn in a cell at `cell`.
    QRect textRect(const QRect &cell, const QModelIndex &index) const
    {
        const QRect box = textBox(cell);
        const int width = std::min(index.data(TableModel::TextWidthRole).toInt(), box.width());
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        const int x = alignment & Qt::AlignRight ? box.right() + 1 - width : box.left();
        const int height = QFontMetrics(qvariant_cast<QFont>(index.data(Qt::FontRole))).height();
        return {x, box.top() + (kRowHeight - height) / 2, width, height};
    }

    // Where an action takes clicks: its text with some room around, as high as the row.
    QRect actionRect(const QRect &cell, const QModelIndex &index) const
    {
        if (!isAction(index))
            return {};
        const QRect text = textRect(cell, index);
        const int left = std::max(cell.left(), text.left() - kActionSlack);
        const int right = std::min(cell.right(), text.right() + kActionSlack);
        return QRect(QPoint(left, cell.top()), QPoint(right, cell.top() + kRowHeight - 1));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect cell = option.rect;
        // Rows stand on the window colour, not on the panel's, as a page's table does.
        painter->fillRect(cell.left(), cell.top(), cell.width(), kRowPitch,
                          color(index.row() == m_view->m_hoveredRow ? PaletteRole::Surface2 : PaletteRole::Bg));
        painter->fillRect(cell.left(), cell.top() + kRowHeight, cell.width(), 1, color(PaletteRole::Border));

        const TableModel &model = *m_view->m_model;
        const int row = model.sourceRow(index.row());
        const TableCell &data = model.cell(row, index.column());
        if (data.text.isEmpty())
            return;
        const QRect box = textBox(cell);
        int room = box.width();
        if (const int most = model.column(index.column()).maxTextWidth; most > 0)
            room = std::min(room, most);
        const QFont font = model.font(row, index.column());
        const QString shown = model.textWidth(row, index.column()) <= room
            ? data.text
            : QFontMetrics(font).elidedText(data.text, Qt::ElideRight, room);
        const bool hovered = data.action && index == m_view->m_hoveredAction && data.hoverColor.isValid();
        const QColor text = themed(hovered ? data.hoverColor : data.color);
        painter->setFont(font);
        painter->setPen(text.isValid() ? text : option.palette.color(QPalette::WindowText));
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->drawText(box, int(alignment | Qt::TextSingleLine), shown);

        // A focus ring only for keyboard focus, as a browser shows it.
        if (m_view->showsFocusRing(index)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(color(PaletteRole::Accent), 1));
            painter->setBrush(Qt::NoBrush);
            const QRectF ring = QRectF(textRect(cell, index))
                                    .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin)
                                    .adjusted(0.5, 0.5, -0.5, -0.5);
            painter->drawRoundedRect(ring, metrics::radiusSmall, metrics::radiusSmall);
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {index.data(TableModel::TextWidthRole).toInt() + 2 * kCellPadding, kRowPitch};
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QRect action = actionRect(option.rect, index);
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty() || !action.contains(event->pos()))
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, view->viewport(), action);
        return true;
    }

private:
    TableView *m_view;
};

TableView::TableView(QList<TableColumn> columns, QWidget *parent)
    : QTableView(parent)
    , m_model(new TableModel(std::move(columns), this))
    , m_delegate(new Delegate(this))
    , m_stretch(std::size_t(m_model->columnCount()), 0)
{
    setObjectName(QStringLiteral("dataTable"));
    m_header = new Header(this);
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setFont(bodyFont(12));
    // Until a row holds an action there is nothing in it to focus.
    setFocusPolicy(Qt::NoFocus);
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(0);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowPitch);

    connect(m_model, &TableModel::textWidthsChanged, this, &TableView::layoutLater);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TableView::layoutLater);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TableView::layoutLater);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TableView::layoutLater);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int) {
        if (m_hoveredRow >= first)
            m_hoveredRow = -1;
    });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_hoveredRow = -1; });
    // The focus stays on its row as the rows are sorted again.
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { m_focusRowBeforeLayout = m_focus.y() >= 0 ? m_model->sourceRow(m_focus.y()) : -1; });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_focusRowBeforeLayout >= 0)
            m_focus.setY(m_model->shownRow(m_focusRowBeforeLayout));
        m_focusRowBeforeLayout = -1;
        if (m_focus.y() >= 0 && m_headerFocus < 0 && hasFocus())
            selectionModel()->setCurrentIndex(m_model->index(m_focus.y(), m_focus.x()), QItemSelectionModel::NoUpdate);
        viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this] {
        m_header->viewport()->update();
        layoutLater();
    });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (!isSortableColumn(section))
            return;
        sortBy(section);
        // Like a clicked button: the keyboard goes on from here, without a ring.
        if (hasFocus()) {
            m_headerFocus = section;
            m_keyboardFocus = false;
            m_header->viewport()->update();
        }
    });
    placeColumns();
}

TableView::~TableView() = default;

void TableView::setColumnStretch(int column, int stretch)
{
    if (column >= 0 && column < columnCount()) {
        m_stretch[std::size_t(column)] = stretch;
        layoutLater();
    }
}

void TableView::setSortable(bool sortable)
{
    if (sortable == m_sortable)
        return;
    m_sortable = sortable;
    m_header->setSectionsClickable(sortable);
    setAccessibleDescription(sortable ? QStringLiteral("Sortable: Up from the first row goes to the column heads, "
                                                       "Enter sorts by the focused one")
                                      : QString());
    if (sortable)
        m_header->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_header->viewport()->unsetCursor();
    if (!sortable) {
        m_model->setSort(-1);
        m_headerFocus = -1;
    }
    layoutLater();
}

bool TableView::isSortableColumn(int column) const
{
    return m_sortable && column >= 0 && column < columnCount() && !m_model->column(column).title.isEmpty();
}

void TableView::sortBy(int column)
{
    if (!isSortableColumn(column))
        return;
    const Qt::SortOrder order = column == m_model->sortColumn() && m_model->sortOrder() == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    m_model->setSort(column, order);
    // The head's name now tells the new sort; a reader on it hears it again.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        changed.setChild(accessibleHeadIndex(column));
        QAccessible::updateAccessibility(&changed);
        if (focusedHeader() == column) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(accessibleHeadIndex(column));
            QAccessible::updateAccessibility(&focus);
        }
    }
    Q_EMIT sortChosen(column, order);
}

int TableView::focusedHeader() const
{
    return hasFocus() ? m_headerFocus : -1;
}

// The sortable head after `from` in the direction of `step`; -1 when there is none.
int TableView::nextHeader(int from, int step) const
{
    for (int section = from + step; section >= 0 && section < columnCount(); section += step) {
        if (isSortableColumn(section))
            return section;
    }
    return -1;
}

void TableView::focusHeader(int section)
{
    m_headerFocus = section;
    m_keyboardFocus = true;
    selectionModel()->clearCurrentIndex();
    viewport()->update();
    m_header->viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(accessibleHeadIndex(section));
        QAccessible::updateAccessibility(&focus);
    }
}

// The head's index among the table's accessible children: Qt's table reads the heads as its first
// row, after the corner that the vertical header, hidden or not, adds.
int TableView::accessibleHeadIndex(int section) const
{
    return section + (verticalHeader() ? 1 : 0);
}

bool TableView::showsHeaderRing(int section) const
{
    return m_keyboardFocus && hasFocus() && section == m_headerFocus;
}

QRect TableView::actionRect(int row, int column) const
{
    const QModelIndex index = m_model->index(m_model->shownRow(row), column);
    return index.isValid() ? m_delegate->actionRect(visualRect(index), index) : QRect();
}

QPair<int, int> TableView::focusedAction() const
{
    const QModelIndex index = hasFocus() && m_headerFocus < 0 ? focusedIndex() : QModelIndex();
    return index.isValid() ? QPair<int, int>{m_model->sourceRow(index.row()), index.column()} : QPair<int, int>{-1, -1};
}

QSize TableView::sizeHint() const
{
    // As tall as the rows, plus the scroll bar while the table is wider than its place.
    measureColumns();
    const int minimum = std::accumulate(m_minimum.begin(), m_minimum.end(), 0);
    const int bar = minimum > width() ? horizontalScrollBar()->sizeHint().height() : 0;
    return {std::accumulate(m_preferred.begin(), m_preferred.end(), 0), kHeaderHeight + rowCount() * kRowPitch + bar};
}

QSize TableView::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// Only the delegate draws: the item view's own pass asks the style to draw every cell's row panel
// first, which under the application's style sheet costs more than the cell itself.
void TableView::paintEvent(QPaintEvent *event)
{
    if (rowCount() == 0 || columnCount() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect exposed = event->rect();
    const int last = rowCount() - 1;
    const int firstRow = std::clamp(rowAt(exposed.top()), 0, last);
    const int lastRow = rowAt(exposed.bottom()) < 0 ? last : rowAt(exposed.bottom());
    int firstColumn = columnAt(exposed.left());
    int lastColumn = columnAt(exposed.right());
    firstColumn = firstColumn < 0 ? 0 : firstColumn;
    lastColumn = lastColumn < 0 ? columnCount() - 1 : lastColumn;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QModelIndex index = m_model->index(row, column);
            option.rect = visualRect(index);
            m_delegate->paint(&painter, option, index);
        }
    }
}

// --- Pointer ------------------------------------------------------------------------------------

QModelIndex TableView::actionAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return isAction(index) && m_delegate->actionRect(visualRect(index), index).contains(point) ? index : QModelIndex();
}

void TableView::setHovered(int row, const QModelIndex &action)
{
    if (row != m_hoveredRow) {
        for (const int changed : {m_hoveredRow, row}) {
            if (changed >= 0)
                viewport()->update(0, rowViewportPosition(changed), viewport()->width(), kRowPitch);
        }
        m_hoveredRow = row;
    }
    if (action != m_hoveredAction) {
        for (const QModelIndex &changed : {QModelIndex(m_hoveredAction), action}) {
            if (changed.isValid())
                viewport()->update(visualRect(changed));
        }
        m_hoveredAction = action;
        if (action.isValid())
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    m_pressedRow = left ? rowAt(point.y()) : -1;
    m_pressedAction = left ? actionAt(point) : QModelIndex();
    // Like a clicked button: the focus moves to it, without a ring.
    if (m_pressedAction.isValid())
        moveFocus(m_pressedAction, false);
}

void TableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void TableView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    setHovered(rowAt(point.y()), actionAt(point));
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    const QModelIndex action = actionAt(point);
    const int row = rowAt(point.y());
    const QPersistentModelIndex pressed = m_pressedAction;
    const int pressedRow = m_pressedRow;
    m_pressedRow = -1;
    m_pressedAction = QModelIndex();
    if (left && action.isValid() && action == pressed)
        trigger(action);
    else if (left && row >= 0 && row == pressedRow && !pressed.isValid())
        Q_EMIT rowClicked(m_model->sourceRow(row));
}

bool TableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        setHovered(-1, {});
    return QTableView::viewportEvent(event);
}

// --- Keyboard -----------------------------------------------------------------------------------

QModelIndex TableView::nextAction(const QModelIndex &from, bool forward) const
{
    const int columns = columnCount();
    const int cells = rowCount() * columns;
    int at = from.isValid() ? from.row() * columns + from.column() : (forward ? -1 : cells);
    for (at += forward ? 1 : -1; at >= 0 && at < cells; at += forward ? 1 : -1) {
        if (shownCell(at / columns, at % columns).action)
            return m_model->index(at / columns, at % columns);
    }
    return {};
}

QModelIndex TableView::firstAction(bool fromEnd) const
{
    return nextAction({}, !fromEnd);
}

// The action next to `from` in the direction of an arrow key: along the row for left and right, in
// the same column for up and down.
QModelIndex TableView::neighbour(const QModelIndex &from, int key) const
{
    if (!from.isValid())
        return {};
    const bool across = key == Qt::Key_Left || key == Qt::Key_Right;
    const int step = key == Qt::Key_Right || key == Qt::Key_Down ? 1 : -1;
    int row = from.row();
    int column = from.column();
    while (true) {
        (across ? column : row) += step;
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return {};
        if (shownCell(row, column).action)
            return m_model->index(row, column);
    }
}

// The action holding the focus: the one last focused, or where it was when rows went or were
// replaced (the same column of the row now there, or of the last row), or the first.
QModelIndex TableView::focusedIndex() const
{
    if (m_focus.y() >= 0 && rowCount() > 0) {
        const QModelIndex at = m_model->index(std::min(m_focus.y(), rowCount() - 1), m_focus.x());
        if (isAction(at))
            return at;
    }
    return firstAction(false);
}

void TableView::moveFocus(const QModelIndex &to, bool byKeyboard)
{
    m_keyboardFocus = byKeyboard;
    if (m_headerFocus >= 0) {
        m_headerFocus = -1;
        m_header->viewport()->update();
    }
    if (to.isValid())
        m_focus = QPoint(to.column(), to.row());
    const QModelIndex before = currentIndex();
    selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    viewport()->update();
    if (!byKeyboard || !to.isValid())
        return;
    if (before == to)
        currentChanged(to, to); // tells assistive technology again, and brings it into view
    // Also into view in every scrolling area around the table.
    const QRect rect = m_delegate->actionRect(visualRect(to), to);
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget())
            continue;
        const QPoint centre = viewport()->mapTo(area->widget(), rect.center());
        area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + kCellPadding, rect.height() / 2 + kRowPitch);
    }
}

void TableView::trigger(const QModelIndex &action)
{
    if (isAction(action))
        Q_EMIT actionTriggered(m_model->sourceRow(action.row()), action.column());
}

bool TableView::showsFocusRing(const QModelIndex &index) const
{
    return m_keyboardFocus && hasFocus() && m_headerFocus < 0 && index == focusedIndex();
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    if (m_headerFocus >= 0 && hasFocus()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!event->isAutoRepeat() && (event->key() == Qt::Key_Space || isEnterKey(event)))
                sortBy(m_headerFocus);
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (const int to = nextHeader(m_headerFocus, event->key() == Qt::Key_Right ? 1 : -1); to >= 0)
                focusHeader(to);
            return;
        case Qt::Key_Down:
            if (const QModelIndex to = firstAction(false); to.isValid())
                moveFocus(to, true);
            return;
        case Qt::Key_Up:
            return;
        default:
            event->ignore();
            return;
        }
    }
    const QModelIndex at = focusedIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (at.isValid() && !event->isAutoRepeat() && (event->key() == Qt::Key_Space || isEnterKey(event))) {
            trigger(at);
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (const QModelIndex to = neighbour(at, event->key()); to.isValid())
            moveFocus(to, true);
        else if (event->key() == Qt::Key_Up && m_sortable && at.isValid())
            focusHeader(isSortableColumn(at.column()) ? at.column()
                                                      : std::max(m_model->sortColumn(), nextHeader(-1, 1)));
        return;
    default:
        break;
    }
    event->ignore();
}

void TableView::focusInEvent(QFocusEvent *event)
{
    QModelIndex to = focusedIndex();
    if (event->reason() == Qt::TabFocusReason)
        to = firstAction(false);
    else if (event->reason() == Qt::BacktabFocusReason)
        to = firstAction(true);
    // Skips the item view's own choice of a current cell; the frame's only repaints.
    QFrame::focusInEvent(event);
    moveFocus(to, event->reason() != Qt::MouseFocusReason);
}

void TableView::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    viewport()->update();
    m_header->viewport()->update();
    QFrame::focusOutEvent(event);
}

// Tab and Shift+Tab go through the actions first, then on to the next widget.
bool TableView::focusNextPrevChild(bool next)
{
    if (hasFocus() && m_headerFocus >= 0) {
        const QModelIndex to = next ? firstAction(false) : QModelIndex();
        if (to.isValid()) {
            moveFocus(to, true);
            return true;
        }
    } else if (hasFocus()) {
        const QModelIndex to = nextAction(focusedIndex(), next);
        if (to.isValid()) {
            moveFocus(to, true);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// --- Column widths ------------------------------------------------------------------------------

void TableView::layoutLater()
{
    m_measured = false;
    setFocusPolicy(firstAction(false).isValid() ? Qt::StrongFocus : Qt::NoFocus);
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutPending = false;
            placeColumns();
        },
        Qt::QueuedConnection);
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeColumns();
}

// Preferred and smallest width of each column, padding included.
void TableView::measureColumns() const
{
    // Layouts ask for the size hint many times a pass; the widths change only with the rows.
    if (m_measured)
        return;
    m_measured = true;
    const QFontMetrics header(labelFont());
    const int ellipsis = QFontMetrics(bodyFont(12)).horizontalAdvance(QStringLiteral("\u2026"));
    const int columns = columnCount();
    m_preferred.assign(std::size_t(columns), 0);
    m_minimum.assign(std::size_t(columns), 0);
    for (int column = 0; column < columns; ++column) {
        const TableColumn &heading = m_model->column(column);
        int preferred = header.horizontalAdvance(heading.title)
            + (m_sortable && column == m_model->sortColumn() ? kSortArrowRoom : 0);
        int minimum = preferred;
        for (int row = 0; row < rowCount(); ++row) {
            const int width = m_model->textWidth(row, column);
            if (heading.maxTextWidth > 0) {
                preferred = std::max(preferred, std::min(width, heading.maxTextWidth));
                minimum = std::max(minimum, std::min(width, ellipsis));
            } else {
                preferred = std::max(preferred, width);
                minimum = std::max(minimum, width);
            }
        }
        m_preferred[std::size_t(column)] = preferred + 2 * kCellPadding;
        m_minimum[std::size_t(column)] = minimum + 2 * kCellPadding;
    }
    // Columns keep the widest width their figures have needed while the table has had rows, so a
    // refresh that shortens a figure ("+10.25" to "+1.02") moves nothing sideways. An emptied table
    // starts again.
    if (rowCount() == 0) {
        m_widestPreferred.clear();
        m_widestMinimum.clear();
        return;
    }
    m_widestPreferred.resize(std::size_t(columns), 0);
    m_widestMinimum.resize(std::size_t(columns), 0);
    for (std::size_t column = 0; column < std::size_t(columns); ++column) {
        m_widestPreferred[column] = m_preferred[column] = std::max(m_preferred[column], m_widestPreferred[column]);
        m_widestMinimum[column] = m_minimum[column] = std::max(m_minimum[column], m_widestMinimum[column]);
    }
}

// Column widths for the present width: extra room to the stretching columns (to all when none
// stretches); a shortage taken from the columns that can give, down to their smallest.
void TableView::placeColumns()
{
    measureColumns();
    const std::size_t count = std::size_t(columnCount());
    std::vector<int> widths = m_preferred;
    const int preferred = std::accumulate(m_preferred.begin(), m_preferred.end(), 0);
    const int minimum = std::accumulate(m_minimum.begin(), m_minimum.end(), 0);
    const int available = viewport()->width();
    if (count > 0 && available >= preferred) {
        const int stretchTotal = std::accumulate(m_stretch.begin(), m_stretch.end(), 0);
        for (std::size_t column = 0; column < count; ++column) {
            const int share = stretchTotal > 0 ? m_stretch[column] : 1;
            const int total = stretchTotal > 0 ? stretchTotal : int(count);
            widths[column] += (available - preferred) * share / total;
        }
        // The rounding remainder goes to the last column that takes extra room.
        int last = int(count) - 1;
        while (stretchTotal > 0 && last > 0 && m_stretch[std::size_t(last)] == 0)
            --last;
        widths[std::size_t(last)] += available - std::accumulate(widths.begin(), widths.end(), 0);
    } else if (available > minimum) {
        const int give = preferred - available;
        const int giveable = preferred - minimum;
        for (std::size_t column = 0; column < count; ++column)
            widths[column] -= int(qint64(give) * (m_preferred[column] - m_minimum[column]) / giveable);
        // Rounding: whatever is still too wide comes off the columns that can give, last first.
        int over = std::accumulate(widths.begin(), widths.end(), 0) - available;
        for (std::size_t column = count; column-- > 0 && over > 0;) {
            const int take = std::min(over, widths[column] - m_minimum[column]);
            widths[column] -= take;
            over -= take;
        }
    } else {
        widths = m_minimum;
    }
    QHeaderView *header = horizontalHeader();
    for (std::size_t column = 0; column < count; ++column) {
        if (header->sectionSize(int(column)) != widths[column])
            header->resizeSection(int(column), widths[column]);
    }
    const QSize hint = sizeHint();
    if (hint != m_notifiedHint) {
        m_notifiedHint = hint;
        updateGeometry();
    }
}

} // namespace veltroa::ui
