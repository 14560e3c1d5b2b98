// SPDX-License-Identifier: Apache-2.0
#include "ui/text_link.h"

#include "ui/theme.h"

#include <QPainter>

namespace veltroa::ui {

// Draws a line of text as a button. The size comes from the plain font's metrics, while each paint
// picks colour and underline from the hover state, so hovering alters the look but not the layout.
TextLink::TextLink(const QString &text, const QColor &color, const QColor &hoverColor, bool underlineOnHover,
                   QWidget *parent)
    : PaintedButton(parent)
    , m_color(color)
    , m_hoverColor(hoverColor)
    , m_underlineOnHover(underlineOnHover)
{
    setText(text);
    // Reachable with Tab; a click leaves the focus where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLink::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

QSize TextLink::minimumSizeHint() const
{
    return sizeHint();
}

void TextLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont drawn = font();
    drawn.setUnderline(isUnderlined());
    painter.setFont(drawn);
    // The stored colours may date from another theme than the one drawn now, so they are mapped at
    // paint time.
    painter.setPen(themed(currentColor()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    paintFocusRing(painter, QRectF(rect().adjusted(0, 0, -1, -1)));
}

} // namespace veltroa::ui
