// A price alert from the alerts view to the desktop: the real frame against the stand-in service
// over loopback, notifications through D-Bus to a notification server on a private bus, and the
// time moved on through the clock seam.
#include "app_runs.h"

#include "frame/app_frame.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/notification_bus.h"
#include "support/qt_wait.h"
#include "ui/controls.h"
#include "views/alerts/alerts_view.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

TEST(AlertsEndToEnd, AnAlertThatHoldsNotifiesOnceAndAgainOnlyAfterTheCooldown)
{
    test::NotificationBus &bus = test::NotificationBus::instance();
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();

    host::DBusNotificationBackend notificationBackend(QStringLiteral("Veltroa"));
    test::MemoryRun run(service.origin(), &notificationBackend);

    frame::AppFrame appFrame(run.facilities);
    appFrame.show();
    appFrame.goTo(frame::Route::Alerts);
    auto *view = qobject_cast<views::AlertsView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return view->permissionState() == u"granted"; }, 10'000));

    const qsizetype before = bus.notifications().size();
    const auto received = [&] { return bus.notifications().size() - before; };
    QTest::keyClicks(view->findChild<QLineEdit *>(QStringLiteral("symbol")), QStringLiteral("aapl"));
    view->findChild<QComboBox *>(QStringLiteral("direction"))->setCurrentIndex(1);
    QTest::keyClicks(view->findChild<QLineEdit *>(QStringLiteral("price")), QStringLiteral("1000000"));
    QTest::mouseClick(view->findChild<ui::Button *>(QStringLiteral("add")), Qt::LeftButton);

    ASSERT_TRUE(test::waitUntil([&] { return received() == 1; }, 10'000)) << "no notification after the add";
    const test::NotificationBus::Notification first = bus.notifications().constLast();
    EXPECT_EQ(first.summary, u"AAPL below 1000000");
    EXPECT_TRUE(first.body.startsWith(u"Now ") && first.body.endsWith(u" \u2014 alert triggered."))
        << first.body.toStdString();

    // Every 30 s the engine checks again against the service; for four hours nothing more.
    QSignalSpy checks(&appFrame.alertEngine(), &alerts::AlertEngine::checkFinished);
    for (int tick = 1; tick < 480; ++tick) {
        run.clock.advance(30'000);
        ASSERT_TRUE(test::waitUntil([&] { return checks.count() == tick; }, 10'000)) << "tick " << tick;
    }
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(received(), 1);

    run.clock.advance(30'000); // four hours after the first notification
    EXPECT_TRUE(test::waitUntil([&] { return received() == 2; }, 10'000));
    EXPECT_EQ(checks.count(), 480);
}

} // namespace
