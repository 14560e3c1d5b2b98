// SPDX-License-Identifier: Apache-2.0
// A price alert from the alerts view to the desktop: the real frame against the stand-in service
// over loopback, notifications through D-Bus to a notification server on a private bus, and the
// time moved on through the clock seam. The stand-in's prices follow the wall clock, so a
// crossing cannot be brought about here; the engine's and view's tests drive those.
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
#include "state/local_lists.h"
#include "views/alerts/alerts_view.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

TEST(AlertsEndToEnd, AnAlertThatAlreadyHoldsWaitsForACrossingAndAnUnknownSymbolIsRefused)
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
    auto *symbol = view->findChild<QLineEdit *>(QStringLiteral("symbol"));
    auto *price = view->findChild<QLineEdit *>(QStringLiteral("price"));
    auto *add = view->findChild<ui::Button *>(QStringLiteral("add"));
    auto *failure = view->findChild<QLabel *>(QStringLiteral("failure"));

    // A symbol the service does not know adds nothing.
    QTest::keyClicks(symbol, QStringLiteral("zzzqx"));
    QTest::keyClicks(price, QStringLiteral("10"));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return failure->isVisible(); }, 10'000));
    EXPECT_EQ(failure->text(), u"No instrument called ZZZQX");
    EXPECT_TRUE(view->alerts().isEmpty());

    const qsizetype before = bus.notifications().size();
    const auto received = [&] { return bus.notifications().size() - before; };
    symbol->clear();
    price->clear();
    QTest::keyClicks(symbol, QStringLiteral("aapl"));
    view->findChild<QComboBox *>(QStringLiteral("direction"))->setCurrentIndex(1);
    QTest::keyClicks(price, QStringLiteral("1000000"));
    QSignalSpy checks(&appFrame.alertEngine(), &alerts::AlertEngine::checkFinished);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->alerts().size() == 1 && checks.count() == 1; }, 10'000));
    EXPECT_FALSE(failure->isVisible());
    auto *note = view->findChild<QLabel *>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), u"AAPL is already below 1000000; you will be told when it crosses again");

    // Every 30 s the engine checks again against the service; the price stays where it was, so
    // nothing is told, not even once the four hours of a cooldown have passed.
    for (int tick = 1; tick <= 490; ++tick) {
        run.clock.advance(30'000);
        ASSERT_TRUE(test::waitUntil([&] { return checks.count() == tick + 1; }, 10'000)) << "tick " << tick;
    }
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(received(), 0);
    const QList<state::PriceAlert> stored = state::loadAlerts(run.store);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].side, u"below");
    EXPECT_FALSE(stored[0].lastFiredAt.has_value());
}

} // namespace
