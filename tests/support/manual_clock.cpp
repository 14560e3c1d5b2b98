// SPDX-License-Identifier: Apache-2.0
#include "support/manual_clock.h"

#include <algorithm>
#include <limits>

namespace veltroa::test {

// Runs timers on simulated time. A timer enters itself in its clock's m_timers when built, and
// start() only records a due time; advance() then steps the clock from one due time to the next
// and emits the timeouts. Timer and clock each unhook from the other on destruction, so either may
// go first.
class ManualClock::Timer final : public host::Timer
{
public:
    Timer(ManualClock *clock, QObject *parent)
        : host::Timer(parent)
        , m_clock(clock)
    {
        m_clock->m_timers.push_back(this);
    }
    ~Timer() override
    {
        if (m_clock)
            std::erase(m_clock->m_timers, this);
    }

    void start(std::chrono::milliseconds interval) override
    {
        m_interval = interval.count();
        m_due = m_clock->m_now + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    qint64 m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
};

ManualClock::ManualClock(qint64 nowMs)
    : m_now(nowMs)
{
}

ManualClock::~ManualClock()
{
    // Timers are owned by their QObject parent and may outlive the clock; a null pointer tells
    // their destructors that the list is gone.
    for (Timer *timer : m_timers)
        timer->m_clock = nullptr;
}

host::Timer *ManualClock::createTimer(QObject *parent)
{
    return new Timer(this, parent);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        Timer *next = nullptr;
        // The search starts afresh each round, because a slot may start, stop, create or delete
        // timers. On equal due times the timer created first wins.
        for (Timer *timer : m_timers) {
            if (timer->m_active && timer->m_due <= target && (!next || timer->m_due < next->m_due))
                next = timer;
        }
        if (!next)
            break;
        // A timer can already be overdue after setNow(); the clock does not step back for it.
        m_now = std::max(m_now, next->m_due);
        // The timer's state is settled before its slots run, so a slot may stop or restart it. For
        // a repeating 100 ms timer, advance(250) fires at 100 and 200 and leaves 300 due; a zero
        // interval still moves by 1 ms, so the loop ends.
        if (next->isSingleShot())
            next->m_active = false;
        else
            next->m_due += std::max<qint64>(next->m_interval, 1);
        QPointer<host::Timer> guard(next);
        Q_EMIT next->timeout();
    }
    m_now = target;
}

int ManualClock::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const Timer *t) { return t->m_active; }));
}

} // namespace veltroa::test
