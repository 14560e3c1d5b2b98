// SPDX-License-Identifier: Apache-2.0
#include "state/local_lists.h"

#include "service/service_client.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

namespace veltroa::state {
namespace {

// Checks how a watchlist and price alerts are kept as JSON text in a key-value store, and how
// watchlist calls go to the service when signed in and to that store when signed out. Tests seed
// the in-memory store or leave it empty, call the functions, then compare the returned list, the
// exact stored text and often the number of writes. Time comes from a fake clock, and a fake HTTP
// request waits until the test answers it. Signed-out answers arrive through the Qt event loop, so
// events must be drained before they are checked.
const QString kWatchlist = QStringLiteral("tarvane:watchlist");
const QString kAlerts = QStringLiteral("tarvane:alerts");
// The order matters: the cases below use mid(1) to mean "without AAPL" and mid(0, 4) to mean
// "without TSLA".
const QStringList kDefaults{QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("NVDA"),
                            QStringLiteral("GOOGL"), QStringLiteral("TSLA")};

// GoogleTest builds a new fixture for each test, so stored values, recorded requests and the clock
// do not carry over from one test to the next.
class LocalListsTest : public ::testing::Test
{
protected:
    // Fills in only what a user would choose. The id and creation time are left for addAlert to
    // set, or for the test itself when it calls saveAlerts.
    PriceAlert fields(const char *symbol, const char *direction, double price)
    {
        PriceAlert alert;
        alert.symbol = QString::fromUtf8(symbol);
        alert.direction = QString::fromUtf8(direction);
        alert.price = price;
        return alert;
    }

