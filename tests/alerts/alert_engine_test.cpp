// SPDX-License-Identifier: Apache-2.0
#include "alerts/alert_engine.h"

#include "frame/app_frame.h"
#include "service/json_text.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

// Drives an AlertEngine against an in-memory store, a fake HTTP layer, a clock moved by hand and a
// recording notification backend. Alerts go into the store as JSON, a check opens a batch quote
// request, the test answers that request and lets events run, then looks at what was shown, stored
// and sent. A price alert's first quote just records the side of the target it is on, so a test
// that wants a firing first answers with a price on the far side. Tables whose rows must not share
// sides or firing times build a fresh set of fakes per row. The last test reaches the engine
// through the application frame instead.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
// The tests write raw JSON under this key and state::loadAlerts reads it back, so both must mean
// the same list.
const QString kAlertsKey = QStringLiteral("tarvane:alerts");
// Matched as a part of the request URL, because the symbols follow it in the query string.
const QString kBatch = QStringLiteral("/api/quote/batch");

// Carries just the symbol and price that price alerts need. The move test builds its own quotes,
// which also hold the day's change, the market time and the zone.
Json quote(const char *symbol, double price)
{
    return Json{{"symbol", symbol}, {"regularMarketPrice", price}};
}

// Alerts stored as the store holds them, so a test can put in what the view never writes.
class AlertStore
{
public:
    explicit AlertStore(test::MemoryStore &store)
        : m_store(store)
    {
    }

    // Returns the id for later lookups. It is taken from the list's length, the first alert being
    // alert-1 and the next alert-2, so ids stay distinct as long as nothing is removed between two
    // adds.
    QString add(const char *symbol, const char *direction, double price, std::optional<qint64> lastFiredAt = {})
    {
        Json list = state::readStoredJson(m_store, kAlertsKey, Json::array());
        const std::string id = "alert-" + std::to_string(list.size() + 1);
        Json alert{{"id", id}, {"symbol", symbol}, {"direction", direction}, {"price", price}, {"createdAt", 1}};
        if (lastFiredAt)
            alert["lastFiredAt"] = *lastFiredAt;
        list.push_back(alert);
        state::writeStoredJson(m_store, kAlertsKey, list);
        return QString::fromStdString(id);
    }

    // An alert on the day's move, as the view stores one.
    void addMove(const char *symbol, const char *direction, double percent)
    {
        Json list = state::readStoredJson(m_store, kAlertsKey, Json::array());
        list.push_back(Json{{"id", "move-" + std::to_string(list.size() + 1)},
                            {"symbol", symbol},
                            {"direction", direction},
                            {"price", 0},
                            {"createdAt", 1},
                            {"kind", "move"},
                            {"percent", percent}});
        state::writeStoredJson(m_store, kAlertsKey, list);
    }

    // Reads through state::loadAlerts, so what a test sees is what the application would load and
    // not the raw JSON.
    std::optional<qint64> lastFiredAt(const QString &id) const
    {
        for (const state::PriceAlert &alert : state::loadAlerts(m_store)) {
            if (alert.id == id)
                return alert.lastFiredAt;
        }
        // An unknown id has to fail the test, since the empty value returned next also means an
        // alert that has not fired. ADD_FAILURE is used because the fatal gtest macros need a
        // function that returns void.
        ADD_FAILURE() << "no alert " << id.toStdString();
        return std::nullopt;
    }

private:
    // A reference, so the store must outlive this helper.
    test::MemoryStore &m_store;
};

// One set of fakes with one engine on top, built anew by gtest for each test. The helpers split a
// check into its start and its answer, so that a test can act while the quotes are still awaited.
class AlertEngineTest : public ::testing::Test
{
protected:
    // The tests that move the clock by 30'000 ms to get a tick rely on this period.
    void SetUp() override { setInterval(30); }

    // Takes Json so that a row can give a whole number or a fraction. It replaces the whole
    // settings entry, and the tests call startAlertEngine afterwards for the new period to count.
    void setInterval(const Json &seconds)
    {
        fakes.store.values.insert(QStringLiteral("tarvane:settings"),
                                  service::compactJsonText(Json{{"refreshSeconds", seconds}}));
    }

