#include "views/markets/market_widgets.h"

#include "ui/number_text.h"

#include <QChildEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr int kFadeMs = 150;

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

QLabel *headerNote(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // A colour of its own, as the header's action slot colours its children --fg-2.
    ui::setTextStyle(label, ui::numFont(10), ThemePalette::color(PaletteRole::Fg3));
    return label;
}

int lineHeight(int pixelSize)
{
    return int(std::lround(pixelSize * 1.5));
}

TileButton::TileButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_background = restColor();
}

void TileButton::setTransparentAtRest(bool transparent)
{
    m_transparentAtRest = transparent;
    m_background = underMouse() ? ThemePalette::color(PaletteRole::Surface2) : restColor();
    update();
}

QColor TileButton::restColor() const
{
    return m_transparentAtRest ? QColor(Qt::transparent) : ThemePalette::color(PaletteRole::Surface);
}

QSize TileButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize TileButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void TileButton::paintEvent(QPaintEvent *)
{
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void TileButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void TileButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void TileButton::childEvent(QChildEvent *event)
{
    // Clicks and hover belong to the button as a whole.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

void TileButton::setHovered(bool hovered)
{
    QColor target = hovered ? ThemePalette::color(PaletteRole::Surface2) : restColor();
    if (!m_fade || !isVisible()) {
        m_background = target;
        update();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kFadeMs);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_background = mix(m_from, m_to, value.toDouble());
            update();
        });
    }
    m_animation->stop();
    m_from = m_background;
    m_to = target;
    m_animation->start();
}

TileGrid::TileGrid(int columns, QWidget *parent) : QWidget(parent), m_columns(std::max(1, columns))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TileGrid::addCell(QWidget *cell)
{
    cell->setParent(this);
    m_cells.append(cell);
    cell->show();
    place();
    updateGeometry();
}

void TileGrid::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    place();
    updateGeometry();
    update();
}

void TileGrid::setHighlighted(QWidget *cell)
{
    if (cell == m_highlighted)
        return;
    m_highlighted = cell;
    update();
}

int TileGrid::rowHeight(int row) const
{
    int height = 0;
    for (int i = row * m_columns; i < std::min<int>(int(m_cells.size()), (row + 1) * m_columns); ++i)
        height = std::max(height, m_cells[i]->sizeHint().height());
    return height;
}

QSize TileGrid::sizeHint() const
{
    int cellWidth = 0;
    for (const QWidget *cell : m_cells)
        cellWidth = std::max(cellWidth, cell->sizeHint().width());
    const int rows = (int(m_cells.size()) + m_columns - 1) / m_columns;
    int height = std::max(0, rows - 1);
    for (int row = 0; row < rows; ++row)
        height += rowHeight(row);
    return {m_columns * cellWidth + m_columns - 1, height};
}

QSize TileGrid::minimumSizeHint() const
{
    // Columns may get narrower than their content, which is then cut at the cell's edge: the grid
    // follows the width it is given rather than pushing the view into sideways scrolling.
    return {m_columns * 2 - 1, sizeHint().height()};
}

bool TileGrid::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void TileGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void TileGrid::place()
{
    // Columns share the width less the lines between them; the spare pixels go one each to the
    // first columns, so every line stays exactly 1 px.
    const int lines = m_columns - 1;
    const int available = std::max(0, width() - lines);
    int y = 0;
    for (int start = 0; start < m_cells.size(); start += m_columns) {
        const int height = rowHeight(start / m_columns);
        int x = 0;
        for (int column = 0; column < m_columns && start + column < m_cells.size(); ++column) {
            const int w = available / m_columns + (column < available % m_columns ? 1 : 0);
            m_cells[start + column]->setGeometry(x, y, w, height);
            x += w + 1;
        }
        y += height + 1;
    }
}

void TileGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Border));
    if (m_highlighted && m_highlighted->isVisible()) {
        // Drawn on the lines around the cell, so it sits above both neighbours.
        const QRect outline = m_highlighted->geometry().adjusted(-1, -1, 0, 0).intersected(rect());
        painter.setPen(ThemePalette::color(PaletteRole::BorderStrong));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline);
    }
}

PanelRow::PanelRow(int wideColumns, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_wideColumns(std::max(1, wideColumns))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
}

void PanelRow::addBlock(QWidget *block, int span)
{
    // Columns share the width by their stretch alone, whatever the blocks would like.
    QSizePolicy policy = block->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    block->setSizePolicy(policy);
    m_blocks.append({block, std::max(1, span)});
    arrange();
}

void PanelRow::setWide(bool wide)
{
    const int columns = wide ? m_wideColumns : 1;
    if (columns == m_columns)
        return;
    m_columns = columns;
    arrange();
}

void PanelRow::arrange()
{
    for (const auto &[block, span] : m_blocks)
        m_grid->removeWidget(block);
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, column < m_columns ? 1 : 0);
    int row = 0;
    int column = 0;
    for (const auto &[block, span] : m_blocks) {
        const int width = std::min(span, m_columns);
        if (column + width > m_columns) {
            ++row;
            column = 0;
        }
        m_grid->addWidget(block, row, column, 1, width);
        column += width;
    }
    for (int c = 0; c < m_columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

RuleLine::RuleLine(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RuleLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Border));
}

void setDeltaText(ui::NumberText *text, const QString &content, const service::Field<double> *delta)
{
    text->setText(content);
    if (delta && !delta->isMissing()) {
        text->setDelta(delta->toOptional());
        return;
    }
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::color(PaletteRole::Fg));
    text->setPalette(palette);
}

} // namespace veltroa::views
