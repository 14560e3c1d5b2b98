// SPDX-License-Identifier: Apache-2.0
#include "ui/painted_button.h"

#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace veltroa::ui {

PaintedButton::PaintedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // With WA_Hover Qt repaints the widget when the pointer enters or leaves, even if an override
    // of hoverChanged() does not.
    setAttribute(Qt::WA_Hover);
}

void PaintedButton::hoverChanged()
{
    update();
}

void PaintedButton::paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) const
{
    if (!showsFocusRing())
        return;
    // Saving and restoring keeps the subclass's pen, brush and opacity intact; opacity goes back
    // to 1 so that a button painted dimmed still gets a full-strength ring.
    painter.save();
    painter.setOpacity(1.0);
    painter.setPen(QPen(ThemePalette::color(PaletteRole::Accent), 1));
    painter.setBrush(Qt::NoBrush);
    if (radius > 0)
        painter.drawRoundedRect(box, radius, radius);
    else
        painter.drawRect(box);
    painter.restore();
}

void PaintedButton::enterEvent(QEnterEvent *event)
{
    // The flag changes before hoverChanged() runs, so an override that reads isHovered() sees the
    // new state.
    m_hovered = true;
    hoverChanged();
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    hoverChanged();
    QAbstractButton::leaveEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent *event)
{
    m_focus.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent *event)
{
    m_focus.focusOut();
    QAbstractButton::focusOutEvent(event);
}

void PaintedButton::keyPressEvent(QKeyEvent *event)
{
    // Space is QAbstractButton's own: pressed on the key going down, clicked on it coming up.
    if (isEnterKey(event)) {
        // click() emits the same signals as a mouse click; returning here keeps the key from the
        // base class.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace veltroa::ui
