// SPDX-License-Identifier: Apache-2.0
#include "views/portfolio/portfolio_valuation.h"

#include "ui/format.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace veltroa::views {

namespace {

using Wide = long double;

// Values a portfolio from its arguments alone, keeping nothing between calls. valuePortfolio goes
// over the holdings once to price each in its own currency and find a conversion into the home
// currency, then sums the converted rows, and gives out the weights last because they need the
// finished total. The main figures are computed in double and again in Wide, and chosen picks
// between the two. ratePairsFor names the pairs to fetch beforehand, and has to cover the ones
// that leg looks up later.
const QString kUsd = QStringLiteral("USD");

// 30 of 120 gives 25. A whole that is 0, negative or NaN fails the comparison and gives 0, so
// nothing is divided by zero.
template <typename T>
T percentOf(T part, T whole)
{
    return whole > 0 ? part / whole * 100 : T(0);
}

template <typename T>
struct Figures
{
    T marketValue;
    T costTotal;
    T gain;
    T gainPct;
    T homeValue;
    T homeCost;
    T homeGain;
};

// One formula serves both precisions, so the two results differ only in range and rounding. 10
// shares at 15 that cost 12, with a rate of 0.5, give 150, 120, a gain of 30 and 25 percent, then
// 75, 60 and 15 in the home currency.
template <typename T>
Figures<T> figures(T shares, T price, T costBasis, T rate)
{
    const T marketValue = shares * price;
    const T costTotal = shares * costBasis;
    const T gain = marketValue - costTotal;
    const T homeValue = marketValue * rate;
    const T homeCost = costTotal * rate;
    return {marketValue, costTotal, gain, percentOf(gain, costTotal), homeValue, homeCost, homeValue - homeCost};
}

// The range is checked before the cast, because converting a value beyond the largest double is
// not defined by the language.
std::optional<double> narrow(Wide value)
{
    if (!std::isfinite(value) || std::fabs(value) > Wide(std::numeric_limits<double>::max()))
        return std::nullopt;
    return double(value);
}

// The figure as computed in double when it stayed finite there; otherwise the extended one, as
// close as a double gets, or none where it does not fit a double at all.
std::optional<double> chosen(double exact, Wide wide)
{
    // NaN takes the second path as well: two amounts that both overflowed give infinity minus
    // infinity as their gain.
    return std::isfinite(exact) ? std::optional<double>(exact) : narrow(wide);
}

// Keeps a single NaN or infinite input from spreading into the sums; negative values pass through
// unchanged.
double input(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? *value : 0.0;
}

std::optional<double> usable(const PriceTable &rates, const QString &pair)
{
    const auto found = rates.constFind(pair);
    // The rate must be above 0 because leg may divide by it.
    if (found == rates.constEnd() || found->unknown || !found->price || !std::isfinite(*found->price)
        || *found->price <= 0)
        return std::nullopt;
    return found->price;
}

// One step from a currency to another: the factor, and the quoted rate behind it (none for a
// currency to itself).
struct Leg
{
    double factor = 1;
    std::optional<UsedRate> rate;
};

// The direct pair is preferred to the inverse. With only USDEUR=X known at 0.8, EUR to USD gets
// the factor 1 / 0.8 = 1.25, while the UsedRate keeps 0.8 under the pair as quoted.
std::optional<Leg> leg(const QString &from, const QString &to, const PriceTable &rates)
{
    if (from == to)
        return Leg{};
    for (const bool direct : {true, false}) {
        const QString pair = direct ? pairSymbol(from, to) : pairSymbol(to, from);
        if (const std::optional<double> price = usable(rates, pair))
            return Leg{direct ? *price : 1 / *price, UsedRate{pair, *price, rates.value(pair).time}};
    }
    return std::nullopt;
}

struct Conversion
{
    double rate = 1;
    QList<UsedRate> used;
};

// Multiplies the factors of one or two legs: 1.25 from GBP to USD and 0.8 from USD to EUR make 1
// from GBP to EUR. Both legs must be known, and the rates they used are handed back for display.
std::optional<Conversion> conversion(const QString &from, const QString &home, const PriceTable &rates)
{
    QList<Leg> legs;
    if (const std::optional<Leg> direct = leg(from, home, rates)) {
        legs = {*direct};
    } else {
        // Most pairs are quoted against the dollar.
        const std::optional<Leg> toUsd = leg(from, kUsd, rates);
        const std::optional<Leg> fromUsd = leg(kUsd, home, rates);
        if (!toUsd || !fromUsd)
            return std::nullopt;
        legs = {*toUsd, *fromUsd};
    }
    Conversion result;
    for (const Leg &step : legs) {
        result.rate *= step.factor;
        if (step.rate)
            result.used.append(*step.rate);
    }
    // An inverse or a product can still overflow to infinity or shrink to 0, though each quoted
    // rate was usable.
    if (!std::isfinite(result.rate) || result.rate <= 0)
        return std::nullopt;
    return result;
}

} // namespace

