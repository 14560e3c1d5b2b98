// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/frame_surface.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPainter;
class QWindow;

namespace veltroa::host {
class Clock;
class Timer;
} // namespace veltroa::host

namespace veltroa::views {

// The "Live" dot: 6 px of --gain whose opacity goes from 1 down to 0.5 and back every 2 s, while
// prices are live; otherwise a still dot of --fg-3. It follows the clock and shows a new frame
// four times a second, which is smooth enough for a dot this small, and only while someone can
// see it: not while its window is minimised, hidden or fully covered, nor while the dot itself is
// hidden. The frames, drawn once over what was painted beneath the dot, go to a small surface of
// their own over the dot (host::FrameSurface) wherever it shows exactly what a repaint would;
// elsewhere (covered or clipped, just moved, off whole device pixels at a fractional scale) each
// frame is a repaint.
class LiveDot final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveDot(host::Clock &clock, QWidget *parent = nullptr);
    ~LiveDot() override;

    // The opacity at the clock's time, in the steps of the frames.
    double opacity() const;
    bool isAnimating() const;
    // While prices are not live the dot stands still in the muted colour.
    void setLive(bool live);
    bool isLive() const { return m_live; }
    // Where the frames go while the dot can be shown there: shown, over the dot. Else hidden or null.
    const host::FrameSurface *surface() const { return m_surface; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watchWindow();
    void updateAnimation();
    void nextFrame();
    bool placeSurface();
    void hideSurface();
    int frameIndex() const;
    QColor dotColour(double opacity) const;
    void drawDot(QPainter &painter, const QColor &colour) const;

    host::Clock &m_clock;
    host::Timer *m_timer;
    QPointer<QWindow> m_window;
    // The widgets between the dot and its window: when one moves, the surface is out of place.
    QList<QPointer<QWidget>> m_ancestors;
    QPointer<host::FrameSurface> m_surface;
    // The pixels beneath the dot at its last paint; the surface's frames are drawn over them.
    QImage m_beneath;
    bool m_framesStale = true;
    bool m_live = true;
};

} // namespace veltroa::views
