// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QtGlobal>

#include <utility>

namespace veltroa::host {

// Tells the answers still wanted from superseded ones. Each round of requests whose answers
// replace those of the round before (a new symbol, range, article, user, list) begins with
// next(); an answer either checks the ticket it was sent with or comes through bind(), and is
// dropped once a later round has begun.
//
// It only tells current from superseded: every request is still tied to a context object that
// owns the Latest, so that no answer arrives after the Latest has gone.
class Latest
{
public:
    using Ticket = quint64;

    // Begins a new round; answers of every earlier round are dropped from now on.
    Ticket next() { return ++m_current; }
    Ticket current() const { return m_current; }
    bool isCurrent(Ticket ticket) const { return ticket == m_current; }

    // fn, run only while the round current now is still the current one.
    template <typename Fn>
    auto bind(Fn fn) const
    {
        return [this, ticket = m_current, fn = std::move(fn)](auto &&...args) mutable {
            if (isCurrent(ticket))
                fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    Ticket m_current = 0;
};

} // namespace veltroa::host
