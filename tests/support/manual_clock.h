// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/clock.h"

#include <QPointer>

#include <vector>

namespace veltroa::test {

// A clock that moves only when told to. Timers fire in due order while advancing.
class ManualClock final : public host::Clock
{
public:
    explicit ManualClock(qint64 nowMs = 1'765'000'000'000);
    ~ManualClock() override;

    qint64 nowMs() const override { return m_now; }
    host::Timer *createTimer(QObject *parent) override;

    void setNow(qint64 nowMs) { m_now = nowMs; }
    // Moves the time forward, firing every timer that falls due on the way.
    void advance(qint64 ms);
    int activeTimers() const;

private:
    class Timer;
    friend class Timer;
    std::vector<Timer *> m_timers;
    qint64 m_now;
};

} // namespace veltroa::test
