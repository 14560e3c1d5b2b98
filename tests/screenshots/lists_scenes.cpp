// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/table_view.h"
#include "views/common/undo_line.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace veltroa::screenshots {

namespace {

using frame::Route;
using service::Json;

// Size of a scene's window in pixels. A scene passes the same value to sized and to shoot, so that
// the name of the picture tells its true size.
struct Window
{
    int width;
    int height;
};

// The same numbers as the initial and the minimum window size of the host configuration.
constexpr Window kLarge{1280, 800};
constexpr Window kSmall{960, 600};

// Adds the size to a scene's name: "watchlist-empty" with kSmall becomes
// "watchlist-empty-960x600".
QString sized(const char *name, Window size)
{
    return QString::fromUtf8(name) + u'-' + QString::number(size.width) + u'x' + QString::number(size.height);
}

// Gives the same reply to every pending request that matches part, then drains events so that the
// page has taken it in before the next step. Requests set off by the reply need a call of their
// own. When nothing matches, it only drains, so a wrong part shows up in the picture and not as an
// error.
void respond(test::FakeFacilities &fakes, const QString &part, int status, const Json &body)
{
    for (int index : fakes.http.pendingMatching(part))
        fakes.http.respond(index, status, QByteArray::fromStdString(service::compactJson(body)));
    test::drainEvents();
}

// Builds a quote reply in the order of symbols. A symbol without data in the table is left out
// silently, as if the service did not know it: AAPL and BRK-B together give a single quote.
Json quotesFor(const std::vector<std::string> &symbols)
{
    // Built once and shared by the calls. The entries differ on purpose in what a row has to show:
    // rises, falls, no change at all for GOOGL, a long longName in place of shortName for SAP.DE,
    // and EUR and JPY as currencies.
    static const std::map<std::string, Json> known = {
        {"AAPL",
         {{"shortName", "Apple Inc."},
          {"regularMarketPrice", 229.87},
          {"regularMarketChange", 2.71},
          {"regularMarketChangePercent", 1.193},
          {"marketCap", 3.47e12}}},
        {"MSFT",
         {{"shortName", "Microsoft Corporation"},
          {"regularMarketPrice", 415.32},
          {"regularMarketChange", -3.08},
          {"regularMarketChangePercent", -0.736},
          {"marketCap", 3.09e12}}},
        {"NVDA",
         {{"shortName", "NVIDIA Corporation"},
          {"regularMarketPrice", 131.6},
          {"regularMarketChange", 4.12},
          {"regularMarketChangePercent", 3.232},
          {"marketCap", 3.23e12}}},
        {"GOOGL",
         {{"shortName", "Alphabet Inc."},
          {"regularMarketPrice", 164.74},
          {"regularMarketChange", 0},
          {"regularMarketChangePercent", 0},
          {"marketCap", 2.03e12}}},
        {"TSLA",
         {{"shortName", "Tesla, Inc."},
          {"regularMarketPrice", 248.5},
          {"regularMarketChange", -9.75},
          {"regularMarketChangePercent", -3.776},
          {"marketCap", 7.94e11}}},
        {"SAP.DE",
         {{"longName", "SAP SE — Systemanalyse und Programmentwicklung, Walldorf (Baden)"},
          {"currency", "EUR"},
          {"regularMarketPrice", 201.35},
          {"regularMarketChange", 1.05},
          {"regularMarketChangePercent", 0.524},
          {"marketCap", 2.35e11}}},
        {"7203.T",
         {{"shortName", "TOYOTA MOTOR CORP"},
          {"currency", "JPY"},
          {"regularMarketPrice", 2741.5},
          {"regularMarketChange", -12.5},
          {"regularMarketChangePercent", -0.454},
          {"marketCap", 4.4e13}}},
    };
    Json quotes = Json::array();
    for (const std::string &symbol : symbols) {
        const auto it = known.find(symbol);
        if (it == known.end())
            continue;
        // A copy, because the table is const and shared; the symbol is added from the name asked
        // for.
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
        // Token and user are stored before the frame is built, so that it finds them as it starts.
        fakes.secrets.store(QStringLiteral("tarvane:token"),
                            {QStringLiteral("t"), QStringLiteral("https://veltroa.app")});
        fakes.store.values[QStringLiteral("tarvane:user")] = QStringLiteral(R"({"email":"ann.lee@example.com"})");
    }
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(size.width, size.height);
    // Confirmed before act runs, so a signed-in scene starts with an accepted user and act answers
    // only the requests of its own page.
    if (signedIn)
        respond(fakes, QStringLiteral("/api/auth/me"), 200, {{"user", {{"email", "ann.lee@example.com"}}}});
    act(fakes, *appFrame);
    gallery.save(name, &window);
}

// AAPL stays first because the quote request is found by the text symbols=AAPL. BRK-B has no data
// in quotesFor, so one row is shown without a quote.
const std::vector<std::string> kAccountList = {"AAPL", "NVDA", "SAP.DE", "7203.T", "MSFT", "BRK-B"};

// The portfolio scenes further down register under the same group name, so both sets belong to
// "lists".
const Registration watchlist("lists", [](Gallery &gallery) {
    for (Window size : {kLarge, kSmall}) {
        shoot(gallery, sized("watchlist-signed-out", size), size, false,
              [](test::FakeFacilities &fakes, frame::AppFrame &app) {
                  app.goTo(Route::Watchlist);
                  // No watchlist is stored in this scene, so the symbols asked for are the page's
                  // own, beginning with AAPL.
                  respond(fakes, QStringLiteral("symbols=AAPL"), 200,
                          quotesFor({"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA"}));
              });
        shoot(gallery, sized("watchlist-signed-in", size), size, true,
              [](test::FakeFacilities &fakes, frame::AppFrame &app) {
                  app.goTo(Route::Watchlist);
                  Json items = Json::array();
                  for (const std::string &symbol : kAccountList)
                      items.push_back({{"symbol", symbol}});
                  // The items come first, since the page can ask for quotes only once it knows the
                  // account's symbols.
                  respond(fakes, QStringLiteral("/api/watchlist/items"), 200, {{"items", items}});
                  respond(fakes, QStringLiteral("symbols=AAPL"), 200, quotesFor(kAccountList));
              });
    }
    shoot(gallery, sized("watchlist-remove-failed", kLarge), kLarge, true,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              app.goTo(Route::Watchlist);
              respond(fakes, QStringLiteral("/api/watchlist/items"), 200, {{"items", {{{"symbol", "AAPL"}}}}});
              auto *table = app.currentView()->findChild<ui::TableView *>();
              // Clicks the remove action of the first row, found in column 6. The click is sent to
              // the viewport, which is the widget that receives the mouse in a scrolling view.
              QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->actionRect(0, 6).center());
              // The removal is sent once it can no longer be undone.
              fakes.clock.advance(views::UndoLine::kUndoTime.count());
              // The query part singles out the removal; the list request answered above has no
              // symbol in its address.
              respond(fakes, QStringLiteral("/api/watchlist/items?symbol"), 503,
                      {{"error", "watchlist storage is unavailable"}});
          });
    // A symbol just removed, with the line that takes the removal back.
    shoot(gallery, sized("watchlist-undo", kLarge), kLarge, false,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              app.goTo(Route::Watchlist);
              respond(fakes, QStringLiteral("symbols=AAPL"), 200, quotesFor({"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA"}));
              auto *table = app.currentView()->findChild<ui::TableView *>();
              // The fake clock is not moved after this click, so the time for undoing cannot run
              // out before the picture is taken.
              QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->actionRect(1, 6).center());
              test::drainEvents();
          });
    // The keyboard focus on a row's remove action, with its ring.
    shoot(gallery, sized("watchlist-keyboard", kSmall), kSmall, false,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              app.goTo(Route::Watchlist);
              respond(fakes, QStringLiteral("symbols=AAPL"), 200, quotesFor({"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA"}));
              // Shown off the screen and activated first, because the focus ring needs an active
              // window.
              app.window()->setAttribute(Qt::WA_DontShowOnScreen);
              app.window()->show();
              QApplication::setActiveWindow(app.window());
              QWidget *rows = app.currentView()->findChild<ui::TableView *>();
              rows->setFocus(Qt::TabFocusReason);
              for (int i = 0; i < 3; ++i)
                  QTest::keyClick(rows, Qt::Key_Tab);
              test::drainEvents();
          });
    shoot(gallery, sized("watchlist-empty", kSmall), kSmall, false,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              // An empty array is stored rather than nothing, because without a stored list the
              // page shows symbols of its own, as in the signed-out scene.
              fakes.store.values[QStringLiteral("tarvane:watchlist")] = QStringLiteral("[]");
              app.goTo(Route::Watchlist);
          });
});

