// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "service/service_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

namespace veltroa::host {
class Clock;
class DiskCache;
class Timer;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::state {

// A quote and when it came: now, from the service, or in an earlier run, from the cache.
struct KnownQuote
{
    service::Quote quote;
    qint64 receivedAtMs = 0;
};

// Whether prices are coming. Waiting: no answer yet in this run. Reconnecting: prices came, the
// last asking failed, and the service has not been gone for long. Offline: the service has
// failed for a while, or has never answered in this run.
enum class FeedState { Waiting, Live, Reconnecting, Offline };

class PriceStore;

// The symbols one view, or the alert engine, needs, and how often. It goes with its owner; an
// inactive one (its view is hidden) adds nothing to the polling.
class PriceSubscription final : public QObject
{
    Q_OBJECT
public:
    const QStringList &symbols() const { return m_symbols; }
    // Symbols without a fresh quote are asked for at once.
    void setSymbols(const QStringList &symbols);
    std::chrono::milliseconds period() const { return m_period; }
    void setPeriod(std::chrono::milliseconds period);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // Asks for every symbol now, whatever the store has; what is already out is not asked twice.
    void refreshNow();
    // Whether the quote is older than two periods of this subscription.
    bool isStale(const KnownQuote &known) const;

Q_SIGNALS:
    // Fresh quotes came for some of the symbols.
    void updated();

private:
    friend class PriceStore;
    PriceSubscription(PriceStore &store, std::chrono::milliseconds period, QObject *owner);

    PriceStore &m_store;
    QStringList m_symbols;
    std::chrono::milliseconds m_period;
    bool m_active = true;
};

// The one source of prices. Views and the alert engine subscribe to the symbols they need; one
// poller ticks at the shortest period among the active subscriptions and asks, in batches, for
// the symbols then due (each at the shortest period of those that want it), never for a symbol
// whose answer is still out.
// A quote stays until a fresh one replaces it: a failed round changes no figure, it only changes
// the state, and the next round comes sooner and sooner after a failure, backing off.
//
// With a cache the last known quotes outlive the run: they are read at once when the store is made
// and written back (on the cache's own thread) after each answer.
class PriceStore final : public QObject
{
    Q_OBJECT
public:
    // The service refuses larger batches than 200 symbols; half that keeps an answer small.
    static constexpr int kBatchSymbols = 100;
    // How long failures may go on before the state says Offline.
    static constexpr std::chrono::milliseconds kReconnectingFor{60'000};
    // How many quotes the cache keeps, the most recently received first.
    static constexpr int kCachedQuotes = 1000;

    PriceStore(service::ServiceClient &service, host::Clock &clock, host::DiskCache *cache = nullptr,
               QObject *parent = nullptr);
    ~PriceStore() override;

    // The wait before the next round after `failures` failed rounds in a row: 10 s, doubling up to
    // 5 min.
    static std::chrono::milliseconds retryDelay(int failures);

    // Goes with owner.
    PriceSubscription *subscribe(QObject *owner, std::chrono::milliseconds period, const QStringList &symbols = {});

    // The last quote known for a symbol, in whatever case, or null.
    const KnownQuote *find(const QString &symbol) const;

    FeedState state() const { return m_state; }
    // Whether the service has answered once in this run.
    bool hasAnswered() const { return m_everAnswered; }
    // Whether any quote is known, from this run or the cache.
    bool knowsAny() const { return !m_quotes.isEmpty(); }
    // When the failures going on now began; 0 while none.
    qint64 failingSinceMs() const { return m_failingSinceMs; }
    // When the next round after a failure is due; 0 while none is.
    qint64 nextRetryMs() const { return m_nextRetryMs; }
    // Asks for every subscribed symbol now, and polls on from there.
    void retryNow();
    // A quote that came another way (a view's own look-up) counts as a fresh answer for its symbol.
    void remember(const service::Quote &quote);

Q_SIGNALS:
    void stateChanged();

private:
    friend class PriceSubscription;
    void subscriptionChanged(PriceSubscription *subscription, bool askAll);
    void schedule();
    void askAll();
    void ask(const QStringList &symbols);
    void answered(const QStringList &batch, const service::ServiceResult<QList<service::Quote>> &result);
    void take(const QList<service::Quote> &quotes, const QStringList &asked);
    void failed();
    void setState(FeedState state);
    // The symbols of the active subscriptions; only those due for a fresh quote, if told so.
    QStringList wanted(bool dueOnly) const;
    void loadCache();
    void saveCache();

    service::ServiceClient &m_service;
    host::Clock &m_clock;
    host::DiskCache *m_cache;
    host::Timer *m_tick;
    host::Timer *m_retry;
    std::chrono::milliseconds m_tickPeriod{0};
    QList<QPointer<PriceSubscription>> m_subscriptions;
    // Both by symbol in upper case: the service does not tell case apart.
    QHash<QString, KnownQuote> m_quotes;
    QSet<QString> m_inFlight;
    FeedState m_state = FeedState::Waiting;
    int m_failures = 0;
    qint64 m_failingSinceMs = 0;
    qint64 m_nextRetryMs = 0;
    bool m_everAnswered = false;
};

} // namespace veltroa::state
