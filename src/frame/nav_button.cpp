// SPDX-License-Identifier: Apache-2.0
#include "frame/nav_button.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace veltroa::frame {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

// Paints a two-line navigation entry and fades its colours between states. setCurrent(),
// hoverChanged() and changeEvent() all end in updateColors(), which works out the target colours
// and either sets them at once or starts m_fade. Each step of the fade writes a mixed colour into
// m_background and m_label and asks for a repaint, so paintEvent() paints these two as they stand
// and needs no knowledge of the fade.
constexpr int kPadX = 8;
constexpr int kPadY = 6;

// Mixes each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and alpha going from
// 0 to 1 stands at 0.25 when t is 0.25.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QFont hintFont()
{
    return ui::captionFont(10);
}

} // namespace

NavButton::NavButton(const QString &label, const QString &hint, QWidget *parent)
    : PaintedButton(parent)
    , m_hint(hint)
    , m_fade(new QVariantAnimation(this))
{
    setText(label);
    setAccessibleDescription(hint);
    setFont(ui::bodyFont(ui::metrics::smallTextPx));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade->setDuration(150);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        m_background = mix(m_fromBackground, m_toBackground, t);
        m_label = mix(m_fromLabel, m_toLabel, t);
        update();
    });
    updateColors(false);
}

void NavButton::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    // A hidden button takes its new colours at once, since nobody would see the fade.
    updateColors(isVisible());
}

void NavButton::updateColors(bool animate)
{
    const bool lit = m_current || isHovered();
    // This only marks "no highlight" and is replaced below: its channels are black, so mixing with
    // it would darken the fade.
    QColor background = Qt::transparent;
    if (m_current)
        background = ThemePalette::color(PaletteRole::Surface2);
    else if (isHovered())
        background = ThemePalette::color(PaletteRole::Surface);
    // A fade from "no background" starts from the same colour fully transparent.
    if (background.alpha() == 0)
        background = QColor::fromRgba(ThemePalette::color(PaletteRole::Surface).rgb() & 0x00ffffff);
    const QColor label = ThemePalette::color(lit ? PaletteRole::Fg : PaletteRole::Fg2);
    // Stopping leaves the half-mixed colours in place. They become the start of the next fade, so
    // a change of state midway does not make the colours jump.
    m_fade->stop();
    if (!animate || !m_background.isValid()) {
        m_background = background;
        m_label = label;
        update();
        return;
    }
    m_fromBackground = m_background;
    m_fromLabel = m_label;
    m_toBackground = background;
    m_toLabel = label;
    m_fade->start();
}

QSize NavButton::sizeHint() const
{
    const QFontMetrics label(font());
    const QFontMetrics hint(hintFont());
    return {kPadX * 2 + std::max(label.horizontalAdvance(text()), hint.horizontalAdvance(m_hint.toUpper())),
            kPadY * 2 + ui::metrics::smallLineHeight + hint.height()};
}

QSize NavButton::minimumSizeHint() const
{
    // The width may shrink to the padding alone because paintEvent() elides both lines; the height
    // may not shrink.
    return {kPadX * 2, sizeHint().height()};
}

void NavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), ui::metrics::radiusSmall, ui::metrics::radiusSmall);
        painter.fillPath(path, m_background);
    }
    const QRect inner = rect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
    painter.setFont(font());
    painter.setPen(m_label);
    const QRect labelRect(inner.left(), inner.top(), inner.width(), ui::metrics::smallLineHeight);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, inner.width()));
    const QFont hf = hintFont();
    painter.setFont(hf);
    painter.setPen(ThemePalette::color(PaletteRole::Fg3));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a label of height 20
    // starting at 6 ends at 25, and the hint starts at 26.
    const QRect hintRect(inner.left(), labelRect.bottom() + 1, inner.width(), QFontMetrics(hf).height());
    painter.drawText(hintRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(hf).elidedText(m_hint.toUpper(), Qt::ElideRight, inner.width()));
    paintFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::metrics::radiusSmall);
}

void NavButton::changeEvent(QEvent *event)
{
    // A new theme reaches a child widget as the palette its window hands down.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        updateColors(false);
    PaintedButton::changeEvent(event);
}

void NavButton::hoverChanged()
{
    updateColors(true);
}

} // namespace veltroa::frame
