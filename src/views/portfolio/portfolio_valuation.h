// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace veltroa::views {

// What the service last said about one symbol: its price as quoted (in minor units where the
// currency is one, such as GBp), the quote's currency code ("USD" where the quote has none) and when
// the answer came. A symbol the service answered without a quote is `unknown`.
struct QuotedPrice
{
    std::optional<double> price;
    QString currency = QStringLiteral("USD");
    // Unix seconds.
    std::optional<double> time;
    bool unknown = false;

    friend bool operator==(const QuotedPrice &, const QuotedPrice &) = default;
};

// Symbol, exactly as written, to what was last quoted for it. Exchange rates are kept the same way
// under their pair symbols ("EURUSD=X": dollars for one euro).
using PriceTable = QHash<QString, QuotedPrice>;

// Annual dividend per share by symbol, exactly as written, as the summaries give it: in the quote's
// currency, in minor units where that is one (like the price). A symbol without one is not listed.
using DividendTable = QHash<QString, double>;

// The pair symbol quoting `to` for one `from`: "EURUSD=X".
QString pairSymbol(const QString &from, const QString &to);
// The pair symbols a conversion of `currencies` (major codes) into `home` may use: direct, inverse,
// and both legs through USD, without repeats.
QStringList ratePairsFor(const QList<QString> &currencies, const QString &home);

// Why a holding is not part of the totals.
enum class LeftOut {
    No,
    // No price: the quotes request failed before any price came, or the quote had none.
    NotPriced,
    // The service answered without a quote for the symbol.
    UnknownSymbol,
    // Priced, but no rate to the home currency is known.
    NoRate,
};

// A rate the valuation used, as quoted.
struct UsedRate
{
    QString pair;
    double price = 0;
    std::optional<double> time;

    friend bool operator==(const UsedRate &, const UsedRate &) = default;
};

// One holding. Amounts are in `currency`, the instrument's major currency (GBp prices become
// pounds); the cost basis is taken as quoted like the price, so a pence stock's cost is in pence.
// A figure that cannot be computed is missing, never 0.
struct HoldingRow
{
    // Empty while the instrument's currency is not known (never priced).
    QString currency;
    std::optional<double> costBasis;
    std::optional<double> price;
    std::optional<double> marketValue;
    std::optional<double> costTotal;
    std::optional<double> gain;
    // gain ÷ costTotal × 100, or 0 when costTotal is not above 0.
    std::optional<double> gainPct;
    // The row's share of the total market value in the home currency; only for rows in the totals.
    std::optional<double> weight;
    // Home currency units for one unit of `currency`; missing without a known rate.
    std::optional<double> rate;
    LeftOut leftOut = LeftOut::No;
    // When the price was quoted.
    std::optional<double> quotedAt;
    // Projected annual dividend income (shares × rate) in `currency`, and the rate as a share of
    // the cost per share in percent; missing without a rate, and the yield without a cost above 0.
    std::optional<double> income;
    std::optional<double> yieldOnCost;
};

struct PortfolioTotals
{
    QString currency = QStringLiteral("USD");
    // Over the rows in the totals only, converted into `currency` at today's rates (cost too).
    // Missing when holdings exist and none of them could be valued.
    std::optional<double> marketValue;
    std::optional<double> cost;
    std::optional<double> gain;
    std::optional<double> gainPct;
    // Rows in the totals whose converted gain is above, or below, 0.
    int gainers = 0;
    int losers = 0;
    // Rows left out, by reason.
    int notPriced = 0;
    int unknownSymbols = 0;
    int noRate = 0;
    // Projected annual dividend income of the rows in the totals that have a rate, in `currency`;
    // missing when none has. A row without a rate is left out, never counted as 0.
    std::optional<double> income;
    // Rows in the totals without a dividend rate.
    int withoutIncome = 0;

    int leftOut() const { return notPriced + unknownSymbols + noRate; }
};

struct Valuation
{
    QList<HoldingRow> rows;
    PortfolioTotals totals;
    // The rates behind the totals, each once, in the order first used.
    QList<UsedRate> rates;
};

// Values every holding and the whole from the inputs alone: the holdings, what was last quoted
// for their symbols, the exchange rates by pair symbol, and the home currency (a major ISO code).
// A currency without a direct or inverse pair is crossed through USD. Figures are computed in
// double precision; one that overflows there is taken from the same computation in extended
// precision, and is missing where even the result does not fit a double. A missing or non-finite
// share count or cost counts as 0.
Valuation valuePortfolio(const QList<service::Holding> &holdings, const PriceTable &prices,
                         const PriceTable &rates = {}, const QString &homeCurrency = QStringLiteral("USD"),
                         const DividendTable &dividends = {});

} // namespace veltroa::views