    // Requests sent but not yet answered; an entry is what respond takes to answer that request.
    QList<int> openBatches() const { return fakes.http.pendingMatching(kBatch); }
    // Counts answered and open requests alike, so the number does not fall when an answer is
    // given. Tests compare it before and after a step.
    int batchesSent() const
    {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [](const auto &r) { return r.request.url.contains(kBatch); }));
    }
    // Needs at least one request to have been sent, since last() must not be called on an empty
    // list.
    QString lastBatchUrl() const { return fakes.http.requests.last().request.url; }

    // Answers the open quote request with these quotes, once the check has got that far.
    void answer(std::initializer_list<Json> quotes) { answerArray(Json(std::vector<Json>(quotes))); }
    void answerArray(const Json &quotes)
    {
        // The request goes out some events after the check starts, so it has to be waited for. A
        // failure here leaves this helper and not the test that called it.
        ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); })) << "no quote request";
        fakes.http.respond(openBatches().first(), 200,
                           QByteArray::fromStdString(service::compactJson({{"quotes", quotes}})));
        // Runs what the response has queued, so the caller can look at notifications and stored
        // alerts right after the call.
        test::drainEvents();
    }

    // One check answered with these quotes.
    void check(std::initializer_list<Json> quotes)
    {
        // Returns before the check is done; the check ends while answer runs the events.
        engine.runAlertCheck();
        answer(quotes);
    }

    // In the order shown, which lets a test compare the order of firings too.
    QStringList titles() const
    {
        QStringList result;
        for (const auto &shown : fakes.notificationBackend.shown)
            result.append(shown.title);
        return result;
    }

    // The order of these members matters: each is built from ones above it, and C++ destroys them
    // in reverse, so the engine goes before the store, clock and price store it refers to.
    test::FakeFacilities fakes;
    AlertStore alerts{fakes.store};
    state::StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    state::PriceStore prices{service, fakes.clock};
    alerts::AlertEngine engine{prices, fakes.store, fakes.clock, fakes.notifications};
};

