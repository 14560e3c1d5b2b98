// SPDX-License-Identifier: Apache-2.0
#include "ui/change_text.h"

#include "ui/format.h"

#include <QPainter>

#include <cmath>

namespace veltroa::ui {

namespace {

// Formats an absolute and a percent change, then measures, shortens and paints the pair on one
// line. changeParts turns the numbers into strings, empty for a missing one, and the ChangeParts
// methods work on those, showing MissingValue when both are empty. ChangeText holds one such pair,
// takes its size from width and places the text by its alignment.
constexpr int kPartGap = 6;
constexpr double kPercentOpacity = 0.8;

bool known(std::optional<double> value)
{
    // NaN and infinity count as missing, so changeParts keeps them from the formatters.
    return value && std::isfinite(*value);
}

} // namespace

QString ChangeParts::text() const
{
    if (absolute.isEmpty() && percent.isEmpty())
        return MissingValue;
    // One of the two is empty here, so joining them gives the other without a stray space.
    if (absolute.isEmpty() || percent.isEmpty())
        return absolute + percent;
    return absolute + u' ' + percent;
}

int ChangeParts::width(const QFontMetrics &metrics) const
{
    if (absolute.isEmpty() && percent.isEmpty())
        return metrics.horizontalAdvance(MissingValue);
    // The gap counts only between two parts. paint steps by the same gap, and the two must agree
    // or the text overruns its width.
    return metrics.horizontalAdvance(absolute) + metrics.horizontalAdvance(percent)
        + (absolute.isEmpty() || percent.isEmpty() ? 0 : kPartGap);
}

ChangeParts ChangeParts::fittedTo(const QFontMetrics &metrics, int available) const
{
    ChangeParts fitted = *this;
    if (width(metrics) <= available)
        return fitted;
    if (absolute.isEmpty()) {
        fitted.percent = metrics.elidedText(percent, Qt::ElideRight, available);
        return fitted;
    }
    // The percentage gives way first: with parts of 40 and 50 px and 80 available, it is cut to 80
    // - 40 - 6 = 34.
    const int room = available - metrics.horizontalAdvance(absolute) - kPartGap;
    // No room even for an ellipsis: with 48 px available only 2 are left, so the percentage goes
    // and the absolute part, given all 48, stays whole.
    if (room < metrics.horizontalAdvance(QChar(0x2026))) {
        fitted.absolute = metrics.elidedText(absolute, Qt::ElideRight, available);
        fitted.percent.clear();
    } else {
        fitted.percent = metrics.elidedText(percent, Qt::ElideRight, room);
    }
    return fitted;
}

void ChangeParts::paint(QPainter &painter, int x, int baseline) const
{
    painter.setPen(ThemePalette::color(role));
    if (absolute.isEmpty() && percent.isEmpty()) {
        painter.drawText(x, baseline, MissingValue);
        return;
    }
    if (!absolute.isEmpty()) {
        painter.drawText(x, baseline, absolute);
        x += painter.fontMetrics().horizontalAdvance(absolute) + kPartGap;
    }
    if (!percent.isEmpty()) {
        const qreal opacity = painter.opacity();
        // Multiplying keeps a fade the caller has set: at 0.5 the percentage is drawn at 0.4.
        painter.setOpacity(opacity * kPercentOpacity);
        painter.drawText(x, baseline, percent);
        painter.setOpacity(opacity);
    }
}

ChangeParts changeParts(std::optional<double> absolute, std::optional<double> percent)
{
    ChangeParts parts;
    parts.absolute = known(absolute) ? formatSignedNumber(absolute) : QString();
    parts.percent = known(percent) ? u'(' + formatSignedPercent(percent) + u')' : QString();
    parts.role = deltaRole(absolute ? absolute : percent);
    return parts;
}

ChangeText::ChangeText(std::optional<double> absolute, std::optional<double> percent, QWidget *parent)
    : QWidget(parent)
{
    setFont(numFont(13));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setChange(absolute, percent);
}

void ChangeText::setChange(std::optional<double> absolute, std::optional<double> percent)
{
    m_parts = changeParts(absolute, percent);
    // The size policy is fixed to the hint, so a new text needs a new layout as well as a repaint.
    updateGeometry();
    update();
}

void ChangeText::setParts(const ChangeParts &parts)
{
    m_parts = parts;
    updateGeometry();
    update();
}

void ChangeText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize ChangeText::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {m_parts.width(metrics), metrics.height()};
}

void ChangeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int contentWidth = sizeHint().width();
    int x = 0;
    // Content of 80 px in a widget of 100 starts at 20 when right-aligned, at 10 when centred and
    // otherwise at 0.
    if (m_alignment & Qt::AlignRight)
        x = width() - contentWidth;
    else if (m_alignment & Qt::AlignHCenter)
        x = (width() - contentWidth) / 2;
    // Both parts share one font, so one baseline.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    m_parts.paint(painter, x, baseline);
}

} // namespace veltroa::ui
