// SPDX-License-Identifier: Apache-2.0
// Faults on demand and the program's life cycle, against the real program on a loopback port.
#include "service_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace veltroa::devservice::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// One service process serves the whole suite, but rules last for a single test: each test posts
// its own through setFaults, and TearDown deletes them over the same control path. A test may
// therefore count on an empty rule list when it begins, and ControlRefusesUnusableRules does.
class Faults : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_service = new ServiceProcess(); }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }
    void TearDown() override { s_service->client()->Delete("/__faults"); }

    // The ASSERT macros return from the enclosing void function only, so a refused rule set fails
    // the test but does not stop it. Callers pass either an array of rules or one bare rule
    // object.
    static void setFaults(const std::string &rules)
    {
        const auto r = s_service->client()->Post("/__faults", rules, "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }

    static ServiceProcess *s_service;
};

ServiceProcess *Faults::s_service = nullptr;

TEST_F(Faults, StatusMalformedAndTruncatedBodiesApplyToMatchingPathsOnly)
{
    // Two kinds of pattern meet here: "/api/search" has to match although the request carries a
    // query, while the movers pattern spells out the query and must tell day_losers from
    // day_gainers.
    setFaults(R"([{"pattern":"/api/quote/*","status":503,"error":"upstream down"},
                  {"pattern":"/api/search","body":"malformed"},
                  {"pattern":"/api/movers?type=day_losers*","body":"truncated"},
                  {"pattern":"/api/news","status":500,"body":"malformed"}])");
    auto client = s_service->client();

    const auto refused = client->Get("/api/quote/AAPL");
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(parse(refused)["error"], "upstream down");

    const auto malformed = client->Get("/api/search?q=apple");
    EXPECT_EQ(malformed->status, 200);
    EXPECT_TRUE(parse(malformed).is_discarded());

    const auto truncated = client->Get("/api/movers?type=day_losers&count=10");
    EXPECT_EQ(truncated->status, 200);
    // An empty body would not parse either, so this check is what tells a cut-off answer from
    // none.
    EXPECT_FALSE(truncated->body.empty());
    EXPECT_TRUE(parse(truncated).is_discarded());

    const auto plainError = client->Get("/api/news");
    EXPECT_EQ(plainError->status, 500);
    EXPECT_TRUE(parse(plainError).is_discarded()) << "an error answer whose body is not JSON";

    // Paths the rules do not name are untouched: the query decides for the movers rule.
    EXPECT_EQ(parse(client->Get("/api/movers?type=day_gainers&count=10"))["items"].is_array(), true);
    // The usual 404 shows that "/api/news" is no prefix match; its rule would have given 500.
    EXPECT_EQ(client->Get("/api/news/article/unknown")->status, 404);
}

TEST_F(Faults, ARuleWithTimesWearsOffAndAMethodNarrowsIt)
{
    // With "times" at 2 the first two quotes get 502 and the third is answered normally.
    setFaults(R"([{"pattern":"/api/quote/*","status":502,"times":2},
                  {"pattern":"/api/watchlist/items","method":"POST","status":500}])");
    auto client = s_service->client();
    EXPECT_EQ(client->Get("/api/quote/AAPL")->status, 502);
    EXPECT_EQ(client->Get("/api/quote/AAPL")->status, 502);
    EXPECT_EQ(client->Get("/api/quote/AAPL")->status, 200);
    // The GET passes by the POST rule and meets the ordinary 401, so the 500 below can only come
    // from the rule.
    EXPECT_EQ(client->Get("/api/watchlist/items")->status, 401);
    EXPECT_EQ(client->Post("/api/watchlist/items", "{}", "application/json")->status, 500);
}

TEST_F(Faults, CloseDropsTheConnectionMidAnswer)
{
    setFaults(R"({"pattern":"/api/quote/batch","close":true})");
    const auto r = s_service->client()->Get("/api/quote/batch?symbols=AAPL,MSFT");
    EXPECT_FALSE(r) << "the client must see a broken exchange, not an answer";
    // Only the matching exchange is broken; the process lives on and answers the next request.
    EXPECT_EQ(s_service->client()->Get("/api/quote/AAPL")->status, 200);
}

TEST_F(Faults, LatencyDelaysTheAnswer)
{
    setFaults(R"({"pattern":"/api/quote/AAPL","latencyMs":300})");
    // The clock starts after the rule is posted, so only the delayed request is timed. There is no
    // upper bound, as a busy machine may take longer.
    const auto start = steady_clock::now();
    EXPECT_EQ(s_service->client()->Get("/api/quote/AAPL")->status, 200);
    EXPECT_GE(steady_clock::now() - start, milliseconds(300));
}

TEST_F(Faults, AHungRequestBlocksNobodyElseAndIsReleasedWhenTheRulesAreCleared)
{
    setFaults(R"({"pattern":"/api/news/article/*","hang":true})");
    // The async policy forces a thread of its own. A deferred call would not start until get(),
    // and wait_for would report deferred instead of timeout.
    auto hung = std::async(std::launch::async, [] { return s_service->client()->Get("/api/news/article/unknown"); });
    EXPECT_EQ(hung.wait_for(milliseconds(300)), std::future_status::timeout);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s_service->client()->Get("/api/quote/MSFT")->status, 200);
    // A wait of zero only polls: the request is still held after the five quotes were served.
    EXPECT_EQ(hung.wait_for(milliseconds(0)), std::future_status::timeout);

    // This must come before hung.get(), which would otherwise wait on the held request. A fatal
    // assertion placed above it would also wait, in the future's destructor, because TearDown runs
    // only after the test body's locals are gone.
    const auto cleared = s_service->client()->Delete("/__faults");
    EXPECT_EQ(parse(cleared)["rules"], Json::array());
    const auto released = hung.get();
    ASSERT_TRUE(released);
    EXPECT_EQ(released->status, 404) << "answered as usual once released";
}

TEST_F(Faults, ControlRefusesUnusableRules)
{
    auto client = s_service->client();
    // In order: broken JSON, an unknown body kind, a status outside the HTTP range, an empty
    // pattern, and a list whose element is not an object.
    for (const char *body : {"{", R"({"pattern":"*","body":"garbled"})", R"({"pattern":"*","status":42})",
                             R"({"pattern":""})", R"([1])"}) {
        const auto r = client->Post("/__faults", body, "application/json");
        EXPECT_EQ(r->status, 400) << body;
        EXPECT_TRUE(parse(r)["error"].is_string()) << body;
    }
    EXPECT_EQ(parse(client->Get("/__faults"))["rules"], Json::array());
}

TEST(FaultFlags, RulesGivenOnTheCommandLineApplyFromTheStart)
{
    // The two flags add up to two listed rules: the one in the JSON and one that --latency makes.
    ServiceProcess service({"--faults", R"([{"pattern":"/api/search","status":500}])", "--latency", "10"});
    auto client = service.client();
    EXPECT_EQ(client->Get("/api/search?q=a")->status, 500);
    EXPECT_EQ(client->Get("/api/quote/AAPL")->status, 200);
    EXPECT_EQ(parse(client->Get("/__faults"))["rules"].size(), 2u);
}

TEST(LifeCycle, PrintsOneListeningLineAndStopsOnSigtermEvenWithAHungRequest)
{
    ServiceProcess service({"--faults", R"({"pattern":"/api/quote/*","hang":true})"});
    EXPECT_EQ(service.firstLine(), "listening on http://127.0.0.1:" + std::to_string(service.port()));
    auto hung = std::async(std::launch::async, [&] { return service.client()->Get("/api/quote/AAPL"); });
    EXPECT_EQ(hung.wait_for(milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(service.terminate(10), 0);
    // The outcome of the request is left open, since stopping the service may end it in more than
    // one way; only its end matters.
    hung.wait();
}

TEST(LifeCycle, RefusesUnknownOptionsAndAPortInUse)
{
    // This instance keeps its port occupied for the third argument list. The second fails on
    // range, as ports end at 65535.
    ServiceProcess first;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--port", "70000"},
          std::vector<std::string>{"--port", std::to_string(first.port())}}) {
        std::string command = "timeout 10 " + servicePath(); // a service that wrongly starts is stopped
        for (const std::string &a : args)
            command += " '" + a + "'";
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << command;
    }
}

} // namespace
} // namespace veltroa::devservice::testing