// Feeds each row's prices one check at a time and notes which checks notify. In the first row 149
// records the side below, then 150 reaches the target and notifies at index 1. Equality counts as
// reached in both directions: at 150 an above alert is on the side above, and a below alert on the
// side below.
TEST_F(AlertEngineTest, TellsACrossingNotALevelAndTheFirstPriceOnlyRecordsTheSide)
{
    const struct
    {
        const char *what;
        const char *direction;
        double target;
        std::vector<double> prices;
        // The checks, by index into prices, that notify.
        std::vector<int> fires;
        // The side on record after the last check. It follows the price even where nothing fires:
        // 149, 1e9, 149 ends on below after one firing.
        const char *side;
    } cases[] = {
        {"crosses from below, reaching the target", "above", 150, {149, 150}, {1}, "above"},
        {"crosses from above, reaching the target", "below", 150, {151, 150}, {1}, "below"},
        {"already above at the first check", "above", 150, {151, 200, 150}, {}, "above"},
        {"already below at the first check", "below", 150, {150, 10}, {}, "below"},
        {"stays below", "above", 150, {149, 149.99}, {}, "below"},
        {"stays above", "below", 150, {151, 150.01}, {}, "above"},
        {"up through the target and straight back", "above", 150, {149, 1e9, 149}, {1}, "below"},
        {"anything but above is tested as below", "sideways", 150, {151, 150}, {1}, "below"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Own fakes for each row, since a side or firing time left by one row would change what
        // the next one notifies.
        test::FakeFacilities local;
        AlertStore store{local.store};
        state::StoredRequestEnvironment env{local.store, local.secrets};
        service::ServiceClient client{local.http, env};
        state::PriceStore localPrices{client, local.clock};
        alerts::AlertEngine subject{localPrices, local.store, local.clock, local.notifications};
        const QString id = store.add("AAPL", c.direction, c.target);
        std::vector<int> fired;
        for (std::size_t i = 0; i < c.prices.size(); ++i) {
            // A check counts as fired when the list of shown notifications has grown across it.
            const qsizetype before = local.notificationBackend.shown.size();
            subject.runAlertCheck();
            ASSERT_TRUE(test::waitUntil([&] { return !local.http.pendingMatching(kBatch).isEmpty(); }));
            local.http.respond(
                local.http.pendingMatching(kBatch).first(), 200,
                QByteArray::fromStdString(service::compactJson({{"quotes", {quote("AAPL", c.prices[i])}}})));
            test::drainEvents();
            if (local.notificationBackend.shown.size() > before)
                fired.push_back(int(i));
            local.clock.advance(kMinute);
        }
        EXPECT_EQ(fired, c.fires);
        const state::PriceAlert stored = state::loadAlerts(local.store).first();
        EXPECT_EQ(stored.side, QString::fromUtf8(c.side));
        // The firing time must be stored in exactly the rows that notified.
        EXPECT_EQ(stored.lastFiredAt.has_value(), !c.fires.empty());
    }
}

TEST_F(AlertEngineTest, TitleAndBodyKeepTheDigitsOfTargetAndPrice)
{
    const struct
    {
        const char *symbol;
        const char *direction;
        double target;
        double price;
        const char16_t *title;
        const char16_t *body;
    } cases[] = {
        {"AAPL", "above", 150, 151.23, u"AAPL above 150", u"Now 151.23 \u2014 alert triggered."},
        {"MSFT", "above", 149.5, 150, u"MSFT above 149.5", u"Now 150.00 \u2014 alert triggered."},
        {"TSLA", "below", 150.5, 100, u"TSLA below 150.5", u"Now 100.00 \u2014 alert triggered."},
        // Below 100 up to four decimals, at least two, by the fixed-point rule.
        {"PENY", "above", 0.004, 0.0042, u"PENY above 0.004", u"Now 0.0042 \u2014 alert triggered."},
        {"BTC-USD", "above", 0.1, 0.125, u"BTC-USD above 0.1", u"Now 0.125 \u2014 alert triggered."},
        {"F", "below", 12.34567, 12.3, u"F below 12.34567", u"Now 12.30 \u2014 alert triggered."},
        {"G", "above", 12, 12.34567, u"G above 12", u"Now 12.3457 \u2014 alert triggered."},
        // A price that four decimals would read as zero keeps its first two significant digits;
        // a target is written in full, never in exponent form.
        {"SHIB", "above", 0.0000001, 0.0000123, u"SHIB above 0.0000001", u"Now 0.000012 \u2014 alert triggered."},
        {"DUST", "above", 0.00004, 0.00004, u"DUST above 0.00004", u"Now 0.00004 \u2014 alert triggered."},
    };
    Json before = Json::array();
    Json after = Json::array();
    for (const auto &c : cases) {
        alerts.add(c.symbol, c.direction, c.target);
        // A starting price on the far side of the target: half of it for above, such as 75 for
        // 150, and twice it for below, such as 301 for 150.5. The string_view makes this compare
        // the text and not the pointers.
        before.push_back(quote(c.symbol, std::string_view(c.direction) == "above" ? c.target / 2 : c.target * 2));
        after.push_back(quote(c.symbol, c.price));
    }
    engine.runAlertCheck();
    answerArray(before);
    // Nothing may fire yet, or the notifications would no longer line up with the rows below.
    ASSERT_TRUE(fakes.notificationBackend.shown.isEmpty());
    engine.runAlertCheck();
    answerArray(after);
    // Fatal, because the loop indexes shown by row. It also relies on notifications coming in the
    // order the alerts were added.
    ASSERT_EQ(fakes.notificationBackend.shown.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(fakes.notificationBackend.shown[qsizetype(i)].title, QString::fromUtf16(cases[i].title));
        EXPECT_EQ(fakes.notificationBackend.shown[qsizetype(i)].body, QString::fromUtf16(cases[i].body));
    }
}

// Two conditions must both hold for a firing: the price has crossed since the last check, and four
// hours have passed since the last firing. The test breaks one at a time.
TEST_F(AlertEngineTest, TellsAgainOnlyAfterGoingBackAndNeverWithinTheCooldown)
{
    const qint64 start = fakes.clock.nowMs();
    const QString id = alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 149)});
    check({quote("AAPL", 151)});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("AAPL above 150")});
    // The clock moves only when told to, so both checks ran at the start time.
    EXPECT_EQ(alerts.lastFiredAt(id), start);

    // Holding for longer than the cooldown tells nothing more: the price has not crossed again.
    for (int hour = 1; hour <= 5; ++hour) {
        // Five steps of an hour go past the four-hour cooldown while the price stays at 160, so
        // the missing crossing is all that keeps it quiet.
        fakes.clock.advance(kHour);
        check({quote("AAPL", 160)});
    }
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);

    // Back below and up again: a new crossing, told.
    check({quote("AAPL", 149)});
    // Five hours after the first firing, so the cooldown is over and the new crossing is told.
    check({quote("AAPL", 150)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 2);
    const qint64 second = fakes.clock.nowMs();
    EXPECT_EQ(alerts.lastFiredAt(id), second);

    // A crossing 3 h 59 min later falls within the cooldown and is not told, nor is it kept
    // for later: only the next crossing after the cooldown is.
    check({quote("AAPL", 149)});
    // The 149 before this put the side back to below, so the 151 that follows is a real crossing
    // that just the cooldown holds back.
    fakes.clock.advance(4 * kHour - kMinute);
    check({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 2);
    fakes.clock.advance(kMinute);
    // Exactly four hours after the last firing, yet the held-back crossing has already moved the
    // side to above, so 151 is no crossing now.
    check({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 2);
    check({quote("AAPL", 149)});
    check({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 3);
    // The clock has not moved since the cooldown reached exactly four hours, so this firing shows
    // that the limit itself is already outside it.
    EXPECT_EQ(alerts.lastFiredAt(id), second + 4 * kHour);
}

TEST_F(AlertEngineTest, AStartOnlyRecordsWhateverWasStoredBefore)
{
    // Stored by an earlier run, or by a build that knew no sides: the side on record is not
    // trusted across a start, since the price moved unseen while nothing ran.
    fakes.store.values.insert(
        kAlertsKey,
        QStringLiteral(
            R"([{"id":"old","symbol":"AAPL","direction":"above","price":150,"createdAt":1,"lastFiredAt":2,"note":"n"},)"
            R"({"id":"was-below","symbol":"MSFT","direction":"above","price":150,"createdAt":1,"side":"below"}])"));
    // MSFT is stored with the side below and is now at 151, which would be a crossing if the
    // stored side counted. Both alerts must stay quiet.
    check({quote("AAPL", 151), quote("MSFT", 151)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty());
    // The sides are added; every member that was there stays as it was, for any reader.
    EXPECT_EQ(
        fakes.store.values[kAlertsKey],
        QStringLiteral(
            R"([{"id":"old","symbol":"AAPL","direction":"above","price":150,"createdAt":1,"lastFiredAt":2,"note":"n",)"
            R"("side":"above"},{"id":"was-below","symbol":"MSFT","direction":"above","price":150,"createdAt":1,"side":"above"}])"));
    // Both alerts are now on record as above, so a price of 152 gives the next check nothing to
    // store.
    const int writes = fakes.store.writes;
    check({quote("AAPL", 152), quote("MSFT", 152)});
    EXPECT_EQ(fakes.store.writes, writes) << "written although no side changed";

    // From here on both follow the new rules.
    check({quote("AAPL", 149), quote("MSFT", 149)});
    // The 149 before this set both sides to below in the same run, so reaching 150 is a crossing
    // the engine has seen itself.
    check({quote("AAPL", 150), quote("MSFT", 150)});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("AAPL above 150"), QStringLiteral("MSFT above 150")}));
}

// Settings of 5 and -3 are raised to 15 s, and 20.5 becomes 20'500 ms, so fractions of a second
// are kept.
TEST_F(AlertEngineTest, PeriodIsTheSettingButNeverBelow15Seconds)
{
    const struct
    {
        Json setting;
        qint64 periodMs;
    } cases[] = {{5, 15'000}, {60, 60'000}, {15, 15'000}, {20.5, 20'500}, {-3, 15'000}};
    // An alert must exist for the engine to poll at all. The target is out of reach and the
    // answers hold no quotes, so nothing fires.
    alerts.add("AAPL", "above", 1e9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting.dump());
        setInterval(c.setting);
        // Starting again takes up the new setting and checks at once. That check is answered
        // first, because a tick is skipped while a request is open.
        engine.startAlertEngine();
        answer({});
        const int sent = batchesSent();
        // Stopping one millisecond short and then adding it pins the period exactly, neither
        // shorter nor longer.
        fakes.clock.advance(c.periodMs - 1);
        test::drainEvents();
        EXPECT_EQ(batchesSent(), sent) << "checked before the period was over";
        fakes.clock.advance(1);
        ASSERT_TRUE(test::waitUntil([&] { return batchesSent() == sent + 1; })) << "no check after the period";
        // Leaves no request open, or the next row's start would share it and send none of its own.
        answer({});
    }
    // What a setting that is no finite number, or too large for a timer, gives.
    EXPECT_EQ(alerts::checkPeriod(std::nullopt), std::chrono::seconds(30));
    EXPECT_EQ(alerts::checkPeriod(std::numeric_limits<double>::infinity()), std::chrono::seconds(30));
    // 1e12 s is 1e15 ms, far over the largest int of 2'147'483'647, so the result is held at that
    // value.
    EXPECT_EQ(alerts::checkPeriod(1e12), std::chrono::milliseconds(std::numeric_limits<int>::max()));
}

TEST_F(AlertEngineTest, OneRequestForAllSymbolsAndEveryHoldingAlertFires)
{
    alerts.add("AAPL", "above", 100);
    alerts.add("AAPL", "above", 120);
    // Stored lower-case: still matches the quote of the upper-case symbol.
    alerts.add("msft", "above", 1);
    alerts.add("NOPE", "above", 1);
    alerts.add("NOPR", "above", 1);
    // Puts AAPL below both of its targets and MSFT below its own, so that the next prices are
    // crossings for three alerts.
    check({quote("AAPL", 99), quote("MSFT", 0.5), quote("NOPR", 1)});
    // Started by hand and not through check, so that the URL can be looked at while the request is
    // open.
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    EXPECT_EQ(batchesSent(), 2);
    // The two AAPL alerts ask for their symbol once. Symbols go in the order of the alerts and are
    // spelled as stored, hence msft.
    EXPECT_TRUE(lastBatchUrl().endsWith(u"symbols=AAPL,msft,NOPE,NOPR")) << lastBatchUrl().toStdString();
    // NOPE is unknown to the service and NOPR has no price: both are skipped.
    answer({quote("AAPL", 150), quote("MSFT", 300), Json{{"symbol", "NOPR"}, {"regularMarketPrice", nullptr}}});
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("AAPL above 100"), QStringLiteral("AAPL above 120"),
                           QStringLiteral("msft above 1")}));
}

