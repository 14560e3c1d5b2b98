// SPDX-License-Identifier: Apache-2.0
#include "state/local_lists.h"

#include "host/clock.h"
#include "service/service_client.h"
#include "state/persisted_state.h"

#include <QMetaObject>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <limits>

namespace veltroa::state {

namespace {

using service::Json;

QString key(const char16_t *name)
{
    // No length is passed, so the name must end in a null character.
    return QString::fromUtf16(name);
}

QString text(const Json &value)
{
    // get_ref throws on a value of another type, hence the test; a number or null reads as empty
    // text.
    return value.is_string() ? service::toQString(value.get_ref<const std::string &>()) : QString();
}

std::optional<qint64> milliseconds(const Json &value)
{
    // Whole numbers are taken directly, without the detour through double, which cannot hold every
    // integer above 2^53.
    if (value.is_number_integer())
        return value.get<qint64>();
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    // Anything beyond the range of qint64 (or not a number at all) is no time.
    if (!std::isfinite(number) || std::abs(number) >= 9.2e18)
        return std::nullopt;
    // The fraction is cut off: 1500.7 becomes 1500. The bound above lies just under 2^63, about
    // 9.223e18, because converting a double outside the range of qint64 is undefined.
    return static_cast<qint64>(number);
}

// The stored id of an alert, when it has a text one.
std::optional<QString> idOf(const Json &alert)
{
    if (!alert.is_object())
        return std::nullopt;
    const auto it = alert.find("id");
    if (it == alert.end() || !it->is_string())
        return std::nullopt;
    return text(*it);
}

bool hasId(const Json &alert, const QString &id)
{
    // An alert without a text id compares unequal to any id, even an empty one.
    return idOf(alert) == id;
}

// Upper-cases the symbols, keeps the first of each, stores the result and returns it.
QStringList storeWatchlist(host::KeyValueStore &store, const QStringList &symbols)
{
    // Three views of one result: the list to return, the JSON to store and the set that spots
    // repeats. From aapl, MSFT, AAPL they keep AAPL, MSFT.
    QStringList unique;
    Json list = Json::array();
    QSet<QString> seen;
    for (const QString &symbol : symbols) {
        const QString upper = symbol.toUpper();
        if (seen.contains(upper))
            continue;
        seen.insert(upper);
        unique.append(upper);
        list.push_back(service::toUtf8String(upper));
    }
    // Stored before returning: if the write throws, the caller gets the exception and no list that
    // differs from the store.
    writeStoredJson(store, key(kWatchlistKey), list);
    return unique;
}

// Names the alerts' ids derived by giveIds.
const QUuid kDerivedIdNamespace = QUuid::fromString(u"3f0c2d6e-8a41-4b7e-9d35-5e2a1c7b9f04");

// Gives every alert without a non-empty text id one, unique within the list. It is derived from
// the alert's position and stored text, so a list that could not be written back gets the same
// ids on the next read, and cooldown and removal still find the alert. True when any was given.
bool giveIds(Json &list)
{
    if (!list.is_array())
        return false;
    // The ids in use are gathered from the whole list first, so that an id derived for an early
    // alert cannot clash with one stored further down.
    QSet<QString> taken;
    for (const Json &alert : list) {
        if (const std::optional<QString> id = idOf(alert); id && !id->isEmpty())
            taken.insert(*id);
    }
    bool given = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Json &alert = list[i];
        if (!alert.is_object())
            continue;
        // An id that is empty or not text is replaced below, whereas a usable one is never
        // changed.
        if (const std::optional<QString> id = idOf(alert); id && !id->isEmpty())
            continue;
        // The position keeps two alerts with the same text apart. The text is taken before the id
        // is set, so the seed is the same on each read of an unchanged list. Invalid UTF-8 is
        // replaced, where the default handler would throw.
        const QByteArray seed = QByteArray::number(qulonglong(i)) + ' '
            + QByteArray::fromStdString(alert.dump(-1, ' ', false, Json::error_handler_t::replace));
        QString id = QUuid::createUuidV5(kDerivedIdNamespace, seed).toString(QUuid::WithoutBraces);
        // If the id is taken, the seed gets " 1", then " 2" and so on until one is free. Counting
        // instead of drawing at random keeps the outcome repeatable.
        for (int n = 1; taken.contains(id); ++n)
            id = QUuid::createUuidV5(kDerivedIdNamespace, seed + ' ' + QByteArray::number(n))
                     .toString(QUuid::WithoutBraces);
        taken.insert(id);
        alert["id"] = service::toUtf8String(id);
        given = true;
    }
    return given;
}

// The stored list, every alert with an id.
Json storedAlerts(host::KeyValueStore &store, bool *idsGiven = nullptr)
{
    // The ids given here exist only in the returned list until a caller writes it. Functions that
    // write anyway need not ask; loadAlerts and recordAlertCheck ask through idsGiven, to know
    // whether a write is due.
    Json list = readStoredJson(store, key(kAlertsKey), Json::array());
    const bool given = giveIds(list);
    if (idsGiven)
        *idsGiven = given;
    return list;
}

QList<PriceAlert> readAlerts(const Json &list)
{
    QList<PriceAlert> alerts;
    // Elements that are not objects are left out of the result but stay in the stored list, so
    // positions in the two may differ.
    for (const Json &element : list) {
        if (element.is_object())
            alerts.append(readPriceAlert(element));
    }
    return alerts;
}

QList<PriceAlert> writeAlerts(host::KeyValueStore &store, const Json &list)
{
    // Writes the JSON itself, not alerts converted back from PriceAlert, so whatever an element
    // holds stays as it was stored.
    writeStoredJson(store, key(kAlertsKey), list);
    return readAlerts(list);
}

template <typename T>
void deliverLater(QObject *context, std::function<void(T)> done, T value)
{
    // Queued, so done runs from the event loop of the context's thread and not inside the caller's
    // own call. If the context is destroyed before that, Qt drops the call and done never runs.
    QMetaObject::invokeMethod(
        context, [done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); },
        Qt::QueuedConnection);
}

