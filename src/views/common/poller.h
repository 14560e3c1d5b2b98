// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/clock.h"
#include "host/latest.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <utility>

namespace veltroa::views {

// Asks on a period, with at most one request out: a tick that comes while the previous request
// is still out is skipped, so requests to a slow service never pile up. The ticks come from the
// clock's timers, so a test moves time instead of waiting.
class Poller final : public QObject
{
public:
    // One request. Its answer comes back through answer(), which marks the request as over.
    class Round
    {
    public:
        // fn, run with the answer while this round is still the poller's current one; an answer
        // of a round that restart() or stop() superseded is dropped.
        template <typename Fn>
        auto answer(Fn fn) const
        {
            return [poller = m_poller, ticket = m_ticket, fn = std::move(fn)](auto &&...args) mutable {
                if (!poller || !poller->m_rounds.isCurrent(ticket))
                    return;
                poller->m_asking = false;
                fn(std::forward<decltype(args)>(args)...);
            };
        }

    private:
        friend class Poller;
        Round(Poller *poller, host::Latest::Ticket ticket)
            : m_poller(poller)
            , m_ticket(ticket)
        {
        }
        QPointer<Poller> m_poller;
        host::Latest::Ticket m_ticket;
    };
    using Ask = std::function<void(const Round &)>;

    // Nothing is asked before restart(). The poller goes with parent.
    Poller(host::Clock &clock, std::chrono::milliseconds interval, Ask ask, QObject *parent)
        : QObject(parent)
        , m_timer(clock.createTimer(this))
        , m_interval(interval)
        , m_ask(std::move(ask))
    {
        connect(m_timer, &host::Timer::timeout, this, [this] {
            if (!m_asking)
                askNow();
        });
    }

    // Asks now, whether or not a request is out (its answer is then dropped), and ticks from now on
    // unless told not to.
    void restart(bool ticking = true)
    {
        if (ticking)
            m_timer->start(m_interval);
        else
            m_timer->stop();
        askNow();
    }
    // No more ticks, and the answer of a request still out is dropped.
    void stop()
    {
        m_timer->stop();
        m_rounds.next();
        m_asking = false;
    }

    bool isActive() const { return m_timer->isActive(); }
    bool isAsking() const { return m_asking; }

private:
    void askNow()
    {
        m_asking = true;
        m_ask(Round(this, m_rounds.next()));
    }

    host::Timer *m_timer;
    std::chrono::milliseconds m_interval;
    Ask m_ask;
    host::Latest m_rounds;
    bool m_asking = false;
};

} // namespace veltroa::views
