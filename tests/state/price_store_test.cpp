// SPDX-License-Identifier: Apache-2.0
#include "state/price_store.h"

#include "host/disk_cache.h"
#include "service/json_text.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace veltroa;
using namespace std::chrono_literals;

namespace {

const QString kBatch = QStringLiteral("/api/quote/batch");

QByteArray quotesBody(const QStringList &symbols, double price)
{
    service::Json quotes = service::Json::array();
    for (const QString &symbol : symbols)
        quotes.push_back({{"symbol", service::toUtf8String(symbol)}, {"regularMarketPrice", price}});
    return QByteArray::fromStdString(service::compactJson({{"quotes", quotes}}));
}

class PriceStoreTest : public ::testing::Test
{
protected:
    // The symbols of each quotes request not answered yet, in the order sent.
    QList<QStringList> openBatches() const
    {
        QList<QStringList> batches;
        for (int index : fakes.http.pendingMatching(kBatch))
            batches.append(symbolsOf(index));
        return batches;
    }
    QStringList symbolsOf(int index) const
    {
        const QUrl url(fakes.http.requests[index].request.url);
        return QUrlQuery(url).queryItemValue(QStringLiteral("symbols"), QUrl::FullyDecoded).split(u',');
    }
    int batchesSent() const { return int(fakes.http.pendingMatching(kBatch).size()) + m_answered; }
    // Answers every open quotes request with a price for each symbol asked.
    void answerAll(double price = 100)
    {
        for (int index : fakes.http.pendingMatching(kBatch)) {
            fakes.http.respond(index, 200, quotesBody(symbolsOf(index), price));
            ++m_answered;
        }
        test::drainEvents();
    }
    void failAll()
    {
        for (int index : fakes.http.pendingMatching(kBatch)) {
            fakes.http.fail(index, QStringLiteral("Connection refused"));
            ++m_answered;
        }
        test::drainEvents();
    }
    void advance(std::chrono::milliseconds by)
    {
        fakes.clock.advance(by.count());
        test::drainEvents();
    }

    test::FakeFacilities fakes;
    state::StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    state::PriceStore prices{service, fakes.clock};
    QObject markets;
    QObject watchlist;
    QObject engine;
    int m_answered = 0;
};

// Two views and the alert engine on overlapping symbols: one batch of their union per shortest
// period, no symbol asked twice while its answer is out, and every subscriber told.
TEST_F(PriceStoreTest, OverlappingSubscribersShareOneBatchPerPeriod)
{
    auto *m = prices.subscribe(&markets, 30s, {QStringLiteral("^GSPC"), QStringLiteral("AAPL")});
    auto *w = prices.subscribe(&watchlist, 15s, {QStringLiteral("AAPL"), QStringLiteral("MSFT")});
    auto *e = prices.subscribe(&engine, 30s, {QStringLiteral("MSFT"), QStringLiteral("NVDA")});
    int mUpdates = 0, wUpdates = 0, eUpdates = 0;
    QObject::connect(m, &state::PriceSubscription::updated, [&] { ++mUpdates; });
    QObject::connect(w, &state::PriceSubscription::updated, [&] { ++wUpdates; });
    QObject::connect(e, &state::PriceSubscription::updated, [&] { ++eUpdates; });

    // Each new subscriber asks at once for what is neither known nor on its way.
    QStringList asked;
    for (const QStringList &batch : openBatches())
        asked += batch;
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"AAPL", "MSFT", "NVDA", "^GSPC"}));
    answerAll();
    EXPECT_EQ(prices.state(), state::FeedState::Live);
    ASSERT_NE(prices.find(QStringLiteral("NVDA")), nullptr);
    EXPECT_EQ(prices.find(QStringLiteral("NVDA"))->quote.regularMarketPrice.value(), 100);

    // Ticks come at the shortest period, 15 s; each symbol goes at the shortest period wanting it,
    // the 30 s ones every other tick, in the same batch as the rest.
    const QStringList fifteen{"AAPL", "MSFT"};
    const QStringList all{"AAPL", "MSFT", "NVDA", "^GSPC"};
    const int before = batchesSent();
    for (int tick = 1; tick <= 4; ++tick) {
        advance(15s);
        const QList<QStringList> open = openBatches();
        ASSERT_EQ(open.size(), 1) << "tick " << tick;
        QStringList batch = open.first();
        batch.sort();
        EXPECT_EQ(batch, tick % 2 == 0 ? all : fifteen) << "tick " << tick;
        answerAll(100 + tick);
    }
    EXPECT_EQ(batchesSent() - before, 4);
    EXPECT_GE(mUpdates, 3);
    EXPECT_GE(wUpdates, 5);
    EXPECT_GE(eUpdates, 3);

    // A tick while a batch is out asks for none of its symbols again.
    advance(15s);
    advance(15s);
    QStringList out;
    for (const QStringList &batch : openBatches())
        out += batch;
    out.sort();
    EXPECT_EQ(out, all) << "every symbol out once";
    answerAll(104);
    EXPECT_EQ(prices.find(QStringLiteral("AAPL"))->quote.regularMarketPrice.value(), 104);
}