QString pairSymbol(const QString &from, const QString &to)
{
    return from + to + u"=X";
}

// EUR into GBP asks for six pairs; a further CHF adds only four, since the two between GBP and USD
// are already listed. With USD as the home currency there are two for each foreign currency.
QStringList ratePairsFor(const QList<QString> &currencies, const QString &home)
{
    QStringList pairs;
    QSet<QString> seen;
    const auto add = [&](const QString &from, const QString &to) {
        const QString pair = pairSymbol(from, to);
        if (from != to && !seen.contains(pair)) {
            seen.insert(pair);
            pairs.append(pair);
        }
    };
    for (const QString &currency : currencies) {
        if (currency == home)
            continue;
        add(currency, home);
        add(home, currency);
        if (currency != kUsd && home != kUsd) {
            add(currency, kUsd);
            add(kUsd, currency);
            add(home, kUsd);
            add(kUsd, home);
        }
    }
    return pairs;
}

// Every path through the first loop appends exactly one row, so rows[i] belongs to holdings[i]
// even when the holding is left out. Callers index by that.
Valuation valuePortfolio(const QList<service::Holding> &holdings, const PriceTable &prices, const PriceTable &rates,
                         const QString &homeCurrency, const DividendTable &dividends)
{
    Valuation valuation;
    valuation.totals.currency = homeCurrency;
    valuation.rows.reserve(holdings.size());
    // The converted figures of the rows in the totals, by row.
    QList<Figures<double>> exact(holdings.size());
    QList<Figures<Wide>> wide(holdings.size());
    QList<bool> included(holdings.size(), false);
    // A currency without a conversion is remembered too, so its failed lookup is not repeated for
    // the next row.
    QHash<QString, std::optional<Conversion>> conversions;
    QSet<QString> usedPairs;

    for (qsizetype i = 0; i < holdings.size(); ++i) {
        const service::Holding &holding = holdings[i];
        HoldingRow row;
        const auto found = prices.constFind(holding.symbol);
        const bool known = found != prices.constEnd() && !found->unknown;
        row.costBasis = holding.costBasis;
        if (known) {
            row.currency = ui::majorCurrency(found->currency);
            row.costBasis = ui::toMajorUnit(holding.costBasis, found->currency);
            row.quotedAt = found->time;
            // The rate is quoted like the price, so it is in the instrument's currency too.
            const auto dividend = dividends.constFind(holding.symbol);
            // A rate of 0 is accepted and gives an income of 0, which differs from a missing one.
            // This comes before the price check, so a quote without a price still yields an income
            // for its row.
            if (dividend != dividends.constEnd() && std::isfinite(*dividend) && *dividend >= 0) {
                const double perShare = *ui::toMajorUnit(*dividend, found->currency);
                row.income = narrow(Wide(input(holding.shares)) * Wide(perShare));
                const double cost = input(row.costBasis);
                if (cost > 0)
                    row.yieldOnCost = narrow(Wide(perShare) / Wide(cost) * 100);
            }
        }
        // A symbol absent from the table, or known without a finite price, counts as not priced;
        // only an entry marked unknown counts as an unknown symbol.
        if (!known || !found->price || !std::isfinite(*found->price)) {
            row.leftOut = known || found == prices.constEnd() ? LeftOut::NotPriced : LeftOut::UnknownSymbol;
            valuation.totals.notPriced += row.leftOut == LeftOut::NotPriced ? 1 : 0;
            valuation.totals.unknownSymbols += row.leftOut == LeftOut::UnknownSymbol ? 1 : 0;
            valuation.rows.append(row);
            continue;
        }

        auto cached = conversions.constFind(row.currency);
        if (cached == conversions.constEnd())
            cached = conversions.insert(row.currency, conversion(row.currency, homeCurrency, rates));
        const std::optional<Conversion> &convert = *cached;

        const double shares = input(holding.shares);
        const double price = *ui::toMajorUnit(found->price, found->currency);
        const double cost = input(row.costBasis);
        // With a rate of 1 the figures in the row's own currency can still be computed. The home
        // figures mean nothing then, and included stays false so that the totals pass them by.
        const double rate = convert ? convert->rate : 1.0;
        exact[i] = figures(shares, price, cost, rate);
        wide[i] = figures(Wide(shares), Wide(price), Wide(cost), Wide(rate));
        row.price = price;
        row.marketValue = chosen(exact[i].marketValue, wide[i].marketValue);
        row.costTotal = chosen(exact[i].costTotal, wide[i].costTotal);
        row.gain = chosen(exact[i].gain, wide[i].gain);
        row.gainPct = chosen(exact[i].gainPct, wide[i].gainPct);
        if (!convert) {
            row.leftOut = LeftOut::NoRate;
            ++valuation.totals.noRate;
            valuation.rows.append(row);
            continue;
        }
        row.rate = convert->rate;
        included[i] = true;
        for (const UsedRate &used : convert->used) {
            if (!usedPairs.contains(used.pair)) {
                usedPairs.insert(used.pair);
                valuation.rates.append(used);
            }
        }
        valuation.rows.append(row);
    }

    double value = 0;
    double cost = 0;
    Wide wideValue = 0;
    Wide wideCost = 0;
    Wide income = 0;
    bool any = false;
    bool anyIncome = false;
    for (qsizetype i = 0; i < holdings.size(); ++i) {
        if (!included[i])
            continue;
        any = true;
        if (const HoldingRow &row = valuation.rows[i]; row.income) {
            anyIncome = true;
            // Included rows have their rate set in the first loop, so it can be read here
            // unchecked.
            income += Wide(*row.income) * Wide(*row.rate);
        } else {
            ++valuation.totals.withoutIncome;
        }
        value += exact[i].homeValue;
        cost += exact[i].homeCost;
        wideValue += wide[i].homeValue;
        wideCost += wide[i].homeCost;
        // A gain too large for a double still has a sign in the wider precision.
        const std::optional<double> gain = chosen(exact[i].homeGain, wide[i].homeGain);
        const int sign = gain ? (*gain > 0) - (*gain < 0) : (wide[i].homeGain > 0) - (wide[i].homeGain < 0);
        valuation.totals.gainers += sign > 0 ? 1 : 0;
        valuation.totals.losers += sign < 0 ? 1 : 0;
    }
    // With holdings but none valued there is no total to show; without holdings it is a true 0.
    if (!any && !holdings.isEmpty())
        return valuation;
    PortfolioTotals &totals = valuation.totals;
    if (anyIncome)
        totals.income = narrow(income);
    totals.marketValue = chosen(value, wideValue);
    totals.cost = chosen(cost, wideCost);
    // The gain is the difference of the two totals, not a sum of the row gains, so the three
    // figures shown agree.
    totals.gain = chosen(value - cost, wideValue - wideCost);
    totals.gainPct = chosen(percentOf(value - cost, cost), percentOf(wideValue - wideCost, wideCost));

    // A total that is not above 0 leaves the weights missing instead of showing percentOf's 0.
    if (!(std::isfinite(value) ? value > 0 : wideValue > 0))
        return valuation;
    for (qsizetype i = 0; i < holdings.size(); ++i) {
        if (!included[i])
            continue;
        const double weight = percentOf(exact[i].homeValue, value);
        // The total is tested as well as the weight: a finite amount divided by an infinite total
        // gives 0, which would pass for a real weight.
        valuation.rows[i].weight = std::isfinite(weight) && std::isfinite(value)
            ? std::optional<double>(weight)
            : narrow(percentOf(wide[i].homeValue, wideValue));
    }
    return valuation;
}

} // namespace veltroa::views
