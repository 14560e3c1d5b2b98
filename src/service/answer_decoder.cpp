// SPDX-License-Identifier: Apache-2.0
#include "service/answer_decoder.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace veltroa::service {

namespace {

using simdjson::dom::element;

// simdjson refuses everything the reference parser refuses, and more: numbers beyond double
// range or integers beyond 64 bits, a byte-order mark, invalid UTF-8, lone surrogate escapes,
// nesting at the limit. What it accepts, the reference parser reads to the same values (both
// round numbers correctly, "-0" is the integer 0 for both, the last of repeated members counts),
// so any refusal hands the body to the reference way and nothing else needs a rule of its own.

// A parser keeps its buffers (several times the text) for the next answer. Short answers, the
// most frequent, reuse one per thread; a long one gets its own, so that no thread holds on to
// the buffers of the longest answer it ever read.
constexpr std::size_t kKeptParserBytes = 256 * 1024;

// Parses `body` and applies `read` to the root. Elements point into the parser's buffers, which
// the next parse overwrites or the end of `own` frees, so `read` must return values that own their
// data. No result means that simdjson refused the text or could not allocate; a member that is
// missing or of the wrong kind is for `read` to report.
template <typename Read>
auto readParsed(const QByteArray &body, Read read) -> std::optional<decltype(read(element()))>
{
    const auto size = static_cast<std::size_t>(body.size());
    const auto parse = [&](simdjson::dom::parser &parser) -> std::optional<decltype(read(element()))> {
        // parse() can grow the buffers by itself but keeps the depth limit the parser already has,
        // so the limit is set here. A new parser has capacity 0 and allocates at its first
        // non-empty body; after a body of 3000 bytes, one of 2000 reuses the buffers. Taking the
        // larger size keeps a change of depth from shrinking them.
        if (parser.capacity() < size || parser.max_depth() != std::size_t(kMaxJsonDepth)) {
            if (parser.allocate(std::max(size, parser.capacity()), kMaxJsonDepth) != simdjson::SUCCESS)
                return std::nullopt;
        }
        element root;
        // The last argument lets simdjson copy the text into a padded buffer. It reads in blocks
        // past the end of the input, and a QByteArray promises no such room.
        if (parser.parse(body.constData(), size, true).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        return read(root);
    };
    if (size <= kKeptParserBytes) {
        thread_local simdjson::dom::parser kept;
        return parse(kept);
    }
    simdjson::dom::parser own;
    return parse(own);
}

// Integers convert as well, so 42 reads as 42.0. A string, a boolean or null gives nothing, even a
// string such as "42".
std::optional<double> number(element value)
{
    double result = 0;
    if (value.get_double().get(result) != simdjson::SUCCESS)
        return std::nullopt;
    return result;
}

// Copies the text out of the parser's buffer. An empty JSON string gives an empty QString, while
// null or a number gives nothing, so the two stay distinguishable.
std::optional<QString> text(element value)
{
    std::string_view utf8;
    if (value.get_string().get(utf8) != simdjson::SUCCESS)
        return std::nullopt;
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Called for a member that is present: anything but a number becomes an explicit null. A member
// that is absent never gets here and leaves the Field as it was constructed.
Field<double> field(element value)
{
    if (auto read = number(value))
        return *read;
    return Field<double>::null();
}

// The member called `name`; the last one when the object repeats it, as the reference parser
// keeps the last value.
std::optional<element> member(element object, std::string_view name)
{
    simdjson::dom::object members;
    if (object.get_object().get(members) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<element> found;
    for (const auto entry : members) {
        if (entry.key == name)
            found = entry.value;
    }
    return found;
}

// Walks the members once and looks each key up in the tables, instead of searching the object
// again for every field. A repeated key simply assigns again, so the last one counts even when it
// is of the wrong type: marketCap given as 5 and then as "x" ends as null. Unknown keys are passed
// over.
Quote quote(simdjson::dom::object members)
{
    static constexpr std::pair<std::string_view, std::optional<QString> Quote::*> kTexts[] = {
        {"shortName", &Quote::shortName},     {"longName", &Quote::longName},
        {"currency", &Quote::currency},       {"exchange", &Quote::exchange},
        {"marketState", &Quote::marketState}, {"exchangeTimezoneName", &Quote::exchangeTimezoneName},
    };
    // Each row ties a JSON name to the member it fills. The reference way fills a Quote through
    // readQuote, so a name added on one side alone would make the result depend on which parser
    // read the body.
    static constexpr std::pair<std::string_view, Field<double> Quote::*> kFields[] = {
        {"regularMarketPrice", &Quote::regularMarketPrice},
        {"regularMarketChange", &Quote::regularMarketChange},
        {"regularMarketChangePercent", &Quote::regularMarketChangePercent},
        {"regularMarketOpen", &Quote::regularMarketOpen},
        {"regularMarketPreviousClose", &Quote::regularMarketPreviousClose},
        {"regularMarketDayLow", &Quote::regularMarketDayLow},
        {"regularMarketDayHigh", &Quote::regularMarketDayHigh},
        {"regularMarketVolume", &Quote::regularMarketVolume},
        {"averageDailyVolume3Month", &Quote::averageDailyVolume3Month},
        {"fiftyTwoWeekLow", &Quote::fiftyTwoWeekLow},
        {"fiftyTwoWeekHigh", &Quote::fiftyTwoWeekHigh},
        {"marketCap", &Quote::marketCap},
        {"trailingPE", &Quote::trailingPE},
        {"forwardPE", &Quote::forwardPE},
        {"dividendYield", &Quote::dividendYield},
        {"regularMarketTime", &Quote::regularMarketTime},
    };
    Quote record;
    for (const auto entry : members) {
        if (entry.key == "symbol") {
            // A symbol that is not a string becomes a null QString, and the record is still kept.
            record.symbol = text(entry.value).value_or(QString());
            continue;
        }
        bool matched = false;
        for (const auto &[name, slot] : kTexts) {
            if (entry.key == name) {
                record.*slot = text(entry.value);
                matched = true;
                break;
            }
        }
        // A key found among the texts cannot also be a number field, so the second table is
        // skipped.
        if (matched)
            continue;
        for (const auto &[name, slot] : kFields) {
            if (entry.key == name) {
                record.*slot = field(entry.value);
                break;
            }
        }
    }
    return record;
}

// Items that are not objects are dropped, so [{"symbol":"A"}, 5] gives one quote and positions in
// the list need not match those in the JSON.
QList<Quote> quotes(simdjson::dom::array list)
{
    QList<Quote> records;
    records.reserve(static_cast<qsizetype>(list.size()));
    for (const element item : list) {
        simdjson::dom::object members;
        if (item.get_object().get(members) == simdjson::SUCCESS)
            records.append(quote(members));
    }
    return records;
}

// Keeps the order of the input and drops each item that lacks a usable "t" or "c"; one bad point
// does not spoil the rest.
QList<ChartPoint> chartPoints(simdjson::dom::array list)
{
    QList<ChartPoint> points;
    points.reserve(static_cast<qsizetype>(list.size()));
    for (const element item : list) {
        simdjson::dom::object members;
        if (item.get_object().get(members) != simdjson::SUCCESS)
            continue;
        // The elements are held back and converted after the loop, so that a repeated member
        // replaces the earlier one whatever its type. With "t" given as 1 and then as null, the
        // point is dropped rather than kept at 1.
        std::optional<element> t;
        std::optional<element> c;
        for (const auto entry : members) {
            if (entry.key == "t")
                t = entry.value;
            else if (entry.key == "c")
                c = entry.value;
        }
        if (!t || !c)
            continue;
        const std::optional<double> time = number(*t);
        const std::optional<double> close = number(*c);
        if (time && close && std::isfinite(*time) && std::isfinite(*close))
            points.append({*time, *close});
    }
    return points;
}

// Reads member `name` of the answer with `read`, which takes the member as `Kind` (a
// simdjson array or object) and is not called when the member is of another kind.
template <typename T, typename Kind, typename Read>
std::optional<ServiceResult<AnswerMember<T>>> fastMember(const QByteArray &body, std::string_view name, Read read)
{
    auto answer = readParsed(body, [&](element root) {
        AnswerMember<T> result;
        // Noted apart from `found`, so that a caller can tell an answer that is no object from an
        // object without a usable member.
        result.answerIsObject = root.is_object();
        if (const std::optional<element> value = member(root, name)) {
            Kind kind;
            if (value->get<Kind>().get(kind) == simdjson::SUCCESS) {
                result.found = true;
                result.value = read(kind);
            }
        }
        return result;
    });
    // Only a refused parse passes on as nothing. A body that parsed but lacks the member is a
    // complete result with `found` false, and does not cause a second parse.
    if (!answer)
        return std::nullopt;
    return ServiceResult<AnswerMember<T>>(std::move(*answer));
}

// Returns a reference into `answer`, which must outlive its use, or to a static default value when
// there is no such member. That value lives as long as the program, so the reference never
// dangles.
const Json &jsonMember(const Json &answer, const char *name)
{
    static const Json missing;
    if (!answer.is_object())
        return missing;
    const auto it = answer.find(name);
    return it == answer.end() ? missing : *it;
}

// The counterpart of fastMember() on the reference parser. `kind` is the type test the member must
// pass before `read` sees it. Unlike the fast way it always has a result: a body that does not
// parse becomes a MalformedAnswer carrying the parser's message.
template <typename T, typename Read>
ServiceResult<AnswerMember<T>> referenceMember(const QByteArray &body, const char *name, bool (Json::*kind)() const,
                                               Read read)
{
    QString error;
    const std::optional<Json> answer = parseJson(body, &error);
    if (!answer)
        return MalformedAnswer{error};
    AnswerMember<T> result;
    result.answerIsObject = answer->is_object();
    const Json &value = jsonMember(*answer, name);
    if ((value.*kind)()) {
        result.found = true;
        result.value = read(value);
    }
    return result;
}

// The caller has already tried the fast way and passes its outcome in; `both` is the same reader,
// called again with the other path only when that outcome is empty. An ordinary answer is
// therefore parsed once, a refused one twice.
template <typename T>
ServiceResult<T> fastOrReference(std::optional<ServiceResult<T>> fast,
                                 std::optional<ServiceResult<T>> (*both)(const QByteArray &, AnswerPath),
                                 const QByteArray &body)
{
    if (fast)
        return std::move(*fast);
    // Dereferenced without a test because each reader returns a value for AnswerPath::Reference.
    return std::move(*both(body, AnswerPath::Reference));
}

// Fixes the member name, which gives readQuotesAnswer() the two-parameter shape that
// fastOrReference() takes as a function pointer.
std::optional<ServiceResult<QuotesAnswer>> quotesAnswer(const QByteArray &body, AnswerPath path)
{
    return readQuotesAnswer(body, "quotes", path);
}

std::optional<ServiceResult<QuotesAnswer>> moversAnswer(const QByteArray &body, AnswerPath path)
{
    return readQuotesAnswer(body, "items", path);
}

} // namespace

// Empty only on the fast path, when simdjson refuses the body; the reference path reports a bad
// body as a MalformedAnswer instead.
std::optional<ServiceResult<ChartAnswer>> readChartAnswer(const QByteArray &body, AnswerPath path)
{
    if (path == AnswerPath::Fast)
        return fastMember<QList<ChartPoint>, simdjson::dom::array>(body, "points", chartPoints);
    return referenceMember<QList<ChartPoint>>(body, "points", &Json::is_array, readChartPoints);
}

// `member` names the array to read, since lists of quotes arrive under more than one name.
std::optional<ServiceResult<QuotesAnswer>> readQuotesAnswer(const QByteArray &body, const char *member, AnswerPath path)
{
    if (path == AnswerPath::Fast)
        return fastMember<QList<Quote>, simdjson::dom::array>(body, member, quotes);
    return referenceMember<QList<Quote>>(body, member, &Json::is_array, readQuotes);
}

// Expects a single object under "quote"; an array there leaves `found` false.
std::optional<ServiceResult<QuoteAnswer>> readQuoteAnswer(const QByteArray &body, AnswerPath path)
{
    if (path == AnswerPath::Fast)
        return fastMember<Quote, simdjson::dom::object>(body, "quote", quote);
    return referenceMember<Quote>(body, "quote", &Json::is_object, readQuote);
}

// A body that simdjson refuses, for instance for a lone surrogate escape outside "points", is read
// again as a whole, and the reference parser alone decides whether it is malformed.
ServiceResult<ChartAnswer> decodeChartAnswer(const QByteArray &body)
{
    return fastOrReference(readChartAnswer(body, AnswerPath::Fast), readChartAnswer, body);
}

ServiceResult<QuotesAnswer> decodeQuotesAnswer(const QByteArray &body)
{
    return fastOrReference(quotesAnswer(body, AnswerPath::Fast), quotesAnswer, body);
}

// Gives the same type as decodeQuotesAnswer(), but reads the list from "items".
ServiceResult<QuotesAnswer> decodeMoversAnswer(const QByteArray &body)
{
    return fastOrReference(moversAnswer(body, AnswerPath::Fast), moversAnswer, body);
}

ServiceResult<QuoteAnswer> decodeQuoteAnswer(const QByteArray &body)
{
    return fastOrReference(readQuoteAnswer(body, AnswerPath::Fast), readQuoteAnswer, body);
}

} // namespace veltroa::service
