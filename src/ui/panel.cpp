// SPDX-License-Identifier: Apache-2.0
#include "ui/panel.h"

#include "ui/elided_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veltroa::ui {

namespace {

// Paints a bordered box and the strips that go at its top and bottom. Panel stacks its children
// inside the border, while header and footer each turn a text or a caller's widget into one row
// through their build method and draw a line on the edge that faces the content. Border and
// surface colours are looked up at each paint; the colours of the action slot and the footer text
// are read once, at construction.
constexpr int kHeaderHeight = metrics::panelHeaderHeight;
constexpr int kFooterHeight = metrics::panelFooterHeight;
constexpr int kStripPadding = 12;

// Opens its own painter on the widget, so it must be called from that widget's paintEvent. A
// filled row covers whole pixels, with no pen to align.
void drawLine(QWidget *widget, int y)
{
    QPainter painter(widget);
    painter.fillRect(0, y, widget->width(), 1, ThemePalette::color(PaletteRole::Border));
}

} // namespace

Panel::Panel(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    // The content sits inside the 1 px border.
    m_layout->setContentsMargins(1, 1, 1, 1);
    // Without spacing the strips and the content touch, and the strips' own lines separate them.
    m_layout->setSpacing(0);
}

void Panel::addWidget(QWidget *widget, int stretch)
{
    m_layout->addWidget(widget, stretch);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemePalette::color(PaletteRole::Border), 1));
    painter.setBrush(ThemePalette::color(PaletteRole::Surface));
    const qreal radius = metrics::radiusSmall - 0.5; // measured at the middle of the 1 px border
    // A pen is centred on its path, so the half-pixel inset puts the stroke exactly on the
    // outermost pixels: a 100 px wide panel gets a path from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

PanelHeader::PanelHeader(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    m_label = new ElidedLabel(label);
    m_label->setObjectName(QStringLiteral("panelHeaderLabel"));
    setLabelStyle(m_label);
    build(m_label);
}

// m_label stays null here, so label() must be checked before use.
PanelHeader::PanelHeader(QWidget *labelContent, QWidget *parent)
    : QWidget(parent)
{
    build(labelContent);
}

void PanelHeader::build(QWidget *left)
{
    setFixedHeight(kHeaderHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    // The bottom border takes the last pixel row; the contents centre in the rest.
    layout->setContentsMargins(kStripPadding, 0, kStripPadding, 1);
    layout->setSpacing(8);
    // Stretch 1 gives this side all the width the actions leave; with only a vertical alignment it
    // fills that width.
    layout->addWidget(left, 1, Qt::AlignVCenter);

    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("panelHeaderActions"));
    // Actions take --fg-2 from here unless they set a colour of their own.
    QPalette actions = m_actions->palette();
    for (const QPalette::ColorRole text : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        actions.setColor(text, ThemePalette::color(PaletteRole::Fg2));
    m_actions->setPalette(actions);
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(4);
    // Hidden until addAction fills it, so an empty slot does not cost the label the 8 px spacing.
    m_actions->hide();
    layout->addWidget(m_actions, 0, Qt::AlignVCenter);
}

void PanelHeader::addAction(QWidget *action)
{
    m_actionsLayout->addWidget(action, 0, Qt::AlignVCenter);
    m_actions->show();
}

void PanelHeader::paintEvent(QPaintEvent *)
{
    drawLine(this, height() - 1);
}

PanelFooter::PanelFooter(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    m_label = new ElidedLabel(text);
    m_label->setObjectName(QStringLiteral("panelFooterLabel"));
    build(m_label);
}

PanelFooter::PanelFooter(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    build(content);
}

void PanelFooter::build(QWidget *content)
{
    setFixedHeight(kFooterHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A widget handed in by the caller gets the same styling as the text label.
    setTextStyle(content, captionFont(10, metrics::trackingWide), ThemePalette::color(PaletteRole::Fg3));
    auto *layout = new QHBoxLayout(this);
    // The top margin keeps row 0 free for the line drawn in paintEvent.
    layout->setContentsMargins(kStripPadding, 1, kStripPadding, 0);
    layout->addWidget(content, 1, Qt::AlignVCenter);
}

void PanelFooter::paintEvent(QPaintEvent *)
{
    drawLine(this, 0);
}

RuleLine::RuleLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RuleLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Border));
}

// The label is returned without a parent; the caller owns it until a layout, such as the one
// behind addAction, adopts it.
QLabel *headerNote(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // A colour of its own, as the header's action slot colours its children --fg-2.
    setTextStyle(label, numFont(10), ThemePalette::color(PaletteRole::Fg3));
    return label;
}

} // namespace veltroa::ui
