// SPDX-License-Identifier: Apache-2.0
#include "service/service_client.h"

#include "host/disk_cache.h"
#include "host/http_client.h"
#include "host/secret_store.h"
#include "loopback_server.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/memory_store.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <limits>
#include <memory>

namespace veltroa::service {
namespace {

using test::LoopbackServer;

// Runs one operation; `finish` is called with true once its callback has run.
using Operation = std::function<void(ServiceClient &, QObject *, std::function<void()> finish)>;

// Checks ServiceClient at two levels. One fixture runs it over the network HTTP client against
// LoopbackServer and compares the request that arrived; the other uses a fake HTTP client, where a
// test starts an operation and then answers the latest request by hand. In both, the client gets
// its base address and token through a request environment over stores the test can change. The
// table test uses its callbacks just as a sign of completion, while the later tests keep the
// delivered value and check it.
struct WireCase
{
    const char *name;
    Operation run;
    QByteArray method;
    QByteArray target;
    QByteArray body; // empty: no body
    bool auth;
};

// T has to be spelled out at the call, since it cannot be deduced from finish. It must match the
// type the operation delivers, because the returned callback takes that value and drops it.
template <typename T>
auto ignore(std::function<void()> finish)
{
    return [finish = std::move(finish)](T) { finish(); };
}

// TEST_F tests use this fixture as well. They must not call GetParam, which has a value only in a
// TEST_P.
class ServiceClientWire : public ::testing::TestWithParam<WireCase>
{
protected:
    ServiceClientWire()
        : http(host::HttpAllowList({server.origin()}))
        , environment(store, secrets)
        , client(http, environment)
    {
        // A trailing "/" on the origin still gives exactly one slash before the path.
        state::saveSettings(store, Json{{"apiBase", QString(server.origin() + u'/').toStdString()}});
        // Stored under the origin without the trailing slash that the setting above has; the rows
        // with auth still expect the token to be sent.
        state::storeToken(secrets, QStringLiteral("tok-1"), server.origin());
    }

    // The order of these members matters, as they are built from top to bottom: http needs the
    // server's origin, environment needs both stores, and client needs http and environment. They
    // are destroyed in reverse.
    LoopbackServer server;
    host::NetworkHttpClient http;
    test::MemoryStore store;
    host::MemorySecretStore secrets;
    state::StoredRequestEnvironment environment;
    ServiceClient client;
};

TEST_P(ServiceClientWire, SendsExactlyThisRequest)
{
    const WireCase &c = GetParam();
    bool finished = false;
    // The receiver of the callback. It is declared after finished, which the callback writes to,
    // and so is destroyed before it.
    QObject context;
    c.run(client, &context, [&] { finished = true; });
    // On a timeout the test ends here, before it reads a request that may not exist.
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 10000));
    // Exactly one: a repeated or additional request would be a failure even if the first one were
    // right.
    ASSERT_EQ(server.requests.size(), 1);
    const auto &request = server.requests[0];
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, c.body);
    // The header must come with a body and stay away without one, so the GET and DELETE rows check
    // that it is absent.
    EXPECT_EQ(request.hasHeader("content-type"), !c.body.isEmpty());
    if (!c.body.isEmpty()) {
        EXPECT_EQ(request.header("content-type"), "application/json");
    }
    // header gives an empty array for an absent header, which is what the rows without auth
    // compare with. A token is stored for those rows too, so they show that it is held back.
    EXPECT_EQ(request.header("authorization"), c.auth ? QByteArray("Bearer tok-1") : QByteArray());
}

// At namespace scope, so that the row's lambda can use it without a capture.
const NewHolding kHolding{QStringLiteral("AAPL"), 2.5, 100, QStringLiteral("2024-03-15T00:00:00.000Z"),
                          QStringLiteral("long term")};

