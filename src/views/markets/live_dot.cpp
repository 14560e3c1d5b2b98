// SPDX-License-Identifier: Apache-2.0
#include "views/markets/live_dot.h"

#include "host/clock.h"
#include "host/frame_surface.h"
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

constexpr qint64 kPeriodMs = 2000;
// Eight frames a cycle: the opacity moves at most 0.2 between two of them, a change this dot does
// not show as steps, for far fewer wake-ups than a smooth animation.
constexpr int kFrames = 8;
constexpr auto kFrame = std::chrono::milliseconds(kPeriodMs / kFrames);

double opacityOfFrame(int index)
{
    return 0.75 + 0.25 * std::cos(2 * std::numbers::pi * index / kFrames);
}

// The pixels the window's store holds under `widget` now, at the store's pixel ratio, or a null
// image where they cannot be read.
QImage backingPixels(QWidget *widget)
{
    QBackingStore *store = widget->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const auto *image = static_cast<const QImage *>(device);
    const qreal ratio = image->devicePixelRatio();
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)) * ratio, widget->size() * ratio);
    if (!image->rect().contains(area))
        return {};
    QImage pixels = image->copy(area).convertToFormat(QImage::Format_RGB32);
    pixels.setDevicePixelRatio(ratio);
    return pixels;
}

// Whether a widget stacked above `widget` (or above one of its parents) overlaps it, painting
// or not: the surface would cover whatever it draws.
bool overlapped(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *w = widget; w != window; w = w->parentWidget()) {
        const QObjectList &siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings[i]);
            if (above && !above->isWindow() && above->isVisible()
                && QRect(above->mapTo(window, QPoint(0, 0)), above->size()).intersects(area))
                return true;
        }
    }
    return false;
}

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

LiveDot::~LiveDot()
{
    delete m_surface;
}

int LiveDot::frameIndex() const
{
    const qint64 phase = m_clock.nowMs() % kPeriodMs;
    return int(std::lround(double(phase) * kFrames / double(kPeriodMs))) % kFrames;
}

double LiveDot::opacity() const
{
    return opacityOfFrame(frameIndex());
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
    m_framesStale = true;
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
    case QEvent::Move:
        hideSurface();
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
    // Scrolled or laid out anew: the surface waits for the dot's next paint in its new place.
    else if (event->type() == QEvent::Move && watched != m_window)
        hideSurface();
    return QWidget::eventFilter(watched, event);
}

void LiveDot::watchWindow()
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_ancestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (QWidget *w = parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_ancestors.append(w);
    }
    QWindow *window = this->window()->windowHandle();
    if (window == m_window)
        return;
    delete m_surface;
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
        hideSurface();
    }
}

void LiveDot::nextFrame()
{
    if (placeSurface())
        m_surface->showFrame(frameIndex());
    else
        update();
}

bool LiveDot::placeSurface()
{
    // Only where the surface shows exactly what a repaint would, pixel for pixel: at a fractional
    // scale, only where the dot falls on whole device pixels.
    const qreal ratio = devicePixelRatioF();
    const QRectF device(QPointF(mapTo(window(), QPoint(0, 0))) * ratio, QSizeF(size()) * ratio);
    const auto whole = [](qreal v) { return v == std::floor(v); };
    const bool exact = !m_beneath.isNull() && m_window && m_window->isExposed() && whole(device.x())
        && whole(device.y()) && whole(device.width()) && whole(device.height()) && m_beneath.devicePixelRatio() == ratio
        && !window()->testAttribute(Qt::WA_TranslucentBackground) && visibleRegion() == QRegion(rect())
        && !overlapped(this);
    if (!exact) {
        hideSurface();
        return false;
    }
    if (!m_surface) {
        m_surface = new host::FrameSurface(m_window);
        m_framesStale = true;
    }
    const QRect place(mapTo(window(), QPoint(0, 0)), size());
    if (m_surface->geometry() != place)
        m_surface->setGeometry(place);
    if (m_framesStale) {
        QList<QImage> frames;
        for (int i = 0; i < kFrames; ++i) {
            QImage frame = m_beneath;
            QPainter painter(&frame);
            drawDot(painter, dotColour(opacityOfFrame(i)));
            painter.end();
            frames.append(frame);
        }
        m_surface->setFrames(std::move(frames));
        m_framesStale = false;
    }
    if (!m_surface->isVisible())
        m_surface->show();
    return true;
}

void LiveDot::hideSurface()
{
    if (m_surface && m_surface->isVisible()) {
        m_surface->hide();
        // What the store holds beneath the dot may be older than its place: take it anew.
        m_beneath = QImage();
        update();
    }
}

QColor LiveDot::dotColour(double opacity) const
{
    if (!m_live)
        return ui::ThemePalette::color(ui::PaletteRole::Fg3);
    return ui::withOpacity(ui::ThemePalette::color(ui::PaletteRole::Gain), opacity);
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
    // there: the surface's frames go over it. Part of the dot leaves older frames in the store,
    // and a rendering elsewhere (a grab, a screenshot) changes nothing.
    QBackingStore *store = backingStore();
    if (store && redirected(nullptr) == store->paintDevice()) {
        const bool whole = (QRegion(rect()) - event->region()).isEmpty();
        QImage beneath = whole ? backingPixels(this) : QImage();
        if (beneath != m_beneath) {
            m_beneath = std::move(beneath);
            m_framesStale = true;
        }
    }
    QPainter painter(this);
    drawDot(painter, dotColour(opacity()));
}

} // namespace veltroa::views
