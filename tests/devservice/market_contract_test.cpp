// SPDX-License-Identifier: Apache-2.0
// The market-data and news operations, against the real program on a loopback port.
#include "service_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>

namespace veltroa::devservice::testing {
namespace {

// BatchAnswersEveryInstrumentOfTheMarketsView sends this list through encode and wants exactly the
// same set back. The order is free, but a symbol the service does not know would fail the test,
// because the batch leaves such symbols out.
const std::vector<std::string> kMarketSymbols = {
    "^GSPC", "^IXIC", "^DJI", "^RUT", "^VIX",     "^FTSE",    "^N225",    "^HSI",     "CL=F",     "BZ=F",
    "NG=F",  "GC=F",  "SI=F", "HG=F", "DX-Y.NYB", "EURUSD=X", "USDJPY=X", "GBPUSD=X", "USDCAD=X", "AUDUSD=X",
    "^IRX",  "^FVX",  "^TNX", "^TYX", "BTC-USD",  "ETH-USD",  "SOL-USD",  "DOGE-USD", "XLK",      "XLF",
    "XLV",   "XLE",   "XLI",  "XLY",  "XLP",      "XLU",      "XLB",      "XLRE",     "XLC",
};

// The client's URI-component encoding.
std::string encode(const std::string &text)
{
    // Letters, digits and these nine marks stay as they are and any other byte becomes a percent
    // sign with two hex digits: "^GSPC" turns into "%5EGSPC" and "EURUSD=X" into "EURUSD%3DX".
    static const std::string plain = "-_.!~*'()";
    std::string out;
    // The bytes are read as unsigned because isalnum is undefined for negative values other than
    // EOF, and a sign-extended byte would print as more than two hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || plain.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The tests only read, so one process with a fixed seed serves a whole suite. ChartRanges and
// MarketErrors inherit the set-up, and as suites of their own they each start and delete a process
// through the same static pointer, one after the other. No --time is given, so tests may compare
// answers with the real clock.
class MarketContract : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_service = new ServiceProcess({"--seed", "7"}); }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    // Every request checks transport, status, content type and that the body is a JSON object, for
    // expected errors as well. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value; without a response the caller gets a discarded value.
    Json get(const std::string &path, int expectedStatus = 200)
    {
        auto client = s_service->client();
        auto result = client->Get(path);
        EXPECT_TRUE(result) << path;
        if (!result)
            return Json(Json::value_t::discarded);
        EXPECT_EQ(result->status, expectedStatus) << path << " " << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << path;
        Json body = parse(result);
        EXPECT_TRUE(body.is_object()) << path << " " << result->body;
        return body;
    }

