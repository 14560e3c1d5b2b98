// SPDX-License-Identifier: Apache-2.0
// How long the watchlist takes from a quotes answer for 200 symbols to every row updated and drawn
// (as listed, and sorted by a column the answer changes),
// and the portfolio from the answers of a reload of 500 holdings (in one currency, and in six with
// their exchange rates) to the summary and table rebuilt and drawn. One frame is 16 ms.
// Run: QT_QPA_PLATFORM=offscreen build/bin/lists_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include "frame/app_frame.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/table_view.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace veltroa;
using service::Json;

std::string symbolAt(int i)
{
    return "S" + std::to_string(1000 + i);
}

// The quoted currencies of a portfolio spread over six, pence included.
const char *const kCurrencies[] = {"USD", "EUR", "GBp", "JPY", "CAD", "AUD"};

QByteArray quotesAnswer(int count, double shift, int currencies = 1)
{
    Json quotes = Json::array();
    for (int i = 0; i < count; ++i) {
        const double price = 10.0 + i * 1.37 + shift;
        quotes.push_back({{"symbol", symbolAt(i)},
                          {"shortName", "Company number " + std::to_string(i) + " Holdings Inc."},
                          {"currency", kCurrencies[i % currencies]},
                          {"regularMarketPrice", price},
                          {"regularMarketChange", shift - 0.5 + i % 3},
                          {"regularMarketChangePercent", (shift - 0.5 + i % 3) / price * 100},
                          {"marketCap", 1e9 * (i + 1)}});
    }
    return QByteArray::fromStdString(service::compactJson({{"quotes", quotes}}));
}

// Counts the paint events a widget tree receives, to show that the timed part includes drawing.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The real frame in a shown (offscreen) window over fake facilities.
struct App
{
    explicit App(const std::function<void(test::FakeFacilities &)> &prepare)
    {
        prepare(fakes);
        frame = std::make_unique<frame::AppFrame>(fakes.facilities);
        frame->setAttribute(Qt::WA_DontShowOnScreen);
        frame->resize(1280, 800);
        frame->show();
        test::drainEvents();
    }

    int pendingLast(const QString &part) const { return fakes.http.pendingMatching(part).last(); }

    test::FakeFacilities fakes;
    std::unique_ptr<frame::AppFrame> frame;
};

void watchlistQuotesAnswer(benchmark::State &state, bool sorted)
{
    constexpr int kSymbols = 200;
    App app([sorted](test::FakeFacilities &fakes) {
        Json list = Json::array();
        for (int i = 0; i < kSymbols; ++i)
            list.push_back(symbolAt(i));
        fakes.store.values[QStringLiteral("tarvane:watchlist")] = QString::fromStdString(service::compactJson(list));
        // Sorted by the percent change, which each answer changes, so every answer reorders the rows.
        if (sorted)
            fakes.store.values[QStringLiteral("tarvane:settings")] =
                QStringLiteral(R"({"watchlistSort":{"column":"changePercent","descending":true}})");
    });
    app.frame->goTo(frame::Route::Watchlist);
    test::drainEvents();
    PaintCounter counter;
    app.frame->currentView()->findChild<ui::TableView *>()->viewport()->installEventFilter(&counter);
    const QByteArray answers[] = {quotesAnswer(kSymbols, 0.25), quotesAnswer(kSymbols, 1.75)};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.fakes.clock.advance(15'000);
        test::drainEvents();
        const int pending = app.pendingLast(QStringLiteral("symbols=S1000"));
        state.ResumeTiming();
        app.fakes.http.respond(pending, 200, answers[turn++ % 2]);
        QCoreApplication::processEvents();
    }
    state.counters["grid_paints_per_answer"] = double(counter.paints) / double(state.iterations());
}

void BM_WatchlistQuotesAnswer200(benchmark::State &state)
{
    watchlistQuotesAnswer(state, false);
}
BENCHMARK(BM_WatchlistQuotesAnswer200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WatchlistQuotesAnswer200Sorted(benchmark::State &state)
{
    watchlistQuotesAnswer(state, true);
}
BENCHMARK(BM_WatchlistQuotesAnswer200Sorted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reloads 500 holdings, timed from the holdings answer to the summary and table drawn. Spread over
// more than one currency, the rates answer follows the quotes answer and the totals are converted
// into dollars.
void reloadPortfolio(benchmark::State &state, int currencies)
{
    constexpr int kHoldings = 500;
    App app([](test::FakeFacilities &fakes) {
        fakes.secrets.store(QStringLiteral("tarvane:token"),
                            {QStringLiteral("t"), QStringLiteral("https://veltroa.app")});
        fakes.store.values[QStringLiteral("tarvane:user")] = QStringLiteral(R"({"email":"bench@example.com"})");
    });
    Json holdings = Json::array();
    for (int i = 0; i < kHoldings; ++i)
        holdings.push_back({{"id", i + 1}, {"symbol", symbolAt(i)}, {"shares", 1.5 + i}, {"costBasis", 12.345 + i}});
    const QByteArray holdingsAnswer = QByteArray::fromStdString(service::compactJson({{"holdings", holdings}}));
    const QByteArray answers[] = {quotesAnswer(kHoldings, 0.25, currencies), quotesAnswer(kHoldings, 1.75, currencies)};
    Json rates = Json::array();
    for (const auto &[pair, price] : {std::pair{"EURUSD=X", 1.0835},
                                      {"GBPUSD=X", 1.265},
                                      {"USDJPY=X", 153.2},
                                      {"USDCAD=X", 1.412},
                                      {"AUDUSD=X", 0.638}})
        rates.push_back(
            {{"symbol", pair}, {"currency", "USD"}, {"regularMarketPrice", price}, {"regularMarketTime", 1765000000}});
    const QByteArray ratesAnswer = QByteArray::fromStdString(service::compactJson({{"quotes", rates}}));

    app.frame->goTo(frame::Route::Portfolio);
    test::drainEvents();
    QWidget *view = app.frame->currentView();
    PaintCounter counter;
    view->findChild<ui::TableView *>()->viewport()->installEventFilter(&counter);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QMetaObject::invokeMethod(view, "refresh");
        test::drainEvents();
        const int holdingsRequest = app.pendingLast(QStringLiteral("/api/portfolio/holdings"));
        state.ResumeTiming();
        app.fakes.http.respond(holdingsRequest, 200, holdingsAnswer);
        QCoreApplication::processEvents();
        app.fakes.http.respond(app.pendingLast(QStringLiteral("symbols=S1000")), 200, answers[turn++ % 2]);
        QCoreApplication::processEvents();
        if (currencies > 1) {
            app.fakes.http.respond(app.pendingLast(QStringLiteral("%3DX")), 200, ratesAnswer);
            QCoreApplication::processEvents();
        }
        // The rows replaced are deleted here, as part of the work of a reload.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["grid_paints_per_reload"] = double(counter.paints) / double(state.iterations());
}

void BM_PortfolioReload500(benchmark::State &state)
{
    reloadPortfolio(state, 1);
}
BENCHMARK(BM_PortfolioReload500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PortfolioReload500SixCurrencies(benchmark::State &state)
{
    reloadPortfolio(state, 6);
}
BENCHMARK(BM_PortfolioReload500SixCurrencies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    veltroa::ui::applyTheme(app);
    if (qEnvironmentVariableIsSet("NO_SHEET"))
        app.setStyleSheet(QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
