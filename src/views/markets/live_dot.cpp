#include "views/markets/live_dot.h"

#include "host/clock.h"
#include "host/direct_frame.h"
#include "ui/theme.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace veltroa::views {

using namespace std::chrono_literals;

namespace {

constexpr double kPeriodMs = 2000;
// Eight frames a cycle: the opacity moves at most 0.2 between two of them, a change this dot does
// not show as steps, for far fewer wake-ups than a smooth animation. Where it can, a frame goes
// straight to the screen (host::putDirectFrame) instead of through a repaint.
constexpr auto kFrame = 250ms;

} // namespace

LiveDot::LiveDot(host::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_timer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("liveDot"));
    setFixedSize(6, 6);
    connect(m_timer, &host::Timer::timeout, this, &LiveDot::nextFrame);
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

void LiveDot::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    m_frames.clear();
    updateAnimation();
    update();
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
    if (watched == m_window
        && (event->type() == QEvent::Expose || event->type() == QEvent::Show || event->type() == QEvent::Hide
            || event->type() == QEvent::WindowStateChange))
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
    const bool seen =
        m_live && isVisible() && m_window && m_window->isExposed() && !(m_window->windowStates() & Qt::WindowMinimized);
    if (seen && !m_timer->isActive()) {
        m_timer->start(kFrame);
        update();
    } else if (!seen && m_timer->isActive()) {
        m_timer->stop();
    }
}

void LiveDot::nextFrame()
{
    // Straight onto the screen over what was painted beneath the dot, where that can be done.
    if (!m_beneath.isNull()) {
        const QColor colour = dotColour();
        auto frame = m_frames.constFind(colour.alpha());
        if (frame == m_frames.cend()) {
            QImage picture = m_beneath;
            QPainter painter(&picture);
            drawDot(painter, colour);
            painter.end();
            frame = m_frames.insert(colour.alpha(), picture);
        }
        if (host::putDirectFrame(this, *frame))
            return;
    }
    update();
}

QColor LiveDot::dotColour() const
{
    if (!m_live)
        return ui::ThemePalette::color(ui::PaletteRole::Fg3);
    return ui::withOpacity(ui::ThemePalette::color(ui::PaletteRole::Gain), opacity());
}

void LiveDot::drawDot(QPainter &painter, const QColor &colour) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(rect());
}

void LiveDot::paintEvent(QPaintEvent *event)
{
    // Painting the whole dot into the window's store, what lies beneath has just been painted
    // there: the frames between paints go over it. Part of the dot leaves older frames in the
    // store (the next frame is then a repaint), and a rendering elsewhere changes nothing.
    QBackingStore *store = backingStore();
    if (store && redirected(nullptr) == store->paintDevice()) {
        const bool whole = (QRegion(rect()) - event->region()).isEmpty();
        m_beneath = whole ? host::backingPixels(this).convertToFormat(QImage::Format_RGB32) : QImage();
        m_frames.clear();
    }
    QPainter painter(this);
    drawDot(painter, dotColour());
}

} // namespace veltroa::views
