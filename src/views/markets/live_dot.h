#pragma once

#include <QPointer>
#include <QWidget>

class QWindow;

namespace veltroa::host {
class Clock;
class Timer;
} // namespace veltroa::host

namespace veltroa::views {

// The "Live" dot: 6 px of --gain whose opacity goes from 1 down to 0.5 and back every 2 s. It
// follows the clock and repaints a few times a second, which is smooth enough for a dot this
// small, and only while someone can see it: not while its window is minimised, hidden or fully
// covered, nor while the dot itself is hidden.
class LiveDot final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveDot(host::Clock &clock, QWidget *parent = nullptr);

    // The opacity at the clock's time.
    double opacity() const;
    bool isAnimating() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watchWindow();
    void updateAnimation();

    host::Clock &m_clock;
    host::Timer *m_timer;
    QPointer<QWindow> m_window;
};

} // namespace veltroa::views