// Each row gives the call and then the method, target, body and auth expected on the wire. The
// lambda at the end names the instance after its row, so row names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, ServiceClientWire,
    ::testing::Values(
        WireCase{"fetchQuote", [](auto &s, auto *c, auto f) { s.fetchQuote(QStringLiteral("BTC-USD"), c, ignore<std::optional<Quote>>(f)); },
                 "GET", "/api/quote/BTC-USD", {}, false},
        WireCase{"fetchQuotes",
                 [](auto &s, auto *c, auto f) {
                     // The repeated symbol is sent twice and in its place, so the list is neither
                     // sorted nor freed of duplicates. The commas between symbols stay plain,
                     // while "^" and "=" inside them are escaped.
                     s.fetchQuotes({QStringLiteral("^GSPC"), QStringLiteral("CL=F"), QStringLiteral("^GSPC")}, c,
                                   ignore<QList<Quote>>(f));
                 },
                 "GET", "/api/quote/batch?symbols=%5EGSPC,CL%3DF,%5EGSPC", {}, false},
        WireCase{"fetchChart",
                 [](auto &s, auto *c, auto f) { s.fetchChart(QStringLiteral("^GSPC"), ChartRange::OneMonth, c, ignore<QList<ChartPoint>>(f)); },
                 "GET", "/api/quote/%5EGSPC/chart?range=1mo", {}, false},
        WireCase{"fetchSummary",
                 [](auto &s, auto *c, auto f) { s.fetchSummary(QStringLiteral("BRK.B"), c, ignore<std::optional<QuoteSummary>>(f)); },
                 "GET", "/api/quote/BRK.B/summary", {}, false},
        WireCase{"searchLeadingBlank",
                 [](auto &s, auto *c, auto f) { s.searchSymbols(QStringLiteral(" apple"), c, ignore<QList<SearchResult>>(f)); },
                 "GET", "/api/search?q=%20apple", {}, false},
        WireCase{"searchReservedAndUnicode",
                 [](auto &s, auto *c, auto f) {
                     // "&", "=" and "/" are escaped so that they stay part of the search text
                     // instead of splitting the query. The characters '()*!~ go out as they are,
                     // and é becomes its two UTF-8 bytes.
                     s.searchSymbols(QStringLiteral("a&b=c/d'(x)*!~ \u00e9"), c, ignore<QList<SearchResult>>(f));
                 },
                 "GET", "/api/search?q=a%26b%3Dc%2Fd'(x)*!~%20%C3%A9", {}, false},
        WireCase{"fetchMoversDefaults", [](auto &s, auto *c, auto f) { s.fetchMovers(c, ignore<QList<Quote>>(f)); },
                 "GET", "/api/movers?type=day_gainers&count=10", {}, false},
        WireCase{"fetchMovers",
                 [](auto &s, auto *c, auto f) { s.fetchMovers(QStringLiteral("most_actives"), 10, c, ignore<QList<Quote>>(f)); },
                 "GET", "/api/movers?type=most_actives&count=10", {}, false},
        WireCase{"fetchNewsDefaults", [](auto &s, auto *c, auto f) { s.fetchNews(c, ignore<QList<NewsItem>>(f)); },
                 "GET", "/api/news?q=stock%20market&limit=20", {}, false},
        WireCase{"fetchNewsSymbol",
                 [](auto &s, auto *c, auto f) { s.fetchNews(QStringLiteral("^GSPC"), 4, c, ignore<QList<NewsItem>>(f)); },
                 "GET", "/api/news?q=%5EGSPC&limit=4", {}, false},
        WireCase{"fetchArticle",
                 [](auto &s, auto *c, auto f) { s.fetchArticle(QStringLiteral("a b/c"), c, ignore<std::optional<NewsArticle>>(f)); },
                 "GET", "/api/news/article/a%20b%2Fc", {}, false},
        WireCase{"requestToken",
                 [](auto &s, auto *c, auto f) {
                     // The quotation mark in the password must arrive as \" or the body would no
                     // longer be valid JSON.
                     s.requestToken(QStringLiteral("ada@example.com"), QStringLiteral("p\"w"), c,
                                    ignore<ServiceResult<TokenResponse>>(f));
                 },
                 "POST", "/api/auth/token", R"({"email":"ada@example.com","password":"p\"w"})", false},
        WireCase{"registerWithoutName",
                 [](auto &s, auto *c, auto f) {
                     // Without a name the member is left out entirely, not sent as null or as
                     // empty text.
                     s.registerAccount(QStringLiteral("ada@example.com"), QStringLiteral("pw"), std::nullopt, c,
                                       ignore<ServiceResult<TokenResponse>>(f));
                 },
                 "POST", "/api/register", R"({"email":"ada@example.com","password":"pw"})", false},
        WireCase{"registerWithName",
                 [](auto &s, auto *c, auto f) {
                     // The name comes last; the body is compared as text, so the order of members
                     // counts.
                     s.registerAccount(QStringLiteral("ada@example.com"), QStringLiteral("pw"), QStringLiteral("Ada"), c,
                                       ignore<ServiceResult<TokenResponse>>(f));
                 },
                 "POST", "/api/register", R"({"email":"ada@example.com","password":"pw","name":"Ada"})", false},
        WireCase{"fetchCurrentUser", [](auto &s, auto *c, auto f) { s.fetchCurrentUser(c, ignore<std::optional<UserAccount>>(f)); },
                 "GET", "/api/auth/me", {}, true},
        WireCase{"fetchWatchlist",
                 [](auto &s, auto *c, auto f) { s.fetchWatchlist(c, ignore<ServiceResult<QList<WatchlistEntry>>>(f)); },
                 "GET", "/api/watchlist/items", {}, true},
        WireCase{"addWatchlistItem",
                 [](auto &s, auto *c, auto f) { s.addWatchlistItem(QStringLiteral("AAPL"), c, ignore<ServiceResult<Done>>(f)); },
                 "POST", "/api/watchlist/items", R"({"symbol":"AAPL"})", true},
        WireCase{"removeWatchlistItem",
                 [](auto &s, auto *c, auto f) { s.removeWatchlistItem(QStringLiteral("^GSPC"), c, ignore<ServiceResult<Done>>(f)); },
                 "DELETE", "/api/watchlist/items?symbol=%5EGSPC", {}, true},
        WireCase{"fetchHoldings",
                 [](auto &s, auto *c, auto f) { s.fetchHoldings(c, ignore<ServiceResult<QList<Holding>>>(f)); },
                 "GET", "/api/portfolio/holdings", {}, true},
        WireCase{"addHolding", [](auto &s, auto *c, auto f) { s.addHolding(kHolding, c, ignore<ServiceResult<Done>>(f)); },
                 "POST", "/api/portfolio/holdings",
                 R"({"symbol":"AAPL","shares":2.5,"costBasis":100,"purchasedAt":"2024-03-15T00:00:00.000Z","notes":"long term"})",
                 true},
        WireCase{"removeHolding",
                 [](auto &s, auto *c, auto f) {
                     // This id is 2^53 + 1 and is passed as text, so all its digits reach the
                     // service.
                     s.removeHolding(QStringLiteral("9007199254740993"), c, ignore<ServiceResult<Done>>(f));
                 },
                 "DELETE", "/api/portfolio/holdings?id=9007199254740993", {}, true}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(ServiceClientWire, WithNoStoredTokenAuthenticatedCallsCarryNoAuthorization)
{
    // Replaces the token the fixture stored with an empty one, which must count as having none.
    state::storeToken(secrets, QString(), {});
    bool finished = false;
    QObject context;
    client.fetchWatchlist(&context, [&](auto) { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 10000));
    // Asks for the header itself, since header could not tell an absent one from an empty one.
    EXPECT_FALSE(server.requests.at(0).hasHeader("authorization"));
}

