// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the store writer writes at each step, shared by the writer and the kill loop that checks
// it. The sizes vary from a few bytes to several pages, so a write can be cut anywhere.
#include "state/local_lists.h"
#include "state/persisted_state.h"
#include "support/memory_store.h"

#include <QMap>

namespace veltroa::test {

inline QStringList watchlistAt(qint64 step)
{
    QStringList symbols{QStringLiteral("AAPL")};
    for (int i = 0; i < int(step % 40) * 25; ++i)
        symbols.append(QStringLiteral("S%1X%2").arg(step).arg(i));
    return symbols;
}

inline QList<state::PriceAlert> alertsAt(qint64 step)
{
    QList<state::PriceAlert> alerts;
    for (int i = 0; i < int(step % 9) * 20; ++i) {
        state::PriceAlert alert;
        alert.id = QStringLiteral("%1-%2").arg(step).arg(i);
        alert.symbol = QStringLiteral("NVDA");
        alert.direction = i % 2 ? QStringLiteral("above") : QStringLiteral("below");
        alert.price = double(step) + i / 4.0;
        alert.createdAt = 1'765'000'000'000 + step;
        if (i % 3 == 0)
            alert.lastFiredAt = 1'765'000'000'000 + step + i;
        alerts.append(alert);
    }
    return alerts;
}

inline service::Json settingsAt(qint64 step)
{
    return service::Json{{"apiBase", "http://localhost:3000"},
                         {"refreshSeconds", step},
                         {"note", std::string(std::size_t(step % 13) * 700, char('a' + step % 26))}};
}

// The three writes of one step, through the state functions the application uses.
inline void writeStep(host::KeyValueStore &store, qint64 step)
{
    state::saveLocalWatchlist(store, watchlistAt(step));
    state::saveAlerts(store, alertsAt(step));
    state::saveSettings(store, settingsAt(step));
}

// The stored text of each key after `step`, as the writer leaves it.
inline QMap<QString, QString> textsAt(qint64 step)
{
    MemoryStore store;
    writeStep(store, step);
    return store.values;
}

} // namespace veltroa::test
