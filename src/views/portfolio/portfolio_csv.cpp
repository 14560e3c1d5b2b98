// SPDX-License-Identifier: Apache-2.0
#include "views/portfolio/portfolio_csv.h"

#include "state/csv.h"
#include "state/csv_import.h"

#include <QDateTime>

#include <cmath>

namespace veltroa::views {

using state::csv::Field;
using state::csv::numberText;

// Turns the holdings and their valuation into the bytes of one CSV text. Each holding is matched
// by index with the valuation row at the same place, so both must come from the same list in the
// same order. Figures are turned into text by numberText, quote times are written in UTC to the
// whole second, and state::csv::write joins the header and the records.
QString utcTimeText(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return {};
    // The floor goes towards the past: 10.9 becomes 10 and -0.5 becomes -1, where a bare cast
    // would give 0.
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(*seconds)), Qt::UTC).toString(Qt::ISODate);
}

QByteArray portfolioCsv(const QList<service::Holding> &holdings, const Valuation &valuation)
{
    const QStringList header{
        QStringLiteral("Symbol"),        QStringLiteral("Shares"),       QStringLiteral("Cost basis"),
        QStringLiteral("Purchase date"), QStringLiteral("Notes"),        QStringLiteral("Currency"),
        QStringLiteral("Price"),         QStringLiteral("Market value"), QStringLiteral("Quoted at")};
    QList<QList<Field>> records;
    records.reserve(holdings.size());
    for (qsizetype i = 0; i < holdings.size(); ++i) {
        const service::Holding &holding = holdings[i];
        // A valuation with fewer rows gives a default row here, so the holding is still written,
        // without currency or price.
        const HoldingRow row = valuation.rows.value(i);
        QString date;
        if (holding.purchasedAt) {
            const std::optional<QDate> read = state::readPurchaseDate(*holding.purchasedAt);
            // A date the service wrote in another form goes out as it came.
            date = read ? read->toString(Qt::ISODate) : *holding.purchasedAt;
        }
        // Fields match the header by position alone, so a new column goes into both at the same
        // place.
        records.append({{holding.symbol},
                        {numberText(holding.shares), true},
                        {numberText(holding.costBasis), true},
                        {date},
                        {holding.notes.value_or(QString())},
                        {row.currency},
                        {numberText(row.price), true},
                        {numberText(row.marketValue), true},
                        {utcTimeText(row.quotedAt)}});
    }
    return state::csv::write(header, records);
}

} // namespace veltroa::views
