#include "ui/data_table.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace veltroa::ui {

namespace {

constexpr int kHeaderHeight = metrics::dataTableHeaderHeight;
constexpr int kRowHeight = 32;    // the row's bottom border comes under it
constexpr int kRowPitch = kRowHeight + 1;
constexpr int kCellPadding = 12;
constexpr int kTextPx = 12;
// Room around a drawn action's text that still takes its clicks, and its focus ring's offset.
constexpr int kActionSlack = 6;
constexpr int kRingMargin = 3;

using Position = QPair<int, int>;
constexpr Position kNowhere{-1, -1};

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

// Lays out and paints the header and the rows itself: drawn cells cost no widget, and widget cells
// are placed directly, without a layout item or a wrapper each, so hundreds of rows stay cheap.
class DataTable::Grid final : public QWidget
{
public:
    Grid(QList<DataColumn> columns, DataTable *table)
        : m_table(table), m_columns(std::move(columns)), m_stretch(std::size_t(m_columns.size()), 0)
    {
        setObjectName(QStringLiteral("dataTableGrid"));
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setFont(bodyFont(kTextPx));
        setFocusPolicy(Qt::NoFocus);
    }

    ~Grid() override
    {
        for (const auto &[position, id] : m_accessibleIds)
            QAccessible::deleteAccessibleInterface(id);
    }

    int addRow(const QList<QWidget *> &widgets, const QList<DataCell> &painted)
    {
        const int row = rowCount();
        std::vector<Cell> cells(std::size_t(m_columns.size()));
        for (int column = 0; column < columnCount(); ++column) {
            Cell &cell = cells[std::size_t(column)];
            QWidget *widget = column < widgets.size() ? widgets[column] : nullptr;
            if (widget) {
                cell.widget = widget;
                // Set on the content itself: under the application style sheet a font does not reach
                // the children of a scroll area's widget by inheritance. Family and weight stay the
                // caller's.
                QFont font = widget->font();
                font.setPixelSize(kTextPx);
                widget->setFont(font);
                widget->setParent(this);
                widget->installEventFilter(this);
                widget->show();
            } else if (column < painted.size()) {
                cell.painted = painted[column];
                cell.textWidth = measure(column, cell.painted);
                if (cell.painted.action)
                    setFocusPolicy(Qt::StrongFocus);
            }
        }
        for (qsizetype extra = m_columns.size(); extra < widgets.size(); ++extra)
            delete widgets[extra];
        m_rows.push_back(std::move(cells));
        relayoutLater();
        return row;
    }

