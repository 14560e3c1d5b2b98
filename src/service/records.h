// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/json_text.h"

#include <QList>
#include <QString>

#include <optional>

namespace veltroa::service {

// A member of an answer that views tell apart in three states: missing, present without a
// usable value (null, or a value of another type), or present with a value.
template <typename T>
class Field
{
public:
    Field() = default;
    Field(T value)
        : m_value(std::move(value))
        , m_present(true)
    {
    }
    static Field null()
    {
        Field field;
        field.m_present = true;
        return field;
    }

    bool isMissing() const { return !m_present; }
    bool isNull() const { return m_present && !m_value; }
    bool hasValue() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const std::optional<T> &toOptional() const { return m_value; }
    T valueOr(T fallback) const { return m_value.value_or(std::move(fallback)); }

    friend bool operator==(const Field &, const Field &) = default;

private:
    std::optional<T> m_value;
    bool m_present = false;
};

struct Quote
{
    QString symbol;
    std::optional<QString> shortName;
    std::optional<QString> longName;
    std::optional<QString> currency;
    std::optional<QString> exchange;
    std::optional<QString> marketState;
    // The exchange's IANA time zone, when the service names it.
    std::optional<QString> exchangeTimezoneName;
    Field<double> regularMarketPrice;
    Field<double> regularMarketChange;
    Field<double> regularMarketChangePercent;
    Field<double> regularMarketOpen;
    Field<double> regularMarketPreviousClose;
    Field<double> regularMarketDayLow;
    Field<double> regularMarketDayHigh;
    Field<double> regularMarketVolume;
    Field<double> averageDailyVolume3Month;
    Field<double> fiftyTwoWeekLow;
    Field<double> fiftyTwoWeekHigh;
    Field<double> marketCap;
    Field<double> trailingPE;
    Field<double> forwardPE;
    Field<double> dividendYield;
    // Seconds since the Unix epoch of the regular session's last trade.
    Field<double> regularMarketTime;

    friend bool operator==(const Quote &, const Quote &) = default;
};

// Points whose t or c is not a finite number are not kept.
struct ChartPoint
{
    double t = 0;
    double c = 0;

    friend bool operator==(const ChartPoint &, const ChartPoint &) = default;
};

enum class ChartRange { OneDay, FiveDays, OneMonth, SixMonths, OneYear, FiveYears, Max };
inline constexpr ChartRange kChartRanges[] = {ChartRange::OneDay,    ChartRange::FiveDays, ChartRange::OneMonth,
                                              ChartRange::SixMonths, ChartRange::OneYear,  ChartRange::FiveYears,
                                              ChartRange::Max};
// "1d", "5d", "1mo", "6mo", "1y", "5y", "max".
QString chartRangeToken(ChartRange range);

// A number, or an object whose `raw` member is a number; anything else is missing.
using SummaryNumber = std::optional<double>;
SummaryNumber readSummaryNumber(const Json &value);

struct FinancialData
{
    SummaryNumber targetMeanPrice;
    SummaryNumber targetHighPrice;
    SummaryNumber targetLowPrice;
    SummaryNumber recommendationMean;
    SummaryNumber numberOfAnalystOpinions;
    SummaryNumber totalRevenue;
    SummaryNumber ebitda;
    SummaryNumber grossMargins;
    SummaryNumber operatingMargins;
    SummaryNumber profitMargins;
    SummaryNumber returnOnAssets;
    SummaryNumber returnOnEquity;
    SummaryNumber revenueGrowth;
    SummaryNumber earningsGrowth;
};

struct AssetProfile
{
    std::optional<QString> longBusinessSummary;
    std::optional<QString> sector;
    std::optional<QString> industry;
    SummaryNumber fullTimeEmployees;
    std::optional<QString> website;
};

struct SummaryDetail
{
    SummaryNumber marketCap;
    SummaryNumber trailingPE;
    SummaryNumber forwardPE;
    SummaryNumber priceToSalesTrailing12Months;
    SummaryNumber dividendYield;
    SummaryNumber dividendRate;
    SummaryNumber payoutRatio;
    SummaryNumber fiveYearAvgDividendYield;
    SummaryNumber exDividendDate;
    SummaryNumber beta;
    SummaryNumber averageVolume;
    SummaryNumber averageVolume10days;
    SummaryNumber fiftyDayAverage;
    SummaryNumber twoHundredDayAverage;

