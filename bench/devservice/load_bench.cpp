// SPDX-License-Identifier: Apache-2.0
// A short load run: the stand-in service in this process on a loopback port, and several
// client connections sending the application's mix of requests. Bounded in count and time;
// reports throughput, latency and failed requests (which must be zero).
#include "dev_service.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace veltroa::devservice;
using Clock = std::chrono::steady_clock;

// The count is shared by the connections, not given to each of them. The workers draw from one
// counter, so the run with eight connections sends the same 3000 requests as the run with one.
constexpr int kRequestsPerRun = 3000;
constexpr auto kTimeLimit = std::chrono::seconds(30);

// The batch names 39 symbols, percent-encoded for the query: %5EGSPC stands for ^GSPC and CL%3DF
// for CL=F.
const char *const kMarketsBatch =
    "/api/quote/batch?symbols=%5EGSPC,%5EIXIC,%5EDJI,%5ERUT,%5EVIX,%5EFTSE,%5EN225,%5EHSI,CL%3DF,BZ%3DF,NG%3DF,"
    "GC%3DF,SI%3DF,HG%3DF,DX-Y.NYB,EURUSD%3DX,USDJPY%3DX,GBPUSD%3DX,USDCAD%3DX,AUDUSD%3DX,%5EIRX,%5EFVX,%5ETNX,"
    "%5ETYX,BTC-USD,ETH-USD,SOL-USD,DOGE-USD,XLK,XLF,XLV,XLE,XLI,XLY,XLP,XLU,XLB,XLRE,XLC";

// What a session of the application asks for, most often the refreshes.
const std::vector<std::string> kMix = {
    kMarketsBatch,
    "/api/quote/AAPL",
    "/api/quote/AAPL/summary",
    "/api/quote/AAPL/chart?range=1mo",
    "/api/search?q=app",
    "/api/movers?type=day_gainers&count=10",
    "/api/news?q=stock%20market&limit=20",
    "/api/watchlist/items",
    "/api/quote/batch?symbols=AAPL,MSFT,NVDA,TSLA,SAP.DE,7203.T",
    "/api/quote/MSFT/chart?range=1d",
};

class InProcessService
{
public:
    InProcessService()
        : m_service(options())
    {
        // bind() finishes on the constructing thread before run() starts on the other, so port()
        // is valid as soon as the constructor returns.
        m_port = m_service.bind();
        m_thread = std::thread([this] { m_service.run(); });
    }
    ~InProcessService()
    {
        // run() has to return before the join can, and destroying a thread that is still joinable
        // would terminate the process.
        m_service.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    static Options options()
    {
        Options o;
        o.port = 0;
        return o;
    }
    DevService m_service;
    std::thread m_thread;
    int m_port = 0;
};

void BM_LoadRun(benchmark::State &state)
{
    const int connections = static_cast<int>(state.range(0));
    InProcessService service;
    std::string token;
    {
        httplib::Client c("127.0.0.1", service.port());
        const auto r =
            c.Post("/api/register", R"({"email":"load@example.test","password":"12345678"})", "application/json");
        // The result is empty when no response arrived at all, so it is tested before the status
        // is read.
        if (!r || r->status != 201) {
            state.SkipWithError("registration failed");
            return;
        }
        token = nlohmann::json::parse(r->body)["token"];
    }

    std::int64_t totalRequests = 0, totalFailures = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        std::atomic<int> next = 0;
        std::atomic<std::int64_t> failures = 0;
        // Each worker appends only to its own vector, so the latencies need no lock. They are
        // merged after the joins.
        std::vector<std::vector<double>> perThread(static_cast<std::size_t>(connections));
        const auto deadline = Clock::now() + kTimeLimit;
        std::vector<std::thread> workers;
        for (int w = 0; w < connections; ++w) {
            // The worker number is captured by value because the loop goes on changing it. The
            // other captures are references to locals that outlive the joins.
            workers.emplace_back([&, w] {
                httplib::Client client("127.0.0.1", service.port());
                client.set_keep_alive(true);
                const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
                // Taking the index and advancing the counter is one atomic step, so no two workers
                // send the same request. The deadline is checked between requests, which lets one
                // already under way run past it.
                for (int i; (i = next++) < kRequestsPerRun && Clock::now() < deadline;) {
                    // With ten paths, indexes 0, 10, 20 and so on all send the markets batch, and
                    // a full run sends each path 300 times.
                    const std::string &path = kMix[static_cast<std::size_t>(i) % kMix.size()];
                    const auto start = Clock::now();
                    const auto r = client.Get(path, headers);
                    // The latency is stored before the answer is judged, so failed requests count
                    // in the total and the percentiles too.
                    perThread[static_cast<std::size_t>(w)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (!r || r->status != 200 || r->body.empty())
                        ++failures;
                }
            });
        }
        for (std::thread &t : workers)
            t.join();
        for (const auto &l : perThread) {
            latencies.insert(latencies.end(), l.begin(), l.end());
            totalRequests += static_cast<std::int64_t>(l.size());
        }
        totalFailures += failures;
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        // The position is rounded down: for 3000 latencies, p99 is 0.99 * 2999 = 2969.01, which
        // picks index 2969.
        return latencies.empty() ? 0.0
                                 : latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))];
    };
    state.counters["requests"] = static_cast<double>(totalRequests);
    state.counters["failed"] = static_cast<double>(totalFailures);
    state.counters["req_per_s"] = benchmark::Counter(static_cast<double>(totalRequests), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    if (totalFailures > 0)
        state.SkipWithError("some requests failed");
}

// One iteration is already a whole load run. Real time is used because the main thread mostly
// waits in join, so its CPU time would say little about throughput.
BENCHMARK(BM_LoadRun)->Arg(1)->Arg(8)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
