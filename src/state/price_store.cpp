// SPDX-License-Identifier: Apache-2.0
#include "state/price_store.h"

#include "host/clock.h"
#include "host/disk_cache.h"
#include "service/json_text.h"
#include "service/service_client.h"

#include <algorithm>

namespace veltroa::state {

using namespace std::chrono_literals;
using service::Json;

namespace {

// Prices of one service are not another's: the key names the service.
QString cacheKey(const service::ServiceClient &service)
{
    return u"prices " + service.baseUrl();
}

// A quote as the service sends it, so that the cache reads back through the service's own reader.
Json quoteJson(const service::Quote &quote)
{
    Json object = Json::object();
    object["symbol"] = service::toUtf8String(quote.symbol);
    const auto text = [&](const char *name, const std::optional<QString> &value) {
        if (value)
            object[name] = service::toUtf8String(*value);
    };
    const auto number = [&](const char *name, const service::Field<double> &field) {
        if (field.hasValue())
            object[name] = field.value();
        else if (field.isNull())
            object[name] = nullptr;
    };
    text("shortName", quote.shortName);
    text("longName", quote.longName);
    text("currency", quote.currency);
    text("exchange", quote.exchange);
    text("marketState", quote.marketState);
    number("regularMarketPrice", quote.regularMarketPrice);
    number("regularMarketChange", quote.regularMarketChange);
    number("regularMarketChangePercent", quote.regularMarketChangePercent);
    number("regularMarketOpen", quote.regularMarketOpen);
    number("regularMarketPreviousClose", quote.regularMarketPreviousClose);
    number("regularMarketDayLow", quote.regularMarketDayLow);
    number("regularMarketDayHigh", quote.regularMarketDayHigh);
    number("regularMarketVolume", quote.regularMarketVolume);
    number("averageDailyVolume3Month", quote.averageDailyVolume3Month);
    number("fiftyTwoWeekLow", quote.fiftyTwoWeekLow);
    number("fiftyTwoWeekHigh", quote.fiftyTwoWeekHigh);
    number("marketCap", quote.marketCap);
    number("trailingPE", quote.trailingPE);
    number("forwardPE", quote.forwardPE);
    number("dividendYield", quote.dividendYield);
    text("exchangeTimezoneName", quote.exchangeTimezoneName);
    number("regularMarketTime", quote.regularMarketTime);
    return object;
}

} // namespace

PriceSubscription::PriceSubscription(PriceStore &store, std::chrono::milliseconds period, QObject *owner)
    : QObject(owner)
    , m_store(store)
    , m_period(period)
{
}

void PriceSubscription::setSymbols(const QStringList &symbols)
{
    if (symbols == m_symbols)
        return;
    m_symbols = symbols;
    m_store.subscriptionChanged(this, false);
}

void PriceSubscription::setPeriod(std::chrono::milliseconds period)
{
    if (period == m_period)
        return;
    m_period = period;
    m_store.subscriptionChanged(this, false);
}

void PriceSubscription::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_store.subscriptionChanged(this, false);
}

void PriceSubscription::refreshNow()
{
    m_store.subscriptionChanged(this, true);
}

bool PriceSubscription::isStale(const KnownQuote &known) const
{
    return m_store.m_clock.nowMs() - known.receivedAtMs > 2 * m_period.count();
}

PriceStore::PriceStore(service::ServiceClient &service, host::Clock &clock, host::DiskCache *cache, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_clock(clock)
    , m_cache(cache)
    , m_tick(clock.createTimer(this))
    , m_retry(clock.createTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_tick, &host::Timer::timeout, this, [this] { ask(wanted(true)); });
    connect(m_retry, &host::Timer::timeout, this, [this] {
        m_nextRetryMs = 0;
        askAll();
    });
    loadCache();
}

PriceStore::~PriceStore() = default;

std::chrono::milliseconds PriceStore::retryDelay(int failures)
{
    const int doublings = std::clamp(failures - 1, 0, 5);
    return std::min<std::chrono::milliseconds>(10s * (1 << doublings), 5min);
}