TEST_F(AlertEngineTest, LaterQuoteOfTheSameSymbolWins)
{
    alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 100)});
    // The symbols match whatever their case, so these are two quotes for one alert. The later one,
    // 100, counts and keeps the side below.
    check({quote("AAPL", 200), quote("aapl", 100)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty());
    // Now the later quote is 200, and the alert crosses from the recorded 100.
    check({quote("AAPL", 100), quote("aapl", 200)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
}

TEST_F(AlertEngineTest, StartingTwiceLeavesOneTimerAndNeverFiresTwice)
{
    alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 149)});
    const int sentBefore = batchesSent();
    // The start runs a check at once, without waiting for the first period to end.
    engine.startAlertEngine();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    // A restart while the first check waits for its quotes asks for nothing twice: the quotes
    // still out serve both, and the crossing is told once.
    engine.startAlertEngine();
    EXPECT_EQ(fakes.clock.activeTimers(), 1);
    // Gives a second request the chance to show up before the count is taken.
    test::drainEvents();
    EXPECT_EQ(batchesSent(), sentBefore + 1);
    answer({quote("AAPL", 151)});
    EXPECT_EQ(batchesSent(), sentBefore + 1);
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);

    // Restarting while idle checks at once; a restart is no new run, so the side seen stays.
    engine.startAlertEngine();
    EXPECT_EQ(fakes.clock.activeTimers(), 1);
    answer({quote("AAPL", 149)});
    EXPECT_EQ(batchesSent(), sentBefore + 2);
    engine.startAlertEngine();
    // Goes past the cooldown of the first firing, so a crossing can be told again. The 149 seen
    // before the restart must still count, or 151 would just be recorded.
    fakes.clock.advance(4 * kHour);
    answer({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 2);
}

