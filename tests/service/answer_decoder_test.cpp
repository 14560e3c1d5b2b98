// SPDX-License-Identifier: Apache-2.0
// The fast answer decoder against the reference reader (parseJson and the readers of records.h):
// on hand-made bodies that probe each rule, on the stand-in service's real answers, and on many
// bodies mutated from them, every result must be the same, error text and sign of zero included.
#include "service/answer_decoder.h"

#include "host/http_client.h"
#include "support/dev_service_process.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace veltroa::service {
namespace {

// Doubles as hexadecimal floats, so that -0 and 0, or two neighbouring doubles, differ.
std::string show(double value)
{
    // The longest double in this form, such as -0x1.fffffffffffffp+1023, takes 24 characters, so
    // nothing is cut off. Negative zero gives -0x0p+0 and zero 0x0p+0, which an == on the doubles
    // would call equal.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

std::string show(const Field<double> &field)
{
    // The value is read last, once the field is known to be neither missing nor null, and those
    // two states get different words so that mixing them up counts as a difference.
    return field.isMissing() ? std::string("missing") : field.isNull() ? std::string("null") : show(field.value());
}

std::string show(const QString &text)
{
    // The quotation marks keep a text apart from the bare words used for other states: the text
    // none shows as "none" in quotes, an absent text as none without them.
    return '"' + text.toStdString() + '"';
}

std::string show(const std::optional<QString> &text)
{
    return text ? show(*text) : std::string("none");
}

std::string show(const ChartPoint &point)
{
    return show(point.t) + ',' + show(point.c);
}

// Results are compared through this text, so a member left out of the two lists below is not
// compared at all. Each member has a fixed place, so a value that lands in the wrong member shows
// up as a difference too.
std::string show(const Quote &quote)
{
    std::string out = show(quote.symbol);
    for (const auto *text : {&quote.shortName, &quote.longName, &quote.currency, &quote.exchange, &quote.marketState})
        out += ' ' + show(*text);
    for (const auto *field : {&quote.regularMarketPrice, &quote.regularMarketChange, &quote.regularMarketChangePercent,
                              &quote.regularMarketOpen, &quote.regularMarketPreviousClose, &quote.regularMarketDayLow,
                              &quote.regularMarketDayHigh, &quote.regularMarketVolume, &quote.averageDailyVolume3Month,
                              &quote.fiftyTwoWeekLow, &quote.fiftyTwoWeekHigh, &quote.marketCap, &quote.trailingPE,
                              &quote.forwardPE, &quote.dividendYield})
        out += ' ' + show(*field);
    return out;
}

// The overloads for the items have to stand above this template. The call inside it finds later
// ones only through argument-dependent lookup, which does not see into the unnamed namespace.
template <typename T>
std::string show(const QList<T> &list)
{
    std::string out = "[";
    // Each item ends with a semicolon, so an empty list gives [] and a list with one item of empty
    // text would still give [;].
    for (const T &item : list)
        out += show(item) + ';';
    return out + ']';
}

template <typename T>
std::string show(const ServiceResult<AnswerMember<T>> &result)
{
    // A failure without a message shows as the bare prefix, which still differs from every
    // successful result.
    if (!result)
        return "malformed: " + displayMessage(result.failure()).value_or(QString()).toStdString();
    // The value is written even when the member is absent, so what a decoder leaves in it by
    // default must agree as well.
    return std::string(result->answerIsObject ? "object" : "not an object") + (result->found ? " found " : " absent ")
        + show(result->value);
}

// Each decoder, as the client calls it, against the reference way on the same body. Returns
// how many of the decoders took the body the fast way.
int expectSameAsReference(const QByteArray &body)
{
    // The reader's result is dereferenced at once here, whereas the same readers are asked for
    // has_value with AnswerPath::Fast below, where an empty result means that the body was left to
    // the reference way.
    const auto reference = [&](auto read) { return show(*read(body, AnswerPath::Reference)); };
    EXPECT_EQ(show(decodeChartAnswer(body)), reference(readChartAnswer)) << body.left(300).toStdString();
    EXPECT_EQ(show(decodeQuoteAnswer(body)), reference(readQuoteAnswer)) << body.left(300).toStdString();
    // The list reader serves two decoders and needs the member's name: "quotes" for the quotes
    // answer and "items" for the movers answer.
    const auto quotesReference = [&](const char *member) {
        return show(*readQuotesAnswer(body, member, AnswerPath::Reference));
    };
    EXPECT_EQ(show(decodeQuotesAnswer(body)), quotesReference("quotes")) << body.left(300).toStdString();
    EXPECT_EQ(show(decodeMoversAnswer(body)), quotesReference("items")) << body.left(300).toStdString();
    // The decoders called above give the same result whichever way they took, so the fast way is
    // asked directly. The sum runs from 0 to 4.
    return int(readChartAnswer(body, AnswerPath::Fast).has_value())
        + int(readQuoteAnswer(body, AnswerPath::Fast).has_value())
        + int(readQuotesAnswer(body, "quotes", AnswerPath::Fast).has_value())
        + int(readQuotesAnswer(body, "items", AnswerPath::Fast).has_value());
}

// Repeats open and close around one leaf: a depth of 2 with brackets and an empty leaf gives [[]],
// and with {"quote": and the leaf 1 it gives {"quote":{"quote":1}}.
QByteArray nested(int depth, const char *open, const char *leaf, const char *close)
{
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += leaf;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

struct BodyCase
{
    // Put into the failure trace, since the comparisons themselves sit in a helper shared by all
    // cases.
    const char *name;
    QByteArray body;
    // Whether the fast way reads it (false: it is left to the reference way).
    bool fast;
};

const QList<BodyCase> &bodyCases()
{
    // The outer object counts as a level: kMaxJsonDepth - 1 arrays inside it reach the limit
    // exactly, and kMaxJsonDepth arrays pass it by one. The case with a null byte gives its
    // length, because a plain literal would end at that byte: {"points":[]} is 13 bytes, and 15
    // takes in the null and the brace after it.
    static const QList<BodyCase> cases = {
        {"points of every kind",
         R"({"points":[{"t":1,"c":2.5},{"t":-0,"c":-0.0},{"c":1,"t":2},{"t":"1","c":1},{"t":1},{"t":null,"c":1},)"
         R"([1,2],3,"x",null,{"t":1e308,"c":-1e-320},{"t":9007199254740993,"c":18446744073709551615},)"
         R"({"t":-9223372036854775808,"c":1E+2},{"t":0.1,"c":1.7976931348623157e308}]})",
         true},
        {"repeated members: the last counts",
         R"({"points":[],"points":[{"t":1,"c":1,"t":5,"c":"x"},)"
         R"({"t":"a","t":3,"c":4}],"quote":{"symbol":"A","symbol":7}})",
         true},
        {"quote with every member kind",
         R"({"quote":{"symbol":"^GSPC","shortName":"S&P 500","longName":null,"currency":5,"exchange":"SNP",)"
         R"("marketState":"REGULAR","regularMarketPrice":6129.12,"regularMarketChange":null,)"
         R"("regularMarketChangePercent":"0.47","regularMarketOpen":{"raw":1},"regularMarketDayLow":[],)"
         R"("regularMarketDayHigh":true,"regularMarketVolume":3900000000,"marketCap":-0,"trailingPE":-0.0,)"
         R"("dividendYield":1e-400,"unknown":{"deep":[[[]]]}}})",
         true},
        {"quotes and movers lists",
         R"({"quotes":[{"symbol":"A","regularMarketPrice":1},null,7,{"symbol":null},)"
         R"({}],"items":[{"symbol":"\u00e9\ud83d\ude00\n\"x\"","forwardPE":2}]})",
         true},
        {"members of the wrong kind", R"({"points":{"t":1,"c":1},"quote":[],"quotes":{},"items":"x"})", true},
        {"an array for an answer", R"([{"points":[{"t":1,"c":1}]}])", true},
        {"a bare number for an answer", "42", true},
        {"escaped and raw text in keys", R"({"po\u0069nts":[{"\u0074":1,"c":2}],"quote":{"sym\u0000bol":"x"}})", true},
        {"white space everywhere", " \t\r\n{ \"points\" : [ { \"t\" : 1 , \"c\" : 2 } ] } \n", true},
        {"nested as deep as allowed in arrays", "{\"points\":" + nested(kMaxJsonDepth - 1, "[", "", "]") + "}", true},
        {"a number beyond double range", R"({"points":[{"t":1,"c":1e400},{"t":2,"c":3}],"quote":{"marketCap":-1e999}})",
         false},
        {"an integer beyond 64 bits", R"({"points":[{"t":123456789012345678901234567890,"c":1}]})", false},
        {"invalid UTF-8", "{\"quote\":{\"symbol\":\"A\xff\xfe\",\"shortName\":\"\xc3\"}}", false},
        {"a UTF-8 surrogate", "{\"quote\":{\"symbol\":\"\xed\xa0\x80\"}}", false},
        {"a lone surrogate escape", R"({"quote":{"symbol":"\ud800"}})", false},
        {"a reversed surrogate pair", R"({"quote":{"symbol":"\udc00\ud800"}})", false},
        {"a byte-order mark", "\xef\xbb\xbf{\"points\":[{\"t\":1,\"c\":1}]}", false},
        {"nested one level too deep", "{\"points\":" + nested(kMaxJsonDepth, "[", "", "]") + "}", false},
        {"objects nested to the limit", nested(kMaxJsonDepth, "{\"quote\":", "1", "}"), false},
        {"a null byte after the answer", QByteArray("{\"points\":[]}\0{", 15), false},
        {"text after the answer", R"({"points":[]} {})", false},
        {"a trailing comma", R"({"points":[{"t":1,"c":1},]})", false},
        {"a leading zero", R"({"points":[{"t":01,"c":1}]})", false},
        {"a bare minus sign", R"({"points":[{"t":-,"c":1}]})", false},
        {"an unquoted word", R"({"points":[{"t":NaN,"c":1}]})", false},
        {"a raw control character in text", "{\"quote\":{\"symbol\":\"a\x01\"}}", false},
        {"an invalid escape", R"({"quote":{"symbol":"\x41"}})", false},
        {"cut off", R"({"points":[{"t":1,"c":)", false},
        {"empty", "", false},
        {"only white space", " \n", false},
    };
    return cases;
}

