// SPDX-License-Identifier: Apache-2.0
#include "support/qt_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace veltroa::test {

// Turns the event loop by hand so that a test can wait for asynchronous work. Deferred deletions
// are sent explicitly, because processEvents() alone may leave them queued.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check keeps a condition that has just come true from counting as a timeout.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void drainEvents()
{
    // Handling one event may queue another, which the next round delivers; longer chains may
    // remain.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace veltroa::test
