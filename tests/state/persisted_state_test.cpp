// SPDX-License-Identifier: Apache-2.0
#include "state/persisted_state.h"

#include "host/key_value_store.h"
#include "host/secret_store.h"
#include "support/memory_store.h"

#include <gtest/gtest.h>

namespace veltroa::state {
namespace {

// Checks the data that outlives a run: settings, the signed-in user and JSON arrays in a key-value
// store, and the access token with its origin in a separate secret store. Most tests put raw text
// under a key, load it, and compare the result with defaults; others save and compare the exact
// text, since member order and unknown members must survive. The last test joins both stores
// through the request environment, which takes the base URL from the settings and releases the
// token only if its origin matches.
const QString kDefaultOrigin = QStringLiteral("https://veltroa.app");
// Tests write raw text under this key to stand for records that saveSettings would not produce
// itself.
const QString kSettings = QStringLiteral("tarvane:settings");

// Both stores live in memory and are new for each test. They are separate objects, so a test can
// show that something went into one and not the other.
class PersistedStateTest : public ::testing::Test
{
protected:
    test::MemoryStore store;
    host::MemorySecretStore secrets;
};

TEST_F(PersistedStateTest, NothingStoredGivesTheDefaults)
{
    const AppSettings settings = loadSettings(store);
    EXPECT_EQ(settings.apiBaseText(), kDefaultOrigin);
    EXPECT_EQ(settings.refreshSecondsNumber(), 30.0);
    EXPECT_EQ(serviceBaseUrl(store), kDefaultOrigin);
    // Reading fills in the defaults without saving them, so the store stays untouched until
    // something is saved.
    EXPECT_EQ(store.writes, 0);
}

TEST_F(PersistedStateTest, StoredValuesOverlayTheDefaults)
{
    const struct
    {
        const char *stored;
        QString apiBase;
        // Nothing here means the member is present but is no number, as with null or "soon". A
        // missing member gives 30 instead, so the two cases must not be merged.
        std::optional<double> refreshSeconds;
    } cases[] = {
        {R"({"refreshSeconds":60})", kDefaultOrigin, 60.0},
        {R"({"apiBase":"http://localhost:3000","refreshSeconds":5})", QStringLiteral("http://localhost:3000"), 5.0},
        {R"({"refreshSeconds":null})", kDefaultOrigin, std::nullopt},
        {R"({"refreshSeconds":"soon"})", kDefaultOrigin, std::nullopt},
        {"not json", kDefaultOrigin, 30.0},
        {"", kDefaultOrigin, 30.0},
        {"[1,2]", kDefaultOrigin, 30.0},
        {"null", kDefaultOrigin, 30.0},
        {"42", kDefaultOrigin, 30.0},
    };
    for (const auto &c : cases) {
        // Replaces the previous row's text, so the store needs no clearing between rows.
        store.values[kSettings] = QString::fromUtf8(c.stored);
        // Text that is no JSON object, such as [1,2] or 42, gives all the defaults and raises no
        // error.
        const AppSettings settings = loadSettings(store);
        EXPECT_EQ(settings.apiBaseText(), c.apiBase) << c.stored;
        EXPECT_EQ(settings.refreshSecondsNumber(), c.refreshSeconds) << c.stored;
    }
}

TEST_F(PersistedStateTest, SaveWritesCompactInRecordOrderAndKeepsUnknownMembers)
{
    // With nothing stored, a partial record is completed before it is written: apiBase comes from
    // the defaults, and it goes first although only refreshSeconds was given.
    saveSettings(store, Json{{"refreshSeconds", 45}});
    EXPECT_EQ(store.values[kSettings], QStringLiteral(R"({"apiBase":"https://veltroa.app","refreshSeconds":45})"));

    // Has the members in an unusual order, one unknown member and an unusable refreshSeconds, so
    // that one save can show reordering, keeping and replacing.
    store.values[kSettings] = QStringLiteral(R"({"theme":"dark","refreshSeconds":"x","apiBase":"http://h/"})");
    AppSettings settings = loadSettings(store);
    settings.setRefreshSeconds(45.0);
    const AppSettings saved = saveSettings(store, settings);
    EXPECT_EQ(saved.refreshSecondsNumber(), 45.0);
    // The known members move to their fixed places and "theme" goes behind them. The double 45.0
    // is written as 45.
    EXPECT_EQ(store.values[kSettings], QStringLiteral(R"({"apiBase":"http://h/","refreshSeconds":45,"theme":"dark"})"));

    // A value with a fraction keeps it: only whole numbers lose their decimal part.
    settings.setRefreshSeconds(2.5);
    saveSettings(store, settings);
    EXPECT_EQ(store.values[kSettings],
              QStringLiteral(R"({"apiBase":"http://h/","refreshSeconds":2.5,"theme":"dark"})"));
}

TEST_F(PersistedStateTest, HomeCurrencyIsOptionalAndARecordWithoutItMeansUsd)
{
    const struct
    {
        const char *stored;
        // A code counts if it is three letters, and it is upper-cased on reading: jpy gives JPY.
        // EURO is too long and E1R has a digit, so both give USD.
        const char *code;
    } cases[] = {
        {"", "USD"},
        {R"({"apiBase":"http://h","refreshSeconds":30})", "USD"},
        {R"({"homeCurrency":"EUR"})", "EUR"},
        {R"({"homeCurrency":"jpy"})", "JPY"},
        {R"({"homeCurrency":null})", "USD"},
        {R"({"homeCurrency":7})", "USD"},
        {R"({"homeCurrency":"EURO"})", "USD"},
        {R"({"homeCurrency":"E1R"})", "USD"},
    };
    for (const auto &c : cases) {
        store.values[kSettings] = QString::fromUtf8(c.stored);
        EXPECT_EQ(loadSettings(store).homeCurrencyCode(), QString::fromUtf8(c.code)) << c.stored;
    }

    // Saved without one, the record stays as it was before the member existed.
    store.values.remove(kSettings);
    AppSettings settings = loadSettings(store);
    // USD is what a missing member means when read, but saving must not write it into the record.
    saveSettings(store, settings);
    EXPECT_EQ(store.values[kSettings], QStringLiteral(R"({"apiBase":"https://veltroa.app","refreshSeconds":30})"));
    // Written third, before members this version does not know; a value it cannot use is kept as stored.
    store.values[kSettings] = QStringLiteral(R"({"theme":"dark","homeCurrency":5,"refreshSeconds":15})");
    settings = loadSettings(store);
    saveSettings(store, settings);
    // The 5 reads as USD but is still written as 5. A save that was not meant to change the
    // currency must not destroy what was stored.
    EXPECT_EQ(
        store.values[kSettings],
        QStringLiteral(R"({"apiBase":"https://veltroa.app","refreshSeconds":15,"homeCurrency":5,"theme":"dark"})"));
    // An explicit choice does replace the unusable value, in the same third place.
    settings.setHomeCurrency(QStringLiteral("GBP"));
    EXPECT_EQ(saveSettings(store, settings).homeCurrencyCode(), u"GBP");
    EXPECT_EQ(
        store.values[kSettings],
        QStringLiteral(R"({"apiBase":"https://veltroa.app","refreshSeconds":15,"homeCurrency":"GBP","theme":"dark"})"));
}

TEST_F(PersistedStateTest, ThemeChoicesAreOptionalAndAnythingUnknownIsTheDefault)
{
    const struct
    {
        const char *stored;
        // Names are matched in their exact case, so "Light" gives System. This differs from
        // homeCurrency, where lower case is accepted.
        AppearanceSetting appearance;
        GainLossSetting gainLoss;
    } cases[] = {
        {"", AppearanceSetting::System, GainLossSetting::GreenRed},
        {R"({"appearance":"dark","gainLossColours":"blue-orange"})", AppearanceSetting::Dark,
         GainLossSetting::BlueOrange},
        {R"({"appearance":"light","gainLossColours":"green-red"})", AppearanceSetting::Light,
         GainLossSetting::GreenRed},
        {R"({"appearance":"system"})", AppearanceSetting::System, GainLossSetting::GreenRed},
        {R"({"appearance":"Light","gainLossColours":"Blue-Orange"})", AppearanceSetting::System,
         GainLossSetting::GreenRed},
        {R"({"appearance":2,"gainLossColours":null})", AppearanceSetting::System, GainLossSetting::GreenRed},
    };
    for (const auto &c : cases) {
        store.values[kSettings] = QString::fromUtf8(c.stored);
        const AppSettings settings = loadSettings(store);
        EXPECT_EQ(settings.appearanceSetting(), c.appearance) << c.stored;
        EXPECT_EQ(settings.gainLossSetting(), c.gainLoss) << c.stored;
    }

    // Written after homeCurrency, before members this version does not know; untouched values stay.
    store.values[kSettings] = QStringLiteral(R"({"theme":"x","gainLossColours":3,"homeCurrency":"EUR"})");
    AppSettings settings = loadSettings(store);
    // Only the appearance is set, so the unusable gainLossColours value 3 must pass through the
    // save unchanged.
    settings.setAppearance(AppearanceSetting::Light);
    saveSettings(store, settings);
    EXPECT_EQ(store.values[kSettings],
              QStringLiteral(R"({"apiBase":"https://veltroa.app","refreshSeconds":30,)"
                             R"("homeCurrency":"EUR","appearance":"light",)"
                             R"("gainLossColours":3,"theme":"x"})"));
    settings.setGainLoss(GainLossSetting::BlueOrange);
    // System is also the default, yet once chosen it is written out as "system" and the member is
    // not dropped.
    settings.setAppearance(AppearanceSetting::System);
    const AppSettings saved = saveSettings(store, settings);
    EXPECT_EQ(saved.appearanceSetting(), AppearanceSetting::System);
    EXPECT_EQ(saved.gainLossSetting(), GainLossSetting::BlueOrange);
    // Searching for both members as one piece of text checks their values and also that they stand
    // next to each other in this order.
    EXPECT_TRUE(store.values[kSettings].contains(u"\"appearance\":\"system\",\"gainLossColours\":\"blue-orange\""));
}

TEST_F(PersistedStateTest, ChartAveragesAndTimesAreReadAsOfferedAndMissingMeansTheDefault)
{
    const struct
    {
        const char *stored;
        // The windows come back sorted and without repeats, so [200,20] gives 20, 200. From
        // [50,"200",7,50,20.5] only 50 remains: the text, the 7, the second 50 and the fraction
        // are dropped one by one, without rejecting the whole list.
        std::vector<int> windows;
    } cases[] = {
        {"", {}},
        {R"({"chartAverages":null})", {}},
        {R"({"chartAverages":"20"})", {}},
        {R"({"chartAverages":[200,20]})", {20, 200}},
        {R"({"chartAverages":[50,"200",7,50,20.5]})", {50}},
    };
    for (const auto &c : cases) {
        store.values[kSettings] = QString::fromUtf8(c.stored);
        EXPECT_EQ(loadSettings(store).chartAverageWindows(), c.windows) << c.stored;
    }
    // The first element names std::pair so that the list's element type can be deduced; the bare
    // braces after it are converted to that type. Here too the case must match: "utc" is accepted,
    // while "UTC" falls back to Local.
    for (const auto &[stored, times] : {std::pair{"", ChartTimes::Local},
                                        {R"({"chartTimes":"exchange"})", ChartTimes::Exchange},
                                        {R"({"chartTimes":"utc"})", ChartTimes::Utc},
                                        {R"({"chartTimes":"UTC"})", ChartTimes::Local},
                                        {R"({"chartTimes":3})", ChartTimes::Local}}) {
        store.values[kSettings] = QString::fromUtf8(stored);
        EXPECT_EQ(loadSettings(store).chartTimesChoice(), times) << stored;
    }
    store.values[kSettings] = QStringLiteral(R"({"theme":"dark","homeCurrency":"EUR"})");
    AppSettings settings = loadSettings(store);
    // The stored record has neither chart member, so both are new. They must be placed after
    // homeCurrency and before the unknown "theme", not simply at the end.
    settings.setChartAverages({20, 50});
    settings.setChartTimes(ChartTimes::Utc);
    saveSettings(store, settings);
    EXPECT_EQ(store.values[kSettings],
              QStringLiteral(R"({"apiBase":"https://veltroa.app","refreshSeconds":30,"homeCurrency":"EUR",)"
                             R"("chartAverages":[20,50],"chartTimes":"utc","theme":"dark"})"));
}

TEST_F(PersistedStateTest, InvalidStoredSettingsAreRepairedByTheNextSave)
{
    store.values[kSettings] = QStringLiteral("{broken");
    EXPECT_EQ(loadSettings(store).refreshSecondsNumber(), 30.0);
    EXPECT_EQ(store.values[kSettings], u"{broken") << "a read leaves the bad value alone";
    // The broken text offers nothing to keep, so the save writes a full record from the defaults
    // and the given apiBase.
    saveSettings(store, Json{{"apiBase", "http://localhost:3000"}});
    EXPECT_EQ(store.values[kSettings], QStringLiteral(R"({"apiBase":"http://localhost:3000","refreshSeconds":30})"));
}

// The text is not trimmed or otherwise tidied: of two trailing slashes one remains, and in the row
// that ends in a space the slash before it is not the last character and stays.
TEST_F(PersistedStateTest, ServiceBaseLosesExactlyOneTrailingSlash)
{
    const struct
    {
        const char *apiBase;
        const char *base;
    } cases[] = {
        {"https://a.example/", "https://a.example"},
        {"https://a.example//", "https://a.example/"},
        {"https://a.example", "https://a.example"},
        {" https://a.example/ ", " https://a.example/ "},
        {"", ""},
        {"/", ""},
    };
    for (const auto &c : cases) {
        // Goes through a save and a fresh read, so the slash is known to be removed when the base
        // is asked for.
        saveSettings(store, Json{{"apiBase", c.apiBase}});
        EXPECT_EQ(serviceBaseUrl(store), QString::fromUtf8(c.base)) << c.apiBase;
    }
}

TEST_F(PersistedStateTest, TokenLivesInTheSecretStoreWithItsOriginAndEmptyMeansNone)
{
    // Turns the callback into a return value. The context and both variables end with this call,
    // which is enough only because the memory store answers before loadToken returns; the check on
    // "answered" guards that.
    const auto loaded = [&] {
        std::optional<host::BoundSecret> token;
        bool answered = false;
        QObject context;
        loadToken(secrets, &context, [&](std::optional<host::BoundSecret> found) {
            token = std::move(found);
            answered = true;
        });
        EXPECT_TRUE(answered) << "memory answers at once";
        return token;
    };
    storeToken(secrets, QStringLiteral("tok"), QStringLiteral("http://localhost:3000"));
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(loaded(), (host::BoundSecret{QStringLiteral("tok"), QStringLiteral("http://localhost:3000")}));
    EXPECT_TRUE(store.values.isEmpty()) << "the token never reaches the key-value file";

    storeToken(secrets, QString(), QStringLiteral("http://localhost:3000"));
    // Asks the secret store directly, because loadToken would also report no token if an entry
    // with an empty secret had been left behind.
    EXPECT_EQ(secrets.current(QStringLiteral("tarvane:token")), std::nullopt);
    // Puts a token back first, so that storing nothing in the next line has something to remove.
    storeToken(secrets, QStringLiteral("tok"), kDefaultOrigin);
    storeToken(secrets, std::nullopt, {});
    EXPECT_EQ(loaded(), std::nullopt);

    // Goes around storeToken to leave an entry whose secret is empty. Loading must treat it as no
    // token by itself and not rely on storeToken having removed it.
    secrets.store(QStringLiteral("tarvane:token"), {QString(), kDefaultOrigin});
    EXPECT_EQ(loaded(), std::nullopt);
}

TEST_F(PersistedStateTest, OriginIsSchemeHostAndAnyPortButTheSchemesOwn)
{
    // Scheme and host are lower-cased, and user name, password, path and query are dropped. A port
    // stays unless it is the scheme's own: 443 disappears from https and 80 from http, while 8443
    // and 3000 remain. Two URLs with the same origin thus give equal text and can be compared as
    // strings.
    const std::pair<const char *, const char *> cases[] = {
        {"https://veltroa.app", "https://veltroa.app"},
        {"https://Veltroa.APP/", "https://veltroa.app"},
        {"https://veltroa.app:443/api?x=1", "https://veltroa.app"},
        {"https://veltroa.app:8443", "https://veltroa.app:8443"},
        {"http://localhost:3000/", "http://localhost:3000"},
        {"http://localhost:80", "http://localhost"},
        {"HTTP://LOCALHOST:3000", "http://localhost:3000"},
        {"http://user:pw@localhost:3000", "http://localhost:3000"},
        {"ftp://localhost:3000", ""},
        {"localhost:3000", ""},
        {"/api", ""},
        {"https://", ""},
        {" https://veltroa.app", ""},
        {"", ""},
    };
    for (const auto &[url, origin] : cases)
        EXPECT_EQ(originOf(QString::fromUtf8(url)), QString::fromUtf8(origin)) << url;
}

TEST_F(PersistedStateTest, UserIsStoredExactlyAsTheServiceSentIt)
{
    // The id is 2 to the power of 53 plus 1, which a double cannot hold; read as one it would turn
    // into 9007199254740992. "b" before "a" in prefs shows that members are not sorted.
    const auto user = service::readUserAccount(
        Json::parse(R"({"name":"Ada","id":9007199254740993,"email":"ada@example.com","prefs":{"b":1,"a":2.5}})"));
    storeUser(store, user);
    const QString stored = store.values[QStringLiteral("tarvane:user")];
    EXPECT_EQ(
        stored,
        QStringLiteral(R"({"name":"Ada","id":9007199254740993,"email":"ada@example.com","prefs":{"b":1,"a":2.5}})"));
    const auto loaded = loadStoredUser(store);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->email, u"ada@example.com");
    // Storing what was just loaded must give the same text, so repeated load and save cycles
    // cannot slowly change the account.
    storeUser(store, *loaded);
    EXPECT_EQ(store.values[QStringLiteral("tarvane:user")], stored);

    // Storing no user removes the key instead of writing null under it.
    storeUser(store, std::nullopt);
    EXPECT_FALSE(store.values.contains(QStringLiteral("tarvane:user")));
    // Valid JSON that is no object, such as [] or "ada", counts as no user just as broken text
    // does.
    for (const char *bad : {"", "null", "[]", "\"ada\"", "{oops"}) {
        store.values[QStringLiteral("tarvane:user")] = QString::fromUtf8(bad);
        EXPECT_FALSE(loadStoredUser(store)) << bad;
    }
}

TEST_F(PersistedStateTest, StoredJsonFallsBackUnlessItIsAnArray)
{
    const QString key = QStringLiteral("tarvane:watchlist");
    // Is itself a non-empty array, so it cannot be mistaken for an empty result.
    const Json fallback = Json::array({"AAPL", "MSFT"});
    // An object, a text, null and a number all parse, but only an array is accepted; "[1," does
    // not parse at all. The caller sees the same fallback for each.
    for (const char *bad : {"", "{\"a\":1}", "\"AAPL\"", "null", "7", "[1,"}) {
        store.values[key] = QString::fromUtf8(bad);
        EXPECT_EQ(readStoredJson(store, key, fallback), fallback) << bad;
    }
    store.values.remove(key);
    EXPECT_EQ(readStoredJson(store, key, fallback), fallback);

    // Mixes a plain text with an object to show that elements are stored as given, without being
    // checked for a kind.
    writeStoredJson(store, key, Json::array({"NVDA", Json{{"price", 10.0}, {"at", 1710460800000}}}));
    EXPECT_EQ(store.values[key], QStringLiteral(R"(["NVDA",{"price":10,"at":1710460800000}])"));
    // 10.0 was stored as 10 and comes back as an integer, which compares equal to the number that
    // was written.
    EXPECT_EQ(readStoredJson(store, key, fallback), Json::array({"NVDA", Json{{"price", 10}, {"at", 1710460800000}}}));
}

TEST_F(PersistedStateTest, RefusingStoreReadsDefaultsAndReportsOnlySettingsAndJsonWrites)
{
    // 60 is not the default, so the 30 expected below proves that the stored record was not used.
    store.values[kSettings] = QStringLiteral(R"({"refreshSeconds":60})");
    store.values[QStringLiteral("tarvane:user")] = QStringLiteral(R"({"email":"a@b.c"})");
    store.refuses = true;

    EXPECT_EQ(loadSettings(store).refreshSecondsNumber(), 30.0);
    EXPECT_EQ(serviceBaseUrl(store), kDefaultOrigin);
    EXPECT_FALSE(loadStoredUser(store));
    EXPECT_EQ(readStoredJson(store, QStringLiteral("tarvane:alerts"), Json::array()), Json::array());

    EXPECT_THROW(saveSettings(store, Json{{"refreshSeconds", 45}}), host::StoreError);
    EXPECT_THROW(writeStoredJson(store, QStringLiteral("tarvane:alerts"), Json::array()), host::StoreError);
    // Storing or removing the user hides a refusal, unlike the two writes above. A caller that
    // must know whether the user was saved cannot learn it from this call.
    EXPECT_NO_THROW(storeUser(store, service::UserAccount{}));
    EXPECT_NO_THROW(storeUser(store, std::nullopt));

    store.refuses = false;
    EXPECT_EQ(store.values[kSettings], QStringLiteral(R"({"refreshSeconds":60})")) << "a failed save changes nothing";
}

TEST_F(PersistedStateTest, EnvironmentReadsAfreshOnEveryCallAndGivesTheTokenToItsOriginOnly)
{
    // Created once, before anything is stored, and used to the end, so each later change must be
    // picked up by the same object without a new one being made.
    StoredRequestEnvironment environment(store, secrets);
    EXPECT_EQ(environment.baseUrl(), kDefaultOrigin);
    EXPECT_EQ(environment.token(), std::nullopt);
    saveSettings(store, Json{{"apiBase", "http://localhost:3000/"}});
    storeToken(secrets, QStringLiteral("t"), QStringLiteral("http://localhost:3000"));
    EXPECT_EQ(environment.baseUrl(), u"http://localhost:3000");
    EXPECT_EQ(environment.token(), QString::fromUtf16(u"t"));
    // Only the port changes, from 3000 to 3001, but that makes it another origin. The token stays
    // in the secret store and is merely held back.
    saveSettings(store, Json{{"apiBase", "http://localhost:3001"}});
    EXPECT_EQ(environment.token(), std::nullopt);
    // A token kept without an origin (as an earlier version stored it) goes nowhere.
    secrets.store(QStringLiteral("tarvane:token"), {QStringLiteral("t"), QString()});
    saveSettings(store, Json{{"apiBase", ""}});
    EXPECT_EQ(environment.token(), std::nullopt);
}

} // namespace
} // namespace veltroa::state
