#include "alerts/alert_engine.h"

#include "frame/app_frame.h"
#include "service/json_text.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
const QString kAlertsKey = QStringLiteral("tarvane:alerts");
const QString kBatch = QStringLiteral("/api/quote/batch");

Json quote(const char *symbol, double price)
{
    return Json{{"symbol", symbol}, {"regularMarketPrice", price}};
}

// Alerts stored as the store holds them, so a test can put in what the view never writes.
class AlertStore
{
public:
    explicit AlertStore(test::MemoryStore &store) : m_store(store) {}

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

    std::optional<qint64> lastFiredAt(const QString &id) const
    {
        for (const state::PriceAlert &alert : state::loadAlerts(m_store)) {
            if (alert.id == id)
                return alert.lastFiredAt;
        }
        ADD_FAILURE() << "no alert " << id.toStdString();
        return std::nullopt;
    }

private:
    test::MemoryStore &m_store;
};

class AlertEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { setInterval(30); }

    void setInterval(const Json &seconds)
    {
        fakes.store.values.insert(QStringLiteral("tarvane:settings"),
                                  service::compactJsonText(Json{{"refreshSeconds", seconds}}));
    }

    QList<int> openBatches() const { return fakes.http.pendingMatching(kBatch); }
    int batchesSent() const
    {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [](const auto &r) { return r.request.url.contains(kBatch); }));
    }
    QString lastBatchUrl() const { return fakes.http.requests.last().request.url; }

    // Answers the open quote request with these quotes, once the check has got that far.
    void answer(std::initializer_list<Json> quotes) { answerArray(Json(std::vector<Json>(quotes))); }
    void answerArray(const Json &quotes)
    {
        ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); })) << "no quote request";
        fakes.http.respond(openBatches().first(), 200, QByteArray::fromStdString(service::compactJson({{"quotes", quotes}})));
        test::drainEvents();
    }

    QStringList titles() const
    {
        QStringList result;
        for (const auto &shown : fakes.notificationBackend.shown)
            result.append(shown.title);
        return result;
    }

    test::FakeFacilities fakes;
    AlertStore alerts{fakes.store};
    state::StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    alerts::AlertEngine engine{service, fakes.store, fakes.clock, fakes.notifications};
};

TEST_F(AlertEngineTest, LevelTestWithEqualityFiringBothWays)
{
    const struct
    {
        const char *direction;
        double target;
        double price;
        bool fires;
    } cases[] = {
        {"above", 150, 150, true},       {"below", 150, 150, true},      {"above", 150, 149.99, false},
        {"below", 150, 150.01, false},   {"above", 150, 1e9, true},      {"below", 150, 0.01, true},
        // Anything but "above" is tested as "below".
        {"sideways", 150, 150, true},    {"sideways", 150, 151, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.target) + " at " + std::to_string(c.price));
        test::FakeFacilities local;
        AlertStore store{local.store};
        state::StoredRequestEnvironment env{local.store, local.secrets};
        service::ServiceClient client{local.http, env};
        alerts::AlertEngine subject{client, local.store, local.clock, local.notifications};
        const QString id = store.add("AAPL", c.direction, c.target);
        subject.runAlertCheck();
        ASSERT_TRUE(test::waitUntil([&] { return !local.http.pendingMatching(kBatch).isEmpty(); }));
        local.http.respond(local.http.pendingMatching(kBatch).first(), 200,
                           QByteArray::fromStdString(service::compactJson({{"quotes", {quote("AAPL", c.price)}}})));
        test::drainEvents();
        EXPECT_EQ(local.notificationBackend.shown.size(), c.fires ? 1 : 0);
        EXPECT_EQ(store.lastFiredAt(id), c.fires ? std::optional<qint64>(local.clock.nowMs()) : std::nullopt);
    }
}

