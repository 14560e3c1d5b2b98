// SPDX-License-Identifier: Apache-2.0
#include "views/markets/movers_table.h"

#include "ui/table_model.h"
#include "ui/format.h"
#include "ui/panel.h"
#include "ui/spoken.h"
#include "ui/theme.h"
#include "views/markets/market_widgets.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Caps the name in pixels both when the column is measured and when it is painted, so a 200 px
// name asks for 140 plus padding, 164 in all.
constexpr int kNameMaxWidth = 140;
// These margins are used by the row itself and again by emptyHeight(), so both follow when one
// changes.
constexpr int kUnavailableTop = 16;
// 16 px under the text, and the body row's line.
constexpr int kUnavailableBottom = 17;

// The single row shown instead of an empty list, with a body row's bottom line.
class UnavailableRow final : public QLabel
{
public:
    UnavailableRow()
        : QLabel(QStringLiteral("Unavailable."))
    {
        setObjectName(QStringLiteral("moversUnavailable"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        ui::setTextStyle(this, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg3));
        setContentsMargins(0, kUnavailableTop, 0, kUnavailableBottom);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        // Drawn after the label so that it lies on top; the extra pixel in the bottom margin keeps
        // the text centred in the space above this line.
        painter.fillRect(0, height() - 1, width(), 1, ThemePalette::color(PaletteRole::Border));
    }
};

constexpr int kColumnPadding = 12;
constexpr int kBodyHeight = 32;
constexpr int kTextPx = 12;

const std::array<QString, 4> &columnTitles()
{
    // The order is the column index used throughout: widths, painting and isNumeric() all rely on
    // 0 to 3 meaning these heads.
    static const std::array<QString, 4> titles = {QStringLiteral("Sym"), QStringLiteral("Name"), QStringLiteral("Last"),
                                                  QStringLiteral("%")};
    return titles;
}

// The number columns are right-aligned.
bool isNumeric(int column)
{
    return column >= 2;
}

// Measuring, hit testing and painting must all use this same font, or the link area would no
// longer match the drawn symbol.
QFont symbolFont()
{
    return ui::numFont(kTextPx, ui::Weight::Medium);
}

QFont nameFont()
{
    return ui::bodyFont(kTextPx);
}

QFont numberFont()
{
    return ui::numFont(kTextPx);
}

} // namespace

MoversList::MoversList(QWidget *parent)
    : CellGrid(1, parent)
{
    setLook(Look::Rows);
    setTrailingLine(true);
    setAccessibleDescription(u"Columns: " + QStringList(columnTitles().begin(), columnTitles().end()).join(u", "));
    // The grid reports a row index; it is turned into a symbol here, while m_rows still holds the
    // list that the index belongs to.
    connect(this, &CellGrid::activated, this, [this](int row) { Q_EMIT symbolPicked(symbol(row)); });
}

// Turns each quote into finished strings once, so that measuring and painting only read m_rows and
// format nothing.
void MoversList::setItems(const QList<service::Quote> &items)
{
    m_rows.clear();
    for (const service::Quote &item : items) {
        Row row;
        row.symbol = item.symbol;
        // A missing short name becomes an empty string, which leaves the cell blank and adds
        // nothing to the column's width.
        row.name = item.shortName.value_or(QString());
        row.last =
            ui::formatPrice(item.regularMarketPrice.toOptional(), item.symbol, item.currency.value_or(QString()));
        row.change = ui::formatSignedPercent(item.regularMarketChangePercent.toOptional());
        row.changeColor = deltaColor(&item.regularMarketChangePercent);
        row.spoken = ui::spokenPhrase({row.symbol, row.name, ui::spokenFigure(row.last, QStringLiteral("price")),
                                       ui::spokenChange(item.regularMarketChangePercent.toOptional(), true)});
        m_rows.append(row);
    }
    // Reset directly and not through setHoveredSymbol(), which would look up the old row in the
    // new list: with row 7 hovered and 5 new items, that index is past the end.
    m_hoveredSymbol = -1;
    setCellCount(int(m_rows.size()));
    // Needed besides resizeEvent(), because new rows can have a wider symbol or price while the
    // widget keeps its size, and then no resize arrives.
    m_columns = columnWidths(width());
}

