// SPDX-License-Identifier: Apache-2.0
// One alert check pass over 1,000 alerts on 200 symbols, from the start of the pass to its end,
// with the quote answer handed over at once (no network): reading the alerts from the store,
// the permission answer, parsing the quote answer, the lookup, the crossing and cooldown tests,
// and, where prices crossed, the one store write and the notifications. Before each timed pass of
// a crossing case, an untimed pass sees every price below the targets.
// Also: one firing's line added to a full history (500 entries) in the same store.
// Run: QT_QPA_PLATFORM=offscreen build/bin/alerts_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include "alerts/alert_engine.h"
#include "host/key_value_store.h"
#include "service/json_text.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "support/fake_facilities.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace veltroa;
using service::Json;

constexpr int kAlerts = 1000;
constexpr int kSymbols = 200;

QString symbolAt(int i)
{
    return u"SYM" + QString::number(i);
}

enum class Case { NoneHolds, AllInCooldown, AllFire };

// The stored alerts: every symbol five times, "above" 100. Prices are 50 (below) or 150 (above).
QString storedAlerts(Case which, qint64 now)
{
    Json list = Json::array();
    for (int i = 0; i < kAlerts; ++i) {
        Json alert{{"id", "00000000-0000-4000-8000-" + std::to_string(100000000000 + i)},
                   {"symbol", service::toUtf8String(symbolAt(i % kSymbols))},
                   {"direction", "above"},
                   {"price", 100},
                   {"createdAt", now - 1000}};
        if (which == Case::AllInCooldown)
            alert["lastFiredAt"] = now - 60'000;
        list.push_back(alert);
    }
    return service::compactJsonText(list);
}

QByteArray quotesAnswer(double price)
{
    Json quotes = Json::array();
    for (int i = 0; i < kSymbols; ++i) {
        quotes.push_back({{"symbol", service::toUtf8String(symbolAt(i))},
                          {"shortName", "Company " + std::to_string(i)},
                          {"currency", "USD"},
                          {"regularMarketPrice", price},
                          {"regularMarketChange", 1.25},
                          {"regularMarketChangePercent", 0.84},
                          {"regularMarketVolume", 12345678}});
    }
    return QByteArray::fromStdString(service::compactJson({{"quotes", quotes}}));
}

void BM_CheckPass(benchmark::State &state)
{
    const auto which = Case(state.range(0));
    QTemporaryDir dir;
    // The application's own store (SQLite, durable writes), in a scratch folder.
    host::SqliteKeyValueStore store(dir.filePath(QStringLiteral("store.sqlite3")));
    test::FakeFacilities fakes;
    state::StoredRequestEnvironment environment{store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    state::PriceStore prices{service, fakes.clock};
    alerts::AlertEngine engine{prices, store, fakes.clock, fakes.notifications};
    const QString alerts = storedAlerts(which, fakes.clock.nowMs());
    const QByteArray below = quotesAnswer(50);
    const QByteArray above = quotesAnswer(150);
    bool finished = false;
    QObject::connect(&engine, &alerts::AlertEngine::checkFinished, [&] { finished = true; });
    store.set(QStringLiteral("tarvane:alerts"), alerts);
    const auto pass = [&](const QByteArray &answer) {
        finished = false;
        engine.runAlertCheck();
        while (!finished) {
            QCoreApplication::processEvents();
            const QList<int> open = fakes.http.pendingMatching(QStringLiteral("/api/quote/batch"));
            if (!open.isEmpty())
                fakes.http.respond(open.first(), 200, answer);
        }
    };

    for (auto _ : state) {
        if (which != Case::NoneHolds) {
            state.PauseTiming();
            store.set(QStringLiteral("tarvane:alerts"), alerts);
            fakes.notificationBackend.shown.clear();
            pass(below);
            state.ResumeTiming();
        }
        pass(which == Case::NoneHolds ? below : above);
    }
    const qsizetype expected = which == Case::AllFire ? kAlerts : 0;
    if (fakes.notificationBackend.shown.size() != expected)
        state.SkipWithError("unexpected number of notifications");
    state.SetLabel(which == Case::NoneHolds           ? "no price crosses"
                       : which == Case::AllInCooldown ? "all cross, all in cooldown"
                                                      : "all 1,000 cross and fire");
}
BENCHMARK(BM_CheckPass)
    ->Arg(int(Case::NoneHolds))
    ->Arg(int(Case::AllInCooldown))
    ->Arg(int(Case::AllFire))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// What each pass that fires adds: the history read, one entry put on top, the oldest dropped and
// the list written back, at the history's bound.
void BM_HistoryAppendAtTheBound(benchmark::State &state)
{
    QTemporaryDir dir;
    host::SqliteKeyValueStore store(dir.filePath(QStringLiteral("store.sqlite3")));
    QList<state::AlertHistoryEntry> full;
    for (int i = 0; i < state::kAlertHistoryLimit; ++i)
        full.append({1'765'000'000'000 - i, QStringLiteral("00000000-0000-4000-8000-000000000000"),
                     QStringLiteral("AAPL above 150"), QStringLiteral("AAPL"), 151.23, 1.5});
    state::appendAlertHistory(store, full);
    qint64 at = 1'765'000'000'000;
    for (auto _ : state) {
        const QList<state::AlertHistoryEntry> kept =
            state::appendAlertHistory(store,
                                      {{++at, QStringLiteral("00000000-0000-4000-8000-000000000001"),
                                        QStringLiteral("MSFT below 300"), QStringLiteral("MSFT"), 299.5, -2.25}});
        benchmark::DoNotOptimize(kept.size());
    }
    if (state::loadAlertHistory(store).size() != state::kAlertHistoryLimit)
        state.SkipWithError("the history is not at its bound");
}
BENCHMARK(BM_HistoryAppendAtTheBound)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
