// SPDX-License-Identifier: Apache-2.0
// What closing the main window does: with keeping alerts on and a status area, the window goes to
// the status icon and the application runs on with only the alert engine polling; otherwise the
// last window closes and the application ends.
#include "app/close_to_status_icon.h"
#include "app/main_window.h"

#include "frame/app_frame.h"
#include "host/facilities.h"
#include "host/host_config.h"
#include "host/notification_service.h"
#include "service/json_text.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/fake_status_icon.h"
#include "support/notification_bus.h"
#include "support/qt_wait.h"
#include "support/window_manager.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

const QString kBatch = QStringLiteral("/api/quote/batch");

void storeSettings(host::KeyValueStore &store, std::optional<bool> keepChecking)
{
    Json settings{{"refreshSeconds", 30}};
    if (keepChecking)
        settings["keepCheckingAlerts"] = *keepChecking;
    store.set(QStringLiteral("tarvane:settings"), service::compactJsonText(settings));
}

// The application's window with its frame on the given facilities, one alert on ALRT at 1.
struct Shell
{
    Shell(host::Facilities &facilities, host::KeyValueStore &store, std::optional<bool> keepChecking)
    {
        storeSettings(store, keepChecking);
        state::writeStoredJson(
            store, QStringLiteral("tarvane:alerts"),
            Json::array({{{"id", "a1"}, {"symbol", "ALRT"}, {"direction", "above"}, {"price", 1}, {"createdAt", 1}}}));
        window = std::make_unique<app::MainWindow>(host::buildHostConfig().window, new frame::AppFrame(facilities));
        closing = std::make_unique<app::CloseToStatusIcon>(*window, icon, store, [this] { ++quits; });
        window->show();
        test::drainEvents();
    }

    frame::AppFrame &appFrame() const { return *window->findChild<frame::AppFrame *>(); }

    test::FakeStatusIcon icon;
    std::unique_ptr<app::MainWindow> window;
    std::unique_ptr<app::CloseToStatusIcon> closing;
    int quits = 0;
};

// Answers every open quote request; ALRT at `price`, any other symbol at 10.
void answerQuotes(test::FakeHttpClient &http, double price)
{
    for (const int index : http.pendingMatching(kBatch)) {
        const QString url = http.requests[index].request.url;
        Json quotes = Json::array();
        if (url.contains(u"ALRT"))
            quotes.push_back({{"symbol", "ALRT"}, {"regularMarketPrice", price}});
        http.respond(index, 200, QByteArray::fromStdString(service::compactJson({{"quotes", quotes}})));
    }
    test::drainEvents();
}

// Runs the application's event loop as main() does, and has the window closed once it runs: true
// when the loop then ended by itself (the application quit), false when it still ran once
// everything the close set going had been handled.
bool closingEndsTheApplication(const std::function<void()> &close)
{
    bool ranOn = false;
    auto guard = std::make_unique<QObject>();
    QTimer::singleShot(0, guard.get(), [&, context = guard.get()] {
        close();
        // Behind whatever the close has posted, the quit among it.
        QTimer::singleShot(0, context, [&, context] {
            QTimer::singleShot(0, context, [&] {
                ranOn = true;
                QCoreApplication::quit();
            });
        });
    });
    QCoreApplication::exec();
    guard.reset();
    test::drainEvents();
    return !ranOn;
}

TEST(CloseToStatusIcon, OnlyTheSettingWithAStatusAreaKeepsTheApplicationRunning)
{
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed()) << "closing the last window would not end the application";
    const struct
    {
        const char *what;
        std::optional<bool> keepChecking;
        bool available;
        bool keepsRunning;
    } cases[] = {
        {"nothing stored: closing quits", std::nullopt, true, false},
        {"setting off", false, true, false},
        {"setting on, no status area", true, false, false},
        {"setting on with a status area", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeFacilities fakes;
        Shell shell(fakes.facilities, fakes.store, c.keepChecking);
        shell.icon.available = c.available;
        bool accepted = false;
        const bool ended =
            closingEndsTheApplication([&] { accepted = test::closeFromWindowManager(shell.window.get()); });
        EXPECT_EQ(ended, !c.keepsRunning);
        EXPECT_EQ(accepted, !c.keepsRunning);
        EXPECT_FALSE(shell.window->isVisible());
        EXPECT_EQ(shell.icon.isShown(), c.keepsRunning);
        // With the setting off the status area is never even asked about.
        if (c.keepChecking != true) {
            EXPECT_EQ(shell.icon.asked, 0);
        }
        EXPECT_EQ(shell.quits, 0);
    }
}