// A hidden view takes its share of the polling away; the one that goes with its owner too.
TEST_F(PriceStoreTest, InactiveOrGoneSubscribersStopTheirShare)
{
    auto *w = prices.subscribe(&watchlist, 15s, {QStringLiteral("MSFT")});
    prices.subscribe(&engine, 30s, {QStringLiteral("NVDA")});
    answerAll();

    w->setActive(false);
    advance(15s);
    EXPECT_TRUE(openBatches().isEmpty()) << "the 15 s period went with the hidden view";
    advance(15s);
    ASSERT_EQ(openBatches().size(), 1);
    EXPECT_EQ(openBatches().first(), QStringList{"NVDA"});
    answerAll();

    // Shown again: its symbol is asked at once, being older than its period.
    w->setActive(true);
    ASSERT_EQ(openBatches().size(), 1);
    EXPECT_EQ(openBatches().first(), QStringList{"MSFT"});
    answerAll();

    {
        QObject gone;
        prices.subscribe(&gone, 15s, {QStringLiteral("TSLA")});
        answerAll();
    }
    advance(15s);
    ASSERT_EQ(openBatches().size(), 1);
    EXPECT_FALSE(openBatches().first().contains(QStringLiteral("TSLA")));
}

TEST_F(PriceStoreTest, ManySymbolsGoInBatchesThatEachAskASymbolOnce)
{
    QStringList symbols;
    for (int i = 0; i < 250; ++i)
        symbols.append(u"S" + QString::number(i));
    prices.subscribe(&watchlist, 15s, symbols + symbols.mid(0, 10));
    const QList<QStringList> batches = openBatches();
    ASSERT_EQ(batches.size(), 3);
    QStringList asked;
    for (const QStringList &batch : batches) {
        EXPECT_LE(batch.size(), state::PriceStore::kBatchSymbols);
        asked += batch;
    }
    EXPECT_EQ(asked.size(), 250);
    EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()).size(), 250);
}