// A local change, stored now and reported later like a service answer.
void changeLocally(const std::function<void()> &change, QObject *context, WatchlistChangeDone done)
{
    std::optional<WatchlistFailure> failure;
    // The change runs before this function returns, which lets callers pass lambdas that capture
    // their locals by reference. Only a StoreError becomes a reported failure; other exceptions go
    // on to the caller.
    try {
        change();
    } catch (const host::StoreError &error) {
        failure = error;
    }
    deliverLater(context, std::move(done), std::move(failure));
}

service::ServiceClient::Callback<service::ServiceResult<service::Done>> passFailure(WatchlistChangeDone done)
{
    // Turns the service's answer into the form changeLocally reports: no value for success, a
    // WatchlistFailure otherwise. One callback thus serves signed-in and local changes.
    return [done = std::move(done)](service::ServiceResult<service::Done> result) {
        if (result)
            return done(std::nullopt);
        done(WatchlistFailure(result.failure()));
    };
}

} // namespace

QStringList defaultWatchlist()
{
    return {QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("NVDA"), QStringLiteral("GOOGL"),
            QStringLiteral("TSLA")};
}

QStringList loadLocalWatchlist(host::KeyValueStore &store)
{
    const Json stored = readStoredJson(store, key(kWatchlistKey), Json());
    // The defaults stand in only when no array is stored. A stored empty array is a list the user
    // emptied, and it stays empty.
    if (!stored.is_array())
        return defaultWatchlist();
    QStringList symbols;
    for (const Json &element : stored) {
        if (element.is_string())
            symbols.append(text(element));
    }
    return symbols;
}

void saveLocalWatchlist(host::KeyValueStore &store, const QStringList &symbols)
{
    // The stored list can differ from the one passed: symbols are upper-cased and repeats dropped.
    storeWatchlist(store, symbols);
}

QStringList addLocalSymbol(host::KeyValueStore &store, const QString &symbol)
{
    // Appended last, a symbol already present drops out again and the list keeps its order.
    return storeWatchlist(store, loadLocalWatchlist(store) << symbol.toUpper());
}

