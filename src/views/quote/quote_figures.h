// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QList>
#include <QString>

#include <optional>

namespace veltroa::views {

// "Strong Buy" … "Strong Sell" for a mean rating taken to the nearest whole number, halves upwards
// (2.5 is "Hold"); "—" when missing or outside 1 to 5.
QString ratingName(std::optional<double> mean);

// A summary date (seconds, or milliseconds above 10^12) as "Nov 8, 2024": the calendar day of that
// time in UTC, the same in every time zone; "—" when missing or beyond the dates a calendar can show.
QString formatSummaryDate(service::SummaryNumber value);

// How far the analysts' mean target lies above the price, in percent; none unless both are known
// and neither is zero.
std::optional<double> upsidePercent(std::optional<double> price, std::optional<double> targetMean);

// What the quote view shows, from a quote and a summary that may each be missing. Where both have
// a figure, the one named first below wins.
struct QuoteFigures
{
    // `symbol` stands in for the quote's own when there is no quote: it tells what the prices measure.
    QuoteFigures(const std::optional<service::Quote> &quote, const std::optional<service::QuoteSummary> &summary,
                 const QString &symbol = {});

    const service::Quote *quote = nullptr;
    // Empty modules when the summary is missing.
    service::QuoteSummary summary;
    QString symbol;
    // The quote's currency, "USD" when it has none. Prices and per-share figures come in it (GBp:
    // pence); whole-company amounts (market cap, enterprise value, revenue, EBITDA) come in its major
    // currency (GBP), as no company's value is quoted in pence.
    QString currency;

    // A price of the instrument (quote prices, moving averages, analyst targets), by its kind.
    QString price(std::optional<double> value) const;
    // An amount per share (earnings, dividend), in the price's unit, shown in the major currency.
    QString perShare(std::optional<double> value) const;
    // A whole-company amount, compact, in the major currency.
    QString companyAmount(std::optional<double> value) const;

    std::optional<double> lastPrice, change, changePercent, open, previousClose, dayLow, dayHigh, yearLow, yearHigh,
        volume;
    std::optional<double> averageVolume; // summary, else quote
    std::optional<double> marketCap; // quote, else summary
    std::optional<double> beta; // key statistics, else summary detail
    std::optional<double> trailingPE; // quote, else summary
    std::optional<double> forwardPE; // quote, else summary
    std::optional<double> profitMargin; // financial data, else key statistics
    std::optional<double> dividendYield; // quote, else summary
    std::optional<double> upside;
    QString sector, industry, website, about;
};

// How a figure is written.
enum class FigureFormat {
    Price, // a price, by the instrument's kind: £12.34, 43,871.52, 4.250%, 1.0835
    PerShare, // an amount per share in the major currency: £1.89
    CompactMoney, // a whole-company amount: £155B
    Compact, // a count: 1.23M
    Number, // at most 2 decimals
    Percent1, // a fraction as a signed percent with 1 decimal
    Percent1Coloured, // the same, coloured by its sign
    Percent2, // a fraction as a signed percent with 2 decimals
    PercentPoints, // already in percent: 2 decimals and "%", no sign
    Date, // a summary date
};
QString formatFigure(std::optional<double> value, FigureFormat format, const QuoteFigures &figures);

// One row of a statistics block: its label, where its value comes from and how it is written.
struct FigureRow
{
    QString label;
    std::optional<double> (*value)(const QuoteFigures &);
    FigureFormat format;
};

struct FigureBlock
{
    QString title;
    // Names the block's values for tests and lookups: "trading:Open".
    QString key;
    QList<FigureRow> rows;
};

// The twelve statistics of the header, in their grid order.
const FigureBlock &headerStatistics();
// Trading, Valuation, Profitability, Dividends & ownership.
const QList<FigureBlock> &fundamentalBlocks();

} // namespace veltroa::views
