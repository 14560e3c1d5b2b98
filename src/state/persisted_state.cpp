// SPDX-License-Identifier: Apache-2.0
#include "state/persisted_state.h"

#include "host/key_value_store.h"
#include "host/secret_store.h"

#include <QUrl>

#include <algorithm>

namespace veltroa::state {

namespace {

// Reads and writes the settings, the user record and other JSON values kept in the key-value
// store, and the service token kept with the platform's secrets. Settings flow one way: a stored
// object is overlaid on an AppSettings with default values, the typed getters interpret its raw
// JSON, and a save overlays changes on a fresh load before writing everything back. The configured
// base address also yields an origin, and a token is handed out only while that origin equals the
// one it was stored with. The request environment at the end joins these two reads for the service
// client.
QString key(const char16_t *name)
{
    // No length is passed, so the name must end in a null character, as the u"" key constants do.
    return QString::fromUtf16(name);
}

// A refusing store, a missing value, an empty text and a text that does not parse all come back as
// nothing, so callers need a single fallback path.
std::optional<Json> readJson(host::KeyValueStore &store, const QString &storeKey)
{
    std::optional<QString> text;
    try {
        text = store.get(storeKey);
    } catch (const host::StoreError &) {
        return std::nullopt;
    }
    if (!text || text->isEmpty())
        return std::nullopt;
    return service::parseJson(text->toUtf8());
}

// The merge is shallow: a member in the changes replaces the whole stored member, and one absent
// from them stays as it was. No type is checked here; the getters do that when the value is used.
// A null is therefore kept as a null value, not treated as a removal.
void overlay(AppSettings &settings, const Json &changes)
{
    if (!changes.is_object())
        return;
    for (const auto &[name, value] : changes.items()) {
        if (name == "apiBase")
            settings.apiBase = value;
        else if (name == "refreshSeconds")
            settings.refreshSeconds = value;
        else if (name == "homeCurrency")
            settings.homeCurrency = value;
        else if (name == "appearance")
            settings.appearance = value;
        else if (name == "gainLossColours")
            settings.gainLossColours = value;
        else if (name == "chartAverages")
            settings.chartAverages = value;
        else if (name == "chartTimes")
            settings.chartTimes = value;
        else
            settings.further[name] = value;
    }
}

} // namespace

QString AppSettings::apiBaseText() const
{
    if (apiBase.is_string())
        return service::toQString(apiBase.get_ref<const std::string &>());
    // A stored null becomes the text "null", which originOf turns into an empty origin, so no
    // token goes with it.
    return service::compactJsonText(apiBase);
}

void AppSettings::setApiBase(const QString &origin)
{
    apiBase = service::toUtf8String(origin);
}

std::optional<double> AppSettings::refreshSecondsNumber() const
{
    if (!refreshSeconds.is_number())
        return std::nullopt;
    // No range is applied: zero and negative numbers come through as stored.
    return refreshSeconds.get<double>();
}

void AppSettings::setRefreshSeconds(double seconds)
{
    refreshSeconds = seconds;
}

bool AppSettings::keepsCheckingAlerts() const
{
    const auto it = further.find("keepCheckingAlerts");
    // Only the boolean true counts; the number 1 or the text "true" reads as off.
    return it != further.end() && *it == true;
}

void AppSettings::setKeepsCheckingAlerts(bool keep)
{
    further["keepCheckingAlerts"] = keep;
}

QString AppSettings::homeCurrencyCode() const
{
    if (!homeCurrency || !homeCurrency->is_string())
        return QStringLiteral("USD");
    const QString code = service::toQString(homeCurrency->get_ref<const std::string &>()).toUpper();
    // The check runs after upper-casing, so "eur" gives "EUR", while "EURO" or "E1R" falls back to
    // USD.
    const bool letters =
        code.size() == 3 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    return letters ? code : QStringLiteral("USD");
}

void AppSettings::setHomeCurrency(const QString &code)
{
    homeCurrency = service::toUtf8String(code);
}

namespace {

// The match is exact, so "Dark" is not "dark". The type test has to come first, because get_ref
// throws on a value that is not a string.
bool holds(const std::optional<Json> &member, const char *text)
{
    return member && member->is_string() && member->get_ref<const std::string &>() == text;
}

} // namespace

AppearanceSetting AppSettings::appearanceSetting() const
{
    if (holds(appearance, "dark"))
        return AppearanceSetting::Dark;
    if (holds(appearance, "light"))
        return AppearanceSetting::Light;
    return AppearanceSetting::System;
}

void AppSettings::setAppearance(AppearanceSetting value)
{
    // The default is written out as "system" rather than left unset: a save overlays the stored
    // record, so an absent member would let an earlier "dark" survive.
    appearance = value == AppearanceSetting::Dark ? "dark" : value == AppearanceSetting::Light ? "light" : "system";
}

GainLossSetting AppSettings::gainLossSetting() const
{
    return holds(gainLossColours, "blue-orange") ? GainLossSetting::BlueOrange : GainLossSetting::GreenRed;
}

void AppSettings::setGainLoss(GainLossSetting value)
{
    gainLossColours = value == GainLossSetting::BlueOrange ? "blue-orange" : "green-red";
}

std::vector<int> AppSettings::chartAverageWindows() const
{
    std::vector<int> windows;
    if (!chartAverages || !chartAverages->is_array())
        return windows;
    // Walking the offered windows instead of the stored array makes the result ascending and free
    // of duplicates: a stored [200, 20, 35, 20] gives 20 and 200.
    for (const int window : kChartAverageWindows) {
        const bool stored = std::any_of(chartAverages->begin(), chartAverages->end(), [window](const Json &value) {
            return value.is_number() && value.get<double>() == window;
        });
        if (stored)
            windows.push_back(window);
    }
    return windows;
}

void AppSettings::setChartAverages(const std::vector<int> &windows)
{
    // An empty selection becomes an empty array, not an absent member, so that saving it replaces
    // the windows stored before.
    Json array = Json::array();
    for (const int window : windows)
        array.push_back(window);
    chartAverages = std::move(array);
}

ChartTimes AppSettings::chartTimesChoice() const
{
    if (chartTimes && chartTimes->is_string()) {
        const std::string &text = chartTimes->get_ref<const std::string &>();
        if (text == "exchange")
            return ChartTimes::Exchange;
        if (text == "utc")
            return ChartTimes::Utc;
    }
    return ChartTimes::Local;
}

void AppSettings::setChartTimes(ChartTimes times)
{
    chartTimes = times == ChartTimes::Exchange ? "exchange" : times == ChartTimes::Utc ? "utc" : "local";
}

Json AppSettings::toJson() const
{
    Json object = Json::object();
    object["apiBase"] = apiBase;
    object["refreshSeconds"] = refreshSeconds;
    // Unset members are left out instead of written as null, so a record that never had them does
    // not gain them by being saved.
    if (homeCurrency)
        object["homeCurrency"] = *homeCurrency;
    if (appearance)
        object["appearance"] = *appearance;
    if (gainLossColours)
        object["gainLossColours"] = *gainLossColours;
    if (chartAverages)
        object["chartAverages"] = *chartAverages;
    if (chartTimes)
        object["chartTimes"] = *chartTimes;
    for (const auto &[name, value] : further.items())
        object[name] = value;
    return object;
}

namespace {

// "watchlist" becomes "watchlistSort", the name under which the order sits among the further
// members.
std::string listSortKey(const QString &list)
{
    return service::toUtf8String(list) + "Sort";
}

} // namespace

std::optional<AppSettings::ListSort> AppSettings::listSort(const QString &list) const
{
    const auto found = further.find(listSortKey(list));
    // The object test also covers the null that setListSort leaves for a cleared order, which
    // therefore reads as unsorted.
    if (found == further.end() || !found->is_object())
        return std::nullopt;
    const auto column = found->find("column");
    if (column == found->end() || !column->is_string() || column->get_ref<const std::string &>().empty())
        return std::nullopt;
    const auto descending = found->find("descending");
    // The column alone decides whether there is an order; a missing or non-boolean "descending"
    // just means ascending.
    return ListSort{service::toQString(column->get_ref<const std::string &>()),
                    descending != found->end() && descending->is_boolean() && descending->get<bool>()};
}

void AppSettings::setListSort(const QString &list, const std::optional<ListSort> &sort)
{
    if (!sort) {
        // Null rather than erased: a save overlays the stored record, so an erased member would stay.
        further[listSortKey(list)] = nullptr;
        return;
    }
    Json value = Json::object();
    value["column"] = service::toUtf8String(sort->column);
    value["descending"] = sort->descending;
    further[listSortKey(list)] = std::move(value);
}

bool AppSettings::privacyMode() const
{
    const auto found = further.find("privacyMode");
    return found != further.end() && found->is_boolean() && found->get<bool>();
}

void AppSettings::setPrivacyMode(bool on)
{
    further["privacyMode"] = on;
}

AppSettings loadSettings(host::KeyValueStore &store)
{
    AppSettings settings;
    if (const auto stored = readJson(store, key(kSettingsKey)))
        overlay(settings, *stored);
    return settings;
}

AppSettings saveSettings(host::KeyValueStore &store, const Json &changes)
{
    // The record is loaded again for each save, so members the changes do not mention keep the
    // values stored now.
    AppSettings settings = loadSettings(store);
    overlay(settings, changes);
    // A refusal leaves through here as an exception, so the settings are returned only once they
    // have been stored.
    store.set(key(kSettingsKey), service::compactJsonText(settings.toJson()));
    return settings;
}

AppSettings saveSettings(host::KeyValueStore &store, const AppSettings &settings)
{
    // Every member the given settings carry replaces the stored one, even if they were loaded some
    // time ago; members they lack stay in the store.
    return saveSettings(store, settings.toJson());
}

QString serviceBaseUrl(host::KeyValueStore &store)
{
    QString base = loadSettings(store).apiBaseText();
    // Only one slash goes, so a base ending in "//" still ends in "/".
    if (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString originOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty())
        return {};
    QString origin = scheme + u"://" + parsed.host().toLower();
    const int port = parsed.port();
    // QUrl reports -1 when no port is given. With https, 443 is dropped and 80 is kept as ":80";
    // with http it is the reverse. Both spellings of a default port thus compare equal as origins.
    if (port >= 0 && port != (scheme == u"https" ? 443 : 80))
        origin += u':' + QString::number(port);
    return origin;
}

QString serviceOrigin(host::KeyValueStore &store)
{
    return originOf(serviceBaseUrl(store));
}

void loadToken(host::SecretStore &secrets, QObject *context, TokenAnswer done)
{
    secrets.lookup(key(kTokenKey), context, [done = std::move(done)](std::optional<host::BoundSecret> found) {
        // An empty secret is turned into no answer, so the callback never has to test for one.
        if (found && found->secret.isEmpty())
            found.reset();
        done(std::move(found));
    });
}

void storeToken(host::SecretStore &secrets, const std::optional<QString> &token, const QString &origin)
{
    if (token && !token->isEmpty())
        secrets.store(key(kTokenKey), host::BoundSecret{*token, origin});
    else
        secrets.remove(key(kTokenKey));
}

// A token of another origin is withheld, not deleted: after the base address changes it is no
// longer returned, and it is again once the former origin is configured.
std::optional<QString> currentToken(host::KeyValueStore &store, host::SecretStore &secrets)
{
    const auto known = secrets.current(key(kTokenKey));
    // The empty-origin test matters because serviceOrigin is empty for an unusable base; without
    // it, a token stored with no origin would match such a base.
    if (!known || known->secret.isEmpty() || known->origin.isEmpty() || known->origin != serviceOrigin(store))
        return std::nullopt;
    return known->secret;
}

std::optional<service::UserAccount> loadStoredUser(host::KeyValueStore &store)
{
    const auto stored = readJson(store, key(kUserKey));
    if (!stored || !stored->is_object())
        return std::nullopt;
    return service::readUserAccount(*stored);
}

void storeUser(host::KeyValueStore &store, const std::optional<service::UserAccount> &user)
{
    try {
        if (!user) {
            store.remove(key(kUserKey));
            return;
        }
        // The object as received is preferred, so that members UserAccount has no field for
        // survive the round trip.
        Json object = user->raw;
        if (!object.is_object() || object.empty()) {
            // A record built here rather than read from an answer.
            object = Json::object();
            object["email"] = service::toUtf8String(user->email);
            if (user->name)
                object["name"] = service::toUtf8String(*user->name);
        }
        store.set(key(kUserKey), service::compactJsonText(object));
    } catch (const host::StoreError &) {
        // Storing the user never fails towards its caller.
    }
}

Json readStoredJson(host::KeyValueStore &store, const QString &storeKey, const Json &fallback)
{
    auto stored = readJson(store, storeKey);
    // An empty array counts as stored and is returned as it is; the fallback does not replace it.
    if (!stored || !stored->is_array())
        return fallback;
    return std::move(*stored);
}

void writeStoredJson(host::KeyValueStore &store, const QString &storeKey, const Json &value)
{
    store.set(storeKey, service::compactJsonText(value));
}

// Only references are kept, so both stores must outlive this object.
StoredRequestEnvironment::StoredRequestEnvironment(host::KeyValueStore &store, host::SecretStore &secrets)
    : m_store(store)
    , m_secrets(secrets)
{
}

QString StoredRequestEnvironment::baseUrl()
{
    return serviceBaseUrl(m_store);
}

std::optional<QString> StoredRequestEnvironment::token()
{
    return currentToken(m_store, m_secrets);
}

void StoredRequestEnvironment::whenTokenReady(QObject *context, std::function<void()> ready)
{
    // When the secrets already know, the callback runs inside this call, so callers must be
    // prepared for that.
    if (m_secrets.isKnown(key(kTokenKey)))
        return ready();
    // The looked-up value is ignored: the callback only signals that token() can now be asked, and
    // that call applies the origin check.
    m_secrets.lookup(key(kTokenKey), context, [ready = std::move(ready)](const auto &) { ready(); });
}

} // namespace veltroa::state
