// SPDX-License-Identifier: Apache-2.0
#include "views/markets/snapshot_list.h"

#include "ui/format.h"
#include "ui/spoken.h"

#include <QPainter>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Shows one market group as a single-column list and paints each row from text prepared in
// advance. The constructor fixes the instruments, setQuotes turns a quote lookup into the strings
// and colours held in m_rows, and the sizing and painting methods read only those rows. A row's
// index is therefore its cell index in CellGrid and must keep pointing at the same instrument. An
// activated cell is reported to the outside by symbol, not by index.
constexpr int kRowHeight = 36;
constexpr int kPadX = 12;
constexpr int kGap = 8;

QFont nameFont()
{
    return ui::bodyFont(12);
}

QFont symbolFont()
{
    return ui::numFont(10);
}

QFont priceFont()
{
    return ui::numFont(12);
}

QFont changeFont()
{
    return ui::numFont(11);
}

} // namespace

SnapshotList::SnapshotList(const MarketGroup &instruments, QWidget *parent)
    : CellGrid(1, parent)
{
    setLook(Look::Rows);
    // The initialiser follows the field order of Row: instrument, price, change, changeColor,
    // percent. Reordering that struct means changing this line too.
    for (const MarketInstrument &instrument : instruments)
        m_rows.append({instrument, {}, {}, {}, std::nullopt});
    setCellCount(int(m_rows.size()));
    // An empty lookup gives each row its missing-value texts and colour, so the list can be
    // measured and painted before quotes arrive.
    setQuotes({});
    connect(this, &CellGrid::activated, this, [this](int index) { Q_EMIT picked(symbol(index)); });
}

void SnapshotList::setQuotes(const QuoteLookup &quotes)
{
    for (Row &row : m_rows) {
        const auto found = quotes.constFind(row.instrument.symbol);
        // A symbol without a quote is reset rather than skipped; otherwise the figures of an
        // earlier lookup would stay on screen.
        if (found == quotes.constEnd()) {
            row.price = ui::MissingValue;
            row.change = ui::MissingValue;
            row.percent = std::nullopt;
            row.changeColor = deltaColor(nullptr);
            continue;
        }
        row.price = ui::formatPrice(found->regularMarketPrice.toOptional(), row.instrument.symbol,
                                    found->currency.value_or(QString()));
        row.percent = found->regularMarketChangePercent.toOptional();
        row.change = ui::formatSignedPercent(row.percent);
        row.changeColor = deltaColor(&found->regularMarketChangePercent);
    }
    update();
}

// Linear search in row order, so the first row wins if a symbol occurs twice. The result is -1 for
// an unknown symbol and must be checked before it goes to symbol() or priceText(), which index
// without a test.
int SnapshotList::indexOf(const QString &symbol) const
{
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows[index].instrument.symbol == symbol)
            return index;
    }
    return -1;
}

QString SnapshotList::cellName(int index) const
{
    // The change is spoken from the stored percent, not from the formatted text the row paints.
    const Row &row = m_rows[index];
    return ui::spokenPhrase({row.instrument.label, ui::spokenFigure(row.price, QStringLiteral("price")),
                             ui::spokenChange(row.percent, true)});
}

QString SnapshotList::cellDescription(int index) const
{
    return symbol(index);
}

int SnapshotList::heightFor(qsizetype rows)
{
    // Rows are one pixel apart, with none after the last: 5 rows give 5 * 37 - 1 = 184.
    return rows > 0 ? int(rows) * (kRowHeight + 1) - 1 : 0;
}

int SnapshotList::rowHeight() const
{
    return kRowHeight;
}

int SnapshotList::cellWidthHint() const
{
    int widest = 0;
    for (const Row &row : m_rows) {
        const int left = std::max(QFontMetrics(nameFont()).horizontalAdvance(row.instrument.label),
                                  QFontMetrics(symbolFont()).horizontalAdvance(row.instrument.symbol));
        const int right =
            std::max(labelTextSize(priceFont(), row.price).width(), labelTextSize(changeFont(), row.change).width());
        widest = std::max(widest, left + kGap + right);
    }
    return widest + 2 * kPadX;
}

void SnapshotList::paintCell(QPainter &painter, int index, const QRect &rect) const
{
    const Row &row = m_rows[index];
    // Only the sides are padded; the two lines are placed vertically within the full cell height.
    const QRect inner = rect.adjusted(kPadX, 0, -kPadX, 0);

    // Right: price over change, each right-aligned in half the row's height.
    const int half = rect.height() / 2;
    const QSize price = labelTextSize(priceFont(), row.price);
    const QSize change = labelTextSize(changeFont(), row.change);
    // The figures get their width first and the names take what is left after kGap, so a narrow
    // cell shortens the label before the price.
    const int rightWidth = std::min(inner.width(), std::max(price.width(), change.width()));
    painter.setFont(priceFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    drawFigure(painter,
               QRect(inner.right() + 1 - std::min(price.width(), inner.width()), rect.top(),
                     std::min(price.width(), inner.width()), half),
               Qt::AlignRight | Qt::AlignVCenter, row.price);
    painter.setFont(changeFont());
    painter.setPen(ui::themed(row.changeColor));
    drawFigure(painter,
               QRect(inner.right() + 1 - std::min(change.width(), inner.width()), rect.top() + half,
                     std::min(change.width(), inner.width()), rect.height() - half),
               Qt::AlignRight | Qt::AlignVCenter, row.change);

    // Left: label over symbol, the two lines and the space around them shared out as a column of
    // fixed lines is.
    const int nameHeight = QFontMetrics(nameFont()).height();
    const int symbolHeight = QFontMetrics(symbolFont()).height();
    // With a 36 px row and line heights of 15 and 12, space is 3: the label starts at 3, the
    // symbol at 21, and 3 px remain below.
    const int space = (rect.height() - nameHeight - symbolHeight) / 3;
    const int leftWidth = std::max(0, inner.width() - rightWidth - kGap);
    painter.setFont(nameFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    drawFittedText(painter, QRect(inner.left(), rect.top() + space, leftWidth, nameHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, row.instrument.label);
    painter.setFont(symbolFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    drawFittedText(painter, QRect(inner.left(), rect.top() + 2 * space + nameHeight, leftWidth, symbolHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, row.instrument.symbol);
}

} // namespace veltroa::views