// A failed round changes no figure, only the state; the next rounds come backing off, "Retry now"
// at once, and the polling goes on as before once the service answers.
TEST_F(PriceStoreTest, FailuresKeepTheFiguresAndBackOff)
{
    prices.subscribe(&watchlist, 15s, {QStringLiteral("AAPL")});
    EXPECT_EQ(prices.state(), state::FeedState::Waiting);
    // Never answered in this run: offline at once, nothing to reconnect to.
    failAll();
    EXPECT_EQ(prices.state(), state::FeedState::Offline);
    EXPECT_FALSE(prices.hasAnswered());
    EXPECT_EQ(prices.failingSinceMs(), fakes.clock.nowMs());
    EXPECT_EQ(prices.nextRetryMs(), fakes.clock.nowMs() + 10'000);

    advance(9s);
    EXPECT_TRUE(openBatches().isEmpty()) << "no tick while failing";
    advance(1s);
    ASSERT_EQ(openBatches().size(), 1);
    answerAll(150);
    EXPECT_EQ(prices.state(), state::FeedState::Live);
    EXPECT_EQ(prices.nextRetryMs(), 0);

    const qint64 outage = fakes.clock.nowMs() + 15'000;
    const qint64 expectedWaits[] = {10'000, 20'000, 40'000};
    advance(15s);
    failAll();
    EXPECT_EQ(prices.state(), state::FeedState::Reconnecting);
    EXPECT_EQ(prices.failingSinceMs(), outage);
    for (const qint64 wait : expectedWaits) {
        EXPECT_EQ(prices.nextRetryMs() - fakes.clock.nowMs(), wait);
        advance(std::chrono::milliseconds(wait - 1));
        EXPECT_TRUE(openBatches().isEmpty());
        advance(1ms);
        ASSERT_EQ(openBatches().size(), 1);
        failAll();
        EXPECT_EQ(prices.find(QStringLiteral("AAPL"))->quote.regularMarketPrice.value(), 150);
    }
    EXPECT_EQ(prices.state(), state::FeedState::Offline) << "failing for more than a minute";
    EXPECT_EQ(prices.failingSinceMs(), outage);

    prices.retryNow();
    ASSERT_EQ(openBatches().size(), 1);
    answerAll(151);
    EXPECT_EQ(prices.state(), state::FeedState::Live);
    advance(15s);
    EXPECT_EQ(openBatches().size(), 1) << "polling on its period again";

    EXPECT_EQ(state::PriceStore::retryDelay(100), 5min);
}

// What one run learnt the next one shows at once, with the time it came; a damaged entry, or one
// of another service, shows nothing and stops nothing.
TEST_F(PriceStoreTest, LastKnownQuotesOutliveTheRunWithTheirTime)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const qint64 learnt = fakes.clock.nowMs();
    {
        host::DiskCache cache(host::directoryFiles(folder.path()));
        state::PriceStore first(service, fakes.clock, &cache);
        first.subscribe(&watchlist, 15s, {QStringLiteral("AAPL"), QStringLiteral("MSFT")});
        answerAll(123.5);
    }
    advance(10min);
    {
        host::DiskCache cache(host::directoryFiles(folder.path()));
        state::PriceStore next(service, fakes.clock, &cache);
        EXPECT_EQ(next.state(), state::FeedState::Waiting) << "known is not live";
        const state::KnownQuote *known = next.find(QStringLiteral("MSFT"));
        ASSERT_NE(known, nullptr);
        EXPECT_EQ(known->quote.regularMarketPrice.value(), 123.5);
        EXPECT_EQ(known->receivedAtMs, learnt);
        auto *subscription = next.subscribe(&engine, 15s, {QStringLiteral("MSFT")});
        EXPECT_TRUE(subscription->isStale(*known));
        EXPECT_EQ(openBatches().size(), 1) << "a stale quote is asked for at once";
    }

    fakes.store.values.insert(QStringLiteral("tarvane:settings"),
                              QStringLiteral(R"({"apiBase":"http://localhost:3000"})"));
    {
        host::DiskCache cache(host::directoryFiles(folder.path()));
        state::PriceStore elsewhere(service, fakes.clock, &cache);
        EXPECT_EQ(elsewhere.find(QStringLiteral("MSFT")), nullptr) << "another service's prices";
        cache.put(u"prices " + service.baseUrl(), "[{\"at\":1,\"quote\":", fakes.clock.nowMs());
        cache.waitForWrites();
    }
    host::DiskCache cache(host::directoryFiles(folder.path()));
    state::PriceStore damaged(service, fakes.clock, &cache);
    EXPECT_FALSE(damaged.knowsAny());
}

} // namespace
