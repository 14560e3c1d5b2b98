// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "views/portfolio/portfolio_valuation.h"

#include <QByteArray>
#include <QList>

namespace veltroa::views {

// The holdings as CSV, one row each in the order shown: what was bought (symbol, shares, cost per
// share as stored, purchase date, notes) and what it is worth (the quote's currency, price and
// market value in that currency, and when the price was quoted, UTC). The first five columns are
// what an import reads back. A figure not known is an empty field.
QByteArray portfolioCsv(const QList<service::Holding> &holdings, const Valuation &valuation);

// Unix seconds as "2026-03-05T14:30:00Z"; empty for none.
QString utcTimeText(std::optional<double> seconds);

} // namespace veltroa::views