TEST_F(AlertEngineTest, TitleAndBodyTexts)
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
        {"TSLA", "below", 150.5, 100, u"TSLA below 150.5", u"Now 100.00 \u2014 alert triggered."},
        // Two decimals by the fixed-point rule: the binary value of 0.125 is exact and rounds up.
        {"BTC-USD", "above", 0.1, 0.125, u"BTC-USD above 0.1", u"Now 0.13 \u2014 alert triggered."},
    };
    Json quotes = Json::array();
    for (const auto &c : cases) {
        alerts.add(c.symbol, c.direction, c.target);
        quotes.push_back(quote(c.symbol, c.price));
    }
    engine.runAlertCheck();
    answerArray(quotes);
    ASSERT_EQ(fakes.notificationBackend.shown.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(fakes.notificationBackend.shown[qsizetype(i)].title, QString::fromUtf16(cases[i].title));
        EXPECT_EQ(fakes.notificationBackend.shown[qsizetype(i)].body, QString::fromUtf16(cases[i].body));
    }
}

TEST_F(AlertEngineTest, CooldownHoldsUntilFourHoursHavePassed)
{
    setInterval(60);
    const qint64 start = fakes.clock.nowMs();
    const QString id = alerts.add("AAPL", "above", 150, start - (4 * kHour - kMinute));
    engine.startAlertEngine();
    answer({quote("AAPL", 200)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty()) << "fired 3 h 59 min after the last time";
    EXPECT_EQ(alerts.lastFiredAt(id), start - (4 * kHour - kMinute));

    fakes.clock.advance(kMinute);
    answer({quote("AAPL", 200)});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("AAPL above 150")});
    EXPECT_EQ(alerts.lastFiredAt(id), start + kMinute);

    // And it stays silent for the next four hours although the condition holds throughout.
    for (int minute = 1; minute < 240; ++minute) {
        fakes.clock.advance(kMinute);
        answer({quote("AAPL", 200)});
    }
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
    fakes.clock.advance(kMinute);
    answer({quote("AAPL", 200)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 2);
}

TEST_F(AlertEngineTest, PeriodIsTheSettingButNeverBelow15Seconds)
{
    const struct
    {
        Json setting;
        qint64 periodMs;
    } cases[] = {{5, 15'000}, {60, 60'000}, {15, 15'000}, {20.5, 20'500}, {-3, 15'000}};
    alerts.add("AAPL", "above", 1e9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting.dump());
        setInterval(c.setting);
        engine.startAlertEngine();
        answer({});
        const int sent = batchesSent();
        fakes.clock.advance(c.periodMs - 1);
        test::drainEvents();
        EXPECT_EQ(batchesSent(), sent) << "checked before the period was over";
        fakes.clock.advance(1);
        ASSERT_TRUE(test::waitUntil([&] { return batchesSent() == sent + 1; })) << "no check after the period";
        answer({});
    }
    // What a setting that is no finite number, or too large for a timer, gives.
    EXPECT_EQ(alerts::checkPeriod(std::nullopt), std::chrono::seconds(30));
    EXPECT_EQ(alerts::checkPeriod(std::numeric_limits<double>::infinity()), std::chrono::seconds(30));
    EXPECT_EQ(alerts::checkPeriod(1e12), std::chrono::milliseconds(std::numeric_limits<int>::max()));
}

TEST_F(AlertEngineTest, OneRequestForAllSymbolsAndEveryHoldingAlertFires)
{
    alerts.add("AAPL", "above", 100);
    alerts.add("AAPL", "below", 200);
    // Stored lower-case: still matches the quote of the upper-case symbol.
    alerts.add("msft", "above", 1);
    alerts.add("NOPE", "above", 1);
    alerts.add("NOPR", "above", 1);
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    EXPECT_EQ(batchesSent(), 1);
    EXPECT_TRUE(lastBatchUrl().endsWith(u"symbols=AAPL,msft,NOPE,NOPR")) << lastBatchUrl().toStdString();
    // NOPE is unknown to the service and NOPR has no price: both are skipped.
    answer({quote("AAPL", 150), quote("MSFT", 300), Json{{"symbol", "NOPR"}, {"regularMarketPrice", nullptr}}});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("AAPL above 100"), QStringLiteral("AAPL below 200"),
                                     QStringLiteral("msft above 1")}));
}