TEST(CloseToStatusIcon, WhileClosedOnlyTheEnginePollsAndAChosenNotificationOpensTheQuote)
{
    test::FakeFacilities fakes;
    Shell shell(fakes.facilities, fakes.store, true);
    answerQuotes(fakes.http, 0.5);
    ASSERT_FALSE(test::closeFromWindowManager(shell.window.get()));
    test::drainEvents();
    ASSERT_TRUE(shell.icon.isShown());

    // Ten minutes with the window closed: the alert's symbol is asked for at every check, nothing
    // else is asked at all.
    const qsizetype before = fakes.http.requests.size();
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        fakes.clock.advance(30'000);
        answerQuotes(fakes.http, 0.5);
    }
    QStringList asked;
    for (qsizetype i = before; i < fakes.http.requests.size(); ++i)
        asked.append(fakes.http.requests[i].request.url);
    ASSERT_EQ(asked.size(), kRounds) << asked.join(u' ').toStdString();
    for (const QString &url : std::as_const(asked)) {
        EXPECT_TRUE(url.contains(kBatch)) << url.toStdString();
        EXPECT_TRUE(url.endsWith(u"symbols=ALRT")) << url.toStdString();
    }

    // The alert still fires, and choosing its notification brings the window back on its quote.
    fakes.clock.advance(30'000);
    answerQuotes(fakes.http, 2);
    ASSERT_EQ(fakes.notificationBackend.shown.size(), 1);
    EXPECT_FALSE(shell.window->isVisible());
    EXPECT_TRUE(fakes.notificationBackend.activate(0));
    test::drainEvents();
    EXPECT_TRUE(shell.window->isVisible());
    EXPECT_EQ(shell.appFrame().route(), frame::Route::Quote);
    EXPECT_EQ(shell.appFrame().symbol(), u"ALRT");
    EXPECT_FALSE(shell.icon.isShown()) << "the icon stays while the window is open";

    // Closed again, the icon's menu opens the window or quits.
    ASSERT_FALSE(test::closeFromWindowManager(shell.window.get()));
    Q_EMIT shell.icon.openRequested();
    test::drainEvents();
    EXPECT_TRUE(shell.window->isVisible());
    EXPECT_FALSE(shell.icon.isShown());
    ASSERT_FALSE(test::closeFromWindowManager(shell.window.get()));
    Q_EMIT shell.icon.quitRequested();
    EXPECT_EQ(shell.quits, 1);
}

TEST(CloseToStatusIcon, AProgramsOwnCloseIsNeverHeldBack)
{
    // Quitting closes every window; that close must not turn into going to the status icon.
    test::FakeFacilities fakes;
    Shell shell(fakes.facilities, fakes.store, true);
    EXPECT_TRUE(closingEndsTheApplication([&] { shell.window->close(); }));
    EXPECT_FALSE(shell.icon.isShown());
}

TEST(CloseToStatusIcon, AnAlertReachesTheNotificationServerWithTheWindowClosed)
{
    test::NotificationBus &bus = test::NotificationBus::instance();
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    bus.setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
    const qsizetype before = bus.notifications().size();

    test::FakeFacilities fakes;
    host::DBusNotificationBackend backend{QStringLiteral("Veltroa")};
    host::NotificationService notifications{backend};
    host::Facilities facilities{fakes.opener, fakes.http, notifications, fakes.store, fakes.secrets, fakes.clock};
    Shell shell(facilities, fakes.store, true);
    ASSERT_TRUE(test::waitUntil([&] { return !fakes.http.pendingMatching(kBatch).isEmpty(); }, 10'000));
    answerQuotes(fakes.http, 0.5);
    ASSERT_FALSE(test::closeFromWindowManager(shell.window.get()));
    EXPECT_FALSE(shell.window->isVisible());

    fakes.clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return !fakes.http.pendingMatching(kBatch).isEmpty(); }, 10'000));
    answerQuotes(fakes.http, 2);
    ASSERT_TRUE(test::waitUntil([&] { return bus.notifications().size() > before; }, 10'000));
    EXPECT_EQ(bus.notifications().constLast().summary, u"ALRT above 1");
    EXPECT_EQ(bus.notifications().constLast().body, u"Now 2.00 \u2014 alert triggered.");
    EXPECT_FALSE(shell.window->isVisible());
}

} // namespace