QStringList removeLocalSymbol(host::KeyValueStore &store, const QString &symbol)
{
    // With nothing stored yet this starts from the defaults, so removing AAPL stores the other
    // four. Removing a symbol that is not there still writes the list.
    QStringList symbols = loadLocalWatchlist(store);
    symbols.removeAll(symbol.toUpper());
    return storeWatchlist(store, symbols);
}

PriceAlert readPriceAlert(const Json &object)
{
    PriceAlert alert;
    // A member with an unknown name goes to further, and so does a side, kind, percent or firedDay
    // with a value that does not fit: a percent stored as the text "5" is kept there and percent
    // stays unset. priceAlertJson writes further back, so nothing of these is lost. A price that
    // is not a number becomes NaN, an unreadable createdAt 0.
    for (const auto &[name, value] : object.items()) {
        if (name == "id")
            alert.id = text(value);
        else if (name == "symbol")
            alert.symbol = text(value);
        else if (name == "direction")
            alert.direction = text(value);
        else if (name == "price")
            alert.price = value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
        else if (name == "createdAt")
            alert.createdAt = milliseconds(value).value_or(0);
        else if (name == "lastFiredAt")
            alert.lastFiredAt = milliseconds(value);
        else if (name == "side" && (value == "above" || value == "below"))
            alert.side = text(value);
        else if (name == "kind" && value.is_string())
            alert.kind = text(value);
        else if (name == "percent" && value.is_number())
            alert.percent = value.get<double>();
        else if (name == "firedDay" && value.is_string())
            alert.firedDay = text(value);
        else
            alert.further[name] = value;
    }
    return alert;
}

Json priceAlertJson(const PriceAlert &alert)
{
    Json object = Json::object();
    object["id"] = service::toUtf8String(alert.id);
    object["symbol"] = service::toUtf8String(alert.symbol);
    object["direction"] = service::toUtf8String(alert.direction);
    // JSON has no NaN: the library writes it as null, which readPriceAlert turns into NaN again.
    object["price"] = alert.price;
    object["createdAt"] = alert.createdAt;
    // The optional members are written only when set, so that one absent in the store is not
    // turned into a null or a zero.
    if (alert.lastFiredAt)
        object["lastFiredAt"] = *alert.lastFiredAt;
    if (alert.side)
        object["side"] = service::toUtf8String(*alert.side);
    if (alert.kind)
        object["kind"] = service::toUtf8String(*alert.kind);
    if (alert.percent)
        object["percent"] = *alert.percent;
    if (alert.firedDay)
        object["firedDay"] = service::toUtf8String(*alert.firedDay);
    // Puts back the members readPriceAlert set aside, under their own names.
    for (const auto &[name, value] : alert.further.items())
        object[name] = value;
    return object;
}

QList<PriceAlert> loadAlerts(host::KeyValueStore &store)
{
    bool idsGiven = false;
    const Json list = storedAlerts(store, &idsGiven);
    // Writes only when an id was missing, so an ordinary load leaves the store alone.
    if (idsGiven) {
        try {
            writeStoredJson(store, key(kAlertsKey), list);
        } catch (const host::StoreError &) {
            // Reading never fails; the same ids are derived again next time.
        }
    }
    return readAlerts(list);
}

void saveAlerts(host::KeyValueStore &store, const QList<PriceAlert> &alerts)
{
    // Replaces the whole stored list, unlike the functions below, which edit the stored JSON. What
    // is not among the alerts passed is gone, elements that are not objects included.
    Json list = Json::array();
    for (const PriceAlert &alert : alerts)
        list.push_back(priceAlertJson(alert));
    writeStoredJson(store, key(kAlertsKey), list);
}

QList<PriceAlert> addAlert(host::KeyValueStore &store, host::Clock &clock, PriceAlert fields)
{
    // Id and creation time are set here whatever the caller filled in, and the symbol is
    // upper-cased.
    fields.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fields.symbol = fields.symbol.toUpper();
    fields.createdAt = clock.nowMs();
    // The other stored alerts stay exactly as stored, whatever they hold.
    Json list = storedAlerts(store);
    list.push_back(priceAlertJson(fields));
    return writeAlerts(store, list);
}

