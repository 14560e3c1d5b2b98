#include "views/portfolio/portfolio_valuation.h"

#include <cmath>
#include <limits>
#include <vector>

namespace veltroa::views {

namespace {

using Wide = long double;

template <typename T>
struct Figures
{
    T marketValue;
    T costTotal;
    T gain;
    T gainPct;
};

template <typename T>
T percentOf(T part, T whole)
{
    return whole > 0 ? part / whole * 100 : T(0);
}

template <typename T>
Figures<T> figures(T shares, T price, T costBasis)
{
    const T marketValue = shares * price;
    const T costTotal = shares * costBasis;
    const T gain = marketValue - costTotal;
    return {marketValue, costTotal, gain, percentOf(gain, costTotal)};
}

template <typename T>
Figures<T> totalsOf(const std::vector<Figures<T>> &rows)
{
    T marketValue = 0;
    T cost = 0;
    for (const Figures<T> &row : rows) {
        marketValue += row.marketValue;
        cost += row.costTotal;
    }
    const T gain = marketValue - cost;
    return {marketValue, cost, gain, percentOf(gain, cost)};
}

double narrow(Wide value)
{
    if (std::isnan(value))
        return std::numeric_limits<double>::quiet_NaN();
    if (std::fabs(value) > Wide(std::numeric_limits<double>::max()))
        return value > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return double(value);
}

// The figures as computed in double when every step stayed finite there; otherwise the extended
// ones, each as close as a double gets.
Figures<double> chosen(const Figures<double> &exact, const Figures<Wide> &wide)
{
    if (std::isfinite(exact.marketValue) && std::isfinite(exact.costTotal) && std::isfinite(exact.gain)
        && std::isfinite(exact.gainPct))
        return exact;
    return {narrow(wide.marketValue), narrow(wide.costTotal), narrow(wide.gain), narrow(wide.gainPct)};
}

double input(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? *value : 0.0;
}

} // namespace

Valuation valuePortfolio(const QList<service::Holding> &holdings, const PriceTable &prices)
{
    std::vector<Figures<double>> exact;
    std::vector<Figures<Wide>> wide;
    QList<double> rowPrices;
    exact.reserve(std::size_t(holdings.size()));
    wide.reserve(std::size_t(holdings.size()));
    for (const service::Holding &holding : holdings) {
        const auto found = prices.constFind(holding.symbol);
        const double price = found != prices.constEnd() && std::isfinite(*found) ? *found : 0.0;
        const double shares = input(holding.shares);
        const double cost = input(holding.costBasis);
        rowPrices.append(price);
        exact.push_back(figures(shares, price, cost));
        wide.push_back(figures(Wide(shares), Wide(price), Wide(cost)));
    }

    Valuation valuation;
    const Figures<double> exactTotal = totalsOf(exact);
    const Figures<Wide> wideTotal = totalsOf(wide);
    const Figures<double> total = chosen(exactTotal, wideTotal);
    valuation.totals = {total.marketValue, total.costTotal, total.gain, total.gainPct, 0, 0};

    valuation.rows.reserve(holdings.size());
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const Figures<double> row = chosen(exact[i], wide[i]);
        HoldingRow shown{rowPrices[qsizetype(i)], row.marketValue, row.costTotal, row.gain, row.gainPct, {}};
        if (total.marketValue > 0) {
            const double weight = percentOf(exact[i].marketValue, exactTotal.marketValue);
            shown.weight = std::isfinite(weight) && std::isfinite(exactTotal.marketValue)
                ? weight
                : narrow(percentOf(wide[i].marketValue, wideTotal.marketValue));
        }
        valuation.totals.gainers += row.gain > 0 ? 1 : 0;
        valuation.totals.losers += row.gain < 0 ? 1 : 0;
        valuation.rows.append(shown);
    }
    return valuation;
}

} // namespace veltroa::views