    void setCell(int row, int column, const DataCell &painted)
    {
        if (!contains(row, column))
            return;
        Cell &cell = m_rows[std::size_t(row)][std::size_t(column)];
        if (cell.widget || cell.painted == painted)
            return;
        const int width = painted.text == cell.painted.text && painted.weight == cell.painted.weight
            ? cell.textWidth
            : measure(column, painted);
        cell.painted = painted;
        m_accessibleOrderValid = false;
        if (QAccessible::isActive()) {
            const auto found = m_accessibleIds.find({row, column});
            if (found != m_accessibleIds.end()) {
                QAccessibleEvent event(QAccessible::accessibleInterface(found->second), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
        if (width != cell.textWidth) {
            cell.textWidth = width;
            relayoutLater();
        }
        // One update of the whole: only the part on screen is drawn, and many small ones cost more.
        update();
    }

    DataCell cell(int row, int column) const
    {
        return contains(row, column) ? m_rows[std::size_t(row)][std::size_t(column)].painted : DataCell{};
    }

    void removeRowsFrom(int first)
    {
        first = std::max(first, 0);
        for (std::size_t row = std::size_t(first); row < m_rows.size(); ++row) {
            for (const Cell &cell : m_rows[row])
                delete cell.widget;
        }
        if (std::size_t(first) < m_rows.size())
            m_rows.resize(std::size_t(first));
        if (m_hovered >= first)
            m_hovered = -1;
        if (m_hoveredAction.first >= first)
            m_hoveredAction = kNowhere;
        for (auto it = m_accessibleIds.begin(); it != m_accessibleIds.end();) {
            if (it->first.first >= first) { // the column heads, row -1, stay
                QAccessible::deleteAccessibleInterface(it->second);
                it = m_accessibleIds.erase(it);
            } else {
                ++it;
            }
        }
        relayoutLater();
    }

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    bool isNumeric(int column) const { return m_columns[column].numeric; }
    int hoveredRow() const { return m_hovered; }

    void setColumnStretch(int column, int stretch)
    {
        if (column >= 0 && column < columnCount()) {
            m_stretch[std::size_t(column)] = stretch;
            relayoutLater();
        }
    }

    QWidget *cellWidget(int row, int column) const
    {
        return contains(row, column) ? m_rows[std::size_t(row)][std::size_t(column)].widget : nullptr;
    }

    bool isAction(Position at) const
    {
        return contains(at.first, at.second) && m_rows[std::size_t(at.first)][std::size_t(at.second)].painted.action;
    }

    // Every action, in reading order.
    QList<Position> actions() const
    {
        QList<Position> found;
        for (int row = 0; row < rowCount(); ++row) {
            for (int column = 0; column < columnCount(); ++column) {
                if (m_rows[std::size_t(row)][std::size_t(column)].painted.action)
                    found.append({row, column});
            }
        }
        return found;
    }

    // The action's text as drawn.
    QRect actionTextRect(Position at) const
    {
        if (!isAction(at) || m_x.empty())
            return {};
        const QRect box = cellRect(at.first, at.second);
        const int width = std::min(m_rows[std::size_t(at.first)][std::size_t(at.second)].textWidth, box.width());
        const int x = alignsRight(at.second) ? box.right() + 1 - width : box.left();
        const int height = QFontMetrics(fontFor(at.second, cellAt(at).painted).font).height();
        return {x, box.top() + (kRowHeight - height) / 2, width, height};
    }

    // Where the action takes clicks: its text with some room around, as high as the row.
    QRect actionRect(Position at) const
    {
        const QRect text = actionTextRect(at);
        if (text.isNull())
            return {};
        const int left = std::max(m_x[std::size_t(at.second)], text.left() - kActionSlack);
        const int right = std::min(m_x[std::size_t(at.second)] + m_width[std::size_t(at.second)] - 1,
                                   text.right() + kActionSlack);
        const int top = kHeaderHeight + at.first * kRowPitch;
        return QRect(QPoint(left, top), QPoint(right, top + kRowHeight - 1));
    }

    Position actionAt(const QPoint &point) const
    {
        const int row = rowAt(point.y());
        if (row < 0)
            return kNowhere;
        for (int column = 0; column < columnCount(); ++column) {
            if (isAction({row, column}) && actionRect({row, column}).contains(point))
                return {row, column};
        }
        return kNowhere;
    }

    // The action holding the focus: the one last focused, or where it was when rows went (the same
    // column of the row now there, or of the last row), or the first.
    Position focusedAction() const
    {
        if (isAction(m_focus))
            return m_focus;
        if (m_focus != kNowhere && rowCount() > 0) {
            const Position clamped{std::min(m_focus.first, rowCount() - 1), m_focus.second};
            if (isAction(clamped))
                return clamped;
        }
        return actions().value(0, kNowhere);
    }

    void trigger(Position at)
    {
        if (isAction(at))
            Q_EMIT m_table->actionTriggered(at.first, at.second);
    }

    // What assistive technology sees of the drawn part: the column heads (row -1) and every drawn
    // cell with text, in reading order; an interface for each, made when first asked for.
    const std::vector<Position> &accessibleCells() const
    {
        if (!m_accessibleOrderValid) {
            m_accessibleOrder.clear();
            for (int column = 0; column < columnCount(); ++column) {
                if (!m_columns[column].title.isEmpty())
                    m_accessibleOrder.push_back({-1, column});
            }
            for (int row = 0; row < rowCount(); ++row) {
                for (int column = 0; column < columnCount(); ++column) {
                    const Cell &cell = m_rows[std::size_t(row)][std::size_t(column)];
                    if (!cell.widget && !cell.painted.text.isEmpty())
                        m_accessibleOrder.push_back({row, column});
                }
            }
            m_accessibleOrderValid = true;
        }
        return m_accessibleOrder;
    }
    bool isAccessibleCell(Position at) const
    {
        if (at.first == -1)
            return at.second >= 0 && at.second < columnCount() && !m_columns[at.second].title.isEmpty();
        return contains(at.first, at.second) && !cellAt(at).widget && !cellAt(at).painted.text.isEmpty();
    }
    QAccessibleInterface *accessibleCell(Position at);

    QSize sizeHint() const override
    {
        measureColumns();
        return {std::accumulate(m_preferred.begin(), m_preferred.end(), 0), height(rowCount())};
    }

    QSize minimumSizeHint() const override
    {
        measureColumns();
        return {std::accumulate(m_minimum.begin(), m_minimum.end(), 0), height(rowCount())};
    }

protected:
    bool layoutEvent(QEvent *event)
    {
        if (event->type() == QEvent::LayoutRequest) {
            // A widget cell changed its size hint, or rows or their widths changed.
            m_layoutPending = false;
            m_measured = false;
            const QSize hint = sizeHint();
            const QSize minimum = minimumSizeHint();
            if (hint != m_notifiedHint || minimum != m_notifiedMinimum) {
                m_notifiedHint = hint;
                m_notifiedMinimum = minimum;
                updateGeometry();
                m_table->updateGeometry();
            }
            place();
            update();
            return true;
        }
        return false;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            setHovered(rowAt(static_cast<QWidget *>(watched)->geometry().center().y()));
        return false;
    }

    void resizeEvent(QResizeEvent *) override { place(); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint point = event->position().toPoint();
        setHovered(rowAt(point.y()));
        const Position action = actionAt(point);
        if (action != m_hoveredAction) {
            for (Position changed : {m_hoveredAction, action}) {
                if (changed != kNowhere)
                    update(actionRect(changed));
            }
            m_hoveredAction = action;
            if (action == kNowhere)
                unsetCursor();
            else
                setCursor(Qt::PointingHandCursor);
        }
    }

    void leaveEvent(QEvent *) override
    {
        setHovered(-1);
        if (m_hoveredAction != kNowhere) {
            update(actionRect(m_hoveredAction));
            m_hoveredAction = kNowhere;
            unsetCursor();
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint point = event->position().toPoint();
        const bool left = event->button() == Qt::LeftButton;
        m_pressed = left ? rowAt(point.y()) : -1;
        m_pressedAction = left ? actionAt(point) : kNowhere;
        if (m_pressedAction != kNowhere) {
            // Like a clicked button: the focus moves to it, without a ring.
            m_focus = m_pressedAction;
            m_keyboardFocus = false;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint point = event->position().toPoint();
        const int row = rowAt(point.y());
        const Position action = actionAt(point);
        const bool left = event->button() == Qt::LeftButton;
        if (left && action != kNowhere && action == m_pressedAction)
            trigger(action);
        else if (left && row >= 0 && row == m_pressed && m_pressedAction == kNowhere)
            Q_EMIT m_table->rowClicked(row);
        m_pressed = -1;
        m_pressedAction = kNowhere;
    }

    void focusInEvent(QFocusEvent *event) override
    {
        const QList<Position> all = actions();
        if (event->reason() == Qt::TabFocusReason)
            m_focus = all.value(0, kNowhere);
        else if (event->reason() == Qt::BacktabFocusReason)
            m_focus = all.value(all.size() - 1, kNowhere);
        else
            m_focus = focusedAction();
        m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
        focusMoved();
        QWidget::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        update();
        QWidget::focusOutEvent(event);
    }

    // Tab and Shift+Tab go through the actions first, then on to the next widget.
    bool focusNextPrevChild(bool next) override
    {
        if (hasFocus()) {
            const QList<Position> all = actions();
            const qsizetype at = all.indexOf(focusedAction());
            const qsizetype to = at + (next ? 1 : -1);
            if (at >= 0 && to >= 0 && to < all.size()) {
                moveFocus(all[to]);
                return true;
            }
        }
        return QWidget::focusNextPrevChild(next);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const Position at = focusedAction();
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (at != kNowhere && !event->isAutoRepeat()) {
                trigger(at);
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const Position to = neighbour(at, event->key());
            if (to != kNowhere)
                moveFocus(to);
            return;
        }
        default:
            break;
        }
        QWidget::keyPressEvent(event);
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const Position action = actionAt(help->pos());
            const QString tip = isAction(action) ? cellAt(action).painted.toolTip : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this, actionRect(action));
            return true;
        }
        return layoutEvent(event) || QWidget::event(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        const QColor border = ThemePalette::color(PaletteRole::Border);
        if (exposed.top() < kHeaderHeight) {
            painter.fillRect(0, 0, width(), kHeaderHeight, ThemePalette::color(PaletteRole::Surface));
            painter.fillRect(0, kHeaderHeight - 1, width(), 1, border);
            painter.setFont(labelFont());
            painter.setPen(ThemePalette::color(PaletteRole::Fg3));
            for (int column = 0; column < columnCount(); ++column) {
                const QRect text(m_x[std::size_t(column)] + kCellPadding, 0,
                                 m_width[std::size_t(column)] - 2 * kCellPadding, kHeaderHeight - 1);
                painter.drawText(text,
                                 Qt::AlignVCenter | Qt::TextSingleLine
                                     | (m_columns[column].numeric ? Qt::AlignRight : Qt::AlignLeft),
                                 m_columns[column].title);
            }
        }
        if (rowCount() == 0)
            return;
        const int first = std::clamp((exposed.top() - kHeaderHeight) / kRowPitch, 0, rowCount() - 1);
        const int last = std::clamp((exposed.bottom() - kHeaderHeight) / kRowPitch, 0, rowCount() - 1);
        const QColor text = palette().color(QPalette::WindowText);
        for (int row = first; row <= last; ++row) {
            const int top = kHeaderHeight + row * kRowPitch;
            if (row == m_hovered)
                painter.fillRect(0, top, width(), kRowPitch, ThemePalette::color(PaletteRole::Surface2));
            painter.fillRect(0, top + kRowHeight, width(), 1, border);
            for (int column = 0; column < columnCount(); ++column) {
                const Cell &cell = m_rows[std::size_t(row)][std::size_t(column)];
                if (cell.widget || cell.painted.text.isEmpty())
                    continue;
                const QRect box = cellRect(row, column);
                int room = box.width();
                if (m_columns[column].maxTextWidth > 0)
                    room = std::min(room, m_columns[column].maxTextWidth);
                const QFont &font = fontFor(column, cell.painted).font;
                const QString shown = cell.textWidth <= room
                    ? cell.painted.text
                    : QFontMetrics(font).elidedText(cell.painted.text, Qt::ElideRight, room);
                const bool hovered = cell.painted.action && m_hoveredAction == Position(row, column)
                    && cell.painted.hoverColor.isValid();
                const QColor color = hovered ? cell.painted.hoverColor : cell.painted.color;
                painter.setFont(font);
                painter.setPen(color.isValid() ? color : text);
                painter.drawText(box, Qt::AlignVCenter | Qt::TextSingleLine | alignment(column), shown);
            }
        }
        // A focus ring only for keyboard focus, as a browser shows it.
        const Position focused = focusedAction();
        if (hasFocus() && m_keyboardFocus && focused != kNowhere) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(ThemePalette::color(PaletteRole::Accent), 1));
            painter.setBrush(Qt::NoBrush);
            const QRectF ring = QRectF(actionTextRect(focused))
                                    .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin)
                                    .adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(ring, metrics::radiusSmall, metrics::radiusSmall);
        }
    }

private:
    struct Cell
    {
        QWidget *widget = nullptr;
        DataCell painted;
        int textWidth = 0;
        // The widget's preferred and smallest width as last measured.
        int widgetWidth = 0;
        int widgetMinimum = 0;
        int widgetHeight = 0;
    };