TEST_F(ServiceClientWire, MarketDataAbsorbsARefusalWhileTheAccountPassesItOn)
{
    // Both calls get the same refusal, so any difference in what the callbacks receive comes from
    // the client.
    server.handler = [](const LoopbackServer::Request &) {
        return LoopbackServer::answer(404, "Not Found", R"({"error":"no such symbol"})");
    };
    // The outer optional tells whether the callback ran, the inner one whether it brought a quote.
    // Assigning an empty inner value still sets the outer one.
    std::optional<std::optional<Quote>> quote;
    std::optional<ServiceResult<QList<WatchlistEntry>>> watchlist;
    QObject context;
    client.fetchQuote(QStringLiteral("NOPE"), &context, [&](std::optional<Quote> q) { quote = q; });
    client.fetchWatchlist(&context, [&](ServiceResult<QList<WatchlistEntry>> r) { watchlist = std::move(r); });
    // Waits for both together, because nothing fixes which answer arrives first.
    ASSERT_TRUE(test::waitUntil([&] { return quote && watchlist; }, 10000));
    EXPECT_FALSE(quote->has_value());
    ASSERT_TRUE(watchlist->serviceError());
    EXPECT_EQ(watchlist->serviceError()->status, 404);
    // The message joins the status, the reason phrase and the "error" text from the body.
    EXPECT_EQ(watchlist->serviceError()->message, QStringLiteral("404 Not Found \u2014 no such symbol"));
}