TEST(AnswerDecoder, ReadsEveryProbeAsTheReferenceReaderDoes)
{
    for (const BodyCase &probe : bodyCases()) {
        SCOPED_TRACE(probe.name);
        // Results must agree for every probe. The fast flag only settles which way produced them,
        // so a decoder that gave up the fast way without need would fail here even with correct
        // results.
        const int fast = expectSameAsReference(probe.body);
        // Either every decoder takes the body the fast way or none does.
        EXPECT_EQ(fast, probe.fast ? 4 : 0);
    }
}

// Expected values are written out here instead of taken from the reference way, so a mistake that
// both ways share is noticed too.
TEST(AnswerDecoder, KeepsTheRulesOfTheReaders)
{
    // Points without a number for t and c, or with one beyond double range, are dropped.
    for (const QByteArray &body : {QByteArray(R"({"points":[{"t":1,"c":2},{"t":2},{"t":"3","c":3},)"
                                              R"({"c":5,"t":5},{"t":6,"c":6,"c":null}]})"),
                                   QByteArray(R"({"points":[{"t":1,"c":2},{"t":4,"c":1e999},{"t":5,"c":5}]})")}) {
        // In the first body the second point lacks c, the third has text for t, and the last one's
        // repeated c ends as null; the fourth counts although c comes before t. In the second body
        // only 1e999 costs a point. Both leave (1, 2) and (5, 5).
        const auto decoded = decodeChartAnswer(body);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(show(decoded->value), show(QList<ChartPoint>{{1, 2}, {5, 5}})) << body.toStdString();
    }
    // Unlike a chart point, a quote keeps a number beyond double range, as an infinity of its
    // sign. A member with text in place of a number reads as null, and only one that is not there
    // at all reads as missing.
    const auto quote = decodeQuoteAnswer(R"({"quote":{"marketCap":-1e999,"trailingPE":null,"forwardPE":"1"}})");
    ASSERT_TRUE(quote);
    EXPECT_EQ(show(quote->value.marketCap), show(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(quote->value.trailingPE.isNull());
    EXPECT_TRUE(quote->value.forwardPE.isNull());
    EXPECT_TRUE(quote->value.dividendYield.isMissing());
    EXPECT_EQ(quote->value.shortName, std::nullopt);
}

TEST(AnswerDecoder, RefusesAnswersNestedBeyondTheLimit)
{
    // The object around the arrays is the first level, so this body has exactly kMaxJsonDepth
    // levels and must still be read.
    const auto atLimit = decodeChartAnswer("{\"points\":" + nested(kMaxJsonDepth - 1, "[", "", "]") + "}");
    ASSERT_TRUE(atLimit);
    EXPECT_TRUE(atLimit->found);
    const auto beyond = decodeChartAnswer("{\"points\":" + nested(kMaxJsonDepth, "[", "", "]") + "}");
    // A fatal check, because failure() below may only be asked of a result that failed.
    ASSERT_FALSE(beyond);
    EXPECT_EQ(displayMessage(beyond.failure()),
              u"JSON nested deeper than " + QString::number(kMaxJsonDepth) + u" levels");
}

// The stand-in's answers, as the HTTP client hands them over.
class StandInAnswers : public ::testing::Test
{
protected:
    // The process is started once for the whole suite and shared by its tests. They check
    // isRunning first, since a failed start is not reported here.
    static void SetUpTestSuite() { s_service = new test::DevServiceProcess; }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    // Sends one request and waits until it is answered, for 30 seconds at most. A failed request
    // gives an empty body, which callers have to check for; the HTTP status is not looked at, so
    // the body of an error answer is returned like any other.
    QByteArray fetch(const QString &path)
    {
        host::NetworkHttpClient http(host::HttpAllowList({s_service->origin()}));
        QByteArray body;
        bool answered = false;
        // The callback writes to body and answered by reference and must not run after they are
        // gone. The context is declared after both and is therefore destroyed before them.
        QObject context;
        host::HttpRequest request;
        request.url = s_service->origin() + path;
        http.send(request, &context, [&](host::HttpResult result) {
            if (auto *response = std::get_if<host::HttpResponse>(&result))
                body = response->body;
            // Set for failures as well, so a refused connection ends the wait at once instead of
            // using up the time limit.
            answered = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return answered; }, 30'000)) << path.toStdString();
        return body;
    }

    static inline test::DevServiceProcess *s_service = nullptr;
};

// Returns count bodies, each made from a fresh copy of the seed by up to three random edits. The
// generator is passed by reference and moves on, so a later call gives different bodies, and
// changing the number or order of draws changes all bodies that follow.
QList<QByteArray> mutations(const QByteArray &seed, int count, std::mt19937 &random)
{
    // Pieces that aim at the rules of the probes: numbers outside double range, a lone surrogate
    // escape, a byte that is not UTF-8, and brackets and quotation marks that upset the structure.
    static const QByteArray kTokens[] = {"-0",     "1e400", "-1e400", "null", "\"\\ud800\"", "\xff", "[",
                                         "]",      "{",     "}",      ",",    ":",           "\"",   "\\",
                                         "1e-400", "\"t\"", "\"c\"",  "true", "0.1",         " ",    "\"points\""};
    QList<QByteArray> bodies;
    for (int i = 0; i < count; ++i) {
        QByteArray body = seed;
        const int edits = 1 + int(random() % 3);
        // An earlier edit can empty the body, and the remainder by its size below would then
        // divide by zero.
        for (int e = 0; e < edits && !body.isEmpty(); ++e) {
            // From 0 to size - 1, so an insertion lands before some byte and never after the last
            // one.
            const auto at = qsizetype(random() % std::uint32_t(body.size()));
            switch (random() % 4) {
            case 0:
                body[at] = char(random() % 256);
                break;
            case 1:
                // Takes out 1 to 8 bytes; near the end, QByteArray removes just what is left.
                body.remove(at, 1 + qsizetype(random() % 8));
                break;
            case 2:
                body.insert(at, kTokens[random() % std::size(kTokens)]);
                break;
            default:
                // With at equal to 0 this leaves an empty body, which ends the edits and is a
                // valid case to compare.
                body.truncate(at);
                break;
            }
        }
        bodies.append(body);
    }
    return bodies;
}

TEST_F(StandInAnswers, AreReadTheFastWayAsTheReferenceReaderReadsThem)
{
    ASSERT_TRUE(s_service->isRunning()) << s_service->error().toStdString();
    QList<QByteArray> bodies;
    // The symbols go into the URL path as they are, so the caret is already written as %5E.
    for (const char *symbol : {"%5EGSPC", "AAPL", "%5EVIX"}) {
        for (const ChartRange range : kChartRanges)
            bodies.append(fetch(u"/api/quote/" + QLatin1String(symbol) + u"/chart?range=" + chartRangeToken(range)));
        bodies.append(fetch(u"/api/quote/" + QLatin1String(symbol)));
    }
    bodies.append(fetch(QStringLiteral("/api/quote/batch?symbols=%5EGSPC,AAPL,MSFT,SAP.DE,NOPE")));
    for (const char *type : {"day_gainers", "day_losers", "most_actives"})
        bodies.append(fetch(u"/api/movers?type=" + QLatin1String(type) + u"&count=25"));

    qsizetype longest = 0;
    for (const QByteArray &body : bodies) {
        ASSERT_FALSE(body.isEmpty());
        // All four decoders run on each body, including those whose member it lacks. They must
        // find it absent the fast way too, hence 4 for every answer.
        EXPECT_EQ(expectSameAsReference(body), 4) << body.left(200).toStdString();
        longest = std::max(longest, body.size());
    }
    // The whole history of an index: long enough to be decoded away from the main thread, and
    // past the size whose parser buffers a thread keeps.
    EXPECT_GT(longest, kOffThreadAnswerBytes);
}

TEST_F(StandInAnswers, MutatedAreReadAsTheReferenceReaderReadsThem)
{
    ASSERT_TRUE(s_service->isRunning()) << s_service->error().toStdString();
    // The fixed seed and the sequence that the standard lays down for mt19937 repeat the same
    // edits in each run, so a failure can be reproduced as long as the service gives the same
    // answers.
    std::mt19937 random(20261218);
    int fast = 0;
    int total = 0;
    for (const QString &path : {QStringLiteral("/api/quote/AAPL/chart?range=1d"), QStringLiteral("/api/quote/SAP.DE"),
                                QStringLiteral("/api/quote/batch?symbols=AAPL,7203.T"),
                                QStringLiteral("/api/movers?type=day_losers&count=3")}) {
        const QByteArray seed = fetch(path);
        ASSERT_FALSE(seed.isEmpty());
        // Four seeds with 400 bodies each make 1600 bodies, and with four decoders per body total
        // ends at 6400.
        for (const QByteArray &body : mutations(seed, 400, random)) {
            fast += expectSameAsReference(body);
            total += 4;
            // The helper's checks are not fatal, so without this one broken rule could repeat its
            // message for hundreds of bodies.
            if (::testing::Test::HasFailure())
                return;
        }
    }
    // Both ways are exercised: some mutated bodies still read the fast way, many do not.
    EXPECT_GT(fast, 0);
    EXPECT_LT(fast, total);
}

} // namespace
} // namespace veltroa::service
