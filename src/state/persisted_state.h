// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/host_config.h"
#include "host/secret_store.h"
#include "service/json_text.h"
#include "service/records.h"
#include "service/service_request.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace veltroa::host {
class KeyValueStore;
}

namespace veltroa::state {

using Json = service::Json;

inline constexpr char16_t kSettingsKey[] = u"tarvane:settings";
inline constexpr char16_t kTokenKey[] = u"tarvane:token";
inline constexpr char16_t kUserKey[] = u"tarvane:user";
inline constexpr char16_t kWatchlistKey[] = u"tarvane:watchlist";
inline constexpr char16_t kAlertsKey[] = u"tarvane:alerts";

// The theme the user chose: the desktop's, or always dark or light.
enum class AppearanceSetting { System, Dark, Light };
enum class GainLossSetting { GreenRed, BlueOrange };
// The moving averages the price chart offers, in points.
inline constexpr std::array<int, 3> kChartAverageWindows = {20, 50, 200};

// The clock a day chart's times are read on.
enum class ChartTimes { Local, Exchange, Utc };

// The user's settings. Stored values are kept as they were stored, whatever their type, and
// further stored members ride along, so a save never loses or alters what it did not change.
struct AppSettings
{
    Json apiBase = service::toUtf8String(QString::fromUtf16(host::kDefaultServiceOrigin));
    Json refreshSeconds = 30;
    // The currency portfolio totals are converted into. Optional: a record without it (one written
    // before it existed) means USD, and a reader that does not know it keeps it as a further member.
    std::optional<Json> homeCurrency;
    // The theme: "system", "dark" or "light"; gain and loss colours: "green-red" or "blue-orange".
    // Optional as homeCurrency is; missing or unknown values are the defaults (system, green-red).
    std::optional<Json> appearance;
    std::optional<Json> gainLossColours;
    // The moving averages the price chart draws: an array of window lengths in points. Optional:
    // missing means none.
    std::optional<Json> chartAverages;
    // The clock of the day charts' times: "local", "exchange" or "utc". Optional: missing means local.
    std::optional<Json> chartTimes;
    // Members beyond the ones above, in stored order.
    Json further = Json::object();

    // apiBase as text: a string as it is, any other value as its JSON text.
    QString apiBaseText() const;
    void setApiBase(const QString &origin);
    // refreshSeconds when it is a number.
    std::optional<double> refreshSecondsNumber() const;
    void setRefreshSeconds(double seconds);
    // homeCurrency as an ISO 4217 code in capitals; USD when it is missing or not three letters.
    QString homeCurrencyCode() const;
    void setHomeCurrency(const QString &code);
    AppearanceSetting appearanceSetting() const;
    void setAppearance(AppearanceSetting value);
    GainLossSetting gainLossSetting() const;
    void setGainLoss(GainLossSetting value);

    // Whether closing the window leaves the application running with its status icon, so that
    // alerts keep firing. Kept as the further member "keepCheckingAlerts"; off when missing or not
    // true, so older records and readers close as before.
    bool keepsCheckingAlerts() const;
    void setKeepsCheckingAlerts(bool keep);

    // chartAverages as the windows the chart offers (20, 50 and 200), ascending; anything else in
    // the stored array is left out.
    std::vector<int> chartAverageWindows() const;
    void setChartAverages(const std::vector<int> &windows);
    // chartTimes as stored; Local for anything else.
    ChartTimes chartTimesChoice() const;
    void setChartTimes(ChartTimes times);

    // The whole record as one object: apiBase, refreshSeconds, homeCurrency, appearance,
    // gainLossColours, chartAverages and chartTimes when there are ones, then the further members.
    Json toJson() const;

    // The order a list was last sorted in, and the portfolio's privacy mode. Kept among the further
    // members ("<list>Sort": {"column": key, "descending": bool}; "privacyMode": bool), so a record
    // without them reads as unsorted and not private, and their place in the record stays.
    struct ListSort
    {
        QString column;
        bool descending = false;

        friend bool operator==(const ListSort &, const ListSort &) = default;
    };
    // None when missing or not of that shape. `list` is a short name: "watchlist", "portfolio".
    std::optional<ListSort> listSort(const QString &list) const;
    void setListSort(const QString &list, const std::optional<ListSort> &sort);
    // Off unless stored as true.
    bool privacyMode() const;
    void setPrivacyMode(bool on);
};

// The defaults overlaid by the stored object; the defaults whenever the store or the value fails.
AppSettings loadSettings(host::KeyValueStore &store);
// Overlays `changes` (an object holding any members) on the loaded settings, stores the result
// and returns it. Throws host::StoreError when the store refuses; the stored value is then unchanged.
AppSettings saveSettings(host::KeyValueStore &store, const Json &changes);
AppSettings saveSettings(host::KeyValueStore &store, const AppSettings &settings);
// apiBase with one trailing "/" removed: what every request path is appended to.
QString serviceBaseUrl(host::KeyValueStore &store);

// "scheme://host" with ":port" when the port is not the scheme's own, in lower case; empty for
// anything but an absolute http or https URL with a host.
QString originOf(const QString &url);
// The origin every request goes to now.
QString serviceOrigin(host::KeyValueStore &store);

// The token lives with the platform's secrets, never in the key-value file, bound to the origin
// that issued it: it is only ever sent there. An empty token is no token.
using TokenAnswer = std::function<void(std::optional<host::BoundSecret>)>;
// Answers at once when the secrets already know, otherwise later, and only while `context` exists.
void loadToken(host::SecretStore &secrets, QObject *context, TokenAnswer done);
// Storing none or an empty token removes it (whatever its origin); storing never fails towards
// the caller.
void storeToken(host::SecretStore &secrets, const std::optional<QString> &token, const QString &origin);
// The token an authenticated request carries now: the one the secrets know, when the origin
// configured now issued it. Nothing while the secrets have not answered yet.
std::optional<QString> currentToken(host::KeyValueStore &store, host::SecretStore &secrets);

// The user exactly as the service sent it. Loading yields nothing for anything but a JSON
// object; storing never fails towards the caller.
std::optional<service::UserAccount> loadStoredUser(host::KeyValueStore &store);
void storeUser(host::KeyValueStore &store, const std::optional<service::UserAccount> &user);

// The array stored under `key`, or `fallback` when the store fails or the value is missing,
// empty, not JSON or not an array.
Json readStoredJson(host::KeyValueStore &store, const QString &key, const Json &fallback);
// Stores `value` as compact JSON. Throws host::StoreError when the store refuses.
void writeStoredJson(host::KeyValueStore &store, const QString &key, const Json &value);

// What each request reads: the base from the store on every call, and the token as the secrets
// know it (looked up once, then kept in memory and written through), only when it was issued
// by the origin of that base.
class StoredRequestEnvironment final : public service::RequestEnvironment
{
public:
    StoredRequestEnvironment(host::KeyValueStore &store, host::SecretStore &secrets);
    QString baseUrl() override;
    std::optional<QString> token() override;
    void whenTokenReady(QObject *context, std::function<void()> ready) override;

private:
    host::KeyValueStore &m_store;
    host::SecretStore &m_secrets;
};

} // namespace veltroa::state
