// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QLineEdit>
#include <QTest>

namespace veltroa::screenshots {

namespace {

using frame::Route;
using service::Json;

// What a scene puts in place before its picture. The scenes fill it by position, so the order of
// the members matters; plain {} means permission granted, no alerts, nothing typed and no history.
struct Setup
{
    bool permission = true;
    Json alerts = Json::array();
    // Typed over the apiBase field once the page is open. When empty, the field is not even looked
    // up, so pages without it can use shoot too.
    QString typedOrigin;
    Json history = Json::array();
};

// Stored values go in before the frame is built, so that it starts with them; typing comes after
// goTo, since the field belongs to the page that opens.
void shoot(Gallery &gallery, const QString &name, Route route, const Setup &setup)
{
    test::FakeFacilities fakes;
    // The answer is set before refreshPermission asks for it, and the drain lets the result arrive
    // before the frame exists.
    fakes.notificationBackend.grantedAnswer = setup.permission;
    fakes.notifications.refreshPermission();
    test::drainEvents();
    fakes.store.values.insert(QStringLiteral("tarvane:alerts"), service::compactJsonText(setup.alerts));
    if (!setup.history.empty())
        fakes.store.values.insert(QStringLiteral("tarvane:alerthistory"), service::compactJsonText(setup.history));
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(1280, 800);
    appFrame->goTo(route);
    if (!setup.typedOrigin.isEmpty()) {
        auto *origin = appFrame->currentView()->findChild<QLineEdit *>(QStringLiteral("apiBase"));
        // Selecting the old text first makes the typed origin replace it instead of being added to
        // it.
        origin->selectAll();
        QTest::keyClicks(origin, setup.typedOrigin);
    }
    test::drainEvents();
    gallery.save(name, &window);
}

// Makes one alert as it is stored. lastFiredAt and side become keys only when given: the BTC-USD
// alert below gets neither, just id, symbol, direction, price and createdAt.
Json alert(const char *id, const char *symbol, const char *direction, double price, std::optional<qint64> firedAt = {},
           const char *side = nullptr)
{
    Json value{{"id", id}, {"symbol", symbol}, {"direction", direction}, {"price", price}, {"createdAt", 1}};
    if (firedAt)
        value["lastFiredAt"] = *firedAt;
    if (side)
        value["side"] = side;
    return value;
}

const Registration alerts("alerts", [](Gallery &gallery) {
    shoot(gallery, QStringLiteral("alerts-banner-empty"), Route::Alerts, {false, Json::array(), {}});
    shoot(gallery, QStringLiteral("alerts-granted-list"), Route::Alerts,
          {true,
           Json::array({alert("a1", "AAPL", "above", 150, 1'765'000'000'000, "below"),
                        alert("a2", "MSFT", "below", 402.75, {}, "below"), alert("a3", "BTC-USD", "above", 100000),
                        alert("a4", "BRK-B", "below", 0.0001, 1'764'990'000'000)}),
           {}});
    // alert() knows nothing of kind and percent, so both are added afterwards and the price stays
    // 0. The history entry for m1 has a change of -5.42, which passes the 5 percent in size. Each
    // entry's "at" equals the lastFiredAt of the alert it names, with the newer one first.
    Json move = alert("m1", "TSLA", "either", 0, 1'765'000'000'000);
    move["kind"] = "move";
    move["percent"] = 5;
    shoot(gallery, QStringLiteral("alerts-moves-and-history"), Route::Alerts,
          {true,
           Json::array({alert("a1", "AAPL", "above", 150, 1'764'990'000'000, "above"), move}),
           {},
           Json::array({{{"at", 1'765'000'000'000},
                         {"alertId", "m1"},
                         {"alert", "TSLA moves more than 5%"},
                         {"symbol", "TSLA"},
                         {"price", 412.3},
                         {"changePercent", -5.42}},
                        {{"at", 1'764'990'000'000},
                         {"alertId", "a1"},
                         {"alert", "AAPL above 150"},
                         {"symbol", "AAPL"},
                         {"price", 150.12},
                         {"changePercent", 1.05}}})});
    shoot(gallery, QStringLiteral("alerts-banner-list"), Route::Alerts,
          {false, Json::array({alert("a1", "NVDA", "above", 200.5)}), {}});
    shoot(gallery, QStringLiteral("settings-default"), Route::Settings, {});
    shoot(gallery, QStringLiteral("settings-unreachable-origin"), Route::Settings,
          {true, Json::array(), QStringLiteral("https://api.example.com")});
    shoot(gallery, QStringLiteral("share"), Route::Download, {});
});

} // namespace

} // namespace veltroa::screenshots