QList<PriceAlert> removeAlert(host::KeyValueStore &store, const QString &id)
{
    Json kept = Json::array();
    // The list is a temporary that lives until the loop ends and is not used again, so its
    // elements can be moved out. Elements without an id, such as those that are no objects, are
    // kept. An id that matches nothing leaves the same alerts to be written back.
    for (Json &alert : storedAlerts(store)) {
        if (!hasId(alert, id))
            kept.push_back(std::move(alert));
    }
    return writeAlerts(store, kept);
}

QList<PriceAlert> markAlertFired(host::KeyValueStore &store, host::Clock &clock, const QString &id)
{
    return markAlertsFired(store, clock, {id});
}

QList<PriceAlert> markAlertsFired(host::KeyValueStore &store, host::Clock &clock, const QSet<QString> &ids)
{
    Json list = storedAlerts(store);
    // Read once, so that alerts fired together carry the same time.
    const qint64 now = clock.nowMs();
    for (Json &alert : list) {
        if (const std::optional<QString> id = idOf(alert); id && ids.contains(*id))
            alert["lastFiredAt"] = now;
    }
    return writeAlerts(store, list);
}

QList<PriceAlert> recordAlertCheck(host::KeyValueStore &store, host::Clock &clock, const QHash<QString, QString> &sides,
                                   const QSet<QString> &fired, const QHash<QString, QString> &firedDays)
{
    bool idsGiven = false;
    Json list = storedAlerts(store, &idsGiven);
    // Ids just given count as a change: they are saved even if the check itself alters nothing.
    bool changed = idsGiven;
    const qint64 now = clock.nowMs();
    for (Json &alert : list) {
        const std::optional<QString> id = idOf(alert);
        if (!id)
            continue;
        // Alerts missing from sides keep the side they have.
        if (const auto side = sides.constFind(*id); side != sides.cend()) {
            const std::string value = service::toUtf8String(*side);
            // A side that is the same as the stored one is no change. A check that finds "above"
            // where "above" is stored and fires nothing thus does not write to the store.
            if (!alert.contains("side") || alert["side"] != value) {
                alert["side"] = value;
                changed = true;
            }
        }
        // Firing always counts as a change, since the time is new. The day is set only for a fired
        // alert that has one in firedDays; otherwise an earlier firedDay stays.
        if (fired.contains(*id)) {
            alert["lastFiredAt"] = now;
            if (const auto day = firedDays.constFind(*id); day != firedDays.cend())
                alert["firedDay"] = service::toUtf8String(*day);
            changed = true;
        }
    }
    if (!changed)
        return readAlerts(list);
    return writeAlerts(store, list);
}

bool isMoveAlert(const PriceAlert &alert)
{
    // An alert whose kind is not set compares unequal, so it is no move alert.
    return alert.kind == kMoveKind;
}

namespace {

std::optional<AlertHistoryEntry> readHistoryEntry(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto at = object.find("at");
    if (at == object.end())
        return std::nullopt;
    // The time is the one member an entry cannot do without: if it is absent or not a usable
    // number, the whole entry is skipped.
    const std::optional<qint64> ms = milliseconds(*at);
    if (!ms)
        return std::nullopt;
    // An absent number gives no value rather than 0, so an unknown price is not mistaken for a
    // price of zero.
    const auto number = [&](const char *name) -> std::optional<double> {
        const auto it = object.find(name);
        if (it == object.end() || !it->is_number())
            return std::nullopt;
        return it->get<double>();
    };
    const auto member = [&](const char *name) {
        const auto it = object.find(name);
        return it == object.end() ? QString() : text(*it);
    };
    // The values are matched by position, so their order must follow the members of
    // AlertHistoryEntry. Four text or number members in a row would let a swap of neighbours of
    // one type compile unnoticed.
    return AlertHistoryEntry{
        *ms, member("alertId"), member("alert"), member("symbol"), number("price"), number("changePercent")};
}

Json historyEntryJson(const AlertHistoryEntry &entry)
{
    Json object = Json::object();
    object["at"] = entry.at;
    object["alertId"] = service::toUtf8String(entry.alertId);
    object["alert"] = service::toUtf8String(entry.alert);
    object["symbol"] = service::toUtf8String(entry.symbol);
    // Left out when not set; readHistoryEntry then finds no value again.
    if (entry.price)
        object["price"] = *entry.price;
    if (entry.changePercent)
        object["changePercent"] = *entry.changePercent;
    return object;
}

} // namespace

