#include "views/markets/live_dot.h"

#include "host/clock.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace veltroa::views {

using namespace std::chrono_literals;

namespace {

constexpr double kPeriodMs = 2000;
// Eight frames a cycle: the opacity moves at most 0.2 between two of them, a change this dot does
// not show as steps, for far fewer wake-ups than a smooth animation.
constexpr auto kFrame = 250ms;

} // namespace

LiveDot::LiveDot(host::Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock), m_timer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("liveDot"));
    setFixedSize(6, 6);
    connect(m_timer, &host::Timer::timeout, this, [this] { update(); });
}

double LiveDot::opacity() const
{
    const double phase = double(m_clock.nowMs() % qint64(kPeriodMs)) / kPeriodMs;
    return 0.75 + 0.25 * std::cos(2 * std::numbers::pi * phase);
}

bool LiveDot::isAnimating() const
{
    return m_timer->isActive();
}

bool LiveDot::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        watchWindow();
        updateAnimation();
        break;
    case QEvent::Hide:
        updateAnimation();
        break;
    case QEvent::ParentChange:
        watchWindow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool LiveDot::eventFilter(QObject *watched, QEvent *event)
{
    // A window that is minimised, hidden or fully covered is no longer exposed.
    if (watched == m_window && (event->type() == QEvent::Expose || event->type() == QEvent::Show
                                || event->type() == QEvent::Hide || event->type() == QEvent::WindowStateChange))
        updateAnimation();
    return QWidget::eventFilter(watched, event);
}

void LiveDot::watchWindow()
{
    QWindow *window = this->window()->windowHandle();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void LiveDot::updateAnimation()
{
    const bool seen = isVisible() && m_window && m_window->isExposed()
        && !(m_window->windowStates() & Qt::WindowMinimized);
    if (seen && !m_timer->isActive()) {
        m_timer->start(kFrame);
        update();
    } else if (!seen && m_timer->isActive()) {
        m_timer->stop();
    }
}

void LiveDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(ui::ThemePalette::color(ui::PaletteRole::Gain), opacity()));
    painter.drawEllipse(rect());
}

} // namespace veltroa::views