    static ServiceProcess *s_service;
};

ServiceProcess *MarketContract::s_service = nullptr;

TEST_F(MarketContract, BatchAnswersEveryInstrumentOfTheMarketsView)
{
    std::string list;
    // Only the symbols are encoded; the commas between them stay literal as separators.
    for (const std::string &s : kMarketSymbols)
        list += (list.empty() ? "" : ",") + encode(s);
    const Json answer = get("/api/quote/batch?symbols=" + list);
    ASSERT_TRUE(answer["quotes"].is_array());
    std::set<std::string> received;
    for (const Json &q : answer["quotes"]) {
        const std::string symbol = q["symbol"];
        received.insert(symbol);
        EXPECT_TRUE(q["regularMarketPrice"].is_number()) << symbol;
        EXPECT_TRUE(q["regularMarketChange"].is_number()) << symbol;
        EXPECT_TRUE(q["regularMarketChangePercent"].is_number()) << symbol;
        const double price = q["regularMarketPrice"];
        const double previous = q["regularMarketPreviousClose"];
        // The percentage is taken from the previous close, not from the open: 101 after 100 is 1.
        // The tolerance leaves room for rounding.
        EXPECT_NEAR(q["regularMarketChangePercent"].get<double>(), (price - previous) / previous * 100, 0.01) << symbol;
        // Together with the next two checks this keeps the order 52-week low, day low, price, day
        // high.
        EXPECT_LE(q["regularMarketDayLow"].get<double>(), price) << symbol;
        EXPECT_GE(q["regularMarketDayHigh"].get<double>(), price) << symbol;
        EXPECT_LE(q["fiftyTwoWeekLow"].get<double>(), q["regularMarketDayLow"].get<double>()) << symbol;
        // A yield of 4.2 percent must come as 4.2; the fraction 0.042 and the tenfold 42 both fall
        // outside the limits.
        if (symbol == "^IRX" || symbol == "^FVX" || symbol == "^TNX" || symbol == "^TYX") {
            EXPECT_GT(price, 0.5) << "yields are percent points";
            EXPECT_LT(price, 15) << "yields are percent points";
        }
    }
    // Comparing whole sets catches a missing instrument as well as one nobody asked for.
    EXPECT_EQ(received, std::set<std::string>(kMarketSymbols.begin(), kMarketSymbols.end()));
}

TEST_F(MarketContract, BatchLeavesOutUnknownSymbolsAndRepeats)
{
    // Four symbols go in and two quotes come out: "NOSUCH" is dropped without an error and "aapl"
    // counts as a repeat of "AAPL". The quotes keep the order of the request.
    const Json answer = get("/api/quote/batch?symbols=AAPL,NOSUCH,aapl,MSFT");
    ASSERT_EQ(answer["quotes"].size(), 2u);
    EXPECT_EQ(answer["quotes"][0]["symbol"], "AAPL");
    EXPECT_EQ(answer["quotes"][1]["symbol"], "MSFT");
    // An empty list is a valid request with an empty answer, whereas leaving the parameter out is
    // a 400, as MarketErrors checks.
    EXPECT_EQ(get("/api/quote/batch?symbols=")["quotes"], Json::array());
}

TEST_F(MarketContract, StocksComeInSeveralCurrenciesAndSomeLackMembers)
{
    // These collect what turns up across all the stocks below. Each peculiarity has to occur in at
    // least one of them, but the test does not fix in which.
    std::set<std::string> currencies;
    bool withoutCurrency = false;
    bool withoutShortName = false;
    bool nullMember = false;
    for (const char *symbol : {"AAPL", "SAP.DE", "SHEL.L", "7203.T", "F", "PLTR", "TSLA"}) {
        // The quote is copied out on purpose: a reference into the temporary that get returns
        // would dangle.
        const Json q = get("/api/quote/" + encode(symbol))["quote"];
        EXPECT_EQ(q["symbol"], symbol);
        for (const char *member : {"exchange", "marketState", "regularMarketOpen", "regularMarketVolume",
                                   "averageDailyVolume3Month", "fiftyTwoWeekHigh", "marketCap"})
            EXPECT_TRUE(q.contains(member)) << symbol << " " << member;
        if (q.contains("currency"))
            currencies.insert(q["currency"].get<std::string>());
        else
            withoutCurrency = true;
        // A missing short name counts only when a long name is there to take its place.
        withoutShortName |= !q.contains("shortName") && q.contains("longName");
        // A member that is present but null is a different case from an absent one, and both must
        // occur.
        nullMember |= q.contains("forwardPE") && q["forwardPE"].is_null();
    }
    // "GBp" is pence and must not be folded into "GBP"; the set has to match exactly, letter case
    // included.
    EXPECT_EQ(currencies, (std::set<std::string>{"USD", "EUR", "GBp", "JPY"}));
    EXPECT_TRUE(withoutCurrency);
    EXPECT_TRUE(withoutShortName);
    EXPECT_TRUE(nullMember);
}

TEST_F(MarketContract, PricesMoveBetweenRequests)
{
    // Five requests need give only two different prices, so a step that rounds to the same value
    // does no harm.
    std::set<double> prices;
    for (int i = 0; i < 5; ++i)
        prices.insert(get("/api/quote/MSFT")["quote"]["regularMarketPrice"].get<double>());
    EXPECT_GT(prices.size(), 1u);
}

// One chart range with what its answer must look like. The spacing is the most frequent gap, not
// the only one allowed.
struct RangeCase
{
    std::string range;
    std::int64_t typicalSpacing; // seconds between neighbouring points
    std::size_t minimumPoints;
};

class ChartRanges : public MarketContract, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(ChartRanges, PointsAscendWithTheRangesSpacingAndEndAtTheQuote)
{
    const RangeCase &c = GetParam();
    const Json answer = get("/api/quote/AAPL/chart?range=" + c.range);
    const Json &points = answer["points"];
    ASSERT_TRUE(points.is_array());
    ASSERT_GE(points.size(), c.minimumPoints);
    // Counts how often each gap occurs. Nights, weekends and the live last point make odd gaps, so
    // the test asks only that the commonest one be the nominal spacing.
    std::map<std::int64_t, int> spacings;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const std::int64_t gap = points[i]["t"].get<std::int64_t>() - points[i - 1]["t"].get<std::int64_t>();
        // Equal or falling timestamps stop the test here, so two points never share a time.
        ASSERT_GT(gap, 0) << "at " << i;
        ++spacings[gap];
        const Json &close = points[i]["c"];
        // A null close is a hole in the series and is allowed; a number must be above zero.
        ASSERT_TRUE(close.is_null() || (close.is_number() && close.get<double>() > 0));
    }
    if (!spacings.empty()) { // just after midnight UTC the day has only its latest point
        // Picks the gap with the highest count; on a tie the smallest gap wins, as the map is
        // sorted by gap and max_element returns the first maximum.
        const auto common = std::max_element(spacings.begin(), spacings.end(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; });
        EXPECT_EQ(common->first, c.typicalSpacing);
    }
    const std::int64_t now = std::time(nullptr);
    // The clock is read after the answer arrived, so the last point may lag a little; a minute is
    // allowed.
    EXPECT_NEAR(static_cast<double>(points.back()["t"].get<std::int64_t>()), static_cast<double>(now), 60);
}

