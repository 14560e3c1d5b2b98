// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace veltroa::host {

namespace pool_detail {
// What crosses to another thread waits here under a std::mutex, and Qt only carries a call that
// captures nothing and takes the next one out. Qt's own queues lock in ways ThreadSanitizer cannot
// see (the distribution's Qt is not built with it); this lock it sees, so a tsan run checks our
// hand-offs instead of reporting Qt's.
class Calls final
{
public:
    void push(std::function<void()> call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    void runNext()
    {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

inline Calls &toMainThread()
{
    static Calls calls;
    return calls;
}

inline Calls &toPool()
{
    static Calls calls;
    return calls;
}
} // namespace pool_detail

// Runs fn on the main thread, later, unless context has gone by then. Safe to call from any
// thread: the call travels through the application object, which outlives every caller, and
// context is only looked at on the main thread, where it lives. Calls arrive in the order made.
inline void postBack(QPointer<QObject> context, std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    pool_detail::toMainThread().push([context = std::move(context), fn = std::move(fn)] {
        if (context)
            fn();
    });
    QMetaObject::invokeMethod(
        app, [] { pool_detail::toMainThread().runNext(); }, Qt::QueuedConnection);
}

// Runs work on the global thread pool, then hands its result to then on the main thread, unless
// context has gone by then. work must not touch context: it may be gone while work runs.
template <typename Work, typename Then>
void runOnPool(QObject *context, Work work, Then then)
{
    pool_detail::toPool().push(
        [guard = QPointer<QObject>(context), work = std::move(work), then = std::move(then)]() mutable {
            using Result = std::invoke_result_t<Work &>;
            if constexpr (std::is_void_v<Result>) {
                work();
                postBack(std::move(guard), std::move(then));
            } else {
                // Shared, so that the posted call stays copyable whatever the result is.
                auto result = std::make_shared<Result>(work());
                postBack(std::move(guard), [then = std::move(then), result]() mutable { then(std::move(*result)); });
            }
        });
    QThreadPool::globalInstance()->start([] { pool_detail::toPool().runNext(); });
}

} // namespace veltroa::host