TEST_F(AlertEngineTest, TickIsSkippedWhileTheQuotesRequestIsOpen)
{
    alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 149)});
    const int sentBefore = batchesSent();
    engine.startAlertEngine();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    // Two periods pass with the request still open. Their ticks are dropped, not saved up: the
    // count stays at one more than before, also once the answer is in.
    fakes.clock.advance(30'000);
    fakes.clock.advance(30'000);
    test::drainEvents();
    EXPECT_EQ(batchesSent(), sentBefore + 1);
    answer({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
    // The request is answered by now, so the next tick sends one again.
    fakes.clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return batchesSent() == sentBefore + 2; }));
    answer({quote("AAPL", 151)});
    // The price stayed at 151, so the second answer is no new crossing.
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
}

TEST_F(AlertEngineTest, StopCancelsTheTimerButNotTheCheckUnderWay)
{
    const QString id = alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 149)});
    engine.startAlertEngine();
    EXPECT_TRUE(engine.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    // Stopped while the quotes are awaited. The answer below must still be handled in full, with
    // the firing both shown and stored.
    engine.stopAlertEngine();
    EXPECT_FALSE(engine.isRunning());
    answer({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
    EXPECT_TRUE(alerts.lastFiredAt(id).has_value());
    fakes.clock.advance(kHour);
    test::drainEvents();
    // One request from the first check and one from the start; an hour without the timer has added
    // none.
    EXPECT_EQ(batchesSent(), 2);
    engine.stopAlertEngine(); // stopping a stopped engine does nothing
}

TEST_F(AlertEngineTest, NoAlertsMeansNoPermissionRequestAndNoServiceCall)
{
    // The signal comes even when there was nothing to check, which lets the test count that check
    // without any request.
    QSignalSpy finished(&engine, &alerts::AlertEngine::checkFinished);
    engine.startAlertEngine();
    fakes.clock.advance(30'000);
    test::drainEvents();
    // Checked once at the start; with nothing to watch nothing is polled after it.
    EXPECT_EQ(finished.count(), 1);
    // Not even the current state of the permission may be looked up while there are no alerts.
    EXPECT_EQ(fakes.notificationBackend.queries, 0);
    EXPECT_EQ(fakes.notificationBackend.requests, 0);
    EXPECT_TRUE(fakes.http.requests.isEmpty());
}

// Each row leaves the permission ungranted in another way and runs two checks. Both must end
// normally and both must ask.
TEST_F(AlertEngineTest, MissingPermissionEndsTheCheckAndIsAskedForEachTime)
{
    const struct
    {
        std::optional<bool> granted;
        const char *request;
    } cases[] = {{false, "denied"}, {std::nullopt, "prompt"}, {false, "prompt-with-rationale"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        test::FakeFacilities local;
        AlertStore store{local.store};
        state::StoredRequestEnvironment env{local.store, local.secrets};
        service::ServiceClient client{local.http, env};
        state::PriceStore localPrices{client, local.clock};
        alerts::AlertEngine subject{localPrices, local.store, local.clock, local.notifications};
        local.notificationBackend.grantedAnswer = c.granted;
        local.notificationBackend.requestAnswer = QString::fromUtf8(c.request);
        const QString id = store.add("AAPL", "above", 1);
        QSignalSpy finished(&subject, &alerts::AlertEngine::checkFinished);
        // The quotes are fetched although the permission is missing, so each check has a request
        // to be answered before it can finish.
        const auto answerQuotes = [&] {
            ASSERT_TRUE(test::waitUntil([&] { return !local.http.pendingMatching(kBatch).isEmpty(); }));
            local.http.respond(local.http.pendingMatching(kBatch).first(), 200,
                               QByteArray::fromStdString(service::compactJson({{"quotes", {quote("AAPL", 2)}}})));
        };
        subject.startAlertEngine();
        answerQuotes();
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
        // No refresh setting is written to this row's store, and 30 s is what checkPeriod gives
        // without one.
        local.clock.advance(30'000);
        answerQuotes();
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));
        EXPECT_EQ(local.notificationBackend.requests, 2);
        EXPECT_TRUE(local.notificationBackend.shown.isEmpty());
        EXPECT_FALSE(store.lastFiredAt(id).has_value());
    }
}

// The list of alerts is changed between the request and its answer. The check must work on the
// list as it is when the quotes arrive, or it would bring back the removed alert and lose the
// added one.
TEST_F(AlertEngineTest, AlertsChangedWhileAwaitingQuotesSurviveTheCheck)
{
    const QString fired = alerts.add("AAPL", "above", 150);
    const QString removed = alerts.add("MSFT", "above", 1e9);
    check({quote("AAPL", 149), quote("MSFT", 2)});
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    state::PriceAlert added;
    added.symbol = QStringLiteral("nvda");
    added.direction = QStringLiteral("below");
    added.price = 10;
    // The new alert is the last in the list that addAlert returns, with the id it was given.
    const QString addedId = state::addAlert(fakes.store, fakes.clock, added).last().id;
    state::removeAlert(fakes.store, removed);

    // MSFT at 2e9 is over its target of 1e9 and would have fired had it still been there. The NVDA
    // quote serves the alert added after the request went out.
    answer({quote("AAPL", 151), quote("MSFT", 2e9), quote("NVDA", 5)});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("AAPL above 150")}) << "the removed alert notified";
    const QList<state::PriceAlert> stored = state::loadAlerts(fakes.store);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].id, fired);
    EXPECT_EQ(stored[0].lastFiredAt, fakes.clock.nowMs());
    EXPECT_EQ(stored[1].id, addedId);
    // Added as nvda, stored in upper case.
    EXPECT_EQ(stored[1].symbol, u"NVDA");
    EXPECT_FALSE(stored[1].lastFiredAt.has_value());
    // Seen for the first time: its side is recorded, and it tells nothing yet.
    EXPECT_EQ(stored[1].side, u"below");
}