// Positions chosen for their edge cases: AAPL is held twice, as ids 1 and 4, the second time with
// a cost basis of 0; NVDA has a share count with six decimals; DELISTED has no quote in quotesFor,
// so the page has to do without its price.
Json holdings()
{
    return {{"holdings",
             Json::array({{{"id", 1}, {"symbol", "AAPL"}, {"shares", 10}, {"costBasis", 100}},
                          {{"id", 2}, {"symbol", "NVDA"}, {"shares", 42.123456}, {"costBasis", 48.0025}},
                          {{"id", 3}, {"symbol", "TSLA"}, {"shares", 5}, {"costBasis", 301.2}},
                          {{"id", 4}, {"symbol", "AAPL"}, {"shares", 2.5}, {"costBasis", 0}},
                          {{"id", 5}, {"symbol", "DELISTED"}, {"shares", 1000}, {"costBasis", 0.25}}})}};
}

// Opens the portfolio and answers its requests in the order they depend on each other: the
// holdings name the symbols, and quotes and summaries follow for those. Its signature is that of
// act, so it can be handed to shoot as it is or called at the start of a longer scene.
void loadPortfolio(test::FakeFacilities &fakes, frame::AppFrame &app)
{
    app.goTo(Route::Portfolio);
    respond(fakes, QStringLiteral("/api/portfolio/holdings"), 200, holdings());
    respond(fakes, QStringLiteral("symbols=AAPL"), 200, quotesFor({"AAPL", "NVDA", "TSLA"}));
    // Dividend rates for two of them; TSLA and the unknown symbol have none.
    for (const auto &[symbol, rate] : std::vector<std::pair<const char *, double>>{{"AAPL", 1.0}, {"NVDA", 0.04}})
        respond(fakes, u"/api/quote/" + QString::fromUtf8(symbol) + u"/summary", 200,
                {{"summary", {{"summaryDetail", {{"dividendRate", rate}}}}}});
    // The broad match has to come last. Run before the loop, it would also answer the AAPL and
    // NVDA summaries with an empty summaryDetail and leave no request for their rates.
    respond(fakes, QStringLiteral("/summary"), 200, {{"summary", {{"summaryDetail", Json::object()}}}});
}

