// SPDX-License-Identifier: Apache-2.0
#include "views/quote/quote_figures.h"

#include "ui/format.h"

#include <QDateTime>
#include <QLocale>

#include <array>
#include <cmath>

namespace veltroa::views {

namespace {

// Ordered by rating: index 0 is rating 1 and index 4 is rating 5. ratingName() depends on this
// order.
const std::array<QString, 5> kRatingNames = {QStringLiteral("Strong Buy"), QStringLiteral("Buy"),
                                             QStringLiteral("Hold"), QStringLiteral("Sell"),
                                             QStringLiteral("Strong Sell")};

// The widest span of time a date can be built from, as in JavaScript: ±10^8 days around 1970.
constexpr double kLatestMs = 8.64e15;

// Only presence counts: a preferred value of zero still wins over the fallback.
std::optional<double> either(std::optional<double> preferred, std::optional<double> fallback)
{
    return preferred ? preferred : fallback;
}

using F = QuoteFigures;
using Format = FigureFormat;

} // namespace

QString ratingName(std::optional<double> mean)
{
    // NaN must be caught here, because both range comparisons below are false for it and it would
    // reach the array index.
    if (!mean || !std::isfinite(*mean))
        return ui::MissingValue;
    // 2.4 becomes floor(2.9) = 2, index 1, "Buy". At the edges 0.5 still rounds to 1, while 5.5
    // rounds to 6 and is refused.
    const double rounded = std::floor(*mean + 0.5);
    // Checked while still a double, so the conversion to an index below can only give 0 to 4.
    if (rounded < 1 || rounded > 5)
        return ui::MissingValue;
    return kRatingNames[std::size_t(rounded) - 1];
}

QString formatSummaryDate(service::SummaryNumber value)
{
    if (!value || !std::isfinite(*value))
        return ui::MissingValue;
    // 1731024000 is taken as seconds and multiplied to 1731024000000; that larger number given
    // directly is above 10^12 and kept as it is. Both come out as Nov 8, 2024. Negative values
    // count as seconds.
    const double ms = *value > 1e12 ? *value : *value * 1000;
    // Must come before the conversion to qint64, which is undefined for a double outside the
    // integer's range. A value of 10^12 seconds is 10^15 ms and passes; 9 × 10^15 ms does not.
    if (!(std::fabs(ms) <= kLatestMs))
        return ui::MissingValue;
    // The service gives a calendar date as midnight UTC of that day. Read in the local zone it would
    // be the day before everywhere west of Greenwich, so the day is read in UTC.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(ms)), Qt::UTC);
    if (!utc.isValid())
        return ui::MissingValue;
    // The locale is fixed, so the month name and the order of the parts do not follow the user's
    // system settings.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(utc.date(), u"MMM d, yyyy");
}

std::optional<double> upsidePercent(std::optional<double> price, std::optional<double> targetMean)
{
    // A zero price would be a division by zero. A zero target counts as unknown, as it would
    // otherwise read as a fall of 100%.
    if (!price || !targetMean || *price == 0 || *targetMean == 0)
        return std::nullopt;
    // A price of 100 and a target of 125 give 25; a target of 80 gives -20.
    return (*targetMean - *price) / *price * 100;
}

// The quote is not copied: the pointer leads into the caller's optional, which must outlive this
// object and keep its value. The summary is copied. The symbol's initialiser reads the quote
// pointer, so quote has to stay declared before symbol in the struct.
QuoteFigures::QuoteFigures(const std::optional<service::Quote> &quoteRecord,
                           const std::optional<service::QuoteSummary> &summaryRecord, const QString &fallbackSymbol)
    : quote(quoteRecord ? &*quoteRecord : nullptr)
    , summary(summaryRecord.value_or(service::QuoteSummary{}))
    , symbol(quote && !quote->symbol.isEmpty() ? quote->symbol : fallbackSymbol)
{
    // Reads one numeric field of the quote through a member pointer, so the missing quote is
    // handled in one place. A field without a value gives none as well.
    const auto of = [this](service::Field<double> service::Quote::*member) -> std::optional<double> {
        return quote ? (quote->*member).toOptional() : std::nullopt;
    };
    // Refers to this object's own copy, which has default modules when no summary came, so the
    // reads below need no check for a missing summary.
    const service::SummaryDetail &detail = summary.summaryDetail;
    // An empty currency text counts as missing too, so the formatting methods are not handed an
    // empty code.
    currency = quote && quote->currency && !quote->currency->isEmpty() ? *quote->currency : QStringLiteral("USD");
    lastPrice = of(&service::Quote::regularMarketPrice);
    change = of(&service::Quote::regularMarketChange);
    changePercent = of(&service::Quote::regularMarketChangePercent);
    open = of(&service::Quote::regularMarketOpen);
    previousClose = of(&service::Quote::regularMarketPreviousClose);
    dayLow = of(&service::Quote::regularMarketDayLow);
    dayHigh = of(&service::Quote::regularMarketDayHigh);
    yearLow = of(&service::Quote::fiftyTwoWeekLow);
    yearHigh = of(&service::Quote::fiftyTwoWeekHigh);
    volume = of(&service::Quote::regularMarketVolume);
    // The first argument wins, and the order differs from line to line: here the summary leads,
    // for the market cap the quote does. Each figure is chosen on its own, so one object can mix
    // values from both records.
    averageVolume = either(detail.averageVolume, of(&service::Quote::averageDailyVolume3Month));
    marketCap = either(of(&service::Quote::marketCap), detail.marketCap);
    beta = either(summary.defaultKeyStatistics.beta, detail.beta);
    trailingPE = either(of(&service::Quote::trailingPE), detail.trailingPE);
    forwardPE = either(of(&service::Quote::forwardPE), detail.forwardPE);
    profitMargin = either(summary.financialData.profitMargins, summary.defaultKeyStatistics.profitMargins);
    dividendYield = either(of(&service::Quote::dividendYield), detail.dividendYield);
    // Needs lastPrice from above. It stays empty when the quote or the analysts' target is
    // missing.
    upside = upsidePercent(lastPrice, summary.financialData.targetMeanPrice);
    const service::AssetProfile &profile = summary.assetProfile;
    // Missing texts become empty strings, so a missing one and an empty one look the same to the
    // reader of these fields.
    sector = profile.sector.value_or(QString());
    industry = profile.industry.value_or(QString());
    website = profile.website.value_or(QString());
    about = profile.longBusinessSummary.value_or(QString());
}

// The symbol goes along with the currency because the way a price is written depends on the kind
// of instrument, not on its currency alone.
QString QuoteFigures::price(std::optional<double> value) const
{
    return ui::formatPrice(value, symbol, currency);
}

// Hands on the quote's own currency, GBp included, because the value is still in that unit and the
// formatter has to know it.
QString QuoteFigures::perShare(std::optional<double> value) const
{
    return ui::formatMajorMoney(value, currency);
}

// Only the currency code is turned into the major one. The value is passed unchanged, since it is
// already in pounds when prices are in pence; scaling it would make it a hundred times too small.
QString QuoteFigures::companyAmount(std::optional<double> value) const
{
    return ui::formatCompactMoney(value, ui::majorCurrency(currency));
}

// Turns the raw value of a FigureRow into text. The figures object supplies the symbol and
// currency, so it should be the one the value was read from.
QString formatFigure(std::optional<double> value, FigureFormat format, const QuoteFigures &figures)
{
    // There is no default case, which lets compilers warn when a new format is not handled here.
    switch (format) {
    case Format::Price:
        return figures.price(value);
    case Format::PerShare:
        return figures.perShare(value);
    case Format::CompactMoney:
        return figures.companyAmount(value);
    case Format::Compact:
        return ui::formatCompact(value);
    case Format::Number:
        return ui::formatNumber(value, 2);
    // Both give the same text; the colour is left to whoever draws the row. The value is a
    // fraction, so 0.256 is handed on as 25.6.
    case Format::Percent1:
    case Format::Percent1Coloured:
        return value ? ui::formatSignedPercent(*value * 100, 1) : ui::MissingValue;
    case Format::Percent2:
        return value ? ui::formatSignedPercent(*value * 100, 2) : ui::MissingValue;
    // The value is a percentage already and must not be multiplied: 2.5 means 2.5%, not 250%.
    // Finiteness is checked here because the sign is appended to whatever text comes back.
    case Format::PercentPoints:
        return value && std::isfinite(*value) ? ui::formatFixed(*value, 2) + u'%' : ui::MissingValue;
    case Format::Date:
        return formatSummaryDate(value);
    }
    // Reached only for a value that is none of the enumerators, such as one made by a cast.
    return ui::MissingValue;
}

// Holds no data of an instrument: each row has a function that reads its figure from the object
// passed in, so one table serves every quote. The title is left empty.
const FigureBlock &headerStatistics()
{
    // Built on the first call and then shared by all callers. The lambdas must not capture
    // anything, or they would no longer convert to the plain function pointer in FigureRow.
    static const FigureBlock block{
        {},
        QStringLiteral("header"),
        {{QStringLiteral("Open"), [](const F &f) { return f.open; }, Format::Price},
         {QStringLiteral("Prev cls"), [](const F &f) { return f.previousClose; }, Format::Price},
         {QStringLiteral("Day low"), [](const F &f) { return f.dayLow; }, Format::Price},
         {QStringLiteral("Day high"), [](const F &f) { return f.dayHigh; }, Format::Price},
         {QStringLiteral("52w low"), [](const F &f) { return f.yearLow; }, Format::Price},
         {QStringLiteral("52w high"), [](const F &f) { return f.yearHigh; }, Format::Price},
         {QStringLiteral("Volume"), [](const F &f) { return f.volume; }, Format::Compact},
         {QStringLiteral("Avg 3m"), [](const F &f) { return f.averageVolume; }, Format::Compact},
         {QStringLiteral("Avg 10d"), [](const F &f) { return f.summary.summaryDetail.averageVolume10days; },
          Format::Compact},
         {QStringLiteral("Mkt cap"), [](const F &f) { return f.marketCap; }, Format::CompactMoney},
         {QStringLiteral("50d MA"), [](const F &f) { return f.summary.summaryDetail.fiftyDayAverage; }, Format::Price},
         {QStringLiteral("200d MA"), [](const F &f) { return f.summary.summaryDetail.twoHundredDayAverage; },
          Format::Price}}};
    return block;
}

// A row's format has to match the unit of its source. The dividend yield is treated as a fraction
// and multiplied by 100, while the five-year average yield is treated as a percentage already;
// swapping the two formats would put them off by a factor of 100.
const QList<FigureBlock> &fundamentalBlocks()
{
    // Some figures appear both here and in the header under other labels, such as "Prev close" and
    // "Prev cls". Both read the same QuoteFigures member, so the fallback rules in the constructor
    // apply to both. Figures read straight from the summary have no fallback.
    static const QList<FigureBlock> blocks = {
        {QStringLiteral("Trading"),
         QStringLiteral("trading"),
         {{QStringLiteral("Open"), [](const F &f) { return f.open; }, Format::Price},
          {QStringLiteral("Prev close"), [](const F &f) { return f.previousClose; }, Format::Price},
          {QStringLiteral("Day low"), [](const F &f) { return f.dayLow; }, Format::Price},
          {QStringLiteral("Day high"), [](const F &f) { return f.dayHigh; }, Format::Price},
          {QStringLiteral("52w low"), [](const F &f) { return f.yearLow; }, Format::Price},
          {QStringLiteral("52w high"), [](const F &f) { return f.yearHigh; }, Format::Price},
          {QStringLiteral("50d MA"), [](const F &f) { return f.summary.summaryDetail.fiftyDayAverage; }, Format::Price},
          {QStringLiteral("200d MA"), [](const F &f) { return f.summary.summaryDetail.twoHundredDayAverage; },
           Format::Price},
          {QStringLiteral("Volume"), [](const F &f) { return f.volume; }, Format::Compact},
          {QStringLiteral("Avg vol (3m)"), [](const F &f) { return f.averageVolume; }, Format::Compact},
          {QStringLiteral("Avg vol (10d)"), [](const F &f) { return f.summary.summaryDetail.averageVolume10days; },
           Format::Compact},
          {QStringLiteral("Beta"), [](const F &f) { return f.beta; }, Format::Number}}},
        {QStringLiteral("Valuation"),
         QStringLiteral("valuation"),
         {{QStringLiteral("Market cap"), [](const F &f) { return f.marketCap; }, Format::CompactMoney},
          {QStringLiteral("Enterprise val"), [](const F &f) { return f.summary.defaultKeyStatistics.enterpriseValue; },
           Format::CompactMoney},
          {QStringLiteral("P/E (TTM)"), [](const F &f) { return f.trailingPE; }, Format::Number},
          {QStringLiteral("P/E (FWD)"), [](const F &f) { return f.forwardPE; }, Format::Number},
          {QStringLiteral("PEG"), [](const F &f) { return f.summary.defaultKeyStatistics.pegRatio; }, Format::Number},
          {QStringLiteral("P/B"), [](const F &f) { return f.summary.defaultKeyStatistics.priceToBook; },
           Format::Number},
          {QStringLiteral("P/S"), [](const F &f) { return f.summary.summaryDetail.priceToSalesTrailing12Months; },
           Format::Number},
          {QStringLiteral("EV/Revenue"), [](const F &f) { return f.summary.defaultKeyStatistics.enterpriseToRevenue; },
           Format::Number},
          {QStringLiteral("EV/EBITDA"), [](const F &f) { return f.summary.defaultKeyStatistics.enterpriseToEbitda; },
           Format::Number},
          {QStringLiteral("EPS (TTM)"), [](const F &f) { return f.summary.defaultKeyStatistics.trailingEps; },
           Format::PerShare},
          {QStringLiteral("EPS (FWD)"), [](const F &f) { return f.summary.defaultKeyStatistics.forwardEps; },
           Format::PerShare},
          {QStringLiteral("Shares out"), [](const F &f) { return f.summary.defaultKeyStatistics.sharesOutstanding; },
           Format::Compact}}},
        {QStringLiteral("Profitability"),
         QStringLiteral("profitability"),
         {{QStringLiteral("Revenue (TTM)"), [](const F &f) { return f.summary.financialData.totalRevenue; },
           Format::CompactMoney},
          {QStringLiteral("EBITDA"), [](const F &f) { return f.summary.financialData.ebitda; }, Format::CompactMoney},
          {QStringLiteral("Gross margin"), [](const F &f) { return f.summary.financialData.grossMargins; },
           Format::Percent1Coloured},
          {QStringLiteral("Op. margin"), [](const F &f) { return f.summary.financialData.operatingMargins; },
           Format::Percent1Coloured},
          {QStringLiteral("Profit margin"), [](const F &f) { return f.profitMargin; }, Format::Percent1Coloured},
          {QStringLiteral("ROA"), [](const F &f) { return f.summary.financialData.returnOnAssets; },
           Format::Percent1Coloured},
          {QStringLiteral("ROE"), [](const F &f) { return f.summary.financialData.returnOnEquity; },
           Format::Percent1Coloured},
          {QStringLiteral("Rev growth"), [](const F &f) { return f.summary.financialData.revenueGrowth; },
           Format::Percent1Coloured},
          {QStringLiteral("Earn growth"), [](const F &f) { return f.summary.financialData.earningsGrowth; },
           Format::Percent1Coloured}}},
        {QStringLiteral("Dividends & ownership"),
         QStringLiteral("dividends"),
         {{QStringLiteral("Div yield"), [](const F &f) { return f.dividendYield; }, Format::Percent2},
          {QStringLiteral("Div rate"), [](const F &f) { return f.summary.summaryDetail.dividendRate; },
           Format::PerShare},
          {QStringLiteral("Payout ratio"), [](const F &f) { return f.summary.summaryDetail.payoutRatio; },
           Format::Percent1},
          {QStringLiteral("5yr avg yield"), [](const F &f) { return f.summary.summaryDetail.fiveYearAvgDividendYield; },
           Format::PercentPoints},
          {QStringLiteral("Ex-div date"), [](const F &f) { return f.summary.summaryDetail.exDividendDate; },
           Format::Date},
          {QStringLiteral("Float"), [](const F &f) { return f.summary.defaultKeyStatistics.floatShares; },
           Format::Compact},
          {QStringLiteral("Insiders"), [](const F &f) { return f.summary.defaultKeyStatistics.heldPercentInsiders; },
           Format::Percent1},
          {QStringLiteral("Institutions"),
           [](const F &f) { return f.summary.defaultKeyStatistics.heldPercentInstitutions; }, Format::Percent1},
          {QStringLiteral("Short % float"),
           [](const F &f) { return f.summary.defaultKeyStatistics.shortPercentOfFloat; }, Format::Percent2},
          {QStringLiteral("Short ratio"), [](const F &f) { return f.summary.defaultKeyStatistics.shortRatio; },
           Format::Number}}},
    };
    // The list is static, so the reference stays good after the call and callers need no copy.
    return blocks;
}

} // namespace veltroa::views