// A session from minute 870 to 1260 holds 26 quarter hours, so 5d gives about 130 points at most
// and 100 is within reach even early in a session. From 6mo upwards the minimums exceed the
// weekdays in the range, about 261 in a year against 300, so daily points must cover weekends too.
// Test names may hold only letters, digits and underscores, which a new range string has to
// respect.
INSTANTIATE_TEST_SUITE_P(AllSeven, ChartRanges,
                         ::testing::Values(RangeCase{"1d", 60, 1}, RangeCase{"5d", 900, 100},
                                           RangeCase{"1mo", 3600, 600}, RangeCase{"6mo", 86400, 150},
                                           RangeCase{"1y", 86400, 300}, RangeCase{"5y", 86400, 1500},
                                           RangeCase{"max", 86400, 5000}),
                         [](const ::testing::TestParamInfo<RangeCase> &param) { return "range_" + param.param.range; });

TEST_F(MarketContract, MaxRangeIsLongEnoughToTestTheChartAndHasGaps)
{
    const Json points = get("/api/quote/%5EGSPC/chart?range=max")["points"];
    // 20000 daily points are nearly 55 years, far more than the 5000 asked of AAPL above.
    EXPECT_GE(points.size(), 20000u);
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const Json &p) { return p["c"].is_null(); }));
}

