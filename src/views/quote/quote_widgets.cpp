// SPDX-License-Identifier: Apache-2.0
#include "views/quote/quote_widgets.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace veltroa::views {

namespace {

// Lays out and paints two small text widgets whose height depends on their width. The row measures
// and places its children in one function, arrange(), so the height it reports and the positions
// it sets come from the same walk; child changes and resizes both run it again. The clamped text
// likewise takes its height and its painting from lines(), which breaks the text afresh on each
// call.
constexpr int kGapAcross = 16;
constexpr int kGapDown = 4;

int baselineOf(const QWidget *widget)
{
    return widget->fontMetrics().ascent();
}

} // namespace

BaselineRow::BaselineRow(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BaselineRow::addWidget(QWidget *widget)
{
    // Moving a widget to a new parent hides it, so show() has to follow. Placement is left to the
    // next layout request or resize.
    widget->setParent(this);
    m_items.append(widget);
    widget->show();
    updateGeometry();
}

int BaselineRow::arrange(int width, bool apply) const
{
    int top = 0;
    qsizetype start = 0;
    while (start < m_items.size()) {
        // Take as many as fit (always at least one), then align them on the tallest ascent.
        qsizetype end = start;
        int used = 0;
        while (end < m_items.size()) {
            const int w = m_items[end]->sizeHint().width();
            // A child counts with the gap before it: at width 200, children of 100, 60 and 50 add
            // up to 100, 176, then 242, so the third starts a new row. The first child skips the
            // test, which keeps the outer loop advancing when it alone is too wide.
            if (end > start && used + kGapAcross + w > width)
                break;
            used += (end > start ? kGapAcross : 0) + w;
            ++end;
        }
        int ascent = 0;
        for (qsizetype i = start; i < end; ++i)
            ascent = std::max(ascent, baselineOf(m_items[i]));
        int bottom = 0;
        int x = 0;
        for (qsizetype i = start; i < end; ++i) {
            const QSize hint = m_items[i]->sizeHint();
            // With ascents of 30 and 12 the second child sits 18 px lower, so both baselines meet.
            const int y = top + ascent - baselineOf(m_items[i]);
            if (apply)
                m_items[i]->setGeometry(x, y, std::min(hint.width(), std::max(0, width - x)), hint.height());
            bottom = std::max(bottom, y + hint.height());
            x += hint.width() + kGapAcross;
        }
        // The gap goes between rows only, so the returned height ends at the last row's bottom.
        top = bottom + (end < m_items.size() ? kGapDown : 0);
        start = end;
    }
    return top;
}

int BaselineRow::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize BaselineRow::sizeHint() const
{
    int width = 0;
    for (const QWidget *item : m_items)
        width += item->sizeHint().width();
    width += kGapAcross * int(std::max<qsizetype>(0, m_items.size() - 1));
    return {width, arrange(width, false)};
}

QSize BaselineRow::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget *item : m_items)
        width = std::max(width, item->sizeHint().width());
    return {width, arrange(width, false)};
}

bool BaselineRow::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A child's new size hint need not change the row's own size, so a resize may never come;
        // the children are placed here as well.
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

void BaselineRow::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

ClampedText::ClampedText(int maxLines, double lineHeight, QWidget *parent)
    : QWidget(parent)
    , m_maxLines(maxLines)
    , m_lineHeight(lineHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text)
{
    m_text = text;
    setAccessibleDescription(text);
    updateGeometry();
    update();
}

QStringList ClampedText::lines(int width) const
{
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line ends, so it is set before the length is read or the
        // next line created.
        line.setLineWidth(width);
        if (result.size() == m_maxLines - 1) {
            // The last line takes the rest, cut with "…" when it does not fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            result.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        result.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

int ClampedText::heightForWidth(int width) const
{
    // Rounded up so a fractional line height keeps its last line whole: 3 lines of 19.5 px ask for
    // 59.
    return int(std::ceil(double(lines(width).size()) * m_lineHeight));
}

QSize ClampedText::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize ClampedText::minimumSizeHint() const
{
    return {80, 0};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    double y = 0;
    for (const QString &line : lines(width())) {
        painter.drawText(QRectF(0, y, width(), m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += m_lineHeight;
    }
}

void ClampedText::resizeEvent(QResizeEvent *event)
{
    updateGeometry();
    QWidget::resizeEvent(event);
}

} // namespace veltroa::views
