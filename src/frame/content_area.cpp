// SPDX-License-Identifier: Apache-2.0
#include "frame/content_area.h"

#include "ui/theme.h"

#include <QFocusEvent>
#include <QPainter>

namespace veltroa::frame {

namespace {

// Drawn over the view rather than around it, so that showing it moves nothing.
class FocusRing final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(ui::ThemePalette::color(ui::PaletteRole::Accent), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen straddles the outline it follows, so the rectangle is drawn in by 1 px on
        // each side. Without that, the outer half of the stroke would be clipped away.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

ContentArea::ContentArea(QWidget *parent)
    : QScrollArea(parent)
    , m_ring(new FocusRing(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_ring->setObjectName(QStringLiteral("contentFocusRing"));
    // The ring covers the entire area, so it must let clicks and wheel turns through to the view
    // below it.
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->setFocusPolicy(Qt::NoFocus);
    m_ring->hide();
}

void ContentArea::focusInEvent(QFocusEvent *event)
{
    // m_focus has to hear of the change before updateRing() asks showsFocusRing(), or the ring
    // would lag one event behind.
    m_focus.focusIn(event);
    QScrollArea::focusInEvent(event);
    updateRing();
}

void ContentArea::focusOutEvent(QFocusEvent *event)
{
    m_focus.focusOut();
    QScrollArea::focusOutEvent(event);
    updateRing();
}

void ContentArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_ring->setGeometry(rect());
}

void ContentArea::updateRing()
{
    m_ring->setGeometry(rect());
    m_ring->setVisible(showsFocusRing());
    m_ring->raise();
}

} // namespace veltroa::frame