TEST_F(AlertEngineTest, LaterQuoteOfTheSameSymbolWins)
{
    alerts.add("AAPL", "above", 150);
    engine.runAlertCheck();
    answer({quote("AAPL", 200), quote("aapl", 100)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty());
}

TEST_F(AlertEngineTest, StartingTwiceLeavesOneTimerAndNeverFiresTwice)
{
    alerts.add("AAPL", "above", 150);
    engine.startAlertEngine();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    // A restart while the first check waits for its quotes: the second immediate check waits
    // for the first to end, and then sees the firing it stored.
    engine.startAlertEngine();
    EXPECT_EQ(fakes.clock.activeTimers(), 1);
    test::drainEvents();
    EXPECT_EQ(batchesSent(), 1);
    answer({quote("AAPL", 151)});
    answer({quote("AAPL", 151)});
    EXPECT_EQ(batchesSent(), 2) << "the restart's immediate check did not run";
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);

    // Restarting while idle checks at once.
    engine.startAlertEngine();
    EXPECT_EQ(fakes.clock.activeTimers(), 1);
    answer({});
    EXPECT_EQ(batchesSent(), 3);
}

TEST_F(AlertEngineTest, TickIsSkippedWhileTheQuotesRequestIsOpen)
{
    alerts.add("AAPL", "above", 150);
    engine.startAlertEngine();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    fakes.clock.advance(30'000);
    fakes.clock.advance(30'000);
    test::drainEvents();
    EXPECT_EQ(batchesSent(), 1);
    answer({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
    fakes.clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return batchesSent() == 2; }));
    answer({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
}

TEST_F(AlertEngineTest, StopCancelsTheTimerButNotTheCheckUnderWay)
{
    const QString id = alerts.add("AAPL", "above", 150);
    engine.startAlertEngine();
    EXPECT_TRUE(engine.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    engine.stopAlertEngine();
    EXPECT_FALSE(engine.isRunning());
    answer({quote("AAPL", 151)});
    EXPECT_EQ(fakes.notificationBackend.shown.size(), 1);
    EXPECT_TRUE(alerts.lastFiredAt(id).has_value());
    fakes.clock.advance(kHour);
    test::drainEvents();
    EXPECT_EQ(batchesSent(), 1);
    engine.stopAlertEngine(); // stopping a stopped engine does nothing
}

TEST_F(AlertEngineTest, NoAlertsMeansNoPermissionRequestAndNoServiceCall)
{
    QSignalSpy finished(&engine, &alerts::AlertEngine::checkFinished);
    engine.startAlertEngine();
    fakes.clock.advance(30'000);
    test::drainEvents();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(fakes.notificationBackend.queries, 0);
    EXPECT_EQ(fakes.notificationBackend.requests, 0);
    EXPECT_TRUE(fakes.http.requests.isEmpty());
}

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
        alerts::AlertEngine subject{client, local.store, local.clock, local.notifications};
        local.notificationBackend.grantedAnswer = c.granted;
        local.notificationBackend.requestAnswer = QString::fromUtf8(c.request);
        const QString id = store.add("AAPL", "above", 1);
        QSignalSpy finished(&subject, &alerts::AlertEngine::checkFinished);
        subject.startAlertEngine();
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
        local.clock.advance(30'000);
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));
        EXPECT_EQ(local.notificationBackend.requests, 2);
        EXPECT_TRUE(local.http.requests.isEmpty());
        EXPECT_TRUE(local.notificationBackend.shown.isEmpty());
        EXPECT_FALSE(store.lastFiredAt(id).has_value());
    }
}

TEST_F(AlertEngineTest, AlertsChangedWhileAwaitingQuotesSurviveTheCheck)
{
    const QString fired = alerts.add("AAPL", "above", 150);
    const QString removed = alerts.add("MSFT", "above", 1e9);
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    state::PriceAlert added;
    added.symbol = QStringLiteral("nvda");
    added.direction = QStringLiteral("below");
    added.price = 10;
    const QString addedId = state::addAlert(fakes.store, fakes.clock, added).last().id;
    state::removeAlert(fakes.store, removed);

    answer({quote("AAPL", 151), quote("MSFT", 2)});
    const QList<state::PriceAlert> stored = state::loadAlerts(fakes.store);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].id, fired);
    EXPECT_EQ(stored[0].lastFiredAt, fakes.clock.nowMs());
    EXPECT_EQ(stored[1].id, addedId);
    EXPECT_EQ(stored[1].symbol, u"NVDA");
    EXPECT_FALSE(stored[1].lastFiredAt.has_value());
}