// Starting from the heads gives usable widths even for an empty list. The name's fractional width
// is rounded up, 97.2 to 98, so that its last pixel is not lost.
std::array<int, 4> MoversList::preferredWidths() const
{
    // As wide as the widest head or value, with the cell padding on both sides.
    std::array<int, 4> widths{};
    const QFontMetrics head(ui::labelFont());
    for (int column = 0; column < 4; ++column)
        widths[column] = head.horizontalAdvance(columnTitles()[column]);
    for (const Row &row : m_rows) {
        widths[0] = std::max(widths[0], QFontMetrics(symbolFont()).horizontalAdvance(row.symbol));
        widths[1] = std::max(
            widths[1], std::min(kNameMaxWidth, int(std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(row.name)))));
        widths[2] = std::max(widths[2], labelTextSize(numberFont(), row.last).width());
        widths[3] = std::max(widths[3], labelTextSize(numberFont(), row.change).width());
    }
    for (int &width : widths)
        width += 2 * kColumnPadding;
    return widths;
}

std::array<int, 4> MoversList::columnWidths(int width) const
{
    std::array<int, 4> widths = preferredWidths();
    // The name column takes what the others leave, down to room for "…".
    const int minimumName = QFontMetrics(nameFont()).horizontalAdvance(QChar(0x2026)) + 2 * kColumnPadding;
    // With a width of 400 and other columns of 64, 80 and 70, the name gets 186. When the others
    // leave too little, the minimum wins and the columns together are wider than the list.
    widths[1] = std::max(minimumName, width - widths[0] - widths[2] - widths[3]);
    return widths;
}

// Shared by painting, clicks and hover, so the three agree on where the link is. The row must
// exist in m_rows. A 16 px high font starts 8 px below the top of the cell.
QRect MoversList::symbolRect(int row) const
{
    const QRect cell = cellRect(row);
    const QFontMetrics metrics(symbolFont());
    const int height = metrics.height();
    return {cell.left() + kColumnPadding, cell.top() + (kBodyHeight - height) / 2,
            metrics.horizontalAdvance(m_rows[row].symbol), height};
}

QString MoversList::cellName(int index) const
{
    return m_rows[index].spoken;
}

QString MoversList::cellDescription(int index) const
{
    return m_rows[index].symbol;
}

QSize MoversList::minimumSizeHint() const
{
    // A width of 0 pushes the name column to its minimum while the others keep their full widths,
    // so only the name gives way as the list narrows.
    const std::array<int, 4> widths = columnWidths(0);
    return {widths[0] + widths[1] + widths[2] + widths[3], sizeHint().height()};
}

int MoversList::rowHeight() const
{
    return kBodyHeight;
}

// Unlike minimumSizeHint(), this counts the name at its measured width, up to the cap, so names
// need not be shortened at this size.
int MoversList::cellWidthHint() const
{
    const std::array<int, 4> widths = preferredWidths();
    return widths[0] + widths[1] + widths[2] + widths[3];
}

int MoversList::headerHeight() const
{
    return ui::metrics::dataTableHeaderHeight;
}

void MoversList::paintHeader(QPainter &painter, const QRect &rect) const
{
    painter.fillRect(rect, ThemePalette::color(PaletteRole::Surface));
    painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, ThemePalette::color(PaletteRole::Border));
    painter.setFont(ui::labelFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    int x = rect.left();
    for (int column = 0; column < 4; ++column) {
        // One pixel less in height keeps the text centred above the bottom line rather than over
        // it.
        const QRect text(x + kColumnPadding, rect.top(), m_columns[column] - 2 * kColumnPadding, rect.height() - 1);
        painter.drawText(text,
                         Qt::AlignVCenter | Qt::TextSingleLine | (isNumeric(column) ? Qt::AlignRight : Qt::AlignLeft),
                         columnTitles()[column]);
        x += m_columns[column];
    }
}