QList<AlertHistoryEntry> loadAlertHistory(host::KeyValueStore &store)
{
    const Json list = readStoredJson(store, key(kAlertHistoryKey), Json::array());
    QList<AlertHistoryEntry> entries;
    if (!list.is_array())
        return entries;
    for (const Json &element : list) {
        if (std::optional<AlertHistoryEntry> entry = readHistoryEntry(element))
            entries.append(std::move(*entry));
        // Counts the entries read, not the elements seen, so unreadable elements do not use up the
        // limit.
        if (entries.size() == kAlertHistoryLimit)
            break;
    }
    return entries;
}

QList<AlertHistoryEntry> appendAlertHistory(host::KeyValueStore &store, const QList<AlertHistoryEntry> &entries)
{
    // The new entries come first, then as many stored ones as there is room for: n new entries
    // leave kAlertHistoryLimit - n places, and entries drop off the far end. If the new ones fill
    // the limit alone, no stored entry is kept.
    QList<AlertHistoryEntry> kept = entries.mid(0, kAlertHistoryLimit);
    kept.append(loadAlertHistory(store).mid(0, kAlertHistoryLimit - kept.size()));
    Json list = Json::array();
    for (const AlertHistoryEntry &entry : std::as_const(kept))
        list.push_back(historyEntryJson(entry));
    writeStoredJson(store, key(kAlertHistoryKey), list);
    return kept;
}

void clearAlertHistory(host::KeyValueStore &store)
{
    // Removes the key itself; the next load falls back to an empty array.
    store.remove(key(kAlertHistoryKey));
}

void watchlistAdd(service::ServiceClient &service, host::KeyValueStore &store, const QString &symbol, bool signedIn,
                  QObject *context, WatchlistChangeDone done)
{
    const QString upper = symbol.toUpper();
    // When signed in, only the service is asked and the local list stays as it is. Signed out,
    // only the local list changes.
    if (signedIn)
        return service.addWatchlistItem(upper, context, passFailure(std::move(done)));
    changeLocally([&] { addLocalSymbol(store, upper); }, context, std::move(done));
}

void watchlistRemove(service::ServiceClient &service, host::KeyValueStore &store, const QString &symbol, bool signedIn,
                     QObject *context, WatchlistChangeDone done)
{
    const QString upper = symbol.toUpper();
    if (signedIn)
        return service.removeWatchlistItem(upper, context, passFailure(std::move(done)));
    // The lambda's references stay valid because changeLocally runs it before returning; only the
    // report to done comes later.
    changeLocally([&] { removeLocalSymbol(store, upper); }, context, std::move(done));
}

void watchlistContains(service::ServiceClient &service, host::KeyValueStore &store, const QString &symbol,
                       bool signedIn, QObject *context, std::function<void(std::optional<bool>)> done)
{
    const QString upper = symbol.toUpper();
    // The answer is worked out now and delivered later, so a change made in between does not show
    // in it.
    if (!signedIn)
        return deliverLater(context, std::move(done), std::optional(loadLocalWatchlist(store).contains(upper)));
    service.fetchWatchlist(
        context, [upper, done = std::move(done)](service::ServiceResult<QList<service::WatchlistEntry>> result) {
            // A failed fetch answers with no value, which means not known, as opposed to false for
            // a symbol that is not on the list.
            if (!result)
                return done(std::nullopt);
            for (const service::WatchlistEntry &entry : result.value()) {
                // The service's symbols are upper-cased too, so the comparison does not depend on
                // how it writes them.
                if (entry.symbol.toUpper() == upper)
                    return done(true);
            }
            done(false);
        });
}

} // namespace veltroa::state
