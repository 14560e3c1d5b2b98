// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/key_value_store.h"
#include "service/json_text.h"
#include "service/service_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace veltroa::host {
class Clock;
}

namespace veltroa::service {
class ServiceClient;
}

// The two lists kept on this machine: the watchlist used while nobody is signed in, and the price
// alerts. Nothing is held in memory: every call reads the stored list, changes it and writes it
// back before it returns. Writers throw host::StoreError when the store refuses, and the stored
// list is then unchanged; readers never fail.
namespace veltroa::state {

// "AAPL", "MSFT", "NVDA", "GOOGL", "TSLA": the local watchlist while nothing is stored.
QStringList defaultWatchlist();

QStringList loadLocalWatchlist(host::KeyValueStore &store);
// Stores the symbols upper-cased, each once, first occurrence first.
void saveLocalWatchlist(host::KeyValueStore &store, const QStringList &symbols);
// Both return the list as stored now; the list is written even when nothing changed.
QStringList addLocalSymbol(host::KeyValueStore &store, const QString &symbol);
QStringList removeLocalSymbol(host::KeyValueStore &store, const QString &symbol);

struct PriceAlert
{
    // A random version-4 UUID, 36 lower-case characters.
    QString id;
    QString symbol;
    // "above" or "below".
    QString direction;
    double price = 0;
    // Milliseconds since the Unix epoch.
    qint64 createdAt = 0;
    std::optional<qint64> lastFiredAt;
    // Where the price stood at the engine's last check: the alert's own direction while its
    // condition held ("above" for an "above" alert at or over its target), the other one
    // otherwise. Absent until a check has seen a price; older readers keep it as an unknown member.
    std::optional<QString> side;
    // "move" for an alert on the day's change in percent; absent for a price alert. A move alert
    // keeps its direction ("up", "down" or "either") in `direction` and stores 0 as its price, so
    // a reader that knows only price alerts sees an alert that never fires.
    std::optional<QString> kind;
    // A move alert's threshold, in percent.
    std::optional<double> percent;
    // The trading day ("2027-01-04") a move alert last fired on.
    std::optional<QString> firedDay;
    // Stored members beyond these, kept as they were.
    service::Json further = service::Json::object();
};

inline constexpr char16_t kMoveKind[] = u"move";
bool isMoveAlert(const PriceAlert &alert);

PriceAlert readPriceAlert(const service::Json &object);
service::Json priceAlertJson(const PriceAlert &alert);

// An alert stored without a text id gets one here, derived from what it holds and where it
// stands, so that it is the same on every read until it is written; the list is then written
// back once (a refusing store leaves it unwritten, and the next read derives the same ids).
QList<PriceAlert> loadAlerts(host::KeyValueStore &store);
void saveAlerts(host::KeyValueStore &store, const QList<PriceAlert> &alerts);
// Appends a copy of `fields` with the symbol upper-cased, a fresh id and createdAt set to now.
QList<PriceAlert> addAlert(host::KeyValueStore &store, host::Clock &clock, PriceAlert fields);
QList<PriceAlert> removeAlert(host::KeyValueStore &store, const QString &id);
// Sets lastFiredAt of the alert with this id to now; every other stored alert is left as stored.
QList<PriceAlert> markAlertFired(host::KeyValueStore &store, host::Clock &clock, const QString &id);
// The same for several alerts in one read and one write.
QList<PriceAlert> markAlertsFired(host::KeyValueStore &store, host::Clock &clock, const QSet<QString> &ids);
// What one check of the alert engine found, in one read and one write: the side of each alert in
// `sides` (by id), and lastFiredAt set to now for those in `fired`, with the trading day of those
// in `firedDays`. Alerts no longer stored are left out; nothing is written when nothing changes.
QList<PriceAlert> recordAlertCheck(host::KeyValueStore &store, host::Clock &clock, const QHash<QString, QString> &sides,
                                   const QSet<QString> &fired, const QHash<QString, QString> &firedDays = {});

// One firing, as the history keeps it.
struct AlertHistoryEntry
{
    // Milliseconds since the Unix epoch.
    qint64 at = 0;
    QString alertId;
    // The alert as the notification named it: "AAPL above 150".
    QString alert;
    QString symbol;
    std::optional<double> price;
    std::optional<double> changePercent;
};

inline constexpr char16_t kAlertHistoryKey[] = u"tarvane:alerthistory";
// The history keeps the newest firings up to this many.
inline constexpr int kAlertHistoryLimit = 500;

// Newest first; entries that cannot be read are left out.
QList<AlertHistoryEntry> loadAlertHistory(host::KeyValueStore &store);
// Puts the entries (newest first) before the stored ones and keeps the newest kAlertHistoryLimit.
QList<AlertHistoryEntry> appendAlertHistory(host::KeyValueStore &store, const QList<AlertHistoryEntry> &entries);
void clearAlertHistory(host::KeyValueStore &store);

// Why a change of the watchlist failed: the service's failure unchanged, or the store refusing.
using WatchlistFailure = std::variant<service::RequestFailure, host::StoreError>;
using WatchlistChangeDone = std::function<void(std::optional<WatchlistFailure>)>;

// The account's watchlist while signed in, the local one otherwise. The symbol is upper-cased
// first. Callbacks run later, never inside the call, and only while `context` exists; a local
// change is stored before the call returns.
void watchlistAdd(service::ServiceClient &service, host::KeyValueStore &store, const QString &symbol, bool signedIn,
                  QObject *context, WatchlistChangeDone done);
void watchlistRemove(service::ServiceClient &service, host::KeyValueStore &store, const QString &symbol, bool signedIn,
                     QObject *context, WatchlistChangeDone done);
// Nothing when the account's watchlist cannot be read: the caller cannot tell either way.
void watchlistContains(service::ServiceClient &service, host::KeyValueStore &store, const QString &symbol,
                       bool signedIn, QObject *context, std::function<void(std::optional<bool>)> done);

} // namespace veltroa::state
