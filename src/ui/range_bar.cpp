// SPDX-License-Identifier: Apache-2.0
#include "ui/range_bar.h"

#include "ui/format.h"
#include "ui/theme.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace veltroa::ui {

namespace {

// Shows where a value lies between two bounds, as a marker on a gradient track with a labelled
// text under each end. setValues reduces the three numbers to two formatted texts and an optional
// position from 0 to 100, and painting, sizing and the tool tip work from that stored state.
// Without a position the marker and its tip are left out, but track and labels are still drawn.
// The drawing and the tool tip's hit test share markerRect, so both agree on the marker's place.
constexpr qreal kInset = 2; // half the marker's width, rounded up
constexpr qreal kMarkerHeight = 12; // the track is centred on it
constexpr qreal kMarkerWidth = 3;
constexpr qreal kTrackHeight = 4;
constexpr int kLabelGap = 4; // track to labels, and label to value
constexpr int kLabelPx = 10;

bool finite(std::optional<double> value)
{
    return value && std::isfinite(*value);
}

} // namespace

std::optional<double> rangePosition(std::optional<double> low, std::optional<double> high,
                                    std::optional<double> current)
{
    // A range of zero width, such as 5 to 5, has no position, which also keeps the division below
    // from meeting zero.
    if (!finite(low) || !finite(high) || !finite(current) || !(*high > *low))
        return std::nullopt;
    // Values beyond a bound stick to that end: between 10 and 20, 12.5 gives 25, while 25 gives
    // 150 and is clamped to 100.
    return std::clamp((*current - *low) / (*high - *low) * 100.0, 0.0, 100.0);
}

RangeBar::RangeBar(std::optional<double> low, std::optional<double> high, std::optional<double> current,
                   Formatter formatter, QString lowLabel, QString highLabel, QWidget *parent)
    : QWidget(parent)
    , m_formatter(std::move(formatter))
    , m_lowLabel(std::move(lowLabel))
    , m_highLabel(std::move(highLabel))
{
    setObjectName(QStringLiteral("rangeBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValues(low, high, current);
}

void RangeBar::setValues(std::optional<double> low, std::optional<double> high, std::optional<double> current)
{
    // The bounds are passed on unchecked, so the formatter has to accept a missing value.
    m_lowText = m_formatter(low);
    m_highText = m_formatter(high);
    m_position = rangePosition(low, high, current);
    // The texts feed sizeHint, so the layout has to ask for it again, besides the repaint.
    updateGeometry();
    update();
}

QString RangeBar::markerToolTip() const
{
    return m_position ? formatFixed(*m_position, 1) + u'%' : QString();
}

QRectF RangeBar::trackRect() const
{
    // At either end the marker reaches 1.5 px past the track; the 2 px inset keeps it inside the
    // widget.
    return {kInset, (kMarkerHeight - kTrackHeight) / 2, width() - 2 * kInset, kTrackHeight};
}

QRectF RangeBar::markerRect() const
{
    if (!m_position)
        return {};
    const QRectF track = trackRect();
    // Centres the marker on its position: in a 124 px wide widget the track is 120 px, so 25 lies
    // at 2 + 30 = 32 and the marker starts at 30.5.
    return {track.left() + *m_position / 100.0 * track.width() - kMarkerWidth / 2, 0, kMarkerWidth, kMarkerHeight};
}

QFont RangeBar::captionFont() const
{
    // Needs the ui:: prefix, as the bare name would find this method instead of the theme's
    // function.
    return ui::captionFont(kLabelPx, metrics::trackingWider);
}

QFont RangeBar::valueFont() const
{
    return numFont(kLabelPx);
}

QSize RangeBar::sizeHint() const
{
    const QFontMetrics caption(captionFont());
    const QFontMetrics value(valueFont());
    // Three gaps: one within each label and value pair, and one between the pairs.
    const int labels = caption.horizontalAdvance(m_lowLabel) + value.horizontalAdvance(m_lowText)
        + caption.horizontalAdvance(m_highLabel) + value.horizontalAdvance(m_highText) + 3 * kLabelGap;
    // Counts down to the track's bottom, 12 - 4 = 8, then the gap and the taller font, matching
    // where paintEvent puts the text.
    const int height = int(kMarkerHeight - (kMarkerHeight - kTrackHeight) / 2) + kLabelGap
        + std::max(caption.height(), value.height());
    return {std::max(labels, 120) + int(2 * kInset), height};
}

QSize RangeBar::minimumSizeHint() const
{
    return {int(2 * kInset) + 40, sizeHint().height()};
}

bool RangeBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Widens the 3 px marker to a 9 px target. Without a marker the empty rectangle grows too,
        // hence the m_position test below.
        const QRectF target = markerRect().adjusted(-3, -2, 3, 2);
        if (m_position && target.contains(help->pos()))
            QToolTip::showText(help->globalPos(), markerToolTip(), this, target.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void RangeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto role = [](PaletteRole r) { return ThemePalette::color(r); };

    const QRectF track = trackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(role(PaletteRole::Surface2));
    painter.drawRoundedRect(track, metrics::radiusSmall, metrics::radiusSmall);
    QLinearGradient gradient(track.topLeft(), track.topRight());
    gradient.setColorAt(0.0, withOpacity(role(PaletteRole::Loss), 0.4));
    gradient.setColorAt(0.5, withOpacity(role(PaletteRole::Flat), 0.3));
    gradient.setColorAt(1.0, withOpacity(role(PaletteRole::Gain), 0.4));
    // The gradient is translucent, so the solid fill drawn first shows through it.
    painter.setBrush(gradient);
    painter.drawRoundedRect(track, metrics::radiusSmall, metrics::radiusSmall);

    if (m_position) {
        const QRectF marker = markerRect();
        // A faint drop shadow: black at 10 % spread 1 px down, the tighter one over the softer one.
        const QColor shadow(0, 0, 0, 26);
        for (const qreal spread : {1.5, 0.5}) {
            painter.setBrush(shadow);
            painter.drawRoundedRect(marker.translated(0, 1).adjusted(-spread, -spread + 0.5, spread, spread), 2, 2);
        }
        painter.setBrush(role(PaletteRole::Fg));
        painter.drawRoundedRect(marker, metrics::radiusMarker, metrics::radiusMarker);
    }

    const QFont caption = captionFont();
    const QFont value = valueFont();
    const QFontMetrics captionMetrics(caption);
    const QFontMetrics valueMetrics(value);
    const int top = int(track.bottom()) + kLabelGap;
    // The larger ascent gives both fonts one common baseline.
    const int baseline = top + std::max(captionMetrics.ascent(), valueMetrics.ascent());
    const auto drawPair = [&](qreal x, const QString &label, const QString &text) {
        painter.setFont(caption);
        painter.setPen(role(PaletteRole::Fg3));
        painter.drawText(QPointF(x, baseline), label);
        painter.setFont(value);
        painter.setPen(role(PaletteRole::Fg2));
        painter.drawText(QPointF(x + captionMetrics.horizontalAdvance(label) + kLabelGap, baseline), text);
    };
    drawPair(track.left(), m_lowLabel, m_lowText);
    // Measured first, so that the high pair ends flush with the track's right end.
    const qreal highWidth =
        captionMetrics.horizontalAdvance(m_highLabel) + kLabelGap + valueMetrics.horizontalAdvance(m_highText);
    drawPair(track.right() - highWidth, m_highLabel, m_highText);
}

} // namespace veltroa::ui
