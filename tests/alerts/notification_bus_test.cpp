// SPDX-License-Identifier: Apache-2.0
// Alert notifications through the real D-Bus backend to a notification server on a private
// session bus: what the server receives, and what choosing a notification does.
#include "frame/app_frame.h"
#include "host/facilities.h"
#include "host/notification_service.h"
#include "service/json_text.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/notification_bus.h"
#include "support/qt_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

// Drives stored alerts through a real D-Bus notification backend and checks what the server on the
// test bus recorded. The fixture notes how many notifications the shared server already holds, so
// that received() starts at the first one of the running test. An Application seeds one alert,
// shows the frame and answers two quote requests with a clock step between them; the crossing
// sends a notification, and an action invoked on the server comes back as a change of the frame's
// route. The last test uses the backend without a frame.
const QString kAction = QStringLiteral("default");

class NotificationBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test waits on a bus
        // that never came up.
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        // The server is shared and keeps its last capability list; the action test ends with
        // "body" alone, so the full list is set again here.
        bus.setCapabilities({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
        m_before = bus.notifications().size();
    }

    // What arrived since the test began.
    QList<test::NotificationBus::Notification> received() const { return bus.notifications().mid(m_before); }
    bool waitForNotifications(qsizetype count)
    {
        // The count is taken from the start of the test, not from the previous wait, and surplus
        // arrivals also satisfy it.
        return test::waitUntil([&] { return received().size() >= count; }, 10'000);
    }

    // The real frame with the D-Bus backend; everything else fake.
    struct Application
    {
        Application()
        {
            // The alert is stored before the frame is built, so it is there whenever the frame
            // reads its alerts.
            Json alerts = Json::array();
            alerts.push_back(
                {{"id", "a1"}, {"symbol", "AAPL"}, {"direction", "above"}, {"price", 150}, {"createdAt", 1}});
            state::writeStoredJson(fakes.store, QStringLiteral("tarvane:alerts"), alerts);
            appFrame = std::make_unique<frame::AppFrame>(facilities);
            appFrame->show();
        }

        // AAPL is first seen below the alert's 150, then crosses to this price at the next check.
        void crossTo(double price)
        {
            answerQuotes(149);
            // The answer at 149 has to be handled before time moves on, or there would be no
            // earlier price below 150 for the next one to cross from.
            test::drainEvents();
            // Time stands still in the fake clock, so the next check comes due through this step
            // of 30 seconds.
            fakes.clock.advance(30'000);
            answerQuotes(price);
        }

        // Answers the engine's quote request with AAPL at this price.
        void answerQuotes(double price)
        {
            const auto open = [&] { return fakes.http.pendingMatching(QStringLiteral("symbols=AAPL")); };
            // The request may not have been made yet, and first() below needs a non-empty list; on
            // a timeout the assertion returns before it is reached.
            ASSERT_TRUE(test::waitUntil([&] { return !open().isEmpty(); }, 10'000));
            fakes.http.respond(open().first(), 200,
                               QByteArray::fromStdString(service::compactJson(
                                   {{"quotes", Json::array({{{"symbol", "AAPL"}, {"regularMarketPrice", price}}})}})));
        }

        // The order of these members matters: each is built from ones above it, and the frame,
        // declared last, is destroyed while everything it uses still exists.
        test::FakeFacilities fakes;
        host::DBusNotificationBackend backend{QStringLiteral("Veltroa")};
        host::NotificationService notifications{backend};
        host::Facilities facilities{fakes.opener, fakes.http, notifications, fakes.store, fakes.secrets, fakes.clock};
        std::unique_ptr<frame::AppFrame> appFrame;
    };

    test::NotificationBus &bus = test::NotificationBus::instance();

private:
    qsizetype m_before = 0;
};

TEST_F(NotificationBusTest, ServerReceivesTheExactTitleAndBody)
{
    Application app;
    app.crossTo(151.23);
    ASSERT_TRUE(waitForNotifications(1));
    const test::NotificationBus::Notification notification = received().constFirst();
    EXPECT_EQ(notification.appName, u"Veltroa");
    // The title shows the alert's threshold of 150, while the body shows the price that crossed
    // it, 151.23.
    EXPECT_EQ(notification.summary, u"AAPL above 150");
    EXPECT_EQ(notification.body, u"Now 151.23 \u2014 alert triggered.");
    // D-Bus carries actions as one flat list of key and label in turn, so a single action makes
    // two strings.
    EXPECT_EQ(notification.actions, (QStringList{kAction, QStringLiteral("Open quote")}));
}

TEST_F(NotificationBusTest, DefaultActionOpensTheQuoteWhereTheServerOffersActions)
{
    for (const bool actions : {true, false}) {
        SCOPED_TRACE(actions ? "server with actions" : "server without actions");
        // Set before the backend exists, so whenever it asks for the capabilities it gets the list
        // of this pass.
        bus.setCapabilities(actions ? QStringList{QStringLiteral("body"), QStringLiteral("actions")}
                                    : QStringList{QStringLiteral("body")});
        // This is 0 in the first pass and 1 in the second, which then waits for 2, so constLast()
        // below is the notification of the current pass.
        const qsizetype before = received().size();
        Application app;
        app.crossTo(200);
        ASSERT_TRUE(waitForNotifications(before + 1));
        const test::NotificationBus::Notification notification = received().constLast();
        EXPECT_EQ(notification.summary, u"AAPL above 150");
        EXPECT_EQ(notification.actions.isEmpty(), !actions);
        // Leaves the frame on a route that no notification leads to, so a later change to Quote
        // must come from the action.
        app.appFrame->goTo(frame::Route::Settings);

        // Only the server may say that a notification was chosen: the same signal from
        // another peer on the bus is ignored.
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        forged << notification.id << kAction;
        QDBusConnection::sessionBus().send(forged);
        // Neither does any key but the default one.
        bus.invokeAction(notification.id, QStringLiteral("other"));
        // The condition never holds, so this spends the full 300 ms giving a wrong reaction time
        // to show itself.
        test::waitUntil([] { return false; }, 300);
        EXPECT_EQ(app.appFrame->route(), frame::Route::Settings);

        // In the pass without actions even the server's own signal with the right key must change
        // nothing, as the notification offered none.
        bus.invokeAction(notification.id, kAction);
        if (actions) {
            ASSERT_TRUE(test::waitUntil([&] { return app.appFrame->route() == frame::Route::Quote; }, 10'000));
            EXPECT_EQ(app.appFrame->symbol(), u"AAPL");
            // Choosing a notification uses up its remembered callback, so none is left.
            EXPECT_EQ(app.backend.pendingActions(), 0);
        } else {
            test::waitUntil([] { return false; }, 300);
            EXPECT_EQ(app.appFrame->route(), frame::Route::Settings);
        }
    }
}

TEST_F(NotificationBusTest, RememberedActionsStayBounded)
{
    host::DBusNotificationBackend backend{QStringLiteral("Veltroa")};
    for (int i = 0; i < 100; ++i)
        backend.show(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("Open"), [] {});
    ASSERT_TRUE(waitForNotifications(100));
    // The server may have recorded a call whose reply is not yet handled here, so events are
    // drained before counting.
    test::drainEvents();
    // All 100 notifications reach the server; the limit applies to the remembered callbacks, of
    // which 36 have been dropped.
    EXPECT_EQ(backend.pendingActions(), 64);
}

} // namespace