// A service that puts one number beyond double range in a batch of quotes: that member reads as
// not finite, and everything else in the answer stands.
TEST_F(ServiceClientWire, OneNumberBeyondDoubleRangeSpoilsOnlyItsMember)
{
    QByteArray quotes;
    QStringList symbols;
    for (int i = 0; i < 39; ++i) {
        symbols.append(QStringLiteral("S%1").arg(i));
        // Row 7 gets the number that overflows; the others get plain prices, such as 103.5 for row
        // 3.
        const QByteArray price = i == 7 ? QByteArray("1e999") : QByteArray::number(100 + i) + ".5";
        // The comma goes before each quote but the first, so the pieces join into a valid array.
        quotes += QByteArray(i ? "," : "") + R"({"symbol":"S)" + QByteArray::number(i) + R"(","regularMarketPrice":)"
            + price + R"(,"regularMarketChange":-1E+400,"regularMarketChangePercent":0.25})";
    }
    // Captures quotes by reference, which works because the loop above has finished filling it and
    // it outlives the wait below.
    server.handler = [&](const LoopbackServer::Request &) {
        return LoopbackServer::answer(200, "OK", R"({"quotes":[)" + quotes + "]}");
    };
    std::optional<QList<Quote>> result;
    QObject context;
    client.fetchQuotes(symbols, &context, [&](QList<Quote> q) { result = std::move(q); });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
    ASSERT_EQ(result->size(), 39);
    for (int i = 0; i < 39; ++i) {
        const Quote &quote = result->at(i);
        EXPECT_EQ(quote.symbol, symbols[i]);
        ASSERT_TRUE(quote.regularMarketPrice.hasValue());
        // Row 7 has passed the hasValue check as well: the overflowing price is a value that is
        // infinite, not a null or missing one.
        EXPECT_EQ(std::isfinite(quote.regularMarketPrice.value()), i != 7) << i;
        // The fallback 0 would show a dropped member, so this also checks that the number was
        // kept, with its sign.
        EXPECT_EQ(quote.regularMarketChange.valueOr(0), -std::numeric_limits<double>::infinity());
        EXPECT_EQ(quote.regularMarketChangePercent.valueOr(0), 0.25);
    }
}

// The same client over the fake HTTP client that view tests use.
class ServiceClientFake : public ::testing::Test
{
protected:
    // environment and client refer to parts of facilities, which is therefore declared before
    // them.
    ServiceClientFake()
        : environment(facilities.store, facilities.secrets)
        , client(facilities.http, environment)
    {
    }

    // Needs at least one request already sent; last must not be called on an empty list.
    host::HttpRequest lastRequest() const { return facilities.http.requests.last().request; }
    // Answers the latest request, so a test that starts several operations has to answer each
    // before starting the next. For short answers the callback has run by the time this returns,
    // which is why most tests check their result straight away; long ones need a wait.
    void respond(int status, const QByteArray &body)
    {
        facilities.http.respond(facilities.http.requests.size() - 1, status, body);
    }

    test::FakeFacilities facilities;
    state::StoredRequestEnvironment environment;
    ServiceClient client;
    // Declared last and so destroyed first, while the client and the facilities still exist.
    QObject context;
};

TEST_F(ServiceClientFake, EarlyReturnsSendNothingAndAnswerLater)
{
    std::optional<QList<Quote>> quotes;
    std::optional<QList<SearchResult>> results;
    // Two ways of asking for nothing: an empty list of symbols, and a search text made up of
    // blanks.
    client.fetchQuotes({}, &context, [&](QList<Quote> q) { quotes = q; });
    client.searchSymbols(QStringLiteral("   "), &context, [&](QList<SearchResult> r) { results = r; });
    // The answer is known at once, yet it has to come from the event loop, so that callers can
    // finish their own set-up before the callback runs.
    EXPECT_FALSE(quotes) << "never inside the call";
    test::drainEvents();
    ASSERT_TRUE(quotes && results);
    EXPECT_TRUE(quotes->isEmpty());
    EXPECT_TRUE(results->isEmpty());
    EXPECT_TRUE(facilities.http.requests.isEmpty());

    bool late = false;
    auto gone = std::make_unique<QObject>();
    client.fetchQuotes({}, gone.get(), [&](QList<Quote>) { late = true; });
    // The receiver goes after the call but before the events are run; in that gap the answer is
    // pending and must be dropped.
    gone.reset();
    test::drainEvents();
    EXPECT_FALSE(late);
}