PriceSubscription *PriceStore::subscribe(QObject *owner, std::chrono::milliseconds period, const QStringList &symbols)
{
    auto *subscription = new PriceSubscription(*this, period, owner);
    m_subscriptions.append(subscription);
    // A subscription that goes takes its share of the polling with it.
    connect(subscription, &QObject::destroyed, this, [this] {
        m_subscriptions.removeAll(nullptr);
        schedule();
    });
    subscription->setSymbols(symbols);
    return subscription;
}

const KnownQuote *PriceStore::find(const QString &symbol) const
{
    const auto found = m_quotes.constFind(symbol.toUpper());
    return found == m_quotes.constEnd() ? nullptr : &*found;
}

void PriceStore::retryNow()
{
    m_retry->stop();
    m_nextRetryMs = 0;
    askAll();
    schedule();
}

void PriceStore::subscriptionChanged(PriceSubscription *subscription, bool askAll)
{
    schedule();
    // An inactive subscription still gets what it asks for outright.
    if (!subscription->isActive() && !askAll)
        return;
    QStringList due;
    for (const QString &symbol : subscription->symbols()) {
        const KnownQuote *known = find(symbol);
        if (askAll || !known || m_clock.nowMs() - known->receivedAtMs >= subscription->period().count())
            due.append(symbol);
    }
    // Asked at once, not on the next tick: a view shows fresh figures as soon as they can come.
    ask(due);
}

void PriceStore::schedule()
{
    std::optional<std::chrono::milliseconds> period;
    for (const auto &subscription : std::as_const(m_subscriptions)) {
        if (subscription && subscription->isActive() && !subscription->symbols().isEmpty())
            period = std::min(period.value_or(subscription->period()), subscription->period());
    }
    if (!period) {
        // Nobody is looking: no polling, and no retrying either.
        m_tick->stop();
        m_retry->stop();
        m_nextRetryMs = 0;
        return;
    }
    // While failing, the retry stands in for the tick.
    if (m_failures > 0) {
        m_tick->stop();
        if (!m_retry->isActive()) {
            const auto delay = retryDelay(m_failures);
            m_nextRetryMs = m_clock.nowMs() + delay.count();
            m_retry->start(delay);
        }
        return;
    }
    if (!m_tick->isActive() || m_tickPeriod != *period) {
        m_tickPeriod = *period;
        m_tick->start(*period);
    }
}

void PriceStore::askAll()
{
    ask(wanted(false));
}

QStringList PriceStore::wanted(bool dueOnly) const
{
    // A symbol is due once its quote is about as old as the shortest period wanting it: ticks come
    // at the shortest period of all, so a symbol only the 30 s view shows goes every other tick
    // of the watchlist's 15 s, in the same batch as those due then. Half a tick of slack keeps an
    // answer that came a little late from pushing its symbol a whole tick on.
    const qint64 now = m_clock.nowMs();
    const qint64 slack = m_tickPeriod.count() / 2;
    QStringList symbols;
    for (const auto &subscription : std::as_const(m_subscriptions)) {
        if (!subscription || !subscription->isActive())
            continue;
        for (const QString &symbol : subscription->symbols()) {
            const KnownQuote *known = find(symbol);
            if (!dueOnly || !known || now - known->receivedAtMs >= subscription->period().count() - slack)
                symbols.append(symbol);
        }
    }
    return symbols;
}