    // Must stay the first member: the alias, the environment and the service below are all built
    // from it, and members are constructed in order of declaration and destroyed in reverse.
    test::FakeFacilities fakes;
    // An alias, not a second store: what a test writes here is also what the request environment
    // reads.
    test::MemoryStore &store = fakes.store;
    StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    QObject context;
};

// Each row starts from its own stored text, runs one operation and expects the same list from the
// call, from a reload and in the stored JSON.
TEST_F(LocalListsTest, WatchlistOperations)
{
    enum class Op { Add, Remove, Save };
    const struct
    {
        const char *what;
        // Nothing here means the key is absent, which reads as the defaults. That differs from a
        // stored "[]", which is a list the user has emptied and must not be refilled.
        std::optional<QString> stored;
        Op op;
        // Add and Remove take only the first entry, so it must not be empty for them; Save takes
        // the whole list.
        QStringList argument;
        QStringList expected;
    } cases[] = {
        {"new lower-case symbol joins the defaults",
         std::nullopt,
         Op::Add,
         {QStringLiteral("pltr")},
         kDefaults + QStringList{QStringLiteral("PLTR")}},
        {"lower-case msft leaves the defaults", std::nullopt, Op::Add, {QStringLiteral("msft")}, kDefaults},
        {"lower-case aapl is removed", std::nullopt, Op::Remove, {QStringLiteral("aapl")}, kDefaults.mid(1)},
        {"absent symbol: unchanged, still stored", std::nullopt, Op::Remove, {QStringLiteral("ZZZ")}, kDefaults},
        {"save upper-cases and keeps the first of each",
         std::nullopt,
         Op::Save,
         {QStringLiteral("aapl"), QStringLiteral("AAPL"), QStringLiteral("msft")},
         {QStringLiteral("AAPL"), QStringLiteral("MSFT")}},
        {"an emptied list stays empty",
         QStringLiteral("[]"),
         Op::Add,
         {QStringLiteral("ibm")},
         {QStringLiteral("IBM")}},
        {"stored order is kept",
         QStringLiteral(R"(["TSLA","AMD"])"),
         Op::Add,
         {QStringLiteral("amd")},
         {QStringLiteral("TSLA"), QStringLiteral("AMD")}},
        {"unreadable value reads as the defaults",
         QStringLiteral("not json"),
         Op::Add,
         {QStringLiteral("x")},
         kDefaults + QStringList{QStringLiteral("X")}},
        {"non-array value reads as the defaults",
         QStringLiteral(R"({"0":"IBM"})"),
         Op::Remove,
         {QStringLiteral("tsla")},
         kDefaults.mid(0, 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous row's list. The write counter is not reset, which is why it is
        // compared with its value from before the call.
        store.values.clear();
        if (c.stored)
            store.values[kWatchlist] = *c.stored;
        const int writesBefore = store.writes;
        QStringList returned;
        switch (c.op) {
        case Op::Add:
            returned = addLocalSymbol(store, c.argument.first());
            break;
        case Op::Remove:
            returned = removeLocalSymbol(store, c.argument.first());
            break;
        case Op::Save:
            saveLocalWatchlist(store, c.argument);
            // No result is taken from the save, so the first check below passes trivially for this
            // operation; the reload and the stored text are what test it.
            returned = c.expected;
            break;
        }
        EXPECT_EQ(returned, c.expected);
        EXPECT_EQ(loadLocalWatchlist(store), c.expected);
        // One write is expected even when the list does not change, as when msft is added to
        // defaults that already hold MSFT. It also shows that the reload just above wrote nothing.
        EXPECT_EQ(store.writes, writesBefore + 1);
        const QString storedText = store.values[kWatchlist];
        // Builds the compact JSON by hand: AAPL and MSFT are joined to AAPL","MSFT and then
        // wrapped to give ["AAPL","MSFT"]. An empty list would come out as [""] instead of [], so
        // a row that expects an empty list would need another check.
        EXPECT_EQ(storedText, u"[\"" + c.expected.join(QStringLiteral("\",\"")) + u"\"]");
    }
}

TEST_F(LocalListsTest, NothingStoredReadsDefaultsAndWritesNothing)
{
    // The defaults are supplied by the read and not saved by it, hence no writes at the end.
    EXPECT_EQ(loadLocalWatchlist(store), kDefaults);
    EXPECT_TRUE(loadAlerts(store).isEmpty());
    EXPECT_EQ(store.writes, 0);
}

TEST_F(LocalListsTest, RefusingStoreReadsDefaultsAndEveryWriteReportsIt)
{
    // Differs from the defaults on purpose, so that a read which got through to the store would be
    // noticed below.
    store.values[kWatchlist] = QStringLiteral(R"(["IBM"])");
    store.values[kAlerts] = QStringLiteral("[]");
    store.refuses = true;
    // A refused read is not reported to the caller; it looks the same as nothing stored.
    EXPECT_EQ(loadLocalWatchlist(store), kDefaults);
    EXPECT_TRUE(loadAlerts(store).isEmpty());
    EXPECT_THROW(addLocalSymbol(store, QStringLiteral("x")), host::StoreError);
    EXPECT_THROW(removeLocalSymbol(store, QStringLiteral("IBM")), host::StoreError);
    EXPECT_THROW(saveLocalWatchlist(store, {QStringLiteral("x")}), host::StoreError);
    EXPECT_THROW(addAlert(store, fakes.clock, fields("x", "above", 1)), host::StoreError);
    // There is no alert "a" in the stored list, yet the call still throws, because the list is
    // rewritten whether or not the id is found.
    EXPECT_THROW(removeAlert(store, QStringLiteral("a")), host::StoreError);
    EXPECT_THROW(markAlertFired(store, fakes.clock, QStringLiteral("a")), host::StoreError);
    EXPECT_THROW(saveAlerts(store, {}), host::StoreError);
    store.refuses = false;
    // The failed calls must leave the earlier text in place, neither emptied nor replaced by the
    // defaults they fell back to.
    EXPECT_EQ(store.values[kWatchlist], QStringLiteral(R"(["IBM"])"));
    EXPECT_EQ(store.values[kAlerts], QStringLiteral("[]"));
}

TEST_F(LocalListsTest, AddAlertGivesAFreshIdAndCreationTime)
{
    // The symbol is given in lower case and must come back, and be stored, in upper case.
    const QList<PriceAlert> alerts = addAlert(store, fakes.clock, fields("tsla", "below", 150));
    ASSERT_EQ(alerts.size(), 1);
    const PriceAlert &alert = alerts.first();
    EXPECT_EQ(alert.symbol, QStringLiteral("TSLA"));
    EXPECT_EQ(alert.direction, QStringLiteral("below"));
    EXPECT_EQ(alert.price, 150);
    // A UUID in text form without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(alert.id.size(), 36);
    EXPECT_EQ(alert.id, alert.id.toLower());
    EXPECT_EQ(QUuid::fromString(alert.id).version(), QUuid::Random);
    EXPECT_EQ(alert.createdAt, fakes.clock.nowMs());
    EXPECT_FALSE(alert.lastFiredAt);
    // The id is random, so the expected text is built around it. An alert that has not fired has
    // no lastFiredAt member at all, and the whole price is written as 150 without a decimal part.
    EXPECT_EQ(store.values[kAlerts],
              u"[{\"id\":\"" + alert.id
                  + u"\",\"symbol\":\"TSLA\",\"direction\":\"below\",\"price\":150,"
                    u"\"createdAt\":1765000000000}]");
    EXPECT_EQ(loadAlerts(store).size(), 1);
}

TEST_F(LocalListsTest, EqualAlertsCoexistUnderDifferentIdsInCreationOrder)
{
    addAlert(store, fakes.clock, fields("AMD", "above", 99.5));
    // Moves the clock between two otherwise equal alerts, so the creation times can show which
    // came first. The first add must therefore be the older entry at index 0.
    fakes.clock.advance(1000);
    const QList<PriceAlert> alerts = addAlert(store, fakes.clock, fields("AMD", "above", 99.5));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_NE(alerts[0].id, alerts[1].id);
    EXPECT_EQ(alerts[1].createdAt - alerts[0].createdAt, 1000);
    EXPECT_EQ(alerts[0].price, 99.5);
}

TEST_F(LocalListsTest, RemoveAndMarkFiredRewriteTheListEvenForAnUnknownId)
{
    // Members this build does not know, and an element that is no alert, survive every rewrite.
    const QString stored =
        QStringLiteral(R"([{"id":"a","symbol":"TSLA","direction":"below","price":150,"createdAt":1,"note":"x"},)"
                       R"({"id":"b","symbol":"AMD","direction":"above","price":99,"createdAt":2,"lastFiredAt":5},7])");
    // Both operations get an id that is not in the list. They must still write once, and the text
    // must come out exactly as it went in.
    for (const bool marking : {true, false}) {
        SCOPED_TRACE(marking ? "markAlertFired" : "removeAlert");
        store.values[kAlerts] = stored;
        const int writesBefore = store.writes;
        const QList<PriceAlert> alerts = marking ? markAlertFired(store, fakes.clock, QStringLiteral("zzz"))
                                                 : removeAlert(store, QStringLiteral("zzz"));
        EXPECT_EQ(store.writes, writesBefore + 1);
        EXPECT_EQ(store.values[kAlerts], stored);
        // The stored array has three elements, but the number 7 is no alert and is left out of the
        // returned list while staying in the store.
        ASSERT_EQ(alerts.size(), 2);
        // Members with no field of their own are gathered here, which is how "note" can be written
        // back later.
        EXPECT_EQ(alerts[0].further, service::Json({{"note", "x"}}));
    }

    // Works on the text left by the last pass of the loop, which is still the original list.
    QList<PriceAlert> alerts = markAlertFired(store, fakes.clock, QStringLiteral("b"));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_FALSE(alerts[0].lastFiredAt);
    // The earlier value 5 is overwritten, so the member holds the latest firing and not the first
    // one.
    EXPECT_EQ(alerts[1].lastFiredAt, fakes.clock.nowMs());
    // One minute in milliseconds, which takes the clock from 1765000000000 to 1765000060000 and
    // gives the two alerts different firing times.
    fakes.clock.advance(60'000);
    alerts = markAlertFired(store, fakes.clock, QStringLiteral("a"));
    EXPECT_EQ(alerts[0].lastFiredAt, fakes.clock.nowMs());
    // In the first alert lastFiredAt is new and goes to the end, after "note"; in the second it
    // existed already and keeps its place. The trailing 7 is still there.
    EXPECT_EQ(store.values[kAlerts],
              QStringLiteral(R"([{"id":"a","symbol":"TSLA","direction":"below","price":150,"createdAt":1,"note":"x",)"
                             R"("lastFiredAt":1765000060000},{"id":"b","symbol":"AMD","direction":"above","price":99,)"
                             R"("createdAt":2,"lastFiredAt":1765000000000},7])"));

    alerts = removeAlert(store, QStringLiteral("a"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].id, QStringLiteral("b"));
}

TEST_F(LocalListsTest, AlertsWithoutATextIdGetAStableOneWrittenBackOnce)
{
    // Without an id an alert could be neither marked fired nor removed.
    const QString stored = QStringLiteral(R"([{"symbol":"TSLA","direction":"below","price":150,"createdAt":1},)"
                                          R"({"id":7,"symbol":"AMD","direction":"above","price":99,"createdAt":2},)"
                                          R"({"id":"","symbol":"AMD","direction":"above","price":99,"createdAt":2},)"
                                          R"({"id":"keep","symbol":"IBM","direction":"above","price":1,"createdAt":3},)"
                                          R"({"symbol":"TSLA","direction":"below","price":150,"createdAt":1}])");

    store.values[kAlerts] = stored;
    const int writesBefore = store.writes;
    const QList<PriceAlert> first = loadAlerts(store);
    // Here the read itself writes, once, to save the ids it has made up.
    EXPECT_EQ(store.writes, writesBefore + 1);
    ASSERT_EQ(first.size(), 5);
    QSet<QString> ids;
    for (const PriceAlert &alert : first) {
        EXPECT_FALSE(alert.id.isEmpty());
        ids.insert(alert.id);
    }
    // Elements 0 and 4 are identical, and 1 and 2 differ only in their unusable ids. An id derived
    // from an alert's content alone would repeat, so equal alerts must be told apart in some other
    // way.
    EXPECT_EQ(ids.size(), 5) << "two alerts share an id";
    EXPECT_EQ(first[3].id, u"keep");
    EXPECT_EQ(first[0].id.size(), 36);
    // The ids follow from what is stored, so a list whose write-back failed reads the same again.
    test::MemoryStore elsewhere;
    // A second store with the same text stands for a later read of a list whose ids were never
    // saved. Random ids would fail the comparison below.
    elsewhere.values[kAlerts] = stored;
    const QList<PriceAlert> again = loadAlerts(elsewhere);
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(again[i].id, first[i].id);
    // Only the ids were added.
    EXPECT_EQ(loadAlerts(store).size(), 5);
    // The second load finds a text id on every alert and so has no reason to write.
    EXPECT_EQ(store.writes, writesBefore + 1) << "written back more than once";
    const service::Json written = readStoredJson(store, kAlerts, service::Json());
    EXPECT_EQ(written[0],
              service::Json({{"symbol", "TSLA"},
                             {"direction", "below"},
                             {"price", 150},
                             {"createdAt", 1},
                             {"id", service::toUtf8String(first[0].id)}}));
    // The stored id was the number 7; it is replaced by a text id, not kept beside it.
    EXPECT_EQ(written[1]["id"], service::toUtf8String(first[1].id));

    // With their ids the alerts can be marked fired and removed one by one.
    QList<PriceAlert> alerts = markAlertFired(store, fakes.clock, first[4].id);
    EXPECT_FALSE(alerts[0].lastFiredAt);
    EXPECT_EQ(alerts[4].lastFiredAt, fakes.clock.nowMs());
    alerts = removeAlert(store, first[0].id);
    ASSERT_EQ(alerts.size(), 4);
    // With the first element gone, the alert that was at index 4 is now at index 3.
    EXPECT_EQ(alerts[3].id, first[4].id);
}

TEST_F(LocalListsTest, RecordAlertCheckWritesOnlyWhatChanged)
{
    store.values[kAlerts] =
        QStringLiteral(R"([{"id":"a","symbol":"TSLA","direction":"below","price":150,"createdAt":1,"side":"above"},)"
                       R"({"id":"b","symbol":"AMD","direction":"above","price":99,"createdAt":2}])");
    int writes = store.writes;
    // Alert "a" is already recorded as above, and "gone" matches no alert, so nothing changes and
    // nothing is written. That is unlike markAlertFired and removeAlert, which write even for an
    // unknown id.
    recordAlertCheck(
        store, fakes.clock,
        {{QStringLiteral("a"), QStringLiteral("above")}, {QStringLiteral("gone"), QStringLiteral("below")}}, {});
    EXPECT_EQ(store.writes, writes);
    // The new side and the firing time of the same alert must go out together in one write.
    const QList<PriceAlert> alerts =
        recordAlertCheck(store, fakes.clock, {{QStringLiteral("b"), QStringLiteral("above")}}, {QStringLiteral("b")});
    EXPECT_EQ(store.writes, writes + 1);
    // The changed members are appended to the stored element, side first and then lastFiredAt;
    // alert "a" keeps its text.
    EXPECT_EQ(
        store.values[kAlerts],
        QStringLiteral(R"([{"id":"a","symbol":"TSLA","direction":"below","price":150,"createdAt":1,"side":"above"},)"
                       R"({"id":"b","symbol":"AMD","direction":"above","price":99,"createdAt":2,"side":"above",)"
                       R"("lastFiredAt":1765000000000}])"));
    EXPECT_EQ(alerts[0].side, u"above");
    EXPECT_EQ(alerts[1].side, u"above");
    // Built from the alert itself, the JSON has a fixed member order with lastFiredAt before side,
    // the reverse of the stored text above. The two orders must not be expected to match.
    EXPECT_EQ(service::compactJson(priceAlertJson(alerts[1])),
              R"({"id":"b","symbol":"AMD","direction":"above","price":99,"createdAt":2,)"
              R"("lastFiredAt":1765000000000,"side":"above"})");
    // A side that is no side is kept as stored, as any unknown member.
    const PriceAlert odd = readPriceAlert(service::Json({{"id", "c"}, {"side", 3}}));
    EXPECT_FALSE(odd.side);
    EXPECT_EQ(odd.further, service::Json({{"side", 3}}));
}

TEST_F(LocalListsTest, SaveAlertsStoresTheListAsGiven)
{
    // A price with no exact binary form; it must be stored as 0.1 and not with a long tail of
    // digits.
    PriceAlert alert = fields("NVDA", "above", 0.1);
    alert.id = QStringLiteral("x1");
    alert.createdAt = 42;
    // Unlike addAlert, saveAlerts must keep the given id and times, so all of them are set to
    // values the clock and the id generator would not produce.
    alert.lastFiredAt = 43;
    alert.further = service::Json({{"note", "n"}});
    saveAlerts(store, {alert});
    EXPECT_EQ(store.values[kAlerts],
              QStringLiteral(R"([{"id":"x1","symbol":"NVDA","direction":"above","price":0.1,)"
                             R"("createdAt":42,"lastFiredAt":43,"note":"n"}])"));
    const QList<PriceAlert> loaded = loadAlerts(store);
    ASSERT_EQ(loaded.size(), 1);
    // Compares the alerts as JSON, so every member that is written takes part, including the extra
    // "note".
    EXPECT_EQ(priceAlertJson(loaded[0]), priceAlertJson(alert));
}

TEST_F(LocalListsTest, WatchlistContainsAsksTheAccountOrTheLocalList)
{
    const struct
    {
        const char *what;
        bool signedIn;
        const char *symbol;
        // The signed-out rows hold -1, which is not read because they send no request.
        int status; // of GET /api/watchlist/items; 0: transport failure
        QByteArray body;
        std::optional<bool> expected; // nothing: the list could not be read
    } cases[] = {
        {"account holds NVDA, asked in lower case", true, "nvda", 200, R"({"items":[{"symbol":"NVDA"}]})", true},
        {"account entries are compared upper-cased", true, "NVDA", 200, R"({"items":[{"symbol":"nvda"}]})", true},
        {"account without it", true, "nvda", 200, R"({"items":[{"symbol":"AAPL"}]})", false},
        {"unreachable service", true, "nvda", 0, {}, std::nullopt},
        {"refusal", true, "nvda", 401, R"({"error":"no token"})", std::nullopt},
        {"local defaults, lower case", false, "nvda", -1, {}, true},
        {"local list without it", false, "pltr", -1, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row then finds its own request at index 0.
        fakes.http.requests.clear();
        // The outer optional tells whether the callback ran, the inner one carries its answer.
        // "Not answered yet" and "answered: could not be read" would otherwise look alike.
        std::optional<std::optional<bool>> contains;
        watchlistContains(service, store, QString::fromUtf8(c.symbol), c.signedIn, &context,
                          [&](std::optional<bool> answer) { contains = answer; });
        if (c.signedIn) {
            ASSERT_EQ(fakes.http.requests.size(), 1);
            EXPECT_TRUE(fakes.http.requests[0].request.url.endsWith(u"/api/watchlist/items"));
            if (c.status == 0)
                fakes.http.fail(0, QStringLiteral("Connection refused"));
            else
                fakes.http.respond(0, c.status, c.body);
        } else {
            EXPECT_TRUE(fakes.http.requests.isEmpty());
            // Even a local answer, which needs no waiting, must not arrive before the call
            // returns; it is delivered once events are processed.
            EXPECT_FALSE(contains) << "answered inside the call";
            test::drainEvents();
        }
        ASSERT_TRUE(contains.has_value());
        // A failed request must give no answer instead of false, or a caller could take an
        // unreachable service for a symbol that is not on the list.
        EXPECT_EQ(*contains, c.expected);
    }
}

TEST_F(LocalListsTest, WatchlistChangesGoToTheAccountWhileSignedIn)
{
    // The outer optional is set when the callback runs; the inner one is empty on success and
    // holds the failure otherwise.
    std::optional<std::optional<WatchlistFailure>> outcome;
    const auto done = [&](std::optional<WatchlistFailure> failure) { outcome = std::move(failure); };

    watchlistAdd(service, store, QStringLiteral("pltr"), true, &context, done);
    ASSERT_EQ(fakes.http.requests.size(), 1);
    EXPECT_EQ(fakes.http.requests[0].request.method, "POST");
    EXPECT_EQ(fakes.http.requests[0].request.body, R"({"symbol":"PLTR"})");
    fakes.http.respond(0, 200, R"({"ok":true})");
    // No events are drained here: the callback runs inside respond, unlike the signed-out case.
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);

    // Without this the second check could pass on the outcome of the first call.
    outcome.reset();
    watchlistRemove(service, store, QStringLiteral("^gspc"), true, &context, done);
    ASSERT_EQ(fakes.http.requests.size(), 2);
    EXPECT_EQ(fakes.http.requests[1].request.method, "DELETE");
    // The symbol is upper-cased and then percent-encoded for the query, so ^gspc is sent as
    // %5EGSPC.
    EXPECT_TRUE(fakes.http.requests[1].request.url.endsWith(u"/api/watchlist/items?symbol=%5EGSPC"));
    fakes.http.respond(1, 404, R"({"error":"not in watchlist"})");
    ASSERT_TRUE(outcome && *outcome);
    // The two dereferences strip both optionals. What remains is a variant, whose request failure
    // is itself a variant, here holding the service's own error reply.
    const auto *failure = std::get_if<service::RequestFailure>(&**outcome);
    ASSERT_TRUE(failure);
    const auto *error = std::get_if<service::ServiceError>(failure);
    ASSERT_TRUE(error);
    // The message joins the HTTP status with the "error" text of the reply body.
    EXPECT_EQ(error->message, QString::fromUtf8("404 Not Found \u2014 not in watchlist"));
    // The local list is not touched while signed in.
    EXPECT_FALSE(store.values.contains(kWatchlist));
}

TEST_F(LocalListsTest, WatchlistChangesGoToTheLocalListWhileSignedOut)
{
    std::optional<std::optional<WatchlistFailure>> outcome;
    const auto done = [&](std::optional<WatchlistFailure> failure) { outcome = std::move(failure); };

    watchlistAdd(service, store, QStringLiteral("pltr"), false, &context, done);
    // Stored at once, reported later.
    EXPECT_EQ(loadLocalWatchlist(store), kDefaults + QStringList{QStringLiteral("PLTR")});
    EXPECT_FALSE(outcome);
    test::drainEvents();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);

    // Starts again from the list that the first call stored, so this removal works on the defaults
    // plus PLTR.
    outcome.reset();
    watchlistRemove(service, store, QStringLiteral("aapl"), false, &context, done);
    test::drainEvents();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    // AAPL was the first default, so its removal moves MSFT to the front.
    EXPECT_EQ(loadLocalWatchlist(store).first(), QStringLiteral("MSFT"));

    outcome.reset();
    store.refuses = true;
    // addLocalSymbol throws when the store refuses; here the same error must reach the callback
    // instead of leaving the call.
    watchlistAdd(service, store, QStringLiteral("ibm"), false, &context, done);
    test::drainEvents();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_TRUE(std::holds_alternative<host::StoreError>(**outcome));
    // Covers the three signed-out calls above: neither the successes nor the failure may turn to
    // the service.
    EXPECT_TRUE(fakes.http.requests.isEmpty());
}

TEST_F(LocalListsTest, LocalAnswerIsDroppedWhenTheContextHasGone)
{
    // Held by pointer so that it can be destroyed while answers are still waiting for the event
    // loop.
    auto owner = std::make_unique<QObject>();
    bool called = false;
    watchlistContains(service, store, QStringLiteral("aapl"), false, owner.get(),
                      [&](std::optional<bool>) { called = true; });
    watchlistAdd(service, store, QStringLiteral("ibm"), false, owner.get(),
                 [&](std::optional<WatchlistFailure>) { called = true; });
    // The order is the point: the context goes after both calls have been made but before any
    // event is processed, so both answers must be dropped.
    owner.reset();
    test::drainEvents();
    EXPECT_FALSE(called);
    // Only the answer depends on the context. The change was stored during the call and stays.
    EXPECT_TRUE(loadLocalWatchlist(store).contains(QStringLiteral("IBM")));
}

} // namespace
} // namespace veltroa::state
