// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace veltroa::host {

namespace pool_detail {
// Qt hands a call to another thread through locks that ThreadSanitizer cannot see (the
// distribution's Qt is not built with it), so each hand-off here is told to it: what one thread
// did before handing over is seen by the thread that takes over, and a tsan run reports races
// in our code rather than in Qt's queues.
#if defined(__SANITIZE_THREAD__)
inline char handOffMark;
inline void handOver()
{
    __tsan_release(&handOffMark);
}
inline void takeOver()
{
    __tsan_acquire(&handOffMark);
}
#else
inline void handOver()
{
}
inline void takeOver()
{
}
#endif
} // namespace pool_detail

// Runs fn on the main thread, later, unless context has gone by then. Safe to call from any
// thread: the call travels through the application object, which outlives every caller, and
// context is only looked at on the main thread, where it lives. Calls arrive in the order made.
inline void postBack(QPointer<QObject> context, std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    pool_detail::handOver();
    QMetaObject::invokeMethod(
        app,
        [context = std::move(context), fn = std::move(fn)] {
            pool_detail::takeOver();
            if (context)
                fn();
        },
        Qt::QueuedConnection);
}

// Runs work on the global thread pool, then hands its result to then on the main thread, unless
// context has gone by then. work must not touch context: it may be gone while work runs.
template <typename Work, typename Then>
void runOnPool(QObject *context, Work work, Then then)
{
    pool_detail::handOver();
    QThreadPool::globalInstance()->start(
        [guard = QPointer<QObject>(context), work = std::move(work), then = std::move(then)]() mutable {
            pool_detail::takeOver();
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
}

} // namespace veltroa::host
