#include "views/markets/heat_grid.h"

#include "ui/format.h"
#include "ui/theme.h"
#include "views/markets/market_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr int kPadX = 10;
constexpr int kPadY = 8;
constexpr int kGap = 12;
constexpr double kFullTint = 0.35;

QFont labelFont()
{
    return ui::bodyFont(11, ui::Weight::Medium);
}

QFont subFont()
{
    QFont font = ui::numFont(10);
    font.setCapitalization(QFont::AllUppercase);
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
    if (std::isnan(v) || v == 0.0)
        return surface;
    const double f = std::min(1.0, std::abs(v) / scale);
    const double weight = kFullTint * f;
    const QColor tone = ThemePalette::color(v > 0 ? PaletteRole::Gain : PaletteRole::Loss);
    const auto channel = [weight](int over, int under) {
        return int(std::lround(over * weight + under * (1.0 - weight)));
    };
    return QColor(channel(tone.red(), surface.red()), channel(tone.green(), surface.green()),
                  channel(tone.blue(), surface.blue()));
}

HeatCellWidget::HeatCellWidget(const HeatCell &cell, double scale, QWidget *parent)
    : QWidget(parent), m_cell(cell), m_scale(scale)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (cell.symbol)
        setObjectName(u"heatCell:" + *cell.symbol);
}

void HeatCellWidget::setCell(const HeatCell &cell)
{
    m_cell = cell;
    setPickable(m_pickable);
    update();
}

void HeatCellWidget::setPickable(bool pickable)
{
    m_pickable = pickable;
    setCursor(isPickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool HeatCellWidget::isPickable() const
{
    return m_pickable && m_cell.symbol.has_value();
}

QString HeatCellWidget::valueText() const
{
    return ui::formatSignedPercent(m_cell.value, 2);
}

QColor HeatCellWidget::tint() const
{
    return heatTint(m_cell.value, m_scale);
}

QSize HeatCellWidget::sizeHint() const
{
    const QFontMetrics label(labelFont());
    const QFontMetrics value(valueFont());
    int height = lineHeight(11);
    if (!m_cell.sub.isEmpty())
        height += 2 + lineHeight(10);
    const int width = label.horizontalAdvance(m_cell.label) + kGap + value.horizontalAdvance(valueText());
    return {width + 2 * kPadX, height + 2 * kPadY};
}

QSize HeatCellWidget::minimumSizeHint() const
{
    const QFontMetrics value(valueFont());
    return {2 * kPadX + kGap + value.horizontalAdvance(QStringLiteral("+00.00%")), sizeHint().height()};
}

bool HeatCellWidget::isHighlighted() const
{
    auto *grid = qobject_cast<TileGrid *>(parentWidget());
    return grid && grid->highlighted() == this;
}

void HeatCellWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tint());

    const QString value = valueText();
    const QFontMetrics valueMetrics(valueFont());
    const int valueWidth = valueMetrics.horizontalAdvance(value);
    const QRect inner = rect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const int textWidth = std::max(0, inner.width() - valueWidth - kGap);

    painter.setFont(labelFont());
    painter.setPen(ThemePalette::color(PaletteRole::Fg));
    const QFontMetrics labelMetrics(labelFont());
    const int labelLine = lineHeight(11);
    painter.drawText(QRect(inner.left(), inner.top(), textWidth, labelLine), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(m_cell.label, Qt::ElideRight, textWidth));
    if (!m_cell.sub.isEmpty()) {
        const QFont sub = subFont();
        painter.setFont(sub);
        painter.setPen(ThemePalette::color(PaletteRole::Fg3));
        painter.drawText(QRect(inner.left(), inner.top() + labelLine + 2, textWidth, lineHeight(10)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(sub).elidedText(m_cell.sub.toUpper(), Qt::ElideRight, textWidth));
    }
    painter.setFont(valueFont());
    painter.setPen(ThemePalette::color(ui::deltaRole(m_cell.value)));
    painter.drawText(QRect(inner.right() + 1 - valueWidth, inner.top(), valueWidth, labelLine),
                     Qt::AlignRight | Qt::AlignVCenter, value);

    if (isHighlighted()) {
        // The grid draws the outline on the lines between cells; where the cell meets the grid's
        // edge there is no line, so the cell draws that side on itself.
        painter.setPen(ThemePalette::color(PaletteRole::BorderStrong));
        const QWidget *grid = parentWidget();
        const QRect box = geometry();
        if (box.left() == 0)
            painter.drawLine(0, 0, 0, height() - 1);
        if (box.top() == 0)
            painter.drawLine(0, 0, width() - 1, 0);
        if (box.right() == grid->width() - 1)
            painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
        if (box.bottom() == grid->height() - 1)
            painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
}

void HeatCellWidget::enterEvent(QEnterEvent *event)
{
    if (auto *grid = qobject_cast<TileGrid *>(parentWidget()); grid && isPickable()) {
        grid->setHighlighted(this);
        update();
    }
    QWidget::enterEvent(event);
}

void HeatCellWidget::leaveEvent(QEvent *event)
{
    if (auto *grid = qobject_cast<TileGrid *>(parentWidget()); grid && grid->highlighted() == this) {
        grid->setHighlighted(nullptr);
        update();
    }
    QWidget::leaveEvent(event);
}

void HeatCellWidget::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && isPickable();
}

void HeatCellWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && isPickable())
        Q_EMIT picked(*m_cell.symbol);
}

HeatGrid::HeatGrid(int columns, double scale, bool pickable, QWidget *parent)
    : QWidget(parent), m_grid(new TileGrid(columns)), m_scale(scale), m_pickable(pickable)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

void HeatGrid::setCells(const QList<HeatCell> &cells)
{
    if (cells.size() == m_grid->cellCount()) {
        for (int i = 0; i < cells.size(); ++i)
            cellWidget(i)->setCell(cells[i]);
        return;
    }
    if (m_grid->cellCount() > 0) {
        // Rebuilding is rare (the cells are fixed per view), so a fresh grid is simplest.
        auto *fresh = new TileGrid(m_grid->columns());
        layout()->replaceWidget(m_grid, fresh);
        delete m_grid;
        m_grid = fresh;
    }
    for (const HeatCell &cell : cells) {
        auto *widget = new HeatCellWidget(cell, m_scale);
        widget->setPickable(m_pickable);
        connect(widget, &HeatCellWidget::picked, this, &HeatGrid::symbolPicked);
        m_grid->addCell(widget);
    }
}

int HeatGrid::cellCount() const
{
    return m_grid->cellCount();
}

HeatCellWidget *HeatGrid::cellWidget(int index) const
{
    return static_cast<HeatCellWidget *>(m_grid->cell(index));
}

} // namespace veltroa::views
