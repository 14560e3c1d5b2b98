#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace veltroa::screenshots {

namespace {

using frame::Route;
using service::Json;

struct Window
{
    int width;
    int height;
};

constexpr Window kLarge{1280, 800};
constexpr Window kSmall{960, 600};

QString sized(const char *name, Window size)
{
    return QString::fromUtf8(name) + u'-' + QString::number(size.width) + u'x' + QString::number(size.height);
}

void respond(test::FakeFacilities &fakes, const QString &part, int status, const Json &body)
{
    for (int index : fakes.http.pendingMatching(part))
        fakes.http.respond(index, status, QByteArray::fromStdString(service::compactJson(body)));
    test::drainEvents();
}

Json quotesFor(const std::vector<std::string> &symbols)
{
    static const std::map<std::string, Json> known = {
        {"AAPL", {{"shortName", "Apple Inc."}, {"regularMarketPrice", 229.87}, {"regularMarketChange", 2.71},
                  {"regularMarketChangePercent", 1.193}, {"marketCap", 3.47e12}}},
        {"MSFT", {{"shortName", "Microsoft Corporation"}, {"regularMarketPrice", 415.32},
                  {"regularMarketChange", -3.08}, {"regularMarketChangePercent", -0.736}, {"marketCap", 3.09e12}}},
        {"NVDA", {{"shortName", "NVIDIA Corporation"}, {"regularMarketPrice", 131.6}, {"regularMarketChange", 4.12},
                  {"regularMarketChangePercent", 3.232}, {"marketCap", 3.23e12}}},
        {"GOOGL", {{"shortName", "Alphabet Inc."}, {"regularMarketPrice", 164.74}, {"regularMarketChange", 0},
                   {"regularMarketChangePercent", 0}, {"marketCap", 2.03e12}}},
        {"TSLA", {{"shortName", "Tesla, Inc."}, {"regularMarketPrice", 248.5}, {"regularMarketChange", -9.75},
                  {"regularMarketChangePercent", -3.776}, {"marketCap", 7.94e11}}},
        {"SAP.DE", {{"longName", "SAP SE — Systemanalyse und Programmentwicklung, Walldorf (Baden)"},
                    {"currency", "EUR"}, {"regularMarketPrice", 201.35}, {"regularMarketChange", 1.05},
                    {"regularMarketChangePercent", 0.524}, {"marketCap", 2.35e11}}},
        {"7203.T", {{"shortName", "TOYOTA MOTOR CORP"}, {"currency", "JPY"}, {"regularMarketPrice", 2741.5},
                    {"regularMarketChange", -12.5}, {"regularMarketChangePercent", -0.454}, {"marketCap", 4.4e13}}},
    };
    Json quotes = Json::array();
    for (const std::string &symbol : symbols) {
        const auto it = known.find(symbol);
        if (it == known.end())
            continue;
        Json quote = it->second;
        quote["symbol"] = symbol;
        quotes.push_back(quote);
    }
    return {{"quotes", quotes}};
}

// The real frame in the main window over fake facilities; `signedIn` restores a stored user whose
// start-up check the service confirms.
void shoot(Gallery &gallery, const QString &name, Window size, bool signedIn,
           const std::function<void(test::FakeFacilities &, frame::AppFrame &)> &act)
{
    test::FakeFacilities fakes;
    if (signedIn) {
        fakes.secrets.store(QStringLiteral("tarvane:token"), QStringLiteral("t"));
        fakes.store.values[QStringLiteral("tarvane:user")] = QStringLiteral(R"({"email":"ann.lee@example.com"})");
    }
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(size.width, size.height);
    if (signedIn)
        respond(fakes, QStringLiteral("/api/auth/me"), 200, {{"user", {{"email", "ann.lee@example.com"}}}});
    act(fakes, *appFrame);
    gallery.save(name, &window);
}

const std::vector<std::string> kAccountList = {"AAPL", "NVDA", "SAP.DE", "7203.T", "MSFT", "BRK-B"};

const Registration watchlist("lists", [](Gallery &gallery) {
    for (Window size : {kLarge, kSmall}) {
        shoot(gallery, sized("watchlist-signed-out", size), size, false,
              [](test::FakeFacilities &fakes, frame::AppFrame &app) {
                  app.goTo(Route::Watchlist);
                  respond(fakes, QStringLiteral("symbols=AAPL"), 200,
                          quotesFor({"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA"}));
              });
        shoot(gallery, sized("watchlist-signed-in", size), size, true,
              [](test::FakeFacilities &fakes, frame::AppFrame &app) {
                  app.goTo(Route::Watchlist);
                  Json items = Json::array();
                  for (const std::string &symbol : kAccountList)
                      items.push_back({{"symbol", symbol}});
                  respond(fakes, QStringLiteral("/api/watchlist/items"), 200, {{"items", items}});
                  respond(fakes, QStringLiteral("symbols=AAPL"), 200, quotesFor(kAccountList));
              });
    }
    shoot(gallery, sized("watchlist-remove-failed", kLarge), kLarge, true,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              app.goTo(Route::Watchlist);
              respond(fakes, QStringLiteral("/api/watchlist/items"), 200, {{"items", {{{"symbol", "AAPL"}}}}});
              QTest::mouseClick(app.currentView()->findChild<QAbstractButton *>(QStringLiteral("remove:AAPL")),
                                Qt::LeftButton);
              respond(fakes, QStringLiteral("/api/watchlist/items?symbol"), 503,
                      {{"error", "watchlist storage is unavailable"}});
          });
    shoot(gallery, sized("watchlist-empty", kSmall), kSmall, false,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              fakes.store.values[QStringLiteral("tarvane:watchlist")] = QStringLiteral("[]");
              app.goTo(Route::Watchlist);
          });
});

} // namespace

} // namespace veltroa::screenshots
