// SPDX-License-Identifier: Apache-2.0
#include "service/records.h"

#include <gtest/gtest.h>

namespace veltroa::service {
namespace {

// Checks how decoded JSON becomes typed records, and how URI components and new holdings are
// written. Literals mostly go through this strict parse, which throws on bad text; the hostile
// values go through parseJson, which also accepts numbers beyond double range. The readers report
// no errors, so a value of the wrong type shows up as an empty optional, a null field, a default
// or a left-out entry. The tests share no state.
Json parse(const char *text)
{
    return Json::parse(text);
}

TEST(ReadSummaryNumber, AcceptsNumbersAndRawObjectsOnly)
{
    // The number is taken bare or from "raw", and must be a JSON number in both places: the text
    // "12.5" is not converted, and "fmt" does not stand in for a missing "raw".
    const struct
    {
        const char *json;
        std::optional<double> expected;
    } cases[] = {
        {"12.5", 12.5},
        {"0", 0.0},
        {R"({"raw": 3e9, "fmt": "3B"})", 3e9},
        {R"({"raw": "3"})", std::nullopt},
        {R"({"fmt": "3B"})", std::nullopt},
        {R"("12.5")", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readSummaryNumber(parse(c.json)), c.expected) << c.json;
    // A default-constructed Json is null, the same value as the "null" row but made without
    // parsing.
    EXPECT_EQ(readSummaryNumber(Json()), std::nullopt);
}

TEST(ReadQuote, KeepsMissingNullAndPresentApart)
{
    const Quote quote = readQuote(parse(R"({"symbol":"AAPL","shortName":"","regularMarketPrice":190.5,
        "regularMarketChange":null,"regularMarketChangePercent":"1.2","longName":null,"currency":7})"));
    EXPECT_EQ(quote.symbol, u"AAPL");
    // An empty name is still a present value; an empty optional would not compare equal here.
    EXPECT_EQ(quote.shortName, QString::fromUtf16(u""));
    EXPECT_EQ(quote.longName, std::nullopt);
    EXPECT_EQ(quote.currency, std::nullopt);
    EXPECT_EQ(quote.regularMarketPrice, Field<double>(190.5));
    // A field has three states: null in the answer gives isNull, an absent member gives isMissing,
    // and the text "1.2" where a number belongs counts as null.
    EXPECT_TRUE(quote.regularMarketChange.isNull());
    EXPECT_TRUE(quote.regularMarketChangePercent.isNull()) << "a value of another type has no usable value";
    EXPECT_TRUE(quote.regularMarketOpen.isMissing());
    EXPECT_FALSE(quote.regularMarketOpen.isNull());
}

TEST(ReadQuoteSummary, ReadsModulesAndTreatsMissingModulesAsEmpty)
{
    // Numbers come in both forms on purpose: targetMeanPrice and fullTimeEmployees are wrapped in
    // "raw", numberOfAnalystOpinions is bare, and both forms must read alike.
    const QuoteSummary summary = readQuoteSummary(parse(R"({
        "financialData": {"targetMeanPrice": {"raw": 210.0, "fmt": "210.00"}, "numberOfAnalystOpinions": 41,
                          "ebitda": "lots"},
        "assetProfile": {"sector": "Technology", "fullTimeEmployees": {"raw": 161000}, "website": 5},
        "summaryDetail": "not a module",
        "recommendationTrend": {"trend": [{"strongBuy": 11, "buy": {"raw": 21}, "hold": 6}, {"strongBuy": 99}]}
    })"));
    EXPECT_EQ(summary.financialData.targetMeanPrice, 210.0);
    EXPECT_EQ(summary.financialData.numberOfAnalystOpinions, 41.0);
    EXPECT_EQ(summary.financialData.ebitda, std::nullopt);
    EXPECT_EQ(summary.assetProfile.sector, QString::fromUtf16(u"Technology"));
    EXPECT_EQ(summary.assetProfile.fullTimeEmployees, 161000.0);
    EXPECT_EQ(summary.assetProfile.website, std::nullopt);
    // A module that is text and one that is absent both read as a record of empty members, so
    // callers need no check for the module itself.
    EXPECT_EQ(summary.summaryDetail.marketCap, std::nullopt);
    EXPECT_EQ(summary.defaultKeyStatistics.beta, std::nullopt);
    ASSERT_TRUE(summary.recommendationTrend.trend);
    // The first entry is the one used: 11, not the 99 of the second.
    EXPECT_EQ(summary.recommendationTrend.trend->strongBuy, 11);
    EXPECT_EQ(summary.recommendationTrend.trend->buy, 21);
    EXPECT_EQ(summary.recommendationTrend.trend->hold, 6);
    // Counts are plain numbers rather than optionals, so a missing one reads as 0.
    EXPECT_EQ(summary.recommendationTrend.trend->sell, 0);
    // An empty list gives no trend at all, which keeps "no data" apart from a trend of zeros.
    EXPECT_FALSE(readQuoteSummary(parse(R"({"recommendationTrend":{"trend":[]}})")).recommendationTrend.trend);
}

TEST(ReadQuoteSummary, ExDividendDateInSecondsOrMillisecondsIsTheSameInstant)
{
    // One instant given twice: bare in seconds, and wrapped in "raw" in milliseconds, a thousand
    // times as large. Both must come out in seconds.
    const auto seconds = readQuoteSummary(parse(R"({"summaryDetail":{"exDividendDate":1710460800}})"));
    const auto millis = readQuoteSummary(parse(R"({"summaryDetail":{"exDividendDate":{"raw":1710460800000}}})"));
    EXPECT_EQ(seconds.summaryDetail.exDividendSeconds(), 1710460800.0);
    EXPECT_EQ(millis.summaryDetail.exDividendSeconds(), 1710460800.0);
}

TEST(ReadChartPoints, LeavesOutPointsWithoutAFiniteCloseAndKeepsOrder)
{
    Json points = parse(R"([{"t":1,"c":10},{"t":2,"c":null},{"t":3},{"t":4,"c":"5"},7,{"t":5,"c":11.5,"v":1}])");
    // Infinity is pushed as a value because the strict parse would throw on text such as 1e999.
    points.push_back(Json{{"t", 6}, {"c", std::numeric_limits<double>::infinity()}});
    const QList<ChartPoint> read = readChartPoints(points);
    // Seven entries go in and two come out: a null, missing, textual or infinite close drops the
    // point, and so does an entry that is not an object.
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].t, 1);
    EXPECT_EQ(read[0].c, 10);
    EXPECT_EQ(read[1].t, 5);
    EXPECT_EQ(read[1].c, 11.5);
}

TEST(ReadHoldings, KeepsTheTextFormOfTheId)
{
    // 9007199254740993 is 2^53 + 1 and 18446744073709551615 is 2^64 - 1. Going through double
    // would round both, and the id would then name another holding.
    const QList<Holding> holdings = readHoldings(parse(R"([
        {"id":"h-1","symbol":"AAPL","shares":2.5,"costBasis":100},
        {"id":9007199254740993,"symbol":"MSFT"},
        {"id":18446744073709551615},
        {"id":-42},
        {"id":2.5},
        {"id":null,"shares":"2"}])"));
    // No entry is dropped: a missing symbol or a null id leaves a default in the record instead.
    ASSERT_EQ(holdings.size(), 6);
    EXPECT_EQ(holdings[0].id, u"h-1");
    EXPECT_EQ(holdings[0].shares, 2.5);
    EXPECT_EQ(holdings[1].id, u"9007199254740993");
    EXPECT_EQ(holdings[2].id, u"18446744073709551615");
    EXPECT_EQ(holdings[3].id, u"-42");
    EXPECT_EQ(holdings[4].id, u"2.5");
    EXPECT_EQ(holdings[5].id, QString());
    // Shares given as the text "2" are not converted.
    EXPECT_EQ(holdings[5].shares, std::nullopt);
}

TEST(ReadUserAccount, KeepsTheWholeObjectInItsOrder)
{
    // The id stands between name and email, and "extra" is a member the checks on single fields do
    // not touch, so a sorted or filtered copy would fail the comparison of raw.
    const UserAccount user = readUserAccount(parse(R"({"name":"Ada","id":7,"email":"ada@example.com","extra":[1]})"));
    EXPECT_EQ(user.email, u"ada@example.com");
    EXPECT_EQ(user.name, QString::fromUtf16(u"Ada"));
    EXPECT_EQ(compactJson(user.raw), R"({"name":"Ada","id":7,"email":"ada@example.com","extra":[1]})");
}

TEST(ReadNewsArticle, OkOnlyWhenTrue)
{
    EXPECT_TRUE(
        readNewsArticle(parse(R"({"item":{"uuid":"u1"},"article":{"ok":true,"contentHtml":"<p>x</p>"}})")).article.ok);
    // Nothing but the boolean true counts: 1 and "true" are refused, and a null or absent article
    // reads as not ok.
    for (const char *answer : {R"({"article":{"ok":1}})", R"({"article":{"ok":"true"}})", R"({"article":null})", "{}"})
        EXPECT_FALSE(readNewsArticle(parse(answer)).article.ok) << answer;
    // A failed article still delivers its item and the reason, so there is a title to show beside
    // the failure.
    const NewsArticle failed =
        readNewsArticle(parse(R"({"item":{"uuid":"u1","title":"T"},"article":{"ok":false,"reason":"fetch"}})"));
    EXPECT_EQ(failed.item.uuid, u"u1");
    EXPECT_EQ(failed.article.reason, QString::fromUtf16(u"fetch"));
}

// Every reader on every kind of value: no crash, and the record's default.
TEST(Readers, SurviveHostileValues)
{
    // Builds 400 nested objects around a single 1, which is deep but must still be within what
    // parseJson accepts.
    std::string deep;
    for (int i = 0; i < 400; ++i)
        deep += R"({"quote":)";
    deep += "1" + std::string(400, '}');
    // Beside plain values of each kind, the rows put wrong types under names the readers look for,
    // and numbers at the edges: 18446744073709551616 is one more than an unsigned 64-bit integer
    // holds.
    const std::string hostile[] = {
        "null",
        "true",
        "0",
        "-1e308",
        "123456789012345678901234567890",
        "\"text\"",
        "[]",
        "{}",
        "[null,1,\"x\",[],{}]",
        R"({"symbol":[],"shortName":{},"regularMarketPrice":[1],"t":"1","c":{},"id":{},"trend":"x"})",
        R"([{"symbol":1,"shares":true,"costBasis":null,"id":[1,2]}])",
        R"({"financialData":[],"assetProfile":1,"recommendationTrend":{"trend":[null]}})",
        R"({"item":[],"article":"ok","user":{"email":{"x":1}}})",
        R"([{"t":1e308,"c":-1.7976931348623157e308},{"t":-0,"c":5e-324}])",
        R"({"raw":18446744073709551616})",
        deep,
    };
    for (const std::string &text : hostile) {
        const auto parsed = parseJson(QByteArray::fromStdString(text));
        // A row that failed to parse would test no reader, so it stops the test.
        ASSERT_TRUE(parsed) << text;
        const Json &value = *parsed;
        // The results are dropped: the check is that each call returns without throwing.
        readQuote(value);
        readQuotes(value);
        readChartPoints(value);
        readQuoteSummary(value);
        readSearchResults(value);
        readNewsItems(value);
        readNewsArticle(value);
        readTokenResponse(value);
        readWatchlistEntries(value);
        readHoldings(value);
        readSummaryNumber(value);
        for (const ChartPoint &point : readChartPoints(value))
            EXPECT_TRUE(std::isfinite(point.c));
        EXPECT_EQ(readQuote(Json("text")).symbol, QString());
    }
    // Beyond the range of a double the member reads as not finite, and the rest of the record stands.
    const auto outOfRange = parseJson(R"({"symbol":"A","marketCap":1e400,"regularMarketPrice":2.5})");
    ASSERT_TRUE(outOfRange);
    const Quote quote = readQuote(*outOfRange);
    EXPECT_EQ(quote.symbol, QStringLiteral("A"));
    // A missing or null member would give the fallback 0, which is finite, so this also shows that
    // the member has a value.
    EXPECT_FALSE(std::isfinite(quote.marketCap.valueOr(0)));
    EXPECT_EQ(quote.regularMarketPrice.valueOr(0), 2.5);
}

TEST(EncodeUriComponent, EscapesAllButTheUnreservedSet)
{
    // Non-ASCII text is escaped byte by byte in UTF-8: é becomes the two bytes C3 A9 and € the
    // three bytes E2 82 AC. A space becomes %20, not "+".
    const struct
    {
        QString in;
        const char16_t *out;
    } cases[] = {
        {QStringLiteral("^GSPC"), u"%5EGSPC"},
        {QStringLiteral("CL=F"), u"CL%3DF"},
        {QStringLiteral("BTC-USD"), u"BTC-USD"},
        {QStringLiteral("stock market"), u"stock%20market"},
        {QStringLiteral("AZaz09-_.!~*'()"), u"AZaz09-_.!~*'()"},
        {QStringLiteral("a+b&c/d?e#f%g,h"), u"a%2Bb%26c%2Fd%3Fe%23f%25g%2Ch"},
        {QStringLiteral("caf\u00e9 \u20ac"), u"caf%C3%A9%20%E2%82%AC"},
        {QString(), u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeUriComponent(c.in), QString::fromUtf16(c.out)) << c.in.toStdString();
}

TEST(NewHoldingJson, WritesMembersInOrderAndLeavesOutABlankNote)
{
    // A note of two blanks counts as no note, so the member is absent rather than empty.
    NewHolding holding{QStringLiteral("AAPL"), 2.5, 100, QStringLiteral("2024-03-15T00:00:00.000Z"),
                       QStringLiteral("  ")};
    EXPECT_EQ(compactJson(newHoldingJson(holding)),
              R"({"symbol":"AAPL","shares":2.5,"costBasis":100,"purchasedAt":"2024-03-15T00:00:00.000Z"})");
    // The blanks around a real note are trimmed, while the one inside it stays.
    holding.notes = QStringLiteral(" long term ");
    EXPECT_EQ(
        compactJson(newHoldingJson(holding)),
        R"({"symbol":"AAPL","shares":2.5,"costBasis":100,"purchasedAt":"2024-03-15T00:00:00.000Z","notes":"long term"})");
}

} // namespace
} // namespace veltroa::service
