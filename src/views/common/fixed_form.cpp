// SPDX-License-Identifier: Apache-2.0
#include "views/common/fixed_form.h"

#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <charconv>

namespace veltroa::views {

using namespace ui::fixed;

// Makes the cards, rules, captions and looks that the fixed-palette views share, and turns text
// into decimal numbers. addPageCard ties several pieces together: it puts a FixedCard into the
// view and heads it with cardTitle. FixedCard keeps its two colours as given and passes them
// through ui::themed at each paint, whereas fixedRule puts its colour into a palette once.
FixedCard::FixedCard(QWidget *parent)
    : FixedCard(ui::fixedColor(zinc800), ui::fixedColor(zinc950, 0.4), parent)
{
}

FixedCard::FixedCard(QColor border, QColor background, QWidget *parent)
    : QWidget(parent)
    , m_border(border)
    , m_background(background)
{
}

void FixedCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::themed(m_border), 1));
    painter.setBrush(ui::themed(m_background));
    const qreal radius = ui::metrics::radiusMedium;
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // widget and on full pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QVBoxLayout *addPageCard(QWidget *view, const QString &objectName, int maxWidth, const QString &title)
{
    // The view must not have a layout yet, since Qt does not replace an existing one.
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(0);
    auto *card = new FixedCard(view);
    card->setObjectName(objectName);
    card->setMaximumWidth(maxWidth);
    // Maximum makes the size hint the greatest height, so the card stays as tall as its content
    // and the stretch below takes the rest.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    outer->addWidget(card);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(cardTitle(title, card));
    layout->addSpacing(12);
    return layout;
}

QWidget *fixedRule(QColor color, QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, color);
    rule->setPalette(palette);
    return rule;
}

QWidget *padded(QWidget *content, QMargins padding, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // Adding the content to the layout also makes the box its parent and owner.
    layout->addWidget(content);
    return box;
}

QLabel *cardTitle(const QString &text, QWidget *parent)
{
    return ui::plainLabel(text, ui::captionFont(11, ui::metrics::trackingWider), ui::fixedColor(zinc500), parent);
}

ui::FieldLook fixedFieldLook(QMargins padding)
{
    ui::FieldLook look;
    look.background = ui::fixedColor(zinc900);
    look.border = ui::fixedColor(zinc600);
    look.radius = ui::metrics::radiusMedium;
    look.padding = padding;
    look.font = ui::bodyFont(ui::metrics::smallTextPx);
    return look;
}

ui::ButtonLook primaryButtonLook()
{
    ui::ButtonLook look;
    look.background = ui::fixedColor(zinc100);
    look.hoverBackground = ui::fixedColor(white);
    look.text = ui::fixedColor(zinc900);
    look.radius = ui::metrics::radiusMedium;
    look.padding = {12, 4, 12, 4};
    look.font = ui::bodyFont(ui::metrics::smallTextPx);
    return look;
}

FieldCaption::FieldCaption(const QString &text, QWidget *field, QWidget *parent)
    : QLabel(text, parent)
    , m_field(field)
{
    // QLabel would otherwise guess the format and could render text that looks like markup.
    setTextFormat(Qt::PlainText);
}

void FieldCaption::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The field is neither owned nor checked here, so it must outlive the caption.
        m_field->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

std::optional<double> readDecimal(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0.0;
    // The pattern also keeps out words such as "inf" and "nan", which from_chars would accept.
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    // from_chars takes a minus sign but no plus, so "+.5e1" is passed on as ".5e1" and gives 5.
    const QByteArray digits = (trimmed.startsWith(u'+') ? trimmed.sliced(1) : trimmed).toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(digits.constBegin(), digits.constEnd(), value);
    // The pattern sets no limit on size: "1e999" matches it and is turned down here as out of
    // range.
    if (error != std::errc() || end != digits.constEnd())
        return std::nullopt;
    return value;
}

} // namespace veltroa::views