    // A widget of fixed size is taken at that size, without asking it for its hints (which can
    // mean shaping its text each time).
    static void measureWidget(Cell &cell)
    {
        const QWidget *widget = cell.widget;
        if (widget->minimumSize() == widget->maximumSize()) {
            cell.widgetWidth = cell.widgetMinimum = widget->maximumWidth();
            cell.widgetHeight = widget->maximumHeight();
            return;
        }
        const QSize hint = widget->sizeHint();
        cell.widgetWidth = std::min(hint.width(), widget->maximumWidth());
        cell.widgetMinimum = std::max(widget->minimumSizeHint().width(), widget->minimumWidth());
        cell.widgetHeight = hint.height();
    }

    static int height(int rows) { return kHeaderHeight + rows * kRowPitch; }

    const Cell &cellAt(Position at) const { return m_rows[std::size_t(at.first)][std::size_t(at.second)]; }

    // The action next to `from` in the direction of an arrow key: along the row for left and right,
    // in the same column for up and down.
    Position neighbour(Position from, int key) const
    {
        if (from == kNowhere)
            return kNowhere;
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const int step = key == Qt::Key_Right ? 1 : -1;
            for (int column = from.second + step; column >= 0 && column < columnCount(); column += step) {
                if (isAction({from.first, column}))
                    return {from.first, column};
            }
            return kNowhere;
        }
        const int step = key == Qt::Key_Down ? 1 : -1;
        for (int row = from.first + step; row >= 0 && row < rowCount(); row += step) {
            if (isAction({row, from.second}))
                return {row, from.second};
        }
        return kNowhere;
    }