TEST_F(AlertEngineTest, AnAlertRemovedWhileTheCheckWaitsNeverNotifies)
{
    // Its firing would be shown and its time stored in an alert that no longer exists.
    const QString removed = alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 149)});
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    state::removeAlert(fakes.store, removed);
    answer({quote("AAPL", 151)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty());
    // The list must stay empty: storing a copy loaded before the wait would put the alert back.
    EXPECT_EQ(fakes.store.values[kAlertsKey], u"[]");
}

TEST_F(AlertEngineTest, AFiringTheStoreRefusesIsNotShown)
{
    // Shown but not stored, it would be shown again on every tick.
    alerts.add("AAPL", "above", 150);
    check({quote("AAPL", 149)});
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    // Refused from here on, after the first check has stored the side below.
    fakes.store.refuses = true;
    answer({quote("AAPL", 151)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty());
    // A refused write must still end the check, or the one below could not run.
    EXPECT_FALSE(engine.isChecking());
    // The crossing is still to be told once the store takes it.
    fakes.store.refuses = false;
    // The refused write left the side at below, so 151 still counts as a crossing.
    check({quote("AAPL", 151)});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("AAPL above 150")});
}

// A move alert needs no first check to record a side: the row for either direction fires at step
// 0. What holds it back afterwards is the trading day it last fired on, so the rows vary where
// that day comes from: the exchange's zone, the local zone or the clock.
TEST_F(AlertEngineTest, MoveAlertsFireWhileTheMoveHoldsOncePerTradingDay)
{
    // 2027-01-04 14:00 UTC, and 23:30 UTC: 18:30 in New York, where it is still the 4th at 01:30 UTC.
    constexpr qint64 kAfternoon = 1'799'071'200;
    constexpr qint64 kLate = 1'799'105'400;
    // In seconds, like the two times above and the market time of a quote; the clock gets them
    // times 1000.
    constexpr qint64 kDay = 86'400;
    struct Step
    {
        double change;
        // Sets the clock, and is also sent as the market time in rows with sendsTime.
        qint64 time;
    };
    const struct
    {
        const char *what;
        const char *direction;
        double percent;
        std::vector<Step> steps;
        // Whether the quotes carry their market time and name their exchange's zone.
        bool sendsTime;
        const char *zone;
        std::vector<int> fires;
        const char16_t *title;
        // Null where the body is not compared.
        const char16_t *firstBody;
        // The day stored after the last step, null where nothing fired. The first row fires on the
        // 4th and again a day later, so it ends on 2027-01-05.
        const char *lastDay;
    } cases[] = {
        {"up: more than the threshold, never at it, once a day",
         "up",
         5,
         {{4.9, kAfternoon},
          {5, kAfternoon + 60},
          {5.1, kAfternoon + 120},
          {9, kAfternoon + 180},
          {6, kAfternoon + kDay}},
         true,
         nullptr,
         {2, 4},
         u"AAPL up more than 5%",
         u"Now 100.00, +5.10% today \u2014 alert triggered.",
         "2027-01-05"},
        {"down: only a fall",
         "down",
         5,
         {{6, kAfternoon}, {-5.01, kAfternoon + 60}, {-8, kAfternoon + 120}},
         true,
         nullptr,
         {1},
         u"AAPL down more than 5%",
         u"Now 100.00, -5.01% today \u2014 alert triggered.",
         "2027-01-04"},
        {"either way, and again the next day",
         "either",
         2.5,
         {{-3, kAfternoon}, {3, kAfternoon + 60}, {3, kAfternoon + kDay}},
         true,
         nullptr,
         {0, 2},
         u"AAPL moves more than 2.5%",
         u"Now 100.00, -3.00% today \u2014 alert triggered.",
         "2027-01-05"},
        {"the exchange's day, not the local one",
         "up",
         1,
         {{2, kLate - 3600}, {2, kLate + 2 * 3600}},
         true,
         "America/New_York",
         {0},
         u"AAPL up more than 1%",
         nullptr,
         "2027-01-04"},
        {"the local day when the exchange's zone is unknown",
         "up",
         1,
         {{2, kLate - 3600}, {2, kLate + 2 * 3600}},
         true,
         "Nowhere/Unknown",
         {0, 1},
         u"AAPL up more than 1%",
         nullptr,
         "2027-01-05"},
        {"the clock's day without a market time",
         "up",
         1,
         {{2, kAfternoon}, {2, kAfternoon + 60}, {2, kAfternoon + kDay}},
         false,
         nullptr,
         {0, 2},
         u"AAPL up more than 1%",
         nullptr,
         "2027-01-05"},
        {"a threshold of zero never fires", "up", 0, {{50, kAfternoon}}, true, nullptr, {}, nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeFacilities local;
        AlertStore(local.store).addMove("AAPL", c.direction, c.percent);
        state::StoredRequestEnvironment env{local.store, local.secrets};
        service::ServiceClient client{local.http, env};
        state::PriceStore localPrices{client, local.clock};
        alerts::AlertEngine subject{localPrices, local.store, local.clock, local.notifications};
        // Fixes the local zone, so the expected days do not depend on the machine. The late steps
        // are at 22:30 UTC and 01:30 UTC: two days here, but 17:30 and 20:30 of one day in New
        // York.
        subject.setLocalTimeZone(QTimeZone::utc());
        std::vector<int> fired;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            local.clock.setNow(c.steps[i].time * 1000);
            Json quote{
                {"symbol", "AAPL"}, {"regularMarketPrice", 100}, {"regularMarketChangePercent", c.steps[i].change}};
            // The time and the zone are left out and not sent as null, so those rows test quotes
            // that lack the member.
            if (c.sendsTime)
                quote["regularMarketTime"] = c.steps[i].time;
            if (c.zone)
                quote["exchangeTimezoneName"] = c.zone;
            const qsizetype before = local.notificationBackend.shown.size();
            subject.runAlertCheck();
            ASSERT_TRUE(test::waitUntil([&] { return !local.http.pendingMatching(kBatch).isEmpty(); }));
            local.http.respond(local.http.pendingMatching(kBatch).first(), 200,
                               QByteArray::fromStdString(service::compactJson({{"quotes", {quote}}})));
            test::drainEvents();
            if (local.notificationBackend.shown.size() > before)
                fired.push_back(int(i));
        }
        EXPECT_EQ(fired, c.fires);
        const state::PriceAlert stored = state::loadAlerts(local.store).first();
        EXPECT_EQ(stored.firedDay, c.lastDay ? std::optional(QString::fromUtf8(c.lastDay)) : std::nullopt);
        // A reader that knows only price alerts sees one at or below 0, which no price reaches.
        EXPECT_EQ(stored.price, 0);
        // A direction other than above is tested as below, and even 0.0001 is not at or below 0.
        EXPECT_FALSE(alerts::conditionHolds(stored, 0.0001));
        // One entry in the history for each firing, and none for a check that was held back.
        EXPECT_EQ(state::loadAlertHistory(local.store).size(), qsizetype(c.fires.size()));
        // Without a firing there is no notification to take first() from, and the row's title is
        // null.
        if (c.fires.empty())
            continue;
        EXPECT_EQ(local.notificationBackend.shown.first().title, QString::fromUtf16(c.title));
        if (c.firstBody) {
            EXPECT_EQ(local.notificationBackend.shown.first().body, QString::fromUtf16(c.firstBody));
        }
    }
}

