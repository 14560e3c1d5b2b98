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

namespace veltroa::host {

// Runs fn on the main thread, later, unless context has gone by then. Safe to call from any
// thread: the call travels through the application object, which outlives every caller, and
// context is only looked at on the main thread, where it lives. Calls arrive in the order made.
inline void postBack(QPointer<QObject> context, std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [context = std::move(context), fn = std::move(fn)] {
            if (context)
                fn();
        },
        Qt::QueuedConnection);
}

// Runs work on the global thread pool, then hands its result to then on the main thread, unless
// context has gone by then. work must not touch context: it may be gone while work runs.
template<typename Work, typename Then>
void runOnPool(QObject *context, Work work, Then then)
{
    QThreadPool::globalInstance()->start(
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
}

} // namespace veltroa::host
