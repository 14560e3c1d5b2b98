// SPDX-License-Identifier: Apache-2.0
// The markets view in the real frame against the stand-in service over loopback: real HTTP,
// real answers, time moved on through the clock seam.
#include "app_runs.h"

#include "frame/app_frame.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "state/persisted_state.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/format.h"
#include "frame/feed_notice.h"
#include "state/price_store.h"
#include "ui/text_link.h"
#include "views/markets/index_strip.h"
#include "views/markets/market_groups.h"
#include "views/markets/markets_view.h"

#include <QDateTime>
#include <QLabel>
#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

TEST(MarketsEndToEnd, ShowsLivePricesThatMoveOnAfterA30sTick)
{
    // Started without the fixed --time that the portfolio and CSV tests pass: they need prices
    // that agree, this one needs prices that change.
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();

    test::MemoryRun run(service.origin());

    frame::AppFrame appFrame(run.facilities);
    // No goTo comes before this, so the cast also checks that a new frame opens on the markets
    // view.
    auto *view = qobject_cast<views::MarketsView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);

    const auto *strip = view->findChild<views::IndexStrip *>();
    ASSERT_NE(strip, nullptr);
    // Reads the cells at each call and keys the texts by symbol, so two snapshots compare price by
    // price whatever the order of the cells.
    const auto prices = [strip] {
        QMap<QString, QString> shown;
        for (int index = 0; index < strip->cellCount(); ++index)
            shown.insert(strip->symbol(index), strip->priceText(index));
        return shown;
    };
    // Every cell must be priced before the first snapshot. One that filled in later would differ
    // from it and pass for a price that moved.
    const auto allPriced = [&] {
        const QMap<QString, QString> shown = prices();
        return std::none_of(shown.begin(), shown.end(), [](const QString &text) { return text == ui::MissingValue; });
    };
    ASSERT_TRUE(test::waitUntil(allPriced, 10'000)) << "prices never arrived";
    const QMap<QString, QString> first = prices();
    // An index level: grouped, without a currency sign.
    EXPECT_TRUE(first.value(QStringLiteral("^GSPC")).contains(u','))
        << first.value(QStringLiteral("^GSPC")).toStdString();
    EXPECT_FALSE(first.value(QStringLiteral("^GSPC")).contains(u'$'))
        << first.value(QStringLiteral("^GSPC")).toStdString();

    // MemoryRun's settings say refreshSeconds 30, so this step makes exactly one refresh period
    // pass on the manual clock, without half a minute of real waiting.
    run.clock.advance(30'000);
    // Whole maps are compared, so one changed text is enough. The allPriced part keeps a price
    // that went missing from counting as a change.
    ASSERT_TRUE(test::waitUntil([&] { return allPriced() && prices() != first; }, 10'000))
        << "no price changed after the 30 s refresh";
}

// Sets the stand-in's fault rules (a JSON text), or clears them when there is none.
void setFaults(host::HttpClient &http, const QString &origin, const std::optional<QByteArray> &rules)
{
    // Empty until the callback runs, then the HTTP status, or -1 when the request brought no
    // response at all.
    std::optional<int> status;
    QObject context;
    host::HttpRequest request;
    // POST sets the rules and DELETE clears them. The body takes the same optional, so a DELETE
    // goes out without one.
    request.method = rules ? "POST" : "DELETE";
    request.url = origin + u"/__faults";
    request.headers = {{"content-type", "application/json"}};
    request.body = rules;
    http.send(request, &context, [&](host::HttpResult result) {
        status = std::holds_alternative<host::HttpResponse>(result) ? std::get<host::HttpResponse>(result).status : -1;
    });
    // The wait comes first because status may be read just once it holds a value. On failure the
    // ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }, 10'000));
    ASSERT_EQ(*status, 200);
}

// An outage: the figures stay with their time, the line under the header says what happened and
// when the next try comes, "Retry now" tries at once, and prices are live again when the service is.
TEST(MarketsEndToEnd, AnOutageKeepsTheLastKnownPricesAndRecovers)
{
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    test::MemoryRun run(service.origin());
    frame::AppFrame appFrame(run.facilities);
    // The window is laid out and its widgets count as visible without appearing on the desktop.
    // The isVisible checks on the notice rely on the show() below.
    appFrame.setAttribute(Qt::WA_DontShowOnScreen);
    appFrame.resize(1280, 800);
    appFrame.show();
    auto *view = qobject_cast<views::MarketsView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);
    auto *strip = view->findChild<views::IndexStrip *>();
    auto *badge = view->findChild<QLabel *>(QStringLiteral("liveLabel"));
    frame::FeedNotice *notice = appFrame.feedNotice();
    const auto shown = [strip] {
        QStringList texts;
        for (int index = 0; index < strip->cellCount(); ++index)
            texts.append(strip->priceText(index));
        return texts;
    };
    ASSERT_TRUE(test::waitUntil([&] { return !shown().contains(ui::MissingValue); }, 10'000));
    EXPECT_EQ(badge->text(), u"Live");
    EXPECT_FALSE(notice->isVisible());
    const QStringList before = shown();

    // The pattern covers the paths under /api/ but not /__faults, so the control request that ends
    // the outage still gets through.
    setFaults(run.http, service.origin(), QByteArrayLiteral(R"({"pattern":"/api/*","status":503})"));
    // One refresh period of 30 s, so the next refresh falls due and meets the 503.
    run.clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisible(); }, 10'000));
    EXPECT_EQ(appFrame.prices().state(), state::FeedState::Reconnecting);
    EXPECT_TRUE(badge->text().startsWith(u"Reconnecting…")) << badge->text().toStdString();
    EXPECT_TRUE(notice->textLabel()->text().startsWith(u"Service unreachable since "))
        << notice->textLabel()->text().toStdString();
    // The manual clock stands still between advances, so the countdown can be matched as exact
    // text.
    EXPECT_TRUE(notice->textLabel()->text().endsWith(u" — showing last known prices; retrying in 10 s"))
        << notice->textLabel()->text().toStdString();
    EXPECT_EQ(shown(), before) << "a failed refresh keeps the figures";
    // The figures are 30 s old here, one refresh period, which is not yet stale.
    EXPECT_FALSE(strip->staleAsOf());

    // Two refresh periods on, the figures are visibly stale, with their time.
    run.clock.advance(40'000);
    // 30 s and 40 s make 70 s since the last good prices, past the 60 s of two refresh periods.
    EXPECT_TRUE(test::waitUntil([&] { return strip->staleAsOf().has_value(); }, 10'000));
    EXPECT_EQ(shown(), before);

    // The fault has to go before the retry, or the retry would meet the same 503.
    setFaults(run.http, service.origin(), std::nullopt);
    // The clock is not moved after this, so the test relies on the link and not on the next
    // scheduled try.
    QTest::keyClick(notice->retryLink(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return appFrame.prices().state() == state::FeedState::Live; }, 10'000));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(badge->text(), u"Live");
    EXPECT_FALSE(strip->staleAsOf());
}

} // namespace
