// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace veltroa::host {

// A timer handed out by a Clock. Views and engines never create QTimer directly, so
// a test can advance time by minutes without waiting.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

private:
    bool m_singleShot = false;
};

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // The timer is owned by parent (and goes with it).
    virtual Timer *createTimer(QObject *parent) = 0;
};

// Runs fn once after delay, unless context has gone by then.
void singleShot(Clock &clock, std::chrono::milliseconds delay, QObject *context, std::function<void()> fn);

class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override;
    Timer *createTimer(QObject *parent) override;
};

} // namespace veltroa::host