TEST_F(AlertEngineTest, EveryFiringGoesIntoTheHistoryNewestFirstUpTo500)
{
    ASSERT_EQ(state::kAlertHistoryLimit, 500);
    QList<state::AlertHistoryEntry> older;
    // Fills the history with 499 entries, newest first, with times from 499 down to 1. That is one
    // short of the limit, so two firings overflow it by one.
    for (int i = state::kAlertHistoryLimit - 1; i >= 1; --i)
        older.append({i, QStringLiteral("old"), QStringLiteral("OLD above 1"), QStringLiteral("OLD"), 2.0, {}});
    state::appendAlertHistory(fakes.store, older);
    ASSERT_EQ(state::loadAlertHistory(fakes.store).size(), 499);

    const QString first = alerts.add("AAPL", "above", 150);
    const QString second = alerts.add("MSFT", "below", 300);
    check({quote("AAPL", 149), quote("MSFT", 301)});
    // Both alerts cross in one check and get the same time; their entries keep the order of the
    // alerts.
    check({quote("AAPL", 150.5), quote("MSFT", 299.25)});
    ASSERT_EQ(fakes.notificationBackend.shown.size(), 2);

    QList<state::AlertHistoryEntry> history = state::loadAlertHistory(fakes.store);
    ASSERT_EQ(history.size(), state::kAlertHistoryLimit);
    const qint64 now = fakes.clock.nowMs();
    EXPECT_EQ(history[0].at, now);
    EXPECT_EQ(history[0].alertId, first);
    EXPECT_EQ(history[0].alert, u"AAPL above 150");
    EXPECT_EQ(history[0].price, 150.5);
    EXPECT_EQ(history[1].alertId, second);
    EXPECT_EQ(history[1].alert, u"MSFT below 300");
    EXPECT_EQ(history[1].price, 299.25);
    // The oldest went to make room.
    EXPECT_EQ(history[2].at, 499);
    // Two new entries and 499 old ones make 501, so the one with time 1 was dropped.
    EXPECT_EQ(history.last().at, 2);

    // Past the cooldown, so that AAPL can fire again. MSFT gets no quote in these checks and adds
    // nothing.
    fakes.clock.advance(5 * kHour);
    check({quote("AAPL", 149)});
    check({quote("AAPL", 151)});
    history = state::loadAlertHistory(fakes.store);
    ASSERT_EQ(history.size(), state::kAlertHistoryLimit);
    EXPECT_EQ(history[0].at, fakes.clock.nowMs());
    // The third firing pushed out the entry with time 2.
    EXPECT_EQ(history.last().at, 3);
    // Looks at the stored text itself, to show that the list is cut when written and not just when
    // loaded.
    EXPECT_EQ(Json::parse(fakes.store.values.value(QStringLiteral("tarvane:alerthistory")).toStdString()).size(),
              std::size_t(state::kAlertHistoryLimit));

    state::clearAlertHistory(fakes.store);
    EXPECT_TRUE(state::loadAlertHistory(fakes.store).isEmpty());
    // Clearing removes the key and does not leave an empty list behind.
    EXPECT_FALSE(fakes.store.values.contains(QStringLiteral("tarvane:alerthistory")));
}

