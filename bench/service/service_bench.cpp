// SPDX-License-Identifier: Apache-2.0
// What the request layer costs on top of a bare QNetworkAccessManager exchange on loopback, and
// how long the answer readers take on the largest answers the views receive.
//
//   build-svc/bin/service_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "host/http_client.h"
#include "host/key_value_store.h"
#include "host/secret_store.h"
#include "service/answer_decoder.h"
#include "service/records.h"
#include "service/service_request.h"
#include "state/persisted_state.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using veltroa::service::Json;

// Builds the same quote for the same index on every run, so timings of different runs are taken on
// identical bytes.
Json quoteJson(int i)
{
    Json quote = Json::object();
    quote["symbol"] = "SYM" + std::to_string(i);
    quote["shortName"] = "Company " + std::to_string(i) + " Inc.";
    quote["longName"] = "Company Number " + std::to_string(i) + " Incorporated";
    quote["currency"] = "USD";
    quote["exchange"] = "NMS";
    quote["marketState"] = "REGULAR";
    const char *numbers[] = {"regularMarketPrice",
                             "regularMarketChange",
                             "regularMarketChangePercent",
                             "regularMarketOpen",
                             "regularMarketPreviousClose",
                             "regularMarketDayLow",
                             "regularMarketDayHigh",
                             "regularMarketVolume",
                             "averageDailyVolume3Month",
                             "fiftyTwoWeekLow",
                             "fiftyTwoWeekHigh",
                             "marketCap",
                             "trailingPE",
                             "forwardPE",
                             "dividendYield"};
    // Each field is derived from the one before, which gives most of them long fractions to parse.
    // For index 0 the first three are 100, 137.0123 and 187.719151.
    double value = 100.0 + i;
    for (const char *name : numbers) {
        quote[name] = value;
        value = value * 1.37 + 0.0123;
    }
    return quote;
}

QByteArray batchAnswer()
{
    Json quotes = Json::array();
    for (int i = 0; i < 39; ++i)
        quotes.push_back(quoteJson(i));
    return QByteArray::fromStdString(veltroa::service::compactJson(Json{{"quotes", quotes}}));
}

// The points lie 60 seconds apart and the close follows a sine between about 167.65 and 192.35.
// Its many digits make the number parsing heavier than the fixed open, high and low would.
QByteArray chartAnswer()
{
    Json points = Json::array();
    for (int i = 0; i < 15000; ++i)
        points.push_back(Json{{"t", 1700000000 + i * 60},
                              {"c", 180.0 + std::sin(i / 50.0) * 12.345678},
                              {"o", 180.12},
                              {"h", 181.5},
                              {"l", 179.25},
                              {"v", 120000 + i}});
    return QByteArray::fromStdString(veltroa::service::compactJson(Json{{"points", points}}));
}