TEST_F(MarketContract, SummariesCarryAllModulesInBothNumberForms)
{
    // One flag for each shape a number or date can take. They are gathered over all the symbols,
    // so every shape must occur somewhere, but no single summary needs them all.
    bool plain = false, object = false, seconds = false, millis = false;
    for (const auto &symbol : {"AAPL", "MSFT", "JNJ", "KO", "XOM", "CVX", "PG", "JPM", "SAP.DE", "7203.T"}) {
        const Json summary = get(std::string("/api/quote/") + symbol + "/summary")["summary"];
        for (const char *module : {"financialData", "summaryDetail", "defaultKeyStatistics", "recommendationTrend"})
            EXPECT_TRUE(summary[module].is_object()) << symbol << " " << module;
        for (const auto &module : summary) {
            for (const auto &[name, value] : module.items()) {
                plain |= value.is_number();
                // The second shape wraps the number in an object under "raw".
                object |= value.is_object() && value.contains("raw") && value["raw"].is_number();
            }
        }
        const Json &ex = summary["summaryDetail"]["exDividendDate"];
        if (!ex.is_null()) {
            // Present-day dates are near 1.8e9 in seconds and 1.8e12 in milliseconds, so 1e12
            // separates the two units.
            const double v = ex.is_object() ? ex["raw"].get<double>() : ex.get<double>();
            (v > 1e12 ? millis : seconds) = true;
        }
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(object);
    EXPECT_TRUE(seconds);
    EXPECT_TRUE(millis);

    const Json apple = get("/api/quote/AAPL/summary")["summary"];
    EXPECT_TRUE(apple["assetProfile"]["sector"].is_string());
    EXPECT_FALSE(apple["recommendationTrend"]["trend"].empty());
    // Instruments without analysts read as no coverage.
    EXPECT_FALSE(get("/api/quote/%5EGSPC/summary")["summary"].contains("financialData"));
}

// The quote view has a face for each of these; the stand-in has an instrument for each.
TEST_F(MarketContract, SummariesCoverEveryBranchOfTheQuoteView)
{
    // The request still succeeds with 200 and an object body; only the summary member is null.
    // That differs from the index above, whose summary exists but lacks financialData.
    EXPECT_TRUE(get("/api/quote/EURUSD%3DX/summary")["summary"].is_null()) << "no summary at all";

    const Json uber = get("/api/quote/UBER/summary")["summary"];
    const Json &count = uber["financialData"]["numberOfAnalystOpinions"];
    // The count may come plain or wrapped, so it is unwrapped before the comparison with zero.
    EXPECT_EQ(count.is_object() ? count["raw"] : count, 0) << "no coverage";
    EXPECT_TRUE(uber["financialData"].contains("targetMeanPrice")) << "though the targets are there";
    ASSERT_FALSE(uber["recommendationTrend"]["trend"].empty()) << "and a tally too";
    EXPECT_TRUE(get("/api/news?q=UBER&limit=10")["items"].empty());

    // A profile may lack its sector and still name an industry.
    const Json nike = get("/api/quote/NKE/summary")["summary"]["assetProfile"];
    EXPECT_FALSE(nike.contains("sector"));
    EXPECT_TRUE(nike["industry"].is_string());

    EXPECT_EQ(get("/api/quote/SAP.DE")["quote"]["currency"], "EUR");
    EXPECT_TRUE(get("/api/quote/SAP.DE/summary")["summary"]["financialData"].contains("targetMeanPrice"))
        << "a euro quote with statistics";
}

const std::vector<std::string> kStocks = {
    "AAPL",    "MSFT",  "NVDA",   "AMZN",  "GOOGL",  "META",   "TSLA",   "BRK-B",  "JPM",  "V",    "JNJ",
    "WMT",     "XOM",   "PG",     "MA",    "KO",     "DIS",    "NFLX",   "INTC",   "AMD",  "CSCO", "ORCL",
    "CRM",     "BA",    "CVX",    "PFE",   "IBM",    "GE",     "F",      "NKE",    "PLTR", "UBER", "SAP.DE",
    "ASML.AS", "MC.PA", "SHEL.L", "AZN.L", "HSBA.L", "7203.T", "6758.T", "9984.T",
};

// A summary number in either shape; none for a missing one or one without `raw`.
std::optional<double> number(const Json &module, const char *member)
{
    // The checks come first because operator[] on a const value throws when it is no object and
    // must not be given a missing key. A null member passes them and falls through to the final
    // nullopt.
    if (!module.is_object() || !module.contains(member))
        return std::nullopt;
    const Json &value = module[member];
    if (value.is_number())
        return value.get<double>();
    if (value.is_object() && value.contains("raw") && value["raw"].is_number())
        return value["raw"].get<double>();
    return std::nullopt;
}

// Every pair of these currencies is quoted one way round, and the batch answers all of them: a
// portfolio kept in any of them can value holdings in any other.
TEST_F(MarketContract, EveryPairOfTheHomeCurrenciesIsQuotedInTheBatch)
{
    // USD has to stay first: the outer loop below then asserts each dollar rate before any cross
    // rate dereferences it.
    const std::vector<std::string> currencies = {"USD", "EUR", "GBP", "JPY", "CAD", "AUD"};
    std::string list;
    for (const std::string &a : currencies) {
        for (const std::string &b : currencies) {
            if (a != b)
                list += (list.empty() ? "" : ",") + encode(a + b + "=X");
        }
    }
    // All 30 ordered pairs are asked for; the batch silently leaves out the orientation it does
    // not know, so 15 should remain.
    const Json answer = get("/api/quote/batch?symbols=" + list);
    std::map<std::string, Json> quoted;
    for (const Json &q : answer["quotes"])
        quoted[q["symbol"].get<std::string>()] = q;
    EXPECT_EQ(quoted.size(), 15u) << "one orientation of each of the 15 pairs";
    // Looks for the pair as quoted, then for its inverse: with EURUSD=X at 1.25, EUR to USD is
    // 1.25 and USD to EUR is 0.8. No quote in either direction gives none.
    const auto rate = [&](const std::string &from, const std::string &to) -> std::optional<double> {
        if (from == to)
            return 1.0;
        if (auto direct = quoted.find(from + to + "=X"); direct != quoted.end())
            return direct->second["regularMarketPrice"].get<double>();
        if (auto inverse = quoted.find(to + from + "=X"); inverse != quoted.end())
            return 1 / inverse->second["regularMarketPrice"].get<double>();
        return std::nullopt;
    };
    for (const std::string &a : currencies) {
        for (const std::string &b : currencies) {
            ASSERT_TRUE(rate(a, b)) << a << "/" << b;
            if (auto direct = quoted.find(a + b + "=X"); direct != quoted.end()) {
                // For EURUSD=X the currency must be USD.
                EXPECT_EQ(direct->second["currency"], b) << "a pair is priced in its second currency";
            }
            // Cross rates agree with the dollar legs within the simulation's drift (each walks on its
            // own around its level), far closer than a pair taken the wrong way round would.
            const double cross = *rate(a, b);
            const double viaDollar = *rate(a, "USD") * *rate("USD", b);
            // A pair at 0.85 taken the wrong way round would read 1.18, a ratio of about 1.38, and
            // fail.
            EXPECT_NEAR(cross / viaDollar, 1, 0.25) << a << "/" << b;
        }
    }
}

// The figures every screenshot and test shows must be of the order real instruments have.
TEST_F(MarketContract, MarketCapsVolumesAndRatiosAreOfPlausibleOrders)
{
    // Dollars per unit of each currency. The yen is quoted as yen per dollar and has to be
    // inverted: at 150 a yen is about 0.0067 dollars.
    std::map<std::string, double> toDollars = {{"USD", 1}};
    toDollars["EUR"] = get("/api/quote/" + encode("EURUSD=X"))["quote"]["regularMarketPrice"].get<double>();
    toDollars["GBP"] = get("/api/quote/" + encode("GBPUSD=X"))["quote"]["regularMarketPrice"].get<double>();
    toDollars["JPY"] = 1 / get("/api/quote/" + encode("USDJPY=X"))["quote"]["regularMarketPrice"].get<double>();
    // Pence prices; the company's figures are in pounds.
    toDollars["GBp"] = toDollars["GBP"];

    const Json coins = get("/api/quote/batch?symbols=BTC-USD,ETH-USD,SOL-USD,DOGE-USD")["quotes"];
    ASSERT_EQ(coins.size(), 4u);
    for (const Json &coin : coins) {
        const std::string symbol = coin["symbol"];
        const double cap = coin["marketCap"];
        // Bitcoin gets a band ten times higher than the other coins.
        EXPECT_GT(cap, symbol == "BTC-USD" ? 1e11 : 1e10) << symbol;
        EXPECT_LT(cap, symbol == "BTC-USD" ? 1e13 : 1e12) << symbol;
        EXPECT_LT(coin["averageDailyVolume3Month"].get<double>(), cap) << symbol << ": a day's trade below the cap";
    }

    for (const std::string &symbol : kStocks) {
        // Names the stock in each failure below, since most of these checks carry no message.
        SCOPED_TRACE(symbol);
        const Json q = get("/api/quote/" + encode(symbol))["quote"];
        // Some stocks lack the currency member, and those are treated as dollar quotes.
        const std::string currency = q.value("currency", "USD");
        ASSERT_TRUE(toDollars.count(currency)) << currency;
        const double price = q["regularMarketPrice"];
        const double cap = q["marketCap"];
        // Market caps come in the company's own currency, so they are converted before the common
        // limits apply.
        EXPECT_GT(cap * toDollars[currency], 5e9);
        EXPECT_LT(cap * toDollars[currency], 1e13);
        EXPECT_GT(q["averageDailyVolume3Month"].get<double>(), 1e5);
        EXPECT_LT(q["averageDailyVolume3Month"].get<double>(), 1e9);

        const Json summary = get("/api/quote/" + encode(symbol) + "/summary")["summary"];
        const Json &stats = summary["defaultKeyStatistics"];
        const Json &detail = summary["summaryDetail"];
        // Shares times the price in the major unit make the market cap: pence are a hundredth.
        const double unit = currency == "GBp" ? 100 : 1;
        if (const auto shares = number(stats, "sharesOutstanding")) {
            // At 6e9 shares and 2800 pence the product divided by 100 is 1.68e11 pounds.
            // Forgetting the unit would be off by a hundred, far beyond the one percent allowed.
            EXPECT_NEAR(*shares * price / unit / cap, 1, 0.01);
            EXPECT_GT(*shares, 1e8);
            EXPECT_LT(*shares, 5e10);
        }
        // Earnings and dividends per share are in the price's unit: P/E and yield agree with them.
        const auto eps = number(stats, "trailingEps");
        const auto pe = number(detail, "trailingPE");
        // Either figure may be absent for a stock, and the pair is compared only when both are
        // there: a price of 200 with earnings of 8 needs a P/E of 25.
        if (eps && pe) {
            EXPECT_NEAR(price / *eps / *pe, 1, 0.05);
        }
        // Both are rounded, so a tiny yield agrees only roughly; a hundredfold slip would not.
        const auto rate = number(detail, "dividendRate");
        const auto yield = number(detail, "dividendYield");
        if (rate && yield) {
            EXPECT_NEAR(*rate / price / *yield, 1, 0.3);
            // The yield is a fraction: a dividend of 1 on a price of 200 is 0.005. The same yield
            // written as 0.5 percent would fail here.
            EXPECT_LT(*yield, 0.1);
        }
        if (pe) {
            EXPECT_GT(*pe, 3);
            EXPECT_LT(*pe, 400);
        }
        // A summary without this module yields an empty object, for which number returns none, and
        // the check is skipped.
        if (const auto revenue = number(summary.value("financialData", Json::object()), "totalRevenue")) {
            EXPECT_GT(*revenue / cap, 0.01) << "price to sales below 100";
            EXPECT_LT(*revenue / cap, 20);
        }
        if (const auto book = number(stats, "priceToBook")) {
            EXPECT_GT(*book, 0.1);
            EXPECT_LT(*book, 100);
        }
        if (const auto average = number(detail, "fiftyDayAverage")) {
            EXPECT_NEAR(*average / price, 1, 0.5) << "moving averages in the price's unit";
        }
        if (const auto target = number(summary.value("financialData", Json::object()), "targetMeanPrice")) {
            EXPECT_NEAR(*target / price, 1, 0.6) << "targets in the price's unit";
        }
    }
}

TEST_F(MarketContract, SearchMatchesSymbolsAndNamesWithEitherNameSpelling)
{
    // The query begins with an encoded space and is in lower case, so it has to be trimmed and
    // matched regardless of case.
    const Json apple = get("/api/search?q=%20apple")["results"];
    ASSERT_FALSE(apple.empty());
    EXPECT_EQ(apple[0]["symbol"], "AAPL");
    EXPECT_EQ(apple[0]["shortname"], "Apple Inc.");
    EXPECT_EQ(get("/api/search?q=MSFT")["results"][0]["symbol"], "MSFT");

    // The next results cover the three ways names can be missing: no short name, no long name, and
    // neither.
    EXPECT_FALSE(get("/api/search?q=PLTR")["results"][0].contains("shortname"));
    EXPECT_FALSE(get("/api/search?q=EURUSD")["results"][0].contains("longname"));
    const Json copper = get("/api/search?q=HG%3DF")["results"][0];
    EXPECT_FALSE(copper.contains("shortname") || copper.contains("longname"));
    EXPECT_EQ(copper["quoteType"], "FUTURE");

    EXPECT_GT(get("/api/search?q=s")["results"].size(), 8u) << "enough results to fill the list";
    EXPECT_TRUE(get("/api/search?q=zzzzqq")["results"].empty());
}

TEST_F(MarketContract, MoversAreOrderedByTheDaysChangeAndVolume)
{
    const Json gainers = get("/api/movers?type=day_gainers&count=10")["items"];
    const Json losers = get("/api/movers?type=day_losers&count=10")["items"];
    const Json actives = get("/api/movers?type=most_actives&count=5")["items"];
    ASSERT_FALSE(gainers.empty());
    ASSERT_FALSE(losers.empty());
    // How many stocks rise depends on the day, so the count is only an upper limit here. Trading
    // volume always exists, so the most active list must be full.
    EXPECT_LE(gainers.size(), 10u);
    EXPECT_EQ(actives.size(), 5u);
    auto change = [](const Json &q) { return q["regularMarketChangePercent"].get<double>(); };
    for (std::size_t i = 0; i < gainers.size(); ++i) {
        EXPECT_GT(change(gainers[i]), 0);
        // Either name will do, but an item without both fails.
        EXPECT_TRUE(gainers[i].value("shortName", Json()).is_string()
                    || gainers[i].value("longName", Json()).is_string());
        if (i > 0) { // each list is one request: the prices in it are of one moment
            EXPECT_GE(change(gainers[i - 1]), change(gainers[i]));
        }
    }
    for (std::size_t i = 0; i < losers.size(); ++i) {
        EXPECT_LT(change(losers[i]), 0);
        if (i > 0) {
            // The order is the reverse of the gainers': the largest loss comes first.
            EXPECT_LE(change(losers[i - 1]), change(losers[i]));
        }
    }
    // Starting at one and looking back keeps an empty list from wrapping size() - 1 around.
    for (std::size_t i = 1; i < actives.size(); ++i)
        EXPECT_GE(actives[i - 1]["regularMarketVolume"].get<double>(), actives[i]["regularMarketVolume"].get<double>());
}

TEST_F(MarketContract, NewsHasMarketAndSymbolHeadlinesOfManyAges)
{
    const Json market = get("/api/news?q=stock%20market&limit=20")["items"];
    ASSERT_EQ(market.size(), 20u);
    const std::int64_t now = std::time(nullptr);
    // The starting values lie at the opposite ends, so the first headline replaces the youngest
    // age and any positive age replaces the oldest.
    std::int64_t youngest = INT64_MAX, oldest = 0;
    bool withoutPublisher = false;
    for (const Json &item : market) {
        for (const char *member : {"uuid", "title", "link"})
            EXPECT_TRUE(item[member].is_string()) << member;
        const std::int64_t age = now - item["providerPublishTime"].get<std::int64_t>();
        youngest = std::min(youngest, age);
        oldest = std::max(oldest, age);
        withoutPublisher |= !item.contains("publisher");
    }
    // Ages must reach from under an hour to over a day.
    EXPECT_LT(youngest, 3600);
    EXPECT_GT(oldest, 86400);
    EXPECT_TRUE(withoutPublisher);
    EXPECT_EQ(get("/api/news")["items"].size(), 20u) << "defaults: stock market, 20";

    const Json apple = get("/api/news?q=AAPL&limit=10")["items"];
    EXPECT_FALSE(apple.empty());
    // The limit is a ceiling; a ticker may have fewer headlines.
    EXPECT_LE(get("/api/news?q=AAPL&limit=4")["items"].size(), 4u);
    EXPECT_TRUE(get("/api/news?q=UBER&limit=10")["items"].empty()) << "a ticker without news";
}

TEST_F(MarketContract, ArticlesAreRichHostileOrUnavailable)
{
    // Fetches the article behind each headline of one large list, so that readable and unavailable
    // ones both turn up.
    const Json items = get("/api/news?limit=100")["items"];
    std::set<std::string> reasons;
    bool readable = false;
    for (const Json &item : items) {
        const Json answer = get("/api/news/article/" + item["uuid"].get<std::string>());
        EXPECT_EQ(answer["item"]["uuid"], item["uuid"]);
        const Json &article = answer["article"];
        // An article that cannot be read is still a 200 answer with its headline; "ok" is false
        // and a reason takes the place of the text.
        if (!article["ok"].get<bool>()) {
            reasons.insert(article["reason"].get<std::string>());
            continue;
        }
        readable = true;
        const std::string html = article["contentHtml"];
        EXPECT_GT(article["length"].get<int>(), 500);
        // Each readable article must contain all of these elements, not just the articles taken
        // together.
        for (const char *element : {"<p", "<h2", "<h3", "<a href=\"https", "<ul", "<ol", "<li", "<blockquote",
                                    "<figure", "<figcaption", "<img", "<pre", "<code", "<hr"})
            EXPECT_NE(html.find(element), std::string::npos) << element;
        // The test requires this markup to arrive in the answer, so a service that stripped it
        // would fail.
        for (const char *hostile :
             {"<script", "onclick=", "javascript:", "<iframe", "<form", "<style", "onerror=", "style=\""})
            EXPECT_NE(html.find(hostile), std::string::npos) << hostile;
    }
    EXPECT_TRUE(readable);
    EXPECT_TRUE(reasons.contains("fetch"));
    EXPECT_GE(reasons.size(), 2u) << "a reason other than fetch";
}

// A request that must be refused, with the status it must get.
struct ErrorCase
{
    std::string path;
    int status;
};

class MarketErrors : public MarketContract, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(MarketErrors, AnswerAJsonErrorWithTheRightStatus)
{
    // The status, content type and object checks happen inside get; only the message is left to
    // test here.
    const Json body = get(GetParam().path, GetParam().status);
    EXPECT_TRUE(body["error"].is_string());
    EXPECT_FALSE(body["error"].get<std::string>().empty());
}

// An unknown symbol, article or path gives 404, while a missing or unusable parameter gives 400.
// The bytes FF FE never occur in UTF-8, yet the refusal that echoes them must still be valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MarketErrors,
    ::testing::Values(ErrorCase{"/api/quote/NOSUCH", 404}, ErrorCase{"/api/quote/NOSUCH/chart?range=1mo", 404},
                      ErrorCase{"/api/quote/NOSUCH/summary", 404}, ErrorCase{"/api/quote/AAPL/chart?range=2w", 400},
                      ErrorCase{"/api/quote/AAPL/chart", 400}, ErrorCase{"/api/quote/batch", 400},
                      ErrorCase{"/api/search", 400}, ErrorCase{"/api/movers?type=day_winners", 400},
                      ErrorCase{"/api/movers?type=day_gainers&count=ten", 400},
                      ErrorCase{"/api/movers?type=%FF%FE", 400}, // echoed text that is not UTF-8
                      ErrorCase{"/api/news?limit=0", 400}, ErrorCase{"/api/news/article/no-such-uuid", 404},
                      ErrorCase{"/api/nothing-here", 404}));

} // namespace
} // namespace veltroa::devservice::testing