TEST_F(ServiceClientFake, RequestGoesToTheDefaultOriginWhenNothingIsStored)
{
    client.fetchQuote(QStringLiteral("AAPL"), &context, [](auto) {});
    EXPECT_EQ(lastRequest().url, QStringLiteral("https://veltroa.app/api/quote/AAPL"));
    // A quote request adds no headers of its own, and no token is stored here either.
    EXPECT_TRUE(lastRequest().headers.isEmpty());
}

TEST_F(ServiceClientFake, ReadsTheNamedMemberAndFallsBackOnTheWrongShape)
{
    // A body of the wrong shape gives an empty list rather than a failure. In the second row the
    // null and the 3 are skipped and the one real quote is kept.
    const struct
    {
        QByteArray body;
        qsizetype count;
    } cases[] = {
        {R"({"quotes":[{"symbol":"AAPL"},{"symbol":"MSFT"}]})", 2},
        {R"({"quotes":[{"symbol":"AAPL"},null,3]})", 1},
        {R"({"quotes":null})", 0},
        {R"({"quotes":{"symbol":"AAPL"}})", 0},
        {R"({})", 0},
        {R"([{"symbol":"AAPL"}])", 0},
    };
    for (const auto &c : cases) {
        // New for each row, so a callback that does not run cannot pass on the result of the row
        // before.
        std::optional<QList<Quote>> quotes;
        client.fetchQuotes({QStringLiteral("AAPL")}, &context, [&](QList<Quote> q) { quotes = q; });
        respond(200, c.body);
        ASSERT_TRUE(quotes);
        EXPECT_EQ(quotes->size(), c.count) << c.body.constData();
    }
}

TEST_F(ServiceClientFake, LookingUpQuotesTellsAnUnknownSymbolFromNoAnswer)
{
    std::optional<ServiceResult<QList<Quote>>> looked;
    // Each call overwrites looked. The kinds expected below differ from one step to the next, so a
    // result left over from the step before would fail its check.
    auto lookUp = [&] {
        client.lookUpQuotes({QStringLiteral("XYZ")}, &context,
                            [&](ServiceResult<QList<Quote>> r) { looked = std::move(r); });
    };
    lookUp();
    EXPECT_EQ(lastRequest().url, QStringLiteral("https://veltroa.app/api/quote/batch?symbols=XYZ"));
    respond(200, R"({"quotes":[]})");
    ASSERT_TRUE(looked && looked->ok()) << "an answer without the quote is an answer";
    EXPECT_TRUE(looked->value().isEmpty());

    lookUp();
    // Here null in place of the list is malformed, whereas fetchQuotes turns the same body into an
    // empty list. This is how a caller can tell an unknown symbol from an unusable answer.
    respond(200, R"({"quotes":null})");
    EXPECT_TRUE(looked->malformed());

    lookUp();
    respond(503, R"({"error":"down"})");
    EXPECT_TRUE(looked->serviceError());

    lookUp();
    // No HTTP answer at all, unlike the 503 above, which came from the service and is a service
    // error.
    facilities.http.fail(facilities.http.requests.size() - 1, QStringLiteral("Connection refused"));
    EXPECT_TRUE(looked->transport());
}