    void moveFocus(Position to)
    {
        m_focus = to;
        m_keyboardFocus = true;
        focusMoved();
    }

    // Brings the focused action into view in every scrolling area around the table, and tells
    // assistive technology where the focus is.
    void focusMoved()
    {
        update();
        const Position at = focusedAction();
        if (at == kNowhere)
            return;
        const QRect rect = actionRect(at);
        for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(ancestor);
            if (!area || !area->widget())
                continue;
            const QPoint centre = mapTo(area->widget(), rect.center());
            area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + kCellPadding, rect.height() / 2 + kRowPitch);
        }
        if (QAccessible::isActive()) {
            if (QAccessibleInterface *action = accessibleCell(at)) {
                QAccessibleEvent event(action, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    bool contains(int row, int column) const
    {
        return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
    }

    bool alignsRight(int column) const { return m_columns[column].numeric || m_columns[column].rightAligned; }
    Qt::Alignment alignment(int column) const { return alignsRight(column) ? Qt::AlignRight : Qt::AlignLeft; }

    // A cell font, with the one advance of all its glyphs when it is monospaced (else 0).
    struct CellFont
    {
        QFont font;
        qreal advance = 0;
    };

    const CellFont &fontFor(int column, const DataCell &cell) const
    {
        const bool numeric = m_columns[column].numeric || cell.numericStyle;
        const Weight weight = cell.weight;
        const auto [found, added] = m_fonts.try_emplace({numeric, int(weight)});
        if (added) {
            CellFont &entry = found->second;
            entry.font = numeric ? numFont(kTextPx, weight) : bodyFont(kTextPx, weight);
            const QFontMetricsF metrics(entry.font);
            const QString sample = QStringLiteral(" $,.-+%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
            const qreal first = metrics.horizontalAdvance(sample.at(0));
            const bool fixed = QFontInfo(entry.font).fixedPitch()
                && std::all_of(sample.begin(), sample.end(),
                               [&](QChar c) { return qFuzzyCompare(metrics.horizontalAdvance(c), first); })
                && qFuzzyCompare(metrics.horizontalAdvance(sample), first * sample.size());
            entry.advance = fixed ? first : 0;
        }
        return found->second;
    }

    int measure(int column, const DataCell &cell) const
    {
        if (cell.text.isEmpty())
            return 0;
        const CellFont &font = fontFor(column, cell);
        // In a font of one advance for every glyph, printable ASCII needs no shaping: the width is
        // the count of characters. Anything else may come from a fallback font and is shaped.
        if (font.advance > 0 && std::all_of(cell.text.begin(), cell.text.end(), [](QChar c) {
                return c.unicode() >= 0x20 && c.unicode() < 0x7f;
            }))
            return int(std::ceil(font.advance * cell.text.size()));
        return int(std::ceil(QFontMetricsF(font.font).horizontalAdvance(cell.text)));
    }

    // The cell's text box: its column less the padding, its row less the border.
    QRect cellRect(int row, int column) const
    {
        return {m_x[std::size_t(column)] + kCellPadding, kHeaderHeight + row * kRowPitch,
                std::max(0, m_width[std::size_t(column)] - 2 * kCellPadding), kRowHeight};
    }

    int rowAt(int y) const
    {
        if (y < kHeaderHeight)
            return -1;
        const int row = (y - kHeaderHeight) / kRowPitch;
        return row < rowCount() ? row : -1;
    }

    void setHovered(int row)
    {
        if (row == m_hovered)
            return;
        for (int changed : {m_hovered, row}) {
            if (changed >= 0)
                update(0, kHeaderHeight + changed * kRowPitch, width(), kRowPitch);
        }
        m_hovered = row;
    }

    void relayoutLater()
    {
        m_accessibleOrderValid = false;
        m_measured = false;
        if (m_layoutPending)
            return;
        m_layoutPending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }

    // Preferred and smallest width of each column, padding included.
    void measureColumns() const
    {
        if (m_measured)
            return;
        m_measured = true;
        const QFontMetrics header(labelFont());
        const int ellipsis = QFontMetrics(bodyFont(kTextPx)).horizontalAdvance(QStringLiteral("\u2026"));
        m_preferred.assign(std::size_t(columnCount()), 0);
        m_minimum.assign(std::size_t(columnCount()), 0);
        for (int column = 0; column < columnCount(); ++column) {
            const DataColumn &heading = m_columns[column];
            int preferred = header.horizontalAdvance(heading.title);
            int minimum = preferred;
            for (std::vector<Cell> &cells : m_rows) {
                Cell &cell = cells[std::size_t(column)];
                if (cell.widget) {
                    measureWidget(cell);
                    preferred = std::max(preferred, cell.widgetWidth);
                    minimum = std::max(minimum, cell.widgetMinimum);
                } else if (heading.maxTextWidth > 0) {
                    preferred = std::max(preferred, std::min(cell.textWidth, heading.maxTextWidth));
                    minimum = std::max(minimum, std::min(cell.textWidth, ellipsis));
                } else {
                    preferred = std::max(preferred, cell.textWidth);
                    minimum = std::max(minimum, cell.textWidth);
                }
            }
            m_preferred[std::size_t(column)] = preferred + 2 * kCellPadding;
            m_minimum[std::size_t(column)] = std::max(minimum, 0) + 2 * kCellPadding;
        }
    }

    // Column widths for the present width: extra room to the stretching columns (to all when none
    // stretches); a shortage taken from the columns that can give, down to their smallest.
    void place()
    {
        measureColumns();
        const std::size_t count = std::size_t(columnCount());
        m_width = m_preferred;
        const int preferred = std::accumulate(m_preferred.begin(), m_preferred.end(), 0);
        const int minimum = std::accumulate(m_minimum.begin(), m_minimum.end(), 0);
        const int available = width();
        if (count > 0 && available >= preferred) {
            const int stretchTotal = std::accumulate(m_stretch.begin(), m_stretch.end(), 0);
            for (std::size_t column = 0; column < count; ++column) {
                const int share = stretchTotal > 0 ? m_stretch[column] : 1;
                const int total = stretchTotal > 0 ? stretchTotal : int(count);
                m_width[column] += (available - preferred) * share / total;
            }
            // The rounding remainder goes to the last column that takes extra room.
            int last = int(count) - 1;
            while (stretchTotal > 0 && last > 0 && m_stretch[std::size_t(last)] == 0)
                --last;
            m_width[std::size_t(last)] += available - std::accumulate(m_width.begin(), m_width.end(), 0);
        } else if (available > minimum) {
            const int give = preferred - available;
            const int giveable = preferred - minimum;
            for (std::size_t column = 0; column < count; ++column)
                m_width[column] -= int(qint64(give) * (m_preferred[column] - m_minimum[column]) / giveable);
            // Rounding: whatever is still too wide comes off the columns that can give, last first.
            int over = std::accumulate(m_width.begin(), m_width.end(), 0) - available;
            for (std::size_t column = count; column-- > 0 && over > 0;) {
                const int take = std::min(over, m_width[column] - m_minimum[column]);
                m_width[column] -= take;
                over -= take;
            }
        } else {
            m_width = m_minimum;
        }
        m_x.assign(count, 0);
        for (std::size_t column = 1; column < count; ++column)
            m_x[column] = m_x[column - 1] + m_width[column - 1];

        for (int row = 0; row < rowCount(); ++row) {
            for (int column = 0; column < columnCount(); ++column) {
                const Cell &cell = m_rows[std::size_t(row)][std::size_t(column)];
                QWidget *widget = cell.widget;
                if (!widget)
                    continue;
                const QRect box = cellRect(row, column);
                const int w = std::min(std::max(cell.widgetWidth, cell.widgetMinimum), box.width());
                const int h = std::min(cell.widgetHeight, kRowHeight);
                const int x = alignsRight(column) ? box.right() + 1 - w : box.left();
                const QRect placed(x, box.top() + (kRowHeight - h) / 2, w, h);
                if (widget->geometry() != placed)
                    widget->setGeometry(placed);
            }
        }
    }

    DataTable *m_table;
    QList<DataColumn> m_columns;
    std::vector<int> m_stretch;
    // Mutable for the widget measurements cached in the cells.
    mutable std::vector<std::vector<Cell>> m_rows;
    mutable std::map<std::pair<bool, int>, CellFont> m_fonts;
    QSize m_notifiedHint;
    QSize m_notifiedMinimum;
    mutable std::vector<int> m_preferred;
    mutable std::vector<int> m_minimum;
    mutable bool m_measured = false;
    std::vector<int> m_width;
    std::vector<int> m_x;
    bool m_layoutPending = false;
    int m_hovered = -1;
    int m_pressed = -1;
    Position m_hoveredAction = kNowhere;
    Position m_pressedAction = kNowhere;
    Position m_focus = kNowhere;
    bool m_keyboardFocus = false;
    // The accessible interfaces handed out for actions, by position; deleted with their rows.
    std::map<Position, QAccessible::Id> m_accessibleIds;
    mutable std::vector<Position> m_accessibleOrder;
    mutable bool m_accessibleOrderValid = false;

    friend class DataTable::GridAccessible;
    friend class DataTable::CellAccessible;
};

// A drawn cell or column head as assistive technology sees it: a button with a press action for a
// drawn action, a column header, or static text. It stands for a position in the table and goes
// when its row goes.
class DataTable::CellAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CellAccessible(Grid *grid, Position at) : m_grid(grid), m_at(at) {}

    bool isValid() const override { return m_grid && m_grid->isAccessibleCell(m_at); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::Role role() const override
    {
        if (m_at.first < 0)
            return QAccessible::ColumnHeader;
        return isAction() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (m_at.first < 0)
            return kind == QAccessible::Name ? m_grid->m_columns[m_at.second].title : QString();
        const DataCell &cell = m_grid->cellAt(m_at).painted;
        switch (kind) {
        case QAccessible::Name:
            return cell.accessibleName.isEmpty() ? cell.text : cell.accessibleName;
        case QAccessible::Description:
            return cell.accessibleDescription;
        case QAccessible::Help:
            return cell.toolTip;
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect local;
        if (m_at.first < 0)
            local = QRect(m_grid->m_x[std::size_t(m_at.second)], 0, m_grid->m_width[std::size_t(m_at.second)],
                          kHeaderHeight - 1);
        else
            local = isAction() ? m_grid->actionRect(m_at) : m_grid->cellRect(m_at.first, m_at.second);
        return {m_grid->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_grid || !m_grid->isVisible();
        if (isAction()) {
            state.focusable = true;
            state.focused = m_grid->hasFocus() && m_grid->focusedAction() == m_at;
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface && isAction() ? static_cast<QAccessibleActionInterface *>(this)
                                                                  : nullptr;
    }

    QStringList actionNames() const override { return isAction() ? QStringList{pressAction()} : QStringList(); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isAction())
            m_grid->trigger(m_at);
    }

private:
    bool isAction() const { return m_grid && m_grid->isAction(m_at); }

    QPointer<Grid> m_grid;
    Position m_at;
};

// The rows' area: its widget cells, then its column heads and drawn cells, as children.
class DataTable::GridAccessible final : public QAccessibleWidget
{
public:
    explicit GridAccessible(Grid *grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}

    // The rows' area takes the keyboard focus, so it answers to the table's name.
    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        return own.isEmpty() && kind == QAccessible::Name ? grid()->m_table->accessibleName() : own;
    }

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + int(grid()->accessibleCells().size());
    }

    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const std::vector<Position> &cells = grid()->accessibleCells();
        const std::size_t at = std::size_t(index - widgets);
        return at < cells.size() ? grid()->accessibleCell(cells[at]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (dynamic_cast<const CellAccessible *>(child)) {
            const std::vector<Position> &cells = grid()->accessibleCells();
            for (const auto &[position, id] : grid()->m_accessibleIds) {
                if (QAccessible::accessibleInterface(id) != child)
                    continue;
                const auto found = std::find(cells.begin(), cells.end(), position);
                return found == cells.end() ? -1 : QAccessibleWidget::childCount() + int(found - cells.begin());
            }
            return -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    QAccessibleInterface *focusChild() const override
    {
        if (grid()->hasFocus() && grid()->focusedAction() != kNowhere)
            return grid()->accessibleCell(grid()->focusedAction());
        return QAccessibleWidget::focusChild();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = grid()->mapFromGlobal(QPoint(x, y));
        const Position action = grid()->actionAt(local);
        if (action != kNowhere)
            return grid()->accessibleCell(action);
        if (QAccessibleInterface *widget = QAccessibleWidget::childAt(x, y))
            return widget;
        for (const Position &cell : grid()->accessibleCells()) {
            QAccessibleInterface *candidate = grid()->accessibleCell(cell);
            if (candidate && candidate->rect().contains(x, y))
                return candidate;
        }
        return nullptr;
    }

private:
    Grid *grid() const { return static_cast<Grid *>(widget()); }
};

QAccessibleInterface *DataTable::Grid::accessibleCell(Position at)
{
    if (!isAccessibleCell(at))
        return nullptr;
    const auto found = m_accessibleIds.find(at);
    if (found != m_accessibleIds.end())
        return QAccessible::accessibleInterface(found->second);
    auto *cell = new DataTable::CellAccessible(this, at);
    m_accessibleIds[at] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

QAccessibleInterface *DataTable::accessibleFor(const QString &, QObject *object)
{
    if (auto *grid = dynamic_cast<Grid *>(object))
        return new GridAccessible(grid);
    return nullptr;
}

DataTable::DataTable(QList<DataColumn> columns, QWidget *parent)
    : QScrollArea(parent), m_grid(new Grid(std::move(columns), this))
{
    setObjectName(QStringLiteral("dataTable"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    setWidget(m_grid);
    [[maybe_unused]] static const bool registered = [] {
        QAccessible::installFactory(&DataTable::accessibleFor);
        return true;
    }();
}

DataTable::~DataTable() = default;

int DataTable::addRow(const QList<QWidget *> &cells)
{
    return m_grid->addRow(cells, {});
}

int DataTable::addRow(const QStringList &texts)
{
    QList<QWidget *> cells;
    for (int column = 0; column < texts.size() && column < columnCount(); ++column)
        cells.append(textCell(texts[column], m_grid->isNumeric(column)));
    return addRow(cells);
}

int DataTable::addPaintedRow(const QList<DataCell> &cells, const QList<QWidget *> &widgets)
{
    return m_grid->addRow(widgets, cells);
}

void DataTable::setCell(int row, int column, const DataCell &cell)
{
    m_grid->setCell(row, column, cell);
}

DataCell DataTable::cell(int row, int column) const
{
    return m_grid->cell(row, column);
}

void DataTable::removeRowsFrom(int row)
{
    m_grid->removeRowsFrom(row);
}

void DataTable::clearRows()
{
    m_grid->removeRowsFrom(0);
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

QRect DataTable::actionRect(int row, int column) const
{
    return m_grid->actionRect({row, column});
}

QPair<int, int> DataTable::focusedAction() const
{
    return m_grid->hasFocus() ? m_grid->focusedAction() : kNowhere;
}

int DataTable::hoveredRow() const
{
    return m_grid->hoveredRow();
}

void DataTable::setColumnStretch(int column, int stretch)
{
    m_grid->setColumnStretch(column, stretch);
}

QSize DataTable::sizeHint() const
{
    // As tall as the rows, plus the scroll bar while the table is wider than the view.
    const bool scrolls = m_grid->minimumSizeHint().width() > width();
    const int barHeight = scrolls ? horizontalScrollBar()->sizeHint().height() : 0;
    return {m_grid->sizeHint().width(), m_grid->sizeHint().height() + barHeight};
}

QSize DataTable::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void DataTable::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateGeometry();
}

} // namespace veltroa::ui