TEST_F(AlertEngineTest, ChoosingTheNotificationAsksForTheQuote)
{
    alerts.add("msft", "above", 1);
    QSignalSpy requested(&engine, &alerts::AlertEngine::quoteRequested);
    check({quote("MSFT", 0.5)});
    check({quote("MSFT", 2)});
    ASSERT_EQ(fakes.notificationBackend.shown.size(), 1);
    EXPECT_EQ(fakes.notificationBackend.shown[0].actionLabel, u"Open quote");
    EXPECT_TRUE(fakes.notificationBackend.activate(0));
    ASSERT_EQ(requested.count(), 1);
    // The symbol is passed on as the alert stores it, in lower case, and not as the quote spells
    // it.
    EXPECT_EQ(requested[0][0].toString(), u"msft");
}

// The frame owns the engine: started once when first shown, and a chosen notification brings
// the window forward with the quote.
TEST(AlertEngineInFrame, StartsOnFirstShowAndOpensTheChosenQuote)
{
    test::FakeFacilities fakes;
    AlertStore(fakes.store).add("ALRT", "above", 1);
    // Counts just open requests that name this symbol, so a request for anything else does not
    // disturb the count. Once answered, a request is no longer counted.
    const auto alertChecks = [&] { return fakes.http.pendingMatching(QStringLiteral("symbols=ALRT")).size(); };
    auto appFrame = std::make_unique<frame::AppFrame>(fakes.facilities);
    // Lets a check that started too early send its request, so the zero below means something.
    test::drainEvents();
    EXPECT_EQ(alertChecks(), 0) << "checked before the frame was shown";
    EXPECT_FALSE(appFrame->alertEngine().isRunning());
    appFrame->show();
    ASSERT_TRUE(test::waitUntil([&] { return alertChecks() == 1; }));
    EXPECT_TRUE(appFrame->alertEngine().isRunning());
    // Needs an open request for the symbol, which is why each use follows a wait for one.
    const auto answerAlrt = [&](double price) {
        fakes.http.respond(
            fakes.http.pendingMatching(QStringLiteral("symbols=ALRT")).first(), 200,
            QByteArray::fromStdString(service::compactJson({{"quotes", Json::array({quote("ALRT", price)})}})));
        test::drainEvents();
    };
    // Records the side below; the tick 30 s later brings 2, which crosses the target of 1 and
    // notifies.
    answerAlrt(0.5);
    fakes.clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return alertChecks() == 1; }));
    answerAlrt(2);
    appFrame->hide();
    appFrame->show();
    test::drainEvents();
    // The last request has been answered and a start checks at once, so an open request here would
    // mean the engine was started again.
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("symbols=ALRT")).size(), 0) << "a second showing restarted it";

    // Minimized first, so that choosing the notification has to bring the window back as well as
    // open the quote.
    appFrame->showMinimized();
    ASSERT_EQ(fakes.notificationBackend.shown.size(), 1);
    fakes.notificationBackend.activate(0);
    EXPECT_EQ(appFrame->route(), frame::Route::Quote);
    EXPECT_EQ(appFrame->symbol(), u"ALRT");
    EXPECT_FALSE(appFrame->isMinimized());

    // Destroys the frame while the fakes still exist, so the clock can show that no timer of the
    // engine or the frame is left.
    appFrame.reset();
    test::drainEvents();
    EXPECT_EQ(fakes.clock.activeTimers(), 0);
}

} // namespace