TEST_F(ServiceClientFake, LongAnswersAreDecodedAwayAndStillDroppedForAGoneReceiver)
{
    // Each point takes at least 27 bytes of text, so the body comes to more than 500,000 bytes.
    Json points = Json::array();
    for (int i = 0; i < 20000; ++i)
        points.push_back(Json{{"t", 1700000000 + i * 60}, {"c", 100.25 + i}});
    const QByteArray body = QByteArray::fromStdString(compactJson(Json{{"points", points}}));
    // Stops the test if the threshold is ever raised past this body, as the rest would then no
    // longer cover decoding on another thread.
    ASSERT_GE(body.size(), kOffThreadAnswerBytes);

    std::optional<QList<ChartPoint>> chart;
    client.fetchChart(QStringLiteral("AAPL"), ChartRange::Max, &context, [&](QList<ChartPoint> p) { chart = p; });
    respond(200, body);
    // Unlike a short answer, this one is not there when respond returns; it comes through the
    // event loop once it is decoded.
    ASSERT_TRUE(test::waitUntil([&] { return chart.has_value(); }));
    ASSERT_EQ(chart->size(), 20000);
    // The sum is 20099.25, which a double holds exactly, so the comparison needs no tolerance.
    EXPECT_EQ(chart->last().c, 100.25 + 19999);

    bool late = false;
    auto gone = std::make_unique<QObject>();
    client.fetchChart(QStringLiteral("AAPL"), ChartRange::Max, gone.get(), [&](QList<ChartPoint>) { late = true; });
    respond(200, body);
    // The receiver goes after the answer has arrived, when decoding may be waiting, under way or
    // done.
    gone.reset();
    // Both steps are needed before the check: this one lets the decoding end, and the next runs
    // whatever it queued. Without them, late could be false merely because the callback had not
    // come yet.
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
    EXPECT_FALSE(late);

    std::optional<QList<ChartPoint>> broken;
    client.fetchChart(QStringLiteral("AAPL"), ChartRange::Max, &context, [&](QList<ChartPoint> p) { broken = p; });
    // Cutting the last byte removes the closing brace and leaves all 20000 points readable. The
    // answer must still be refused as a whole, with no partial chart.
    respond(200, body.left(body.size() - 1));
    ASSERT_TRUE(test::waitUntil([&] { return broken.has_value(); }));
    EXPECT_TRUE(broken->isEmpty());
}

TEST_F(ServiceClientFake, AccountOperationsTellTheFailureKindsApart)
{
    std::optional<ServiceResult<QList<Holding>>> holdings;
    // The result is overwritten by each fetch, and neighbouring steps expect different kinds, so a
    // stale one would be noticed.
    auto fetch = [&] {
        client.fetchHoldings(&context, [&](ServiceResult<QList<Holding>> r) { holdings = std::move(r); });
    };

    fetch();
    respond(200, R"({"holdings":[{"id":17,"symbol":"AAPL","shares":2,"costBasis":150.25}]})");
    ASSERT_TRUE(holdings && holdings->ok());
    ASSERT_EQ(holdings->value().size(), 1);
    // The id came as the number 17 and is kept as text, the form removeHolding takes.
    EXPECT_EQ(holdings->value()[0].id, u"17");
    EXPECT_EQ(holdings->value()[0].costBasis, 150.25);

    fetch();
    respond(200, R"([1,2])");
    ASSERT_TRUE(holdings->malformed()) << "an answer that is not an object is malformed";

    fetch();
    // An object whose member has the wrong type is still an answer and reads as an empty list; the
    // bare array above was not.
    respond(200, R"({"holdings":"none"})");
    ASSERT_TRUE(holdings->ok());
    EXPECT_TRUE(holdings->value().isEmpty());

    fetch();
    facilities.http.fail(facilities.http.requests.size() - 1, QStringLiteral("Connection refused"));
    ASSERT_TRUE(holdings->transport());
    // The text of the transport failure is passed on unchanged.
    EXPECT_EQ(holdings->transport()->description, u"Connection refused");

    std::optional<ServiceResult<Done>> removed;
    client.removeHolding(QStringLiteral("17"), &context, [&](ServiceResult<Done> r) { removed = std::move(r); });
    // A change has no data to read back, so a bare true is enough, though a fetch would call it
    // malformed.
    respond(200, "true");
    EXPECT_TRUE(removed && removed->ok()) << "any valid JSON answer will do for a change";
    client.removeHolding(QStringLiteral("17"), &context, [&](ServiceResult<Done> r) { removed = std::move(r); });
    // Empty text is not valid JSON, so even a 200 is reported as malformed.
    respond(200, "");
    EXPECT_TRUE(removed->malformed());
}