// Types into the line edit with the given object name, which must exist in the view. The text is
// added to what the field holds; nothing is cleared first.
void type(QWidget *view, const char *name, const QString &text)
{
    auto *field = view->findChild<QLineEdit *>(QString::fromUtf8(name));
    field->setFocus();
    QTest::keyClicks(field, text);
}

const Registration portfolio("lists", [](Gallery &gallery) {
    for (Window size : {kLarge, kSmall}) {
        shoot(gallery, sized("portfolio-signed-out", size), size, false,
              [](test::FakeFacilities &, frame::AppFrame &app) { app.goTo(Route::Portfolio); });
        shoot(gallery, sized("portfolio-signed-in", size), size, true, loadPortfolio);
    }
    shoot(gallery, sized("portfolio-empty", kSmall), kSmall, true,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              app.goTo(Route::Portfolio);
              // An empty list is a real answer, unlike a request left pending: the page now knows
              // that there are no holdings.
              respond(fakes, QStringLiteral("/api/portfolio/holdings"), 200, {{"holdings", Json::array()}});
          });
    // A reload that failed keeps the summary; an add the service refused says why above the button.
    shoot(gallery, sized("portfolio-failures", kLarge), kLarge, true,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              loadPortfolio(fakes, app);
              // Calls refresh by name, so the view has to offer it as a slot or an invokable
              // method. This makes a new holdings request, the first one having been answered by
              // loadPortfolio, and the 401 goes to that one.
              QMetaObject::invokeMethod(app.currentView(), "refresh");
              respond(fakes, QStringLiteral("/api/portfolio/holdings"), 401, {{"error", "session expired"}});
              type(app.currentView(), "symbol", QStringLiteral("msft"));
              type(app.currentView(), "shares", QStringLiteral("3"));
              type(app.currentView(), "cost", QStringLiteral("410.5"));
              // Enter in the last field sends the form.
              QTest::keyClick(app.currentView()->findChild<QLineEdit *>(QStringLiteral("cost")), Qt::Key_Return);
              // The path is the same as for the reload, but that request is already answered, so
              // the 503 reaches only the add.
              respond(fakes, QStringLiteral("/api/portfolio/holdings"), 503,
                      {{"error", "portfolio storage is unavailable, try again in a minute"}});
          });
    // Privacy mode, as when the screen is shared: amounts hidden, sorted by the weight.
    shoot(gallery, sized("portfolio-privacy", kLarge), kLarge, true,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              // The frame already exists when act runs, so the settings are written before
              // loadPortfolio opens the page that uses them. By weight NVDA leads: 42.123456
              // shares at 131.60 are about 5,543, against about 2,873 for both AAPL lots and
              // 1,242.50 for TSLA.
              fakes.store.values[QStringLiteral("tarvane:settings")] =
                  QStringLiteral(R"({"privacyMode":true,"portfolioSort":{"column":"weight","descending":true}})");
              loadPortfolio(fakes, app);
          });
    // The watchlist sorted by its percent change, largest first.
    shoot(gallery, sized("watchlist-sorted", kLarge), kLarge, false,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              // With the quotes below, largest first means NVDA 3.232, AAPL 1.193, GOOGL 0, MSFT
              // -0.736 and TSLA -3.776, which differs from the order asked for.
              fakes.store.values[QStringLiteral("tarvane:settings")] =
                  QStringLiteral(R"({"watchlistSort":{"column":"changePercent","descending":true}})");
              app.goTo(Route::Watchlist);
              respond(fakes, QStringLiteral("symbols=AAPL"), 200, quotesFor({"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA"}));
          });
    shoot(gallery, sized("portfolio-form-check", kSmall), kSmall, true,
          [](test::FakeFacilities &fakes, frame::AppFrame &app) {
              loadPortfolio(fakes, app);
              // The input is untidy on purpose: spaces and lower case in the symbol, a thousands
              // comma in the shares, and no cost at all. Enter then submits it, and the picture
              // shows what the form makes of it, with no reply from the service.
              type(app.currentView(), "symbol", QStringLiteral(" brk-b "));
              type(app.currentView(), "shares", QStringLiteral("1,000"));
              QTest::keyClick(app.currentView()->findChild<QLineEdit *>(QStringLiteral("shares")), Qt::Key_Return);
          });
});

} // namespace

} // namespace veltroa::screenshots
