#include "ui/controls.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace veltroa::ui {

namespace {

QColor orElse(const QColor &color, const QColor &fallback)
{
    return color.isValid() ? color : fallback;
}

QString cssOrNone(const QColor &color)
{
    return color.isValid() ? cssColor(color) : QStringLiteral("transparent");
}

QLatin1StringView selectorFor(const QWidget *field)
{
    if (qobject_cast<const QComboBox *>(field))
        return QLatin1StringView("QComboBox");
    if (qobject_cast<const QAbstractSpinBox *>(field))
        return QLatin1StringView("QAbstractSpinBox");
    return QLatin1StringView("QLineEdit");
}

} // namespace

void setFieldLook(QWidget *field, const FieldLook &look)
{
    field->setFont(look.font);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, look.text);
    palette.setColor(QPalette::PlaceholderText, withOpacity(look.text, 0.5));
    field->setPalette(palette);
    const QString selector = QString(selectorFor(field));
    QString sheet = selector + u" { background: " + cssOrNone(look.background) + u"; color: " + cssColor(look.text)
        + u"; border: 1px solid " + cssOrNone(look.border) + u"; border-radius: " + QString::number(look.radius)
        + u"px; padding: " + QString::number(look.padding.top()) + u"px " + QString::number(look.padding.right())
        + u"px " + QString::number(look.padding.bottom()) + u"px " + QString::number(look.padding.left())
        + u"px; selection-background-color: "
        + cssColor(withOpacity(ThemePalette::color(PaletteRole::Accent), 0x59 / 255.0)) + u"; }";
    if (look.hoverBorder.isValid())
        sheet += selector + u":hover { border-color: " + cssColor(look.hoverBorder) + u"; }";
    // Listed last, so that a focused field keeps its focus border while hovered.
    if (look.focusBorder.isValid())
        sheet += selector + u":focus { border-color: " + cssColor(look.focusBorder) + u"; }";
    field->setStyleSheet(sheet);
}

Button::Button(const QString &text, const ButtonLook &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setText(text);
    setFont(look.font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, look.height > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
}

void Button::setLook(const ButtonLook &look)
{
    m_look = look;
    setFont(look.font);
    updateGeometry();
    update();
}

QColor Button::currentBackground() const
{
    return isHovered() ? orElse(m_look.hoverBackground, m_look.background) : m_look.background;
}

QColor Button::currentBorder() const
{
    return isHovered() ? orElse(m_look.hoverBorder, m_look.border) : m_look.border;
}

QColor Button::currentTextColor() const
{
    return isHovered() ? orElse(m_look.hoverText, m_look.text) : m_look.text;
}

bool Button::showsFocusRing() const
{
    return hasFocus() && m_keyboardFocus;
}

QSize Button::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text()) + m_look.padding.left() + m_look.padding.right() + 2;
    const int height = m_look.height > 0 ? m_look.height
                                         : metrics.height() + m_look.padding.top() + m_look.padding.bottom() + 2;
    return {width, height};
}

QSize Button::minimumSizeHint() const
{
    return sizeHint();
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(m_look.disabledOpacity);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor background = currentBackground();
    const QColor border = currentBorder();
    painter.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    painter.setBrush(background.isValid() ? QBrush(background) : QBrush(Qt::NoBrush));
    if (background.isValid() || border.isValid())
        painter.drawRoundedRect(box, m_look.radius, m_look.radius);
    painter.setFont(font());
    painter.setPen(currentTextColor());
    painter.drawText(rect().marginsRemoved(m_look.padding), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsFocusRing()) {
        painter.setOpacity(1.0);
        painter.setPen(QPen(ThemePalette::color(PaletteRole::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, m_look.radius, m_look.radius);
    }
}

void Button::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Button::focusInEvent(QFocusEvent *event)
{
    // Like a browser's focus-visible: a ring for keyboard focus, none after a click.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
}

void Button::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void Button::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace veltroa::ui
