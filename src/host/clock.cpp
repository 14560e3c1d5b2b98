// SPDX-License-Identifier: Apache-2.0
#include "host/clock.h"

#include <QDateTime>
#include <QTimer>

namespace veltroa::host {

namespace {

// Implements the clock interface with the system time and QTimer. Single-shot behaviour is applied
// when the timer fires, from the flag in the base class, so setSingleShot also counts after start.
class QtTimer final : public Timer
{
public:
    explicit QtTimer(QObject *parent)
        : Timer(parent)
    {
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Stopped before the signal goes out, so a handler sees an inactive timer and may
            // start it again.
            if (isSingleShot())
                m_timer.stop();
            Q_EMIT timeout();
        });
    }

    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

void singleShot(Clock &clock, std::chrono::milliseconds delay, QObject *context, std::function<void()> fn)
{
    Timer *timer = clock.createTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, context, [timer, fn = std::move(fn)] {
        // Comes before fn, which may destroy context and the timer with it. The deletion is
        // deferred because the timer is still emitting.
        timer->deleteLater();
        fn();
    });
    timer->start(delay);
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

Timer *SystemClock::createTimer(QObject *parent)
{
    return new QtTimer(parent);
}

} // namespace veltroa::host