namespace veltroa::devservice::testing {
namespace {

// Stocks and indices send their day charts for the sessions only, the latest first begun; crypto
// trades round the clock. The last point is the live price, whatever the hour.
TEST(MarketSessions, DayChartsOfStocksAndIndicesHoldOnlyTheirSessions)
{
    const struct
    {
        const char *what;
        std::int64_t now;
        const char *path;
        std::size_t days;
        bool sessionsOnly;
    } cases[] = {
        // Tuesday 2026-11-24 15:00 UTC, half an hour into the New York session.
        {"AAPL, 5 days", 1795532400, "/api/quote/AAPL/chart?range=5d", 5, true},
        {"S&P 500, today so far", 1795532400, "/api/quote/%5EGSPC/chart?range=1d", 1, true},
        // The same Tuesday 10:00 UTC, before the session: the day is Monday's.
        {"AAPL before the open", 1795514400, "/api/quote/AAPL/chart?range=1d", 1, true},
        // Saturday 2026-11-28 12:00 UTC: Friday's session.
        {"AAPL on a Saturday", 1795867200, "/api/quote/AAPL/chart?range=1d", 1, true},
        {"Bitcoin, 5 days", 1795532400, "/api/quote/BTC-USD/chart?range=5d", 5, false},
    };
    for (const auto &c : cases) {
        // The clock is fixed when the process starts, so each case needs a service of its own.
        ServiceProcess service({"--time", std::to_string(c.now)});
        const Json points = parse(service.client()->Get(c.path))["points"];
        ASSERT_GE(points.size(), 2u) << c.what;
        std::set<std::int64_t> days;
        bool night = false;
        // The loop stops before the last point, which is the live price and may lie outside a
        // session, as on the Saturday.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const std::int64_t t = points[i]["t"].get<std::int64_t>();
            const std::int64_t day = t / 86400;
            // Minutes since midnight UTC: 870 is 14:30 and 1260 is 21:00, the New York session in
            // winter time. The timestamp 1795532400 leaves 54000 seconds, which is minute 900 and
            // inside it.
            const std::int64_t minute = (t % 86400) / 60;
            days.insert(day);
            night |= minute < 870 || minute >= 1260;
            if (c.sessionsOnly) {
                EXPECT_TRUE(minute >= 870 && minute < 1260) << c.what << " at " << t;
                // Day 0 of the epoch was a Thursday, so adding 4 makes Sunday 0 and Saturday 6.
                // Day 20781 gives 2, the Tuesday of the cases above.
                EXPECT_NE((day + 4) % 7, 0) << c.what << ": no Sunday";
                EXPECT_NE((day + 4) % 7, 6) << c.what << ": no Saturday";
            }
        }
        EXPECT_EQ(days.size(), c.days) << c.what;
        // This works both ways: a session chart may have no night points, and the Bitcoin chart
        // must have some.
        EXPECT_EQ(night, !c.sessionsOnly) << c.what;
        EXPECT_EQ(points.back()["t"].get<std::int64_t>(), c.now) << c.what << ": ends at the live price";
    }
}

TEST(MarketDeterminism, TheSameSeedAndClockGiveTheSameMarketAndAnotherSeedAnother)
{
    // Tuesday 2026-11-24 15:00 UTC, inside the United States session.
    auto firstAnswers = [](const std::string &seed) {
        ServiceProcess service({"--seed", seed, "--time", "1795532400"});
        auto client = service.client();
        return std::make_pair(parse(client->Get("/api/quote/batch?symbols=AAPL,%5ETNX,EURUSD%3DX")),
                              parse(client->Get("/api/quote/AAPL/chart?range=5d")));
    };
    const auto a = firstAnswers("11");
    const auto b = firstAnswers("11");
    const auto c = firstAnswers("12");
    ASSERT_EQ(a.first["quotes"].size(), 3u);
    // Compares the quotes and the chart together; for the other seed a difference in the quotes is
    // enough.
    EXPECT_EQ(a, b);
    EXPECT_NE(a.first, c.first);
    // The quote carries the time given on the command line to the second, and the session state
    // follows from it.
    EXPECT_EQ(a.first["quotes"][0]["regularMarketTime"], 1795532400);
    EXPECT_EQ(a.first["quotes"][0]["marketState"], "REGULAR");
}

} // namespace
} // namespace veltroa::devservice::testing
