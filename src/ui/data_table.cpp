#include "ui/data_table.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace veltroa::ui {

namespace {

constexpr int kHeaderHeight = 28; // the bottom border included
constexpr int kRowHeight = 32;    // the row's bottom border comes under it
constexpr int kRowPitch = kRowHeight + 1;
constexpr int kCellPadding = 12;
constexpr int kTextPx = 12;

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
    bool event(QEvent *event) override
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
        return QWidget::event(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            setHovered(rowAt(static_cast<QWidget *>(watched)->geometry().center().y()));
        return false;
    }

    void resizeEvent(QResizeEvent *) override { place(); }
    void mouseMoveEvent(QMouseEvent *event) override { setHovered(rowAt(event->position().toPoint().y())); }
    void leaveEvent(QEvent *) override { setHovered(-1); }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint().y());
        if (event->button() == Qt::LeftButton && row >= 0 && row == m_pressed)
            Q_EMIT m_table->rowClicked(row);
        m_pressed = -1;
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
                painter.drawText(text, Qt::AlignVCenter | Qt::TextSingleLine | alignment(column),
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
                const QFont &font = fontFor(column, cell.painted.weight).font;
                const QString shown = cell.textWidth <= room
                    ? cell.painted.text
                    : QFontMetrics(font).elidedText(cell.painted.text, Qt::ElideRight, room);
                painter.setFont(font);
                painter.setPen(cell.painted.color.isValid() ? cell.painted.color : text);
                painter.drawText(box, Qt::AlignVCenter | Qt::TextSingleLine | alignment(column), shown);
            }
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

    bool contains(int row, int column) const
    {
        return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
    }

    Qt::Alignment alignment(int column) const { return m_columns[column].numeric ? Qt::AlignRight : Qt::AlignLeft; }

    // A cell font, with the one advance of all its glyphs when it is monospaced (else 0).
    struct CellFont
    {
        QFont font;
        qreal advance = 0;
    };

    const CellFont &fontFor(int column, Weight weight) const
    {
        const bool numeric = m_columns[column].numeric;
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
        const CellFont &font = fontFor(column, cell.weight);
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
            const DataColumn &spec = m_columns[column];
            int preferred = header.horizontalAdvance(spec.title);
            int minimum = preferred;
            for (std::vector<Cell> &cells : m_rows) {
                Cell &cell = cells[std::size_t(column)];
                if (cell.widget) {
                    measureWidget(cell);
                    preferred = std::max(preferred, cell.widgetWidth);
                    minimum = std::max(minimum, cell.widgetMinimum);
                } else if (spec.maxTextWidth > 0) {
                    preferred = std::max(preferred, std::min(cell.textWidth, spec.maxTextWidth));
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
                const int x = m_columns[column].numeric ? box.right() + 1 - w : box.left();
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
};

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