TEST_F(ServiceClientFake, TokenResponseAndCurrentUser)
{
    std::optional<ServiceResult<TokenResponse>> token;
    client.requestToken(QStringLiteral("a@b.c"), QStringLiteral("pw"), &context,
                        [&](ServiceResult<TokenResponse> r) { token = std::move(r); });
    respond(200, R"({"token":"t-9","user":{"email":"a@b.c","name":"A","plan":"pro"}})");
    ASSERT_TRUE(token && token->ok());
    EXPECT_EQ(token->value().token, u"t-9");
    ASSERT_TRUE(token->value().user);
    // "plan" is kept in raw along with the rest, in the order it was sent.
    EXPECT_EQ(compactJson(token->value().user->raw), R"({"email":"a@b.c","name":"A","plan":"pro"})");

    // Three answers with status 200 that name no usable user: null, text where an object belongs,
    // and a body that is not an object.
    for (const QByteArray &answer : {QByteArray(R"({"user":null})"), QByteArray(R"({"user":"x"})"), QByteArray("[]")}) {
        // The outer optional shows that the callback ran, so "no user" is told from "no answer
        // yet".
        std::optional<std::optional<UserAccount>> user;
        client.fetchCurrentUser(&context, [&](std::optional<UserAccount> u) { user = u; });
        respond(200, answer);
        ASSERT_TRUE(user);
        EXPECT_FALSE(user->has_value()) << answer.constData();
    }
    std::optional<std::optional<UserAccount>> user;
    client.fetchCurrentUser(&context, [&](std::optional<UserAccount> u) { user = u; });
    // A refused token is absorbed as well: the callback gets no user and no error.
    respond(401, R"({"error":"bad token"})");
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->has_value());
}

} // namespace
} // namespace veltroa::service

namespace veltroa::service {
namespace {

// What a view showed last comes back from the cache, read as the answer was, with its time; an
// answer that held nothing, a failure, or another service's answer brings nothing back.
TEST_F(ServiceClientFake, KeptAnswersComeBackByServiceAndRequest)
{
    // Declared before the cache, so the folder is removed after the cache that works in it is
    // gone.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    host::DiskCache cache(host::directoryFiles(folder.path()));
    // Uses the fake clock, which moves only when told to, so the time of an answer can be compared
    // exactly.
    client.setAnswerCache(&cache, facilities.clock);
    // Nothing has been answered yet, so a hit here would have to come from somewhere else.
    EXPECT_FALSE(client.lastKnownChart(QStringLiteral("AAPL"), ChartRange::OneDay));

    // The callbacks do nothing with their values: keeping the answer is the client's work, not the
    // receiver's.
    client.fetchChart(QStringLiteral("AAPL"), ChartRange::OneDay, &context, [](QList<ChartPoint>) {});
    respond(200, R"({"points":[{"t":1,"c":2.5},{"t":2,"c":3}]})");
    client.fetchSummary(QStringLiteral("AAPL"), &context, [](std::optional<QuoteSummary>) {});
    respond(200, R"({"summary":{"assetProfile":{"sector":"Technology"}}})");
    client.fetchNews(QStringLiteral("AAPL"), 10, &context, [](QList<NewsItem>) {});
    // One request of each kind that must not be kept: this one fails, and the next succeeds with
    // an empty list.
    respond(503, R"({"error":"down"})");
    client.fetchMovers(QStringLiteral("day_gainers"), 10, &context, [](QList<Quote>) {});
    respond(200, R"({"items":[]})");
    test::drainEvents();
    // Noted before the clock moves on, so that the check of atMs can tell the time of the answer
    // from the time of the lookup a minute later.
    const qint64 answeredAt = facilities.clock.nowMs();
    facilities.clock.advance(60'000);

    const auto chart = client.lastKnownChart(QStringLiteral("AAPL"), ChartRange::OneDay);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->value, (QList<ChartPoint>{{1, 2.5}, {2, 3}}));
    EXPECT_EQ(chart->atMs, answeredAt);
    // The range is part of what an answer is kept under: the one-day chart must not be shown as
    // the five-day one.
    EXPECT_FALSE(client.lastKnownChart(QStringLiteral("AAPL"), ChartRange::FiveDays)) << "per range";
    const auto summary = client.lastKnownSummary(QStringLiteral("AAPL"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->value.assetProfile.sector, u"Technology");
    EXPECT_FALSE(client.lastKnownNews(QStringLiteral("AAPL"), 10)) << "a failure keeps nothing";
    EXPECT_FALSE(client.lastKnownMovers(QStringLiteral("day_gainers"), 10)) << "nothing to show";

    // The base address changes while the cache stays as it is. The same symbol and range were
    // found above, so the miss shows that answers are kept apart by service.
    facilities.store.values.insert(QStringLiteral("tarvane:settings"),
                                   QStringLiteral(R"({"apiBase":"http://localhost:3000"})"));
    EXPECT_FALSE(client.lastKnownChart(QStringLiteral("AAPL"), ChartRange::OneDay)) << "another service";
}

} // namespace
} // namespace veltroa::service
