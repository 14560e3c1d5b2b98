// SPDX-License-Identifier: Apache-2.0
#include "ui/controls.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace veltroa::ui {

namespace {

// An invalid colour stands for "not set", so a look can leave out its hover colours.
QColor orElse(const QColor &color, const QColor &fallback)
{
    return color.isValid() ? color : fallback;
}

// Looks given with setFieldLook, by input; an input leaves when it is destroyed. UI thread only.
QHash<const QObject *, FieldLook> &givenLooks()
{
    static QHash<const QObject *, FieldLook> looks;
    return looks;
}

const FieldLook &defaultLook()
{
    // The field defaults of FieldLook, but with an invalid background, so nothing is filled behind
    // the input.
    static const FieldLook look = [] {
        FieldLook value;
        value.background = QColor();
        return value;
    }();
    return look;
}

// Spin boxes and editable combo boxes hold a line edit whose frame is drawn by the outer widget. A
// widget without a parent fails both casts and counts as an input of its own.
bool isInnerEdit(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QComboBox *>(parent);
}

} // namespace

void setFieldLook(QWidget *field, const FieldLook &look)
{
    QHash<const QObject *, FieldLook> &looks = givenLooks();
    // Connected only with the first look, so changing the look later adds no second handler.
    // Without the removal, a new widget at the same address would inherit the look of the
    // destroyed one. The handler uses the pointer only as a key.
    if (!looks.contains(field))
        QObject::connect(field, &QObject::destroyed, [](QObject *gone) { givenLooks().remove(gone); });
    looks.insert(field, look);
    field->setFont(look.font);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // With this attribute Qt repaints the input as the pointer enters and leaves, which is needed
    // only when the border changes colour then.
    field->setAttribute(Qt::WA_Hover, look.hoverBorder.isValid());
    // Starts from the input's own palette, so the roles not set here keep their colours.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, look.text);
    palette.setColor(QPalette::ButtonText, look.text);
    palette.setColor(QPalette::PlaceholderText, withOpacity(look.text, 0.5));
    field->setPalette(palette);
    // Padding and border decide the size hint.
    field->updateGeometry();
    field->update();
}

const FieldLook *fieldLookOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QHash<const QObject *, FieldLook> &looks = givenLooks();
    // A given look comes before the type checks, so even a frameless or inner line edit can have
    // one. The pointer leads into the hash, which may move its entries when a look is added or
    // removed: read it at once and do not keep it.
    if (const auto found = looks.constFind(widget); found != looks.constEnd())
        return &*found;
    if (qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget))
        return &defaultLook();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget); edit && edit->hasFrame() && !isInnerEdit(edit))
        return &defaultLook();
    return nullptr;
}

Button::Button(const QString &text, const ButtonLook &look, QWidget *parent)
    : PaintedButton(parent)
    , m_look(look)
{
    setText(text);
    setFont(look.font);
    setFocusPolicy(Qt::StrongFocus);
    // A look with a height pins the button to it; without one the layout may make the button
    // taller or shorter than its hint.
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
    return themed(isHovered() ? orElse(m_look.hoverBackground, m_look.background) : m_look.background);
}

QColor Button::currentBorder() const
{
    return themed(isHovered() ? orElse(m_look.hoverBorder, m_look.border) : m_look.border);
}

QColor Button::currentTextColor() const
{
    return themed(isHovered() ? orElse(m_look.hoverText, m_look.text) : m_look.text);
}

QSize Button::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 2 makes room for a 1 px border on each side: a 40 px text with 12 px padding left and
    // right gives 66. A fixed height is taken as it stands, with no padding or border added.
    const int width = metrics.horizontalAdvance(text()) + m_look.padding.left() + m_look.padding.right() + 2;
    const int height =
        m_look.height > 0 ? m_look.height : metrics.height() + m_look.padding.top() + m_look.padding.bottom() + 2;
    return {width, height};
}

QSize Button::minimumSizeHint() const
{
    // The label is painted without an ellipsis, so the button asks for its full size as its
    // minimum.
    return sizeHint();
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so fill, border and text fade alike.
    if (!isEnabled())
        painter.setOpacity(m_look.disabledOpacity);
    // A 1 px pen is centred on its path. Moved in by half a pixel, the outline of a 100 px wide
    // button runs from 0.5 to 99.5 and covers whole pixels inside the widget.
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
    // Drawn last, so that the ring lies over the fill and the border, along the same outline.
    paintFocusRing(painter, box, m_look.radius);
}

} // namespace veltroa::ui