void PriceStore::ask(const QStringList &symbols)
{
    QStringList batch;
    QSet<QString> seen;
    const auto send = [this, &batch] {
        if (batch.isEmpty())
            return;
        for (const QString &symbol : std::as_const(batch))
            m_inFlight.insert(symbol.toUpper());
        m_service.lookUpQuotes(batch, this, [this, batch](const service::ServiceResult<QList<service::Quote>> &result) {
            answered(batch, result);
        });
        batch.clear();
    };
    for (const QString &symbol : symbols) {
        const QString key = symbol.toUpper();
        if (symbol.isEmpty() || m_inFlight.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        batch.append(symbol);
        if (batch.size() == kBatchSymbols)
            send();
    }
    send();
}

void PriceStore::answered(const QStringList &batch, const service::ServiceResult<QList<service::Quote>> &result)
{
    for (const QString &symbol : batch)
        m_inFlight.remove(symbol.toUpper());
    if (!result.ok())
        return failed();

    m_everAnswered = true;
    const bool recovered = m_failures > 0;
    m_failures = 0;
    m_failingSinceMs = 0;
    m_nextRetryMs = 0;
    m_retry->stop();
    if (recovered)
        schedule();
    setState(FeedState::Live);
    take(result.value(), batch);
}

void PriceStore::remember(const service::Quote &quote)
{
    take({quote}, {quote.symbol});
}

void PriceStore::take(const QList<service::Quote> &quotes, const QStringList &asked)
{
    const qint64 now = m_clock.nowMs();
    QSet<QString> arrived;
    for (const QString &symbol : asked)
        arrived.insert(symbol.toUpper());
    // A later quote of the same symbol, in whatever case, wins.
    for (const service::Quote &quote : quotes) {
        if (quote.symbol.isEmpty())
            continue;
        m_quotes.insert(quote.symbol.toUpper(), {quote, now});
        arrived.insert(quote.symbol.toUpper());
    }
    saveCache();
    // Symbols matched as asked and as answered: a subscriber may have asked in another case.
    for (const auto &subscription : std::as_const(m_subscriptions)) {
        if (!subscription)
            continue;
        const QStringList &symbols = subscription->symbols();
        if (std::any_of(symbols.begin(), symbols.end(),
                        [&](const QString &s) { return arrived.contains(s.toUpper()); }))
            Q_EMIT subscription->updated();
    }
}

void PriceStore::failed()
{
    const qint64 now = m_clock.nowMs();
    // The batches of one round fail together; the round counts once.
    if (m_retry->isActive())
        return;
    if (m_failures++ == 0)
        m_failingSinceMs = now;
    const bool briefly = m_everAnswered && now - m_failingSinceMs < kReconnectingFor.count();
    m_state = briefly ? FeedState::Reconnecting : FeedState::Offline;
    schedule();
    // Told even when the state stays: its text says when the next round comes.
    Q_EMIT stateChanged();
}

void PriceStore::setState(FeedState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void PriceStore::loadCache()
{
    if (!m_cache)
        return;
    const auto cached = m_cache->get(cacheKey(m_service));
    if (!cached)
        return;
    // Anything unreadable is skipped: the cache only ever saves a wait.
    const std::optional<Json> list = service::parseJson(cached->data);
    if (!list || !list->is_array())
        return;
    const qint64 now = m_clock.nowMs();
    for (const Json &item : *list) {
        if (!item.is_object() || !item.contains("at") || !item["at"].is_number() || !item.contains("quote"))
            continue;
        const qint64 at = item["at"].get<qint64>();
        service::Quote quote = service::readQuote(item["quote"]);
        const QString key = quote.symbol.toUpper();
        if (key.isEmpty() || at <= 0 || at > now || m_quotes.contains(key))
            continue;
        m_quotes.insert(key, {std::move(quote), at});
    }
}

void PriceStore::saveCache()
{
    if (!m_cache)
        return;
    QList<const KnownQuote *> known;
    known.reserve(m_quotes.size());
    for (const KnownQuote &quote : std::as_const(m_quotes))
        known.append(&quote);
    // The most recent first, so that a bound keeps what was seen last.
    std::sort(known.begin(), known.end(),
              [](const KnownQuote *a, const KnownQuote *b) { return a->receivedAtMs > b->receivedAtMs; });
    Json list = Json::array();
    for (qsizetype i = 0; i < std::min<qsizetype>(known.size(), kCachedQuotes); ++i)
        list.push_back(Json{{"at", known[i]->receivedAtMs}, {"quote", quoteJson(known[i]->quote)}});
    m_cache->put(cacheKey(m_service), QByteArray::fromStdString(service::compactJson(list)), m_clock.nowMs());
}

} // namespace veltroa::state
