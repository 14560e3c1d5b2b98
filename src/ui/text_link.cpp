#include "ui/text_link.h"

#include "ui/focus_visible.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace veltroa::ui {

TextLink::TextLink(const QString &text, const QColor &color, const QColor &hoverColor, bool underlineOnHover,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_hoverColor(hoverColor)
    , m_underlineOnHover(underlineOnHover)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab; a click leaves the focus where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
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
    painter.setPen(currentColor());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Only the keyboard gives a link the focus (Tab focus only), so its ring is always shown.
    if (hasFocus()) {
        painter.setPen(QPen(ThemePalette::color(PaletteRole::Accent), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TextLink::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TextLink::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TextLink::keyPressEvent(QKeyEvent *event)
{
    if (isEnterKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace veltroa::ui
