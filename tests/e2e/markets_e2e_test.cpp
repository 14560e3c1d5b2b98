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
#include "views/markets/index_strip.h"
#include "views/markets/market_groups.h"
#include "views/markets/markets_view.h"

#include <QDateTime>
#include <QMap>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

TEST(MarketsEndToEnd, ShowsLivePricesThatMoveOnAfterA30sTick)
{
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();

    test::MemoryRun run(service.origin());

    frame::AppFrame appFrame(run.facilities);
    auto *view = qobject_cast<views::MarketsView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);

    const auto *strip = view->findChild<views::IndexStrip *>();
    ASSERT_NE(strip, nullptr);
    const auto prices = [strip] {
        QMap<QString, QString> shown;
        for (int index = 0; index < strip->cellCount(); ++index)
            shown.insert(strip->symbol(index), strip->priceText(index));
        return shown;
    };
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

    run.clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return allPriced() && prices() != first; }, 10'000))
        << "no price changed after the 30 s refresh";
}

} // namespace
