// SPDX-License-Identifier: Apache-2.0
#include "service/records.h"

#include <cmath>
#include <iterator>

namespace veltroa::service {

namespace {

// Returns a reference into `object`, which must outlive it, or a shared null. A missing member, a
// null one and a lookup in a non-object therefore look alike, and lookups can be nested without
// checks in between.
const Json &member(const Json &object, const char *name)
{
    // Static because a reference to it is returned; a local would be gone by then.
    static const Json missing;
    if (!object.is_object())
        return missing;
    const auto it = object.find(name);
    return it == object.end() ? missing : *it;
}

// Tells a member that is there but null from one that is absent, which member() cannot do.
bool has(const Json &object, const char *name)
{
    return object.is_object() && object.contains(name);
}

// Strings only: a number or boolean is not converted and reads as nothing. An empty string is
// still a value.
std::optional<QString> text(const Json &object, const char *name)
{
    const Json &value = member(object, name);
    if (!value.is_string())
        return std::nullopt;
    return toQString(value.get_ref<const std::string &>());
}

// For members a record holds as plain text. Afterwards a missing member and an empty string cannot
// be told apart.
QString textOrEmpty(const Json &object, const char *name)
{
    return text(object, name).value_or(QString());
}

// Integers are converted to double, exact up to 2^53. An infinity from parseJson passes through,
// so a reader that needs finite values has to check for itself, as readChartPoints does.
std::optional<double> number(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<double> number(const Json &object, const char *name)
{
    return number(member(object, name));
}

// Keeps the three states of Field apart: {} gives missing, {"marketCap":null} and
// {"marketCap":"n/a"} give null, {"marketCap":5} gives the value 5.
Field<double> field(const Json &object, const char *name)
{
    if (!has(object, name))
        return {};
    if (auto value = number(member(object, name)))
        return *value;
    return Field<double>::null();
}

// Fills the listed members of a record from a table of JSON names and pointers to members. A
// module that is missing arrives as null, and each listed slot is then set to nothing.
template <typename Record>
void readSummaryNumbers(const Json &module, Record &record,
                        std::initializer_list<std::pair<const char *, SummaryNumber Record::*>> members)
{
    for (const auto &[name, slot] : members)
        record.*slot = readSummaryNumber(member(module, name));
}

// Reads the objects of an array in their order and passes over other elements, so
// [{...},null,{...}] gives two items and positions may differ from those in the answer. A value
// that is not an array gives an empty list.
template <typename Item, typename Reader>
QList<Item> readList(const Json &list, Reader read)
{
    QList<Item> items;
    if (!list.is_array())
        return items;
    items.reserve(static_cast<qsizetype>(list.size()));
    for (const Json &value : list) {
        if (value.is_object())
            items.append(read(value));
    }
    return items;
}

// The identifier as text: a string as it is, an integer with all its digits, another number
// as JavaScript writes it.
QString idText(const Json &value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    // compactJson rather than a conversion to double, which would turn the id 9007199254740993
    // into 9007199254740992.
    if (value.is_number())
        return toQString(compactJson(value));
    return {};
}

} // namespace

// The switch has no default, so a compiler can warn when a new range has no token here.
QString chartRangeToken(ChartRange range)
{
    switch (range) {
    case ChartRange::OneDay:
        return QStringLiteral("1d");
    case ChartRange::FiveDays:
        return QStringLiteral("5d");
    case ChartRange::OneMonth:
        return QStringLiteral("1mo");
    case ChartRange::SixMonths:
        return QStringLiteral("6mo");
    case ChartRange::OneYear:
        return QStringLiteral("1y");
    case ChartRange::FiveYears:
        return QStringLiteral("5y");
    case ChartRange::Max:
        return QStringLiteral("max");
    }
    // Reached only by a value outside the enumerators; it gets the token of OneMonth.
    return QStringLiteral("1mo");
}

// Takes both 1.5 and {"raw":1.5,"fmt":"1.50"} as 1.5. It looks one level down only: a `raw` that
// is itself an object reads as nothing.
SummaryNumber readSummaryNumber(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_object())
        return number(value, "raw");
    return std::nullopt;
}

std::optional<double> SummaryDetail::exDividendSeconds() const
{
    if (!exDividendDate)
        return std::nullopt;
    // The size of the number decides its unit: 1710460800000 is above 10^12 and becomes
    // 1710460800, while 1710460800 is returned as it is. Exactly 10^12 still counts as seconds.
    return *exDividendDate > 1e12 ? *exDividendDate / 1000 : *exDividendDate;
}

// Texts are read with text(), where missing and null are the same, and numbers with field(), which
// keeps the two apart. A value that is not an object gives an empty symbol and every number
// missing.
Quote readQuote(const Json &value)
{
    Quote quote;
    quote.symbol = textOrEmpty(value, "symbol");
    quote.shortName = text(value, "shortName");
    quote.longName = text(value, "longName");
    quote.currency = text(value, "currency");
    quote.exchange = text(value, "exchange");
    quote.marketState = text(value, "marketState");
    quote.regularMarketPrice = field(value, "regularMarketPrice");
    quote.regularMarketChange = field(value, "regularMarketChange");
    quote.regularMarketChangePercent = field(value, "regularMarketChangePercent");
    quote.regularMarketOpen = field(value, "regularMarketOpen");
    quote.regularMarketPreviousClose = field(value, "regularMarketPreviousClose");
    quote.regularMarketDayLow = field(value, "regularMarketDayLow");
    quote.regularMarketDayHigh = field(value, "regularMarketDayHigh");
    quote.regularMarketVolume = field(value, "regularMarketVolume");
    quote.averageDailyVolume3Month = field(value, "averageDailyVolume3Month");
    quote.fiftyTwoWeekLow = field(value, "fiftyTwoWeekLow");
    quote.fiftyTwoWeekHigh = field(value, "fiftyTwoWeekHigh");
    quote.marketCap = field(value, "marketCap");
    quote.trailingPE = field(value, "trailingPE");
    quote.forwardPE = field(value, "forwardPE");
    quote.dividendYield = field(value, "dividendYield");
    quote.exchangeTimezoneName = text(value, "exchangeTimezoneName");
    quote.regularMarketTime = field(value, "regularMarketTime");
    return quote;
}

QList<Quote> readQuotes(const Json &list)
{
    return readList<Quote>(list, readQuote);
}

// Has its own loop instead of readList because it also drops objects, namely those without two
// finite numbers. Nothing marks the place of a dropped point, so the list may be shorter than the
// array.
QList<ChartPoint> readChartPoints(const Json &list)
{
    QList<ChartPoint> points;
    if (!list.is_array())
        return points;
    points.reserve(static_cast<qsizetype>(list.size()));
    for (const Json &value : list) {
        if (!value.is_object())
            continue;
        const Json &t = member(value, "t");
        const Json &c = member(value, "c");
        // The kinds are checked before get<double>(), which throws on a null or a string.
        if (!t.is_number() || !c.is_number())
            continue;
        const double time = t.get<double>();
        const double close = c.get<double>();
        // Keeps out the infinities that parseJson gives for numbers beyond double range:
        // {"t":1,"c":1e999} is dropped and its neighbours stay.
        if (std::isfinite(time) && std::isfinite(close))
            points.append({time, close});
    }
    return points;
}

// Reads each module by itself. One that is missing or of the wrong kind comes back from member()
// as a value without members, so its record stays empty and the others are not affected.
QuoteSummary readQuoteSummary(const Json &value)
{
    QuoteSummary summary;

    const Json &financial = member(value, "financialData");
    // Each row ties a JSON name to its slot. A new number needs a member in the struct and a row
    // here; without the row it stays empty and nothing reports it.
    readSummaryNumbers<FinancialData>(financial, summary.financialData,
                                      {
                                          {"targetMeanPrice", &FinancialData::targetMeanPrice},
                                          {"targetHighPrice", &FinancialData::targetHighPrice},
                                          {"targetLowPrice", &FinancialData::targetLowPrice},
                                          {"recommendationMean", &FinancialData::recommendationMean},
                                          {"numberOfAnalystOpinions", &FinancialData::numberOfAnalystOpinions},
                                          {"totalRevenue", &FinancialData::totalRevenue},
                                          {"ebitda", &FinancialData::ebitda},
                                          {"grossMargins", &FinancialData::grossMargins},
                                          {"operatingMargins", &FinancialData::operatingMargins},
                                          {"profitMargins", &FinancialData::profitMargins},
                                          {"returnOnAssets", &FinancialData::returnOnAssets},
                                          {"returnOnEquity", &FinancialData::returnOnEquity},
                                          {"revenueGrowth", &FinancialData::revenueGrowth},
                                          {"earningsGrowth", &FinancialData::earningsGrowth},
                                      });

    const Json &profile = member(value, "assetProfile");
    summary.assetProfile.longBusinessSummary = text(profile, "longBusinessSummary");
    summary.assetProfile.sector = text(profile, "sector");
    summary.assetProfile.industry = text(profile, "industry");
    // Goes through readSummaryNumber like the numbers in the tables, so both a plain count and an
    // object with `raw` are taken.
    summary.assetProfile.fullTimeEmployees = readSummaryNumber(member(profile, "fullTimeEmployees"));
    summary.assetProfile.website = text(profile, "website");

    // exDividendDate is stored in the unit it came in; callers get seconds from
    // exDividendSeconds().
    const Json &detail = member(value, "summaryDetail");
    readSummaryNumbers<SummaryDetail>(
        detail, summary.summaryDetail,
        {
            {"marketCap", &SummaryDetail::marketCap},
            {"trailingPE", &SummaryDetail::trailingPE},
            {"forwardPE", &SummaryDetail::forwardPE},
            {"priceToSalesTrailing12Months", &SummaryDetail::priceToSalesTrailing12Months},
            {"dividendYield", &SummaryDetail::dividendYield},
            {"dividendRate", &SummaryDetail::dividendRate},
            {"payoutRatio", &SummaryDetail::payoutRatio},
            {"fiveYearAvgDividendYield", &SummaryDetail::fiveYearAvgDividendYield},
            {"exDividendDate", &SummaryDetail::exDividendDate},
            {"beta", &SummaryDetail::beta},
            {"averageVolume", &SummaryDetail::averageVolume},
            {"averageVolume10days", &SummaryDetail::averageVolume10days},
            {"fiftyDayAverage", &SummaryDetail::fiftyDayAverage},
            {"twoHundredDayAverage", &SummaryDetail::twoHundredDayAverage},
        });

    // profitMargins and beta occur in another module as well. Each module keeps its own copy, and
    // neither fills in for the other.
    const Json &statistics = member(value, "defaultKeyStatistics");
    readSummaryNumbers<DefaultKeyStatistics>(
        statistics, summary.defaultKeyStatistics,
        {
            {"enterpriseValue", &DefaultKeyStatistics::enterpriseValue},
            {"pegRatio", &DefaultKeyStatistics::pegRatio},
            {"priceToBook", &DefaultKeyStatistics::priceToBook},
            {"enterpriseToRevenue", &DefaultKeyStatistics::enterpriseToRevenue},
            {"enterpriseToEbitda", &DefaultKeyStatistics::enterpriseToEbitda},
            {"profitMargins", &DefaultKeyStatistics::profitMargins},
            {"trailingEps", &DefaultKeyStatistics::trailingEps},
            {"forwardEps", &DefaultKeyStatistics::forwardEps},
            {"floatShares", &DefaultKeyStatistics::floatShares},
            {"sharesOutstanding", &DefaultKeyStatistics::sharesOutstanding},
            {"heldPercentInsiders", &DefaultKeyStatistics::heldPercentInsiders},
            {"heldPercentInstitutions", &DefaultKeyStatistics::heldPercentInstitutions},
            {"shortPercentOfFloat", &DefaultKeyStatistics::shortPercentOfFloat},
            {"shortRatio", &DefaultKeyStatistics::shortRatio},
            {"beta", &DefaultKeyStatistics::beta},
        });

    // If either level is missing the result is null, which the is_array() test below turns away.
    const Json &trend = member(member(value, "recommendationTrend"), "trend");
    // The emptiness test must come before front(), which is undefined on an empty array.
    if (trend.is_array() && !trend.empty()) {
        // Only the first entry is read; later ones are ignored.
        const Json &first = trend.front();
        RecommendationTally tally;
        tally.strongBuy = readSummaryNumber(member(first, "strongBuy")).value_or(0);
        tally.buy = readSummaryNumber(member(first, "buy")).value_or(0);
        tally.hold = readSummaryNumber(member(first, "hold")).value_or(0);
        tally.sell = readSummaryNumber(member(first, "sell")).value_or(0);
        tally.strongSell = readSummaryNumber(member(first, "strongSell")).value_or(0);
        // Set even when the entry held no counts at all. A tally of zeros thus means there was an
        // entry, and no tally means the list was missing or empty.
        summary.recommendationTrend.trend = tally;
    }
    return summary;
}

// The names here are all lower case, "shortname" and "longname", unlike those in readQuote. Lookup
// is case-sensitive, so the two spellings are not interchangeable.
QList<SearchResult> readSearchResults(const Json &list)
{
    return readList<SearchResult>(list, [](const Json &value) {
        // The values are matched to the struct by position. Several neighbours share a type, so a
        // changed member order in SearchResult would still compile and mix them up.
        return SearchResult{textOrEmpty(value, "symbol"), text(value, "shortname"), text(value, "longname"),
                            text(value, "quoteType"), text(value, "exchange")};
    });
}

// Used for list entries and for the item inside an article. As in readSearchResults, the order of
// the values must follow the struct.
NewsItem readNewsItem(const Json &value)
{
    return NewsItem{textOrEmpty(value, "uuid"), text(value, "title"), text(value, "publisher"),
                    number(value, "providerPublishTime"), text(value, "link")};
}

QList<NewsItem> readNewsItems(const Json &list)
{
    return readList<NewsItem>(list, readNewsItem);
}

// The answer holds two objects side by side, "item" and "article". Either may be missing, which
// leaves its part at the defaults, with ok false.
NewsArticle readNewsArticle(const Json &value)
{
    NewsArticle article;
    article.item = readNewsItem(member(value, "item"));
    const Json &body = member(value, "article");
    const Json &ok = member(body, "ok");
    // Only a JSON true counts; 1 or "true" reads as false. The kind is tested first because
    // get<bool>() throws on a value that is not a boolean.
    article.article.ok = ok.is_boolean() && ok.get<bool>();
    article.article.contentHtml = text(body, "contentHtml");
    article.article.length = number(body, "length");
    article.article.reason = text(body, "reason");
    return article;
}

UserAccount readUserAccount(const Json &value)
{
    UserAccount user;
    user.email = textOrEmpty(value, "email");
    user.name = text(value, "name");
    // A value of another kind leaves `raw` as the empty object it starts as, so `raw` is an object
    // in either case.
    if (value.is_object())
        user.raw = value;
    return user;
}

TokenResponse readTokenResponse(const Json &value)
{
    TokenResponse response;
    response.token = textOrEmpty(value, "token");
    // {"user":null} or a missing user leaves `user` without a value, which callers can tell from
    // an account whose email is empty.
    if (const Json &user = member(value, "user"); user.is_object())
        response.user = readUserAccount(user);
    return response;
}

QList<WatchlistEntry> readWatchlistEntries(const Json &list)
{
    // An object without a symbol is kept as an entry with empty text; only elements that are not
    // objects are dropped.
    return readList<WatchlistEntry>(list,
                                    [](const Json &value) { return WatchlistEntry{textOrEmpty(value, "symbol")}; });
}

QList<Holding> readHoldings(const Json &list)
{
    return readList<Holding>(list, [](const Json &value) {
        // The id may come as text or as a number, and {"id":42} gives "42". Shares and cost stay
        // empty when they are not numbers, so a missing amount is not mistaken for 0.
        return Holding{idText(member(value, "id")), textOrEmpty(value, "symbol"), number(value, "shares"),
                       number(value, "costBasis"),  text(value, "purchasedAt"),   text(value, "notes")};
    });
}

// Builds the body for a new holding. Json keeps members in the order they are added, so the order
// of these lines is the order in the text. The date is passed on as given, without a check of its
// format.
Json newHoldingJson(const NewHolding &holding)
{
    Json body = Json::object();
    body["symbol"] = toUtf8String(holding.symbol);
    body["shares"] = holding.shares;
    body["costBasis"] = holding.costBasis;
    body["purchasedAt"] = toUtf8String(holding.purchasedAt);
    // Text of white space only counts as no notes: "  core  " is sent as "core", while "   "
    // leaves the member out.
    if (holding.notes && !holding.notes->trimmed().isEmpty())
        body["notes"] = toUtf8String(holding.notes->trimmed());
    return body;
}

QString encodeUriComponent(const QString &text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    // The byte count is only a starting size; each escaped byte takes three characters, and the
    // string grows as needed.
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        // Plain char may be signed. Without the cast a byte such as 0xC3 could be negative, and
        // the shift and mask below would give a wrong index into kHex.
        const auto c = static_cast<unsigned char>(byte);
        // Compared with ASCII ranges rather than isalnum(), whose answer depends on the locale.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (unreserved) {
            out += QLatin1Char(byte);
        } else {
            // The high four bits come first: "a/b" gives a%2Fb, and é, which is the bytes C3 A9 in
            // UTF-8, gives %C3%A9.
            out += u'%';
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0xF]);
        }
    }
    return out;
}

} // namespace veltroa::service