void MoversList::paintCell(QPainter &painter, int index, const QRect &rect) const
{
    const Row &row = m_rows[index];
    // Each value sits at its own height, centred in the row, as a label of its text would.
    const auto centred = [&rect](int height) { return rect.top() + (kBodyHeight - height) / 2; };
    int x = rect.left();

    painter.setFont(symbolFont());
    painter.setPen(ThemePalette::color(index == m_hoveredSymbol ? PaletteRole::Accent : PaletteRole::Fg));
    const QRect symbol = symbolRect(index);
    painter.drawText(symbol, Qt::AlignLeft | Qt::AlignVCenter, row.symbol);
    x += m_columns[0];

    painter.setFont(nameFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg2));
    const int nameHeight = QFontMetrics(nameFont()).height();
    // The smallest of cap, column room and text width wins: a 120 px name in a 100 px column gets
    // 76. While m_columns still holds zeros the room is -24, which the max() below turns into 0.
    const int nameWidth = std::min({kNameMaxWidth, m_columns[1] - 2 * kColumnPadding,
                                    int(std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(row.name)))});
    drawFittedText(painter, QRect(x + kColumnPadding, centred(nameHeight), std::max(0, nameWidth), nameHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, row.name);
    x += m_columns[1];

    painter.setFont(numberFont());
    for (int column = 2; column < 4; ++column) {
        const QString &text = column == 2 ? row.last : row.change;
        const QSize size = labelTextSize(numberFont(), text);
        painter.setPen(column == 2 ? ThemePalette::color(PaletteRole::Fg) : ui::themed(row.changeColor));
        // The box is placed back from the column's right edge so that figures line up there. For a
        // column at x 200, 80 wide, a 40 px text has room 40 and starts at 228, ending 12 px
        // before the edge.
        const int room = std::min(size.width(), std::max(0, m_columns[column] - 2 * kColumnPadding));
        drawFigure(painter,
                   QRect(x + m_columns[column] - kColumnPadding - room, centred(size.height()), room, size.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
        x += m_columns[column];
    }
}

// Narrows the target from the whole row to the symbol's text, so the name and figures do not count
// as the link.
bool MoversList::isClickTarget(int index, const QPoint &position) const
{
    return symbolRect(index).contains(position);
}

void MoversList::resizeEvent(QResizeEvent *event)
{
    m_columns = columnWidths(width());
    CellGrid::resizeEvent(event);
}

void MoversList::mouseMoveEvent(QMouseEvent *event)
{
    // The base class goes first because hoveredCell() below reads the state it keeps.
    CellGrid::mouseMoveEvent(event);
    const int row = hoveredCell();
    // The row is tested before symbolRect(), which indexes m_rows and cannot take -1.
    setHoveredSymbol(row >= 0 && symbolRect(row).contains(event->position().toPoint()) ? row : -1);
}

void MoversList::leaveEvent(QEvent *event)
{
    setHoveredSymbol(-1);
    CellGrid::leaveEvent(event);
}

// Repaints just the symbol that loses the accent colour and the one that gains it; moves within
// the same symbol stop at the first test.
void MoversList::setHoveredSymbol(int row)
{
    if (row == m_hoveredSymbol)
        return;
    if (m_hoveredSymbol >= 0)
        update(symbolRect(m_hoveredSymbol));
    m_hoveredSymbol = row;
    if (row >= 0)
        update(symbolRect(row));
}

// Until setItems() is called the count reads 0 and the unavailable row is not hidden, so a new
// table already looks like an empty one.
MoversTable::MoversTable(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_count(ui::headerNote(QStringLiteral("0")))
    , m_list(new MoversList)
    , m_unavailable(new UnavailableRow)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new ui::Panel;
    outer->addWidget(panel);

    auto *header = new ui::PanelHeader(title);
    m_count->setObjectName(QStringLiteral("moversCount"));
    header->addAction(m_count);
    panel->addWidget(header);
    m_list->setObjectName(u"moversList:" + title);
    m_list->setAccessibleName(title);
    connect(m_list, &MoversList::symbolPicked, this, &MoversTable::symbolPicked);
    panel->addWidget(m_list);
    panel->addWidget(m_unavailable);
    // Takes up spare height at the bottom, so the rows stay under the header when the panel is
    // taller than its content.
    panel->contentLayout()->addStretch(1);
}

void MoversTable::setItems(const QList<service::Quote> &items)
{
    m_count->setText(QString::number(items.size()));
    m_list->setItems(items);
    // The list itself is not hidden when empty, so its column heads stay above the unavailable
    // row; emptyHeight() counts them for that reason.
    m_unavailable->setVisible(items.isEmpty());
}

int MoversTable::emptyHeight()
{
    // Must follow the unavailable row's font and margins: a text height of 15 makes that row 15 +
    // 16 + 17 = 48, added to the two headers.
    return 2 + ui::metrics::panelHeaderHeight + ui::metrics::dataTableHeaderHeight
        + QFontMetrics(ui::bodyFont(12)).height() + kUnavailableTop + kUnavailableBottom;
}

QString MoversTable::countText() const
{
    return m_count->text();
}

bool MoversTable::showsUnavailable() const
{
    // isHidden() reflects only this row's own setting; isVisible() would also be false while a
    // parent has not been shown yet.
    return !m_unavailable->isHidden();
}

} // namespace veltroa::views
