// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "state/price_store.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace veltroa::views {

// The watchlist as CSV in its order: symbol, name, and the last quote known for it (currency,
// price, change, change percent, and when it came, UTC). `quotes` is keyed by upper-case symbol;
// a symbol without a quote has empty fields beside it.
QByteArray watchlistCsv(const QStringList &symbols, const QHash<QString, state::KnownQuote> &quotes);

} // namespace veltroa::views
