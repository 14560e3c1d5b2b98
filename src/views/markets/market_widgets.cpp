// SPDX-License-Identifier: Apache-2.0
#include "views/markets/market_widgets.h"

#include "ui/number_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

// Holds the shared pieces of the markets page: a row of blocks that switches between several
// columns and one, and helpers that colour changes and measure or paint text. PanelRow keeps its
// blocks in the order they were added and places them all again whenever a block is added or the
// column count changes. setDeltaText takes its colour from deltaColor, so both treat a missing
// value alike. Line heights round to the nearest pixel: 11 px gives 16.5, hence 17.
int lineHeight(int pixelSize)
{
    return int(std::lround(pixelSize * 1.5));
}

PanelRow::PanelRow(int wideColumns, QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
    , m_wideColumns(std::max(1, wideColumns))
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

// Fills rows from left to right. With spans 2 and 1 in three columns, both blocks share row 0, at
// columns 0 and 2; in one column the first span is cut to 1 and the second block wraps to row 1.
void PanelRow::arrange()
{
    for (const auto &[block, span] : m_blocks)
        m_grid->removeWidget(block);
    // QGridLayout does not drop columns once it has them, so those left over from the wide layout
    // must lose their stretch or they would go on taking width.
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
    // addWidget may have created columns that did not exist yet when the first loop ran.
    for (int c = 0; c < m_columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

QColor deltaColor(const service::Field<double> *delta)
{
    if (delta && !delta->isMissing())
        return ThemePalette::color(ui::deltaRole(delta->toOptional()));
    return ThemePalette::color(PaletteRole::Fg);
}

void setDeltaText(ui::NumberText *text, const QString &content, const service::Field<double> *delta)
{
    text->setText(content);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, deltaColor(delta));
    text->setPalette(palette);
}

void drawFittedText(QPainter &painter, const QRect &rect, Qt::Alignment alignment, const QString &text)
{
    // Measured as ElidedLabel measures, so that what fits is drawn exactly as a label draws it.
    const int natural = int(std::ceil(QFontMetricsF(painter.font()).horizontalAdvance(text)));
    const QString shown =
        natural <= rect.width() ? text : painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

QSize labelTextSize(const QFont &font, const QString &text)
{
    return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::TextSingleLine, text).size();
}

} // namespace veltroa::views
