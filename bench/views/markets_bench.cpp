// SPDX-License-Identifier: Apache-2.0
// How long the markets view takes from a 39-quote batch answer arriving to every widget updated and
// drawn, and how much CPU it uses while it waits for the next tick.
// Run: QT_QPA_PLATFORM=offscreen build/bin/markets_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include "frame/app_frame.h"
#include "host/clock.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"
#include "views/markets/market_groups.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

using namespace veltroa;
using service::Json;

QByteArray batchAnswer(double shift)
{
    Json quotes = Json::array();
    for (qsizetype i = 0; i < views::marketSymbols().size(); ++i) {
        const double price = 100.0 + double(i) * 37.5 + shift;
        quotes.push_back({{"symbol", service::toUtf8String(views::marketSymbols()[i])},
                          {"currency", "USD"},
                          {"regularMarketPrice", price},
                          {"regularMarketChange", shift - 0.5},
                          {"regularMarketChangePercent", (shift - 0.5) / price * 100},
                          {"shortName", "Instrument " + std::to_string(i)},
                          {"regularMarketVolume", 123456789}});
    }
    return QByteArray::fromStdString(service::compactJson({{"quotes", quotes}}));
}

// The real frame at home in a shown (offscreen) window, over fake facilities and a clock of choice.
struct Home
{
    explicit Home(host::Clock &clock)
        : facilities{fakes.opener, fakes.http, fakes.notifications, fakes.store, fakes.secrets, clock}
        , frame(std::make_unique<frame::AppFrame>(facilities))
    {
        frame->setAttribute(Qt::WA_DontShowOnScreen);
        frame->resize(1280, 800);
        frame->show();
        test::drainEvents();
    }

    void answer(const QString &part, const QByteArray &body)
    {
        for (int index : fakes.http.pendingMatching(part))
            fakes.http.respond(index, 200, body);
    }

    test::FakeFacilities fakes;
    host::Facilities facilities;
    std::unique_ptr<frame::AppFrame> frame;
};

void BM_QuotesAnswerToWidgetsDrawn(benchmark::State &state)
{
    test::ManualClock clock;
    Home home(clock);
    const QByteArray answers[] = {batchAnswer(0.25), batchAnswer(1.75)};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clock.advance(30'000); // the refresh timer sends the next batch request
        test::drainEvents();
        const QList<int> pending = home.fakes.http.pendingMatching(QStringLiteral("/api/quote/batch"));
        state.ResumeTiming();
        // Parse, build the lookup, update every tile, cell and row, then lay out and paint.
        home.fakes.http.respond(pending.last(), 200, answers[turn++ % 2]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_QuotesAnswerToWidgetsDrawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time over wall time while the real event loop runs on the real clock between ticks. The
// settings route (a view with no timers) is the reference for the frame's own share.
void BM_IdleCpu(benchmark::State &state)
{
    host::SystemClock clock;
    Home home(clock);
    home.answer(QStringLiteral("/api/quote/batch"), batchAnswer(0.5));
    if (state.range(0) == 0)
        home.frame->goTo(frame::Route::Settings);
    test::drainEvents();
    constexpr int kWindowMs = 5'000;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(kWindowMs, &loop, &QEventLoop::quit);
        loop.exec();
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent"] = (cpuSeconds() - cpuBefore) / wallSeconds * 100.0;
    }
    state.SetLabel(state.range(0) == 0 ? "settings route (reference)" : "markets view");
}
BENCHMARK(BM_IdleCpu)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    veltroa::ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