void decodeBatch(benchmark::State &state)
{
    // The answer is built once outside the loop, so only parsing and reading are timed.
    const QByteArray body = batchAnswer();
    for (auto _ : state) {
        const auto answer = veltroa::service::parseJson(body);
        // The time covers two steps, the JSON tree and then the records read from it. The fast
        // variant below goes from the same bytes to the records in one call.
        auto quotes = veltroa::service::readQuotes((*answer)["quotes"]);
        benchmark::DoNotOptimize(quotes);
    }
    // The total over all iterations lets the library print a throughput, which can be compared
    // between the small batch and the large chart.
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(decodeBatch)->Name("decode/39-quote batch")->Unit(benchmark::kMicrosecond);

void decodeChart(benchmark::State &state)
{
    const QByteArray body = chartAnswer();
    for (auto _ : state) {
        const auto answer = veltroa::service::parseJson(body);
        auto points = veltroa::service::readChartPoints((*answer)["points"]);
        benchmark::DoNotOptimize(points);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(decodeChart)->Name("decode/15000-point chart")->Unit(benchmark::kMillisecond);

// The same answers through the decoders the client uses, straight into the records.
void decodeBatchFast(benchmark::State &state)
{
    // Uses the same bytes as decodeBatch, so the two times can be set side by side.
    const QByteArray body = batchAnswer();
    for (auto _ : state) {
        auto quotes = veltroa::service::decodeQuotesAnswer(body);
        benchmark::DoNotOptimize(quotes);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(decodeBatchFast)->Name("decode/39-quote batch, fast")->Unit(benchmark::kMicrosecond);

void decodeChartFast(benchmark::State &state)
{
    const QByteArray body = chartAnswer();
    for (auto _ : state) {
        auto points = veltroa::service::decodeChartAnswer(body);
        benchmark::DoNotOptimize(points);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(decodeChartFast)->Name("decode/15000-point chart, fast")->Unit(benchmark::kMillisecond);

// Serves one fixed answer for one path from its own thread, so the server's share of an exchange
// stays small and the same for both clients being compared.
class FixedSettingsServer
{
public:
    FixedSettingsServer()
    {
        m_server.Get("/api/quote/AAPL", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"quote":{"symbol":"AAPL","regularMarketPrice":190.5}})", "application/json");
        });
        // Without it, the answer's header and body segments meet delayed acknowledgements and
        // every exchange waits about 40 ms.
        m_server.set_tcp_nodelay(true);
        // The port is bound before the thread starts, so it is known here and origin() can be used
        // as soon as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server is really running, so that neither the first timed exchange nor
        // an early stop() can come ahead of the listening loop.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FixedSettingsServer()
    {
        // Stopping makes listen_after_bind() return, and only then can the join finish.
        m_server.stop();
        m_thread.join();
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Takes a copy because sorting changes the order. It needs at least one value; for an even count
// it returns the upper of the two middle ones, so 1000 times give the one at index 500.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bare exchange and serviceRequest take turns, so both see the same machine load.
void requestOverhead(benchmark::State &state)
{
    FixedSettingsServer server;
    QTemporaryDir directory;
    veltroa::host::SqliteKeyValueStore store(directory.filePath(QStringLiteral("store.sqlite3")));
    veltroa::host::MemorySecretStore secrets;
    // The address is stored before the environment is used, and the allow list below names the
    // same origin. Both have to match the server for the request to reach it.
    veltroa::state::saveSettings(store, Json{{"apiBase", server.origin().toStdString()}});
    veltroa::state::StoredRequestEnvironment environment(store, secrets);
    veltroa::host::NetworkHttpClient http(veltroa::host::HttpAllowList({server.origin()}));
    QNetworkAccessManager bare;
    const QUrl url(server.origin() + QStringLiteral("/api/quote/AAPL"));
    QObject context;

    std::vector<double> bareTimes;
    std::vector<double> serviceTimes;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        QEventLoop loop;
        auto start = Clock::now();
        QNetworkReply *reply = bare.get(QNetworkRequest(url));
        // The bare side parses the JSON too, so the ratio does not charge the request layer for
        // parsing. The reply is deleted later because it is still emitting the signal this handler
        // runs in.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            benchmark::DoNotOptimize(Json::parse(reply->readAll().toStdString()));
            reply->deleteLater();
            loop.quit();
        });
        // Runs until the handler quits the loop. The same loop is run again for the second
        // exchange, so the two never overlap.
        loop.exec();
        bareTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());

        start = Clock::now();
        veltroa::service::serviceRequest(http, environment, QStringLiteral("/api/quote/AAPL"), {}, &context,
                                         [&](veltroa::service::ServiceResult<Json> result) {
                                             benchmark::DoNotOptimize(result);
                                             // Quitting works only on a loop that is already
                                             // running, so the result has to arrive after exec()
                                             // below has started.
                                             loop.quit();
                                         });
        loop.exec();
        serviceTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // The median keeps a few slow exchanges, such as the first one that has to connect, from
    // shifting the result.
    const double bareMedian = median(bareTimes);
    const double serviceMedian = median(serviceTimes);
    state.counters["bare_us"] = bareMedian;
    state.counters["serviceRequest_us"] = serviceMedian;
    // A ratio of 1.2 would mean that serviceRequest takes 20% longer than the bare exchange.
    state.counters["ratio"] = serviceMedian / bareMedian;
}
// The library's own time covers both exchanges of an iteration, so the comparison is in the
// counters. The fixed count gives each side 1000 times to take the median from.
BENCHMARK(requestOverhead)
    ->Name("loopback/serviceRequest vs bare QNAM")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

} // namespace

int main(int argc, char **argv)
{
    // The event loops and network classes in the benchmarks need an application object, so it is
    // created first and lives until they are done.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
