#pragma once

#include "service/records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace veltroa::views {

// Symbol, exactly as written, to its latest price.
using PriceTable = QHash<QString, double>;

// One holding valued at the price table's price for its symbol (0 when there is none).
struct HoldingRow
{
    double price = 0;
    double marketValue = 0;
    double costTotal = 0;
    double gain = 0;
    // gain ÷ costTotal × 100, or 0 when costTotal is not above 0.
    double gainPct = 0;
    // marketValue ÷ total market value × 100; none while the total is not above 0.
    std::optional<double> weight;
};

struct PortfolioTotals
{
    double marketValue = 0;
    double cost = 0;
    double gain = 0;
    double gainPct = 0;
    // Rows whose gain is above, or below, 0; a gain of exactly 0 counts in neither.
    int gainers = 0;
    int losers = 0;
};

struct Valuation
{
    QList<HoldingRow> rows;
    PortfolioTotals totals;
};

// Values every holding and the whole from the two inputs alone. Figures are computed in double
// precision as their definitions read; a figure that overflows there (huge share counts or prices)
// is taken from the same computation in extended precision, so it stays finite wherever the result
// itself fits a double. A missing or non-finite share count or cost counts as 0.
Valuation valuePortfolio(const QList<service::Holding> &holdings, const PriceTable &prices);

} // namespace veltroa::views
