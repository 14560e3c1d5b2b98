#pragma once

#include <QHash>
#include <QImage>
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
// prices are live; otherwise a still dot of --fg-3. It
// follows the clock and shows a new frame a few times a second, which is smooth enough for a
// dot this small, and only while someone can see it: not while its window is minimised, hidden
// or fully covered, nor while the dot itself is hidden. A frame goes straight to the screen
// over what was painted beneath the dot where it can (ui::putDirectFrame), else it is a repaint.
class LiveDot final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveDot(host::Clock &clock, QWidget *parent = nullptr);

    // The opacity at the clock's time.
    double opacity() const;
    bool isAnimating() const;
    // While prices are not live the dot stands still in the muted colour.
    void setLive(bool live);
    bool isLive() const { return m_live; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watchWindow();
    void updateAnimation();
    void nextFrame();
    QColor dotColour() const;
    void drawDot(QPainter &painter, const QColor &colour) const;

    host::Clock &m_clock;
    host::Timer *m_timer;
    QPointer<QWindow> m_window;
    // The pixels beneath the dot at its last paint, and frames drawn over them by the dot's alpha.
    QImage m_beneath;
    QHash<int, QImage> m_frames;
    bool m_live = true;
};

} // namespace veltroa::views
