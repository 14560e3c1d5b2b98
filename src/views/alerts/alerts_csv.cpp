// SPDX-License-Identifier: Apache-2.0
#include "views/alerts/alerts_csv.h"

#include "state/csv.h"

#include <QDateTime>

namespace veltroa::views {

namespace {

// Turns the alerts into CSV, one record for each alert in the order given, with times in UTC. A
// time that is absent, zero or negative becomes an empty field, and fractions of a second are
// dropped: 1500 gives 1970-01-01T00:00:01Z.
QString utcText(std::optional<qint64> milliseconds)
{
    if (!milliseconds || *milliseconds <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

QByteArray alertsCsv(const QList<state::PriceAlert> &alerts)
{
    using state::csv::Field;
    const QStringList header{QStringLiteral("Symbol"), QStringLiteral("Direction"), QStringLiteral("Price"),
                             QStringLiteral("Created at"), QStringLiteral("Last fired at")};
    QList<QList<Field>> records;
    records.reserve(alerts.size());
    for (const state::PriceAlert &alert : alerts) {
        // The fields are matched to the header by position, so a new column has to go into both
        // lists at the same place.
        records.append({{alert.symbol},
                        {alert.direction},
                        {state::csv::numberText(alert.price), true},
                        {utcText(alert.createdAt)},
                        {utcText(alert.lastFiredAt)}});
    }
    return state::csv::write(header, records);
}

} // namespace veltroa::views