TEST_F(AlertEngineTest, AFiringTheStoreRefusesIsNotShown)
{
    // Shown but not stored, it would be shown again on every tick.
    alerts.add("AAPL", "above", 150);
    engine.runAlertCheck();
    ASSERT_TRUE(test::waitUntil([&] { return !openBatches().isEmpty(); }));
    fakes.store.refuses = true;
    answer({quote("AAPL", 151)});
    EXPECT_TRUE(fakes.notificationBackend.shown.isEmpty());
    EXPECT_FALSE(engine.isChecking());
}

TEST_F(AlertEngineTest, ChoosingTheNotificationAsksForTheQuote)
{
    alerts.add("msft", "above", 1);
    QSignalSpy requested(&engine, &alerts::AlertEngine::quoteRequested);
    engine.runAlertCheck();
    answer({quote("MSFT", 2)});
    ASSERT_EQ(fakes.notificationBackend.shown.size(), 1);
    EXPECT_EQ(fakes.notificationBackend.shown[0].actionLabel, u"Open quote");
    EXPECT_TRUE(fakes.notificationBackend.activate(0));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested[0][0].toString(), u"msft");
}

// The frame owns the engine: started once when first shown, and a chosen notification brings
// the window forward with the quote.
TEST(AlertEngineInFrame, StartsOnFirstShowAndOpensTheChosenQuote)
{
    test::FakeFacilities fakes;
    AlertStore(fakes.store).add("ALRT", "above", 1);
    const auto alertChecks = [&] { return fakes.http.pendingMatching(QStringLiteral("symbols=ALRT")).size(); };
    auto appFrame = std::make_unique<frame::AppFrame>(fakes.facilities);
    test::drainEvents();
    EXPECT_EQ(alertChecks(), 0) << "checked before the frame was shown";
    EXPECT_FALSE(appFrame->alertEngine().isRunning());
    appFrame->show();
    ASSERT_TRUE(test::waitUntil([&] { return alertChecks() == 1; }));
    EXPECT_TRUE(appFrame->alertEngine().isRunning());
    fakes.http.respond(fakes.http.pendingMatching(QStringLiteral("symbols=ALRT")).first(), 200,
                       QByteArray::fromStdString(service::compactJson({{"quotes", Json::array({quote("ALRT", 2)})}})));
    test::drainEvents();
    appFrame->hide();
    appFrame->show();
    test::drainEvents();
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("symbols=ALRT")).size(), 0) << "a second showing restarted it";

    appFrame->showMinimized();
    ASSERT_EQ(fakes.notificationBackend.shown.size(), 1);
    fakes.notificationBackend.activate(0);
    EXPECT_EQ(appFrame->route(), frame::Route::Quote);
    EXPECT_EQ(appFrame->symbol(), u"ALRT");
    EXPECT_FALSE(appFrame->isMinimized());

    appFrame.reset();
    test::drainEvents();
    EXPECT_EQ(fakes.clock.activeTimers(), 0);
}

} // namespace
