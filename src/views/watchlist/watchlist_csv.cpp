// SPDX-License-Identifier: Apache-2.0
#include "views/watchlist/watchlist_csv.h"

#include "state/csv.h"

#include <QDateTime>

namespace veltroa::views {

using state::csv::Field;
using state::csv::numberText;

// Builds one record per entry of `symbols`, repeats included, and leaves the joining into CSV text
// to state::csv::write. The header, the record without a quote and the record with one each list
// seven fields in the same order, so a column added to one has to go into the other two at the
// same place.
QByteArray watchlistCsv(const QStringList &symbols, const QHash<QString, state::KnownQuote> &quotes)
{
    const QStringList header{QStringLiteral("Symbol"),   QStringLiteral("Name"),   QStringLiteral("Currency"),
                             QStringLiteral("Price"),    QStringLiteral("Change"), QStringLiteral("Change %"),
                             QStringLiteral("Quoted at")};
    QList<QList<Field>> records;
    records.reserve(symbols.size());
    for (const QString &symbol : symbols) {
        // The lookup is in upper case, the export keeps the list's spelling: "abc" finds the quote
        // under "ABC" and is written as "abc".
        const auto found = quotes.constFind(symbol.toUpper());
        if (found == quotes.constEnd()) {
            records.append({{symbol}, {}, {}, {{}, true}, {{}, true}, {{}, true}, {}});
            continue;
        }
        const service::Quote &quote = found->quote;
        // A receive time of 0 or below counts as unknown and leaves the field empty.
        const QString time = found->receivedAtMs > 0
            ? QDateTime::fromMSecsSinceEpoch(found->receivedAtMs, Qt::UTC).toString(Qt::ISODate)
            : QString();
        records.append({{symbol},
                        {quote.shortName.value_or(quote.longName.value_or(QString()))},
                        {quote.currency.value_or(QString())},
                        {numberText(quote.regularMarketPrice.toOptional()), true},
                        {numberText(quote.regularMarketChange.toOptional()), true},
                        {numberText(quote.regularMarketChangePercent.toOptional()), true},
                        {time}});
    }
    return state::csv::write(header, records);
}

} // namespace veltroa::views
