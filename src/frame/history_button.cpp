// SPDX-License-Identifier: Apache-2.0
#include "frame/history_button.h"

#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace veltroa::frame {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

// Paints a square button whose looks come from three inputs: whether it is enabled, whether it is
// hovered and which way it points. The direction is fixed at construction and also picks the name,
// tooltip and accessible name. The button starts disabled, so its owner has to enable it once
// there is somewhere to go; changeEvent() then repaints it.
constexpr int kSide = 28;

} // namespace

HistoryButton::HistoryButton(Direction direction, QWidget *parent)
    : PaintedButton(parent)
    , m_direction(direction)
{
    const bool back = direction == Direction::Back;
    setObjectName(back ? QStringLiteral("historyBack") : QStringLiteral("historyForward"));
    setAccessibleName(back ? QStringLiteral("Back") : QStringLiteral("Forward"));
    setToolTip(back ? QStringLiteral("Back (Alt+Left)") : QStringLiteral("Forward (Alt+Right)"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(false);
}

QSize HistoryButton::sizeHint() const
{
    return {kSide, kSide};
}

void HistoryButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    PaintedButton::changeEvent(event);
}

void HistoryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isEnabled() && isHovered()) {
        QPainterPath path;
        path.addRoundedRect(box, ui::metrics::radiusSmall, ui::metrics::radiusSmall);
        painter.fillPath(path, ThemePalette::color(PaletteRole::Surface2));
    }
    // Being disabled is tested first, so a disabled button under the mouse stays muted and, by the
    // test above, gets no hover fill either.
    const QColor ink = !isEnabled() ? ui::withOpacity(ThemePalette::color(PaletteRole::Fg3), 0.6)
        : isHovered()               ? ThemePalette::color(PaletteRole::Fg)
                                    : ThemePalette::color(PaletteRole::Fg2);
    QPen pen(ink, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // An arrow 12 px long, pointing left or right.
    const QPointF centre = QRectF(rect()).center();
    // The sign mirrors one set of offsets. For Back in a 28 px square the centre is (14, 14), the
    // shaft runs from (20, 14) to the tip at (8, 14), and the head's strokes end at (12.5, 9.5)
    // and (12.5, 18.5).
    const double sign = m_direction == Direction::Back ? -1.0 : 1.0;
    const QPointF tip = centre + QPointF(6 * sign, 0);
    painter.drawLine(centre - QPointF(6 * sign, 0), tip);
    painter.drawLine(tip, tip + QPointF(-4.5 * sign, -4.5));
    painter.drawLine(tip, tip + QPointF(-4.5 * sign, 4.5));
    paintFocusRing(painter, box, ui::metrics::radiusSmall);
}

} // namespace veltroa::frame