    // exDividendDate in Unix seconds; the service sends seconds, or milliseconds above 10^12.
    std::optional<double> exDividendSeconds() const;
};

struct DefaultKeyStatistics
{
    SummaryNumber enterpriseValue;
    SummaryNumber pegRatio;
    SummaryNumber priceToBook;
    SummaryNumber enterpriseToRevenue;
    SummaryNumber enterpriseToEbitda;
    SummaryNumber profitMargins;
    SummaryNumber trailingEps;
    SummaryNumber forwardEps;
    SummaryNumber floatShares;
    SummaryNumber sharesOutstanding;
    SummaryNumber heldPercentInsiders;
    SummaryNumber heldPercentInstitutions;
    SummaryNumber shortPercentOfFloat;
    SummaryNumber shortRatio;
    SummaryNumber beta;
};

// Analysts per rating; a missing count reads as 0.
struct RecommendationTally
{
    double strongBuy = 0;
    double buy = 0;
    double hold = 0;
    double sell = 0;
    double strongSell = 0;
};

struct RecommendationTrend
{
    // The first tally of `trend`; nothing when the list is missing or empty.
    std::optional<RecommendationTally> trend;
};

// A missing module reads as an empty one.
struct QuoteSummary
{
    FinancialData financialData;
    AssetProfile assetProfile;
    SummaryDetail summaryDetail;
    DefaultKeyStatistics defaultKeyStatistics;
    RecommendationTrend recommendationTrend;
};

struct SearchResult
{
    QString symbol;
    std::optional<QString> shortname;
    std::optional<QString> longname;
    std::optional<QString> quoteType;
    std::optional<QString> exchange;
};

struct NewsItem
{
    QString uuid;
    std::optional<QString> title;
    std::optional<QString> publisher;
    std::optional<double> providerPublishTime;
    std::optional<QString> link;
};

struct ArticleBody
{
    bool ok = false;
    std::optional<QString> contentHtml;
    std::optional<double> length;
    std::optional<QString> reason;
};

struct NewsArticle
{
    NewsItem item;
    ArticleBody article;
};

struct UserAccount
{
    QString email;
    std::optional<QString> name;
    // The object exactly as the service sent it, every member in its order; this is what is stored.
    Json raw = Json::object();
};

struct TokenResponse
{
    QString token;
    std::optional<UserAccount> user;
};

struct WatchlistEntry
{
    QString symbol;
};

struct Holding
{
    // Text form of the identifier, sent back to remove the holding.
    QString id;
    QString symbol;
    std::optional<double> shares;
    std::optional<double> costBasis;
    // As the service stored them, when it gives them back.
    std::optional<QString> purchasedAt{};
    std::optional<QString> notes{};
};

struct NewHolding
{
    QString symbol;
    double shares = 0;
    double costBasis = 0;
    // ISO 8601 UTC with milliseconds, e.g. 2024-03-15T00:00:00.000Z.
    QString purchasedAt;
    // Sent trimmed; left out of the body when absent or blank.
    std::optional<QString> notes;
};

// Readers of answers. They never fail: a value of the wrong kind reads as the record's default.
Quote readQuote(const Json &value);
QList<Quote> readQuotes(const Json &list);
QList<ChartPoint> readChartPoints(const Json &list);
QuoteSummary readQuoteSummary(const Json &value);
QList<SearchResult> readSearchResults(const Json &list);
NewsItem readNewsItem(const Json &value);
QList<NewsItem> readNewsItems(const Json &list);
NewsArticle readNewsArticle(const Json &value);
UserAccount readUserAccount(const Json &value);
TokenResponse readTokenResponse(const Json &value);
QList<WatchlistEntry> readWatchlistEntries(const Json &list);
QList<Holding> readHoldings(const Json &list);
Json newHoldingJson(const NewHolding &holding);

// encodeURIComponent: unreserved characters as themselves, every other UTF-8 byte as %XX.
QString encodeUriComponent(const QString &text);

} // namespace veltroa::service
