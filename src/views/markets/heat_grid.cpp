// SPDX-License-Identifier: Apache-2.0
#include "views/markets/heat_grid.h"

#include "ui/format.h"
#include "ui/spoken.h"
#include "ui/theme.h"
#include "views/markets/market_widgets.h"

#include <QPainter>

#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Paints cells whose background shows the sign and size of a change, by mixing the gain or loss
// colour into the surface colour. setCells replaces the whole list, and value text, tint and
// spoken name are worked out from the stored value on demand, so there is no cached copy to keep
// in step. The tint is the cell background, and paintCell draws label, sub line and value over it.
// An activated cell is passed on as a symbol only when picking is on and the cell has one.
constexpr int kPadX = 10;
constexpr int kPadY = 8;
constexpr int kGap = 12;
// The largest share of the gain or loss colour, so at least 65 % of the mix is surface.
constexpr double kFullTint = 0.35;

QFont labelFont()
{
    return ui::bodyFont(11, ui::Weight::Medium);
}

QFont subFont()
{
    QFont font = ui::numFont(10);
    font.setCapitalization(QFont::AllUppercase);
    // Absolute spacing is in pixels, hence the factor 10, the size of this font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, ui::metrics::trackingWider * 10);
    return font;
}

QFont valueFont()
{
    return ui::numFont(12);
}

} // namespace

QColor heatTint(std::optional<double> value, double scale)
{
    const double v = value.value_or(0.0);
    const QColor surface = ThemePalette::color(PaletteRole::Surface);
    // NaN must be caught here: std::min(1.0, NaN) yields 1.0 and NaN > 0 is false, so it would be
    // painted as a full loss.
    if (std::isnan(v) || v == 0.0)
        return surface;
    // With value 1.5 and scale 3, f is 0.5 and weight 0.175; a tone channel of 220 over a surface
    // channel of 20 becomes 38.5 + 16.5 = 55. From |value| = scale on, f stays at 1.
    const double f = std::min(1.0, std::abs(v) / scale);
    const double weight = kFullTint * f;
    const QColor tone = ThemePalette::color(v > 0 ? PaletteRole::Gain : PaletteRole::Loss);
    const auto channel = [weight](int over, int under) {
        return int(std::lround(over * weight + under * (1.0 - weight)));
    };
    return QColor(channel(tone.red(), surface.red()), channel(tone.green(), surface.green()),
                  channel(tone.blue(), surface.blue()));
}

HeatGrid::HeatGrid(int columns, double scale, bool pickable, QWidget *parent)
    : CellGrid(columns, parent)
    , m_scale(scale)
    , m_pickable(pickable)
{
    // The background already carries the tint, so hovering shows on the lines around the cell
    // instead.
    setHover(Hover::Outline);
    connect(this, &CellGrid::activated, this, [this](int index) {
        // Also guards the dereference below, since a cell's symbol may be absent.
        if (isCellActive(index))
            Q_EMIT symbolPicked(*m_cells[index].symbol);
    });
}

void HeatGrid::setCells(const QList<HeatCell> &cells)
{
    // Compared before the assignment, after which the two sizes would always be equal.
    const bool sameCount = cells.size() == m_cells.size();
    m_cells = cells;
    if (!sameCount)
        setCellCount(int(m_cells.size()));
    update();
}

int HeatGrid::indexOf(const QString &symbol) const
{
    for (int index = 0; index < m_cells.size(); ++index) {
        // An absent symbol never equals a string, not even an empty one, so cells without a symbol
        // are passed over.
        if (m_cells[index].symbol == symbol)
            return index;
    }
    return -1;
}

QString HeatGrid::valueText(int index) const
{
    return ui::formatSignedPercent(m_cells[index].value, 2);
}

QColor HeatGrid::tint(int index) const
{
    return heatTint(m_cells[index].value, m_scale);
}

QString HeatGrid::cellName(int index) const
{
    return ui::spokenPhrase({m_cells[index].label, ui::spokenChange(m_cells[index].value, true)});
}

QString HeatGrid::cellDescription(int index) const
{
    return m_cells[index].sub;
}

bool HeatGrid::isCellActive(int index) const
{
    // The range checks come before the element access, so -1 for "no cell" gives false.
    return m_pickable && index >= 0 && index < m_cells.size() && m_cells[index].symbol.has_value();
}

int HeatGrid::rowHeight() const
{
    int height = lineHeight(11);
    // Rows share one height, so a single cell with a sub line makes room for it in all of them: 2
    // px and one more line.
    for (const HeatCell &cell : m_cells) {
        if (!cell.sub.isEmpty()) {
            height += 2 + lineHeight(10);
            break;
        }
    }
    return height + 2 * kPadY;
}

int HeatGrid::cellWidthHint() const
{
    // Label and value stand side by side and are added up with the gap; the sub line is not
    // measured and may be cut.
    const QFontMetrics label(labelFont());
    const QFontMetrics value(valueFont());
    int widest = 0;
    for (int index = 0; index < m_cells.size(); ++index)
        widest = std::max(
            widest, label.horizontalAdvance(m_cells[index].label) + kGap + value.horizontalAdvance(valueText(index)));
    return widest + 2 * kPadX;
}

QColor HeatGrid::cellBackground(int index) const
{
    return tint(index);
}

void HeatGrid::paintCell(QPainter &painter, int index, const QRect &rect) const
{
    const HeatCell &cell = m_cells[index];
    const QString value = valueText(index);
    const QFontMetrics valueMetrics(valueFont());
    const int valueWidth = valueMetrics.horizontalAdvance(value);
    const QRect inner = rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    // The value takes its width first and the texts get the rest: 100 px inside with a 45 px value
    // leaves 43. In a very narrow cell this stops at 0 instead of going negative.
    const int textWidth = std::max(0, inner.width() - valueWidth - kGap);

    painter.setFont(labelFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    const QFontMetrics labelMetrics(labelFont());
    const int labelLine = lineHeight(11);
    painter.drawText(QRect(inner.left(), inner.top(), textWidth, labelLine), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(cell.label, Qt::ElideRight, textWidth));
    if (!cell.sub.isEmpty()) {
        const QFont sub = subFont();
        painter.setFont(sub);
        painter.setPen(ThemePalette::color(PaletteRole::Fg3));
        // Upper-cased before it is cut, so the cut is measured on the capitals that are drawn.
        painter.drawText(QRect(inner.left(), inner.top() + labelLine + 2, textWidth, lineHeight(10)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(sub).elidedText(cell.sub.toUpper(), Qt::ElideRight, textWidth));
    }
    painter.setFont(valueFont());
    painter.setPen(ThemePalette::color(ui::deltaRole(cell.value)));
    // A value wider than the cell gets the full inner width, and drawFigure then picks a smaller
    // font. QRect::right() is the last pixel inside, hence the + 1: with inner from 10 to 109 and
    // 45 px of room, the figure covers 65 to 109.
    const int valueRoom = std::min(valueWidth, inner.width());
    drawFigure(painter, QRect(inner.right() + 1 - valueRoom, inner.top(), valueRoom, labelLine),
               Qt::AlignRight | Qt::AlignVCenter, value);
}

} // namespace veltroa::views
