// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "frame/search_box.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace veltroa::screenshots {

namespace {

using service::Json;

// Puts made-up market data into the application window and hands the result to the gallery as
// pictures. A scene builds its own fake facilities, frame and window, so nothing carries over from
// one picture to the next. The window is shown and painted first, because only requests already
// pending can be answered; the fake HTTP layer then gets JSON built from the tables here, and the
// window, or the view taken out of it, is saved. One scene skips the answers to show the view
// without data, and another types into the search box before saving. The registration at the end
// ties these scenes to the "markets" group.
struct Sample
{
    const char *symbol;
    double price;
    double change;
    const char *currency;
};

// Plausible prices, every kind of instrument of the view; the change is in price units.
const Sample kQuotes[] = {
    {"^GSPC", 6051.09, 32.47, "USD"},
    {"^IXIC", 19926.72, -85.13, "USD"},
    {"^DJI", 43828.06, 11.2, "USD"},
    {"^RUT", 2346.9, -18.02, "USD"},
    {"^VIX", 14.69, 0.82, "USD"},
    {"^FTSE", 8300.33, -10.72, "GBP"},
    {"^N225", 39470.44, 620.81, "JPY"},
    {"^HSI", 20396.84, -15.78, "HKD"},
    {"CL=F", 71.29, 1.27, "USD"},
    {"BZ=F", 74.49, 1.08, "USD"},
    {"NG=F", 3.284, -0.061, "USD"},
    {"GC=F", 2665.2, -26.1, "USD"},
    {"SI=F", 30.95, -0.52, "USD"},
    {"HG=F", 4.1575, 0.0125, "USD"},
    {"DX-Y.NYB", 106.96, 0.01, "USD"},
    {"EURUSD=X", 1.05026, -0.00092, "USD"},
    {"USDJPY=X", 153.6, 0.91, "JPY"},
    {"GBPUSD=X", 1.26347, 0.0002, "USD"},
    {"USDCAD=X", 1.42224, 0.00345, "CAD"},
    {"AUDUSD=X", 0.63761, 0.0, "USD"},
    {"^IRX", 4.265, -0.01, "USD"},
    {"^FVX", 4.246, 0.058, "USD"},
    {"^TNX", 4.402, 0.072, "USD"},
    {"^TYX", 4.6, 0.069, "USD"},
    {"BTC-USD", 101278.5, 2403.1, "USD"},
    {"ETH-USD", 3901.23, -84.5, "USD"},
    {"SOL-USD", 219.85, 5.41, "USD"},
    {"DOGE-USD", 0.40412, -0.00851, "USD"},
    {"XLK", 241.58, 3.12, "USD"},
    {"XLF", 50.02, -0.31, "USD"},
    {"XLV", 142.33, -2.95, "USD"},
    {"XLE", 86.42, -0.9, "USD"},
    {"XLI", 136.1, 0.42, "USD"},
    {"XLY", 224.9, 4.8, "USD"},
    {"XLP", 80.14, 0.0, "USD"},
    {"XLU", 76.53, -0.22, "USD"},
    {"XLB", 88.85, 0.61, "USD"},
    {"XLRE", 41.2, -0.85, "USD"},
    {"XLC", 99.7, 1.04, "USD"},
};

// The percentage is worked out from the price before the change, so the three figures of a row
// agree: ^GSPC gives 6051.09 - 32.47 = 6018.62, and 32.47 / 6018.62 * 100 is about 0.54. A row
// whose change equals its price would divide by zero.
Json quotes()
{
    Json list = Json::array();
    for (const Sample &sample : kQuotes) {
        const double previous = sample.price - sample.change;
        list.push_back({{"symbol", sample.symbol},
                        {"currency", sample.currency},
                        {"regularMarketPrice", sample.price},
                        {"regularMarketChange", sample.change},
                        {"regularMarketChangePercent", sample.change / previous * 100}});
    }
    return list;
}

// The seed picks both the range of percentages and the starting name. Seed 0 falls from 18.6 to
// 6.0, seed 1 climbs from -14.2 to -4.3, and seed 2 runs from 2.4 to -3.9, changing sign between
// the fourth and fifth rows.
Json movers(int seed)
{
    static const char *const names[][2] = {
        {"SMCI", "Super Micro Computer, Inc."},
        {"PLTR", "Palantir Technologies Inc."},
        {"MSTR", "MicroStrategy"},
        {"NVDA", "NVIDIA Corporation"},
        {"TSLA", "Tesla, Inc."},
        {"AMD", "Advanced Micro Devices"},
        {"INTC", "Intel Corporation"},
        {"F", "Ford Motor Company"},
        {"SOFI", "SoFi Technologies"},
        {"RIVN", "Rivian Automotive, Inc."},
    };
    Json list = Json::array();
    for (int i = 0; i < 10; ++i) {
        // Rotates the table by three names per seed, so the lists open with SMCI, NVDA and INTC.
        // The price below depends on n and not on i, so a symbol costs the same in all three
        // lists: NVDA, with n = 3, is at 107.6.
        const int n = (i + seed * 3) % 10;
        const double percent = seed == 1 ? -(14.2 - i * 1.1) : seed == 0 ? 18.6 - i * 1.4 : 2.4 - i * 0.7;
        list.push_back({{"symbol", names[n][0]},
                        {"shortName", names[n][1]},
                        {"regularMarketPrice", 12.5 + n * 31.7},
                        {"regularMarketChangePercent", percent}});
    }
    return list;
}

// Ages grow with the square of the index, which spreads the stories from 4 minutes (i = 0) to
// 84,940 seconds (i = 11), just under a day. The loop bound must not exceed the number of titles.
Json news(qint64 nowSeconds)
{
    static const char *const titles[] = {
        "Stocks close higher as investors weigh the Fed's next move and a busy week of data",
        "Treasury yields climb after a hotter-than-expected inflation print",
        "Oil steadies as traders look past OPEC+ output plans",
        "Chipmakers lead the Nasdaq higher; NVIDIA gains for a third day",
        "Bitcoin tops $100,000 again as crypto funds see record inflows",
        "Dollar firms against the yen ahead of the Bank of Japan decision",
        "Retail sales beat estimates, easing worries about the holiday season and consumer demand into next year",
        "Gold slips as a stronger dollar weighs on bullion",
        "Small caps lag as rate-cut bets are pared back",
        "What to watch in markets this week",
        "Eleventh headline is not shown",
        "Twelfth headline is not shown",
    };
    static const char *const publishers[] = {"Reuters",     "Bloomberg", "Barron's",
                                             "MarketWatch", "CNBC",      "Yahoo Finance"};
    Json list = Json::array();
    for (int i = 0; i < 12; ++i) {
        Json item = {{"uuid", "story-" + std::to_string(i)},
                     {"title", titles[i]},
                     {"providerPublishTime", nowSeconds - 240 - i * i * 700}};
        // One story goes without the publisher key altogether, to show a headline whose source is
        // unknown.
        if (i != 5)
            item["publisher"] = publishers[i % 6];
        list.push_back(item);
    }
    return list;
}

// Answers what is pending at the time of the call, so the window must have been shown first. A
// part that matches no request is passed over without an error, and the picture then lacks that
// section. Story times are taken from the fake clock, converted from milliseconds to seconds, so
// their ages stay the same on every run.
void answerAll(test::FakeFacilities &fakes)
{
    const auto reply = [&](const QString &part, const Json &body) {
        for (int index : fakes.http.pendingMatching(part))
            fakes.http.respond(index, 200, QByteArray::fromStdString(service::compactJson(body)));
    };
    reply(QStringLiteral("/api/quote/batch"), {{"quotes", quotes()}});
    reply(QStringLiteral("type=day_gainers"), {{"items", movers(0)}});
    reply(QStringLiteral("type=day_losers"), {{"items", movers(1)}});
    reply(QStringLiteral("type=most_actives"), {{"items", movers(2)}});
    reply(QStringLiteral("/api/news"), {{"items", news(fakes.clock.nowMs() / 1000)}});
    test::drainEvents();
}

// Shows the window and paints it once, as the screen would: the view then builds what follows the
// first frame.
void showFirstFrame(QWidget *window)
{
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    // The returned pixmap is dropped: the call is there for the painting it forces, since the
    // window never reaches a screen that would ask for it.
    window->grab();
    test::drainEvents();
}

// The fakes are declared before the window so that they are destroyed after it, as the frame works
// on their facilities. The clock is set before the frame is built, so no part of it can read an
// earlier time. With filled false the requests stay pending, and the picture shows the view before
// its data.
void marketsAt(Gallery &gallery, const QString &name, QSize size, bool filled = true)
{
    test::FakeFacilities fakes;
    fakes.clock.setNow(1'765'900'000'000);
    host::WindowConfig config = host::buildHostConfig().window;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(config, appFrame);
    window.resize(size);
    showFirstFrame(&window);
    if (filled)
        answerAll(fakes);
    gallery.save(name, &window);
}

// The whole view at its full height, to look at what lies below the fold.
void wholeView(Gallery &gallery, const QString &name, int windowWidth)
{
    test::FakeFacilities fakes;
    fakes.clock.setNow(1'765'900'000'000);
    host::WindowConfig config = host::buildHostConfig().window;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(config, appFrame);
    window.resize(windowWidth, 800);
    showFirstFrame(&window);
    answerAll(fakes);
    QWidget *view = appFrame->currentView();
    auto *scroll = appFrame->findChild<QScrollArea *>(QStringLiteral("content"));
    // Measured while the view still has the width the window gave it. heightForWidth() is -1 for a
    // widget whose height does not depend on its width, and the size hint is used then.
    const int height =
        view->heightForWidth(view->width()) > 0 ? view->heightForWidth(view->width()) : view->sizeHint().height();
    // Out of the scroll area, the view is no longer held to the visible part and can take its full
    // height. takeWidget() also passes ownership to the caller, hence the delete at the end.
    scroll->takeWidget();
    view->setParent(nullptr);
    view->resize(view->width(), height);
    // The width threshold follows the window, so the view keeps the layout it had there.
    gallery.save(name, view);
    delete view;
}

void searchOpen(Gallery &gallery)
{
    test::FakeFacilities fakes;
    host::WindowConfig config = host::buildHostConfig().window;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(config, appFrame);
    window.resize(1280, 800);
    showFirstFrame(&window);
    answerAll(fakes);
    auto *box = appFrame->findChild<frame::SearchBox *>();
    box->field()->setFocus();
    QTest::keyClicks(box->field(), QStringLiteral("app"));
    // The search request is looked up only after the fake clock has moved on from the last key, so
    // a search delayed on that clock has become pending by then.
    fakes.clock.advance(180);
    // Only the first row carries symbol, short name, exchange and type together. The others leave
    // out the type, use longname instead, have no name at all or have one too long for the row, to
    // show how the list copes with uneven results.
    const QByteArray results = R"({"results":[
        {"symbol":"AAPL","shortname":"Apple Inc.","exchange":"NMS","quoteType":"EQUITY"},
        {"symbol":"APP","shortname":"AppLovin Corporation","exchange":"NMS"},
        {"symbol":"APPN","longname":"Appian Corporation","exchange":"NGM"},
        {"symbol":"APLE","quoteType":"EQUITY","exchange":"NYQ"},
        {"symbol":"AAPL.MX","shortname":"","exchange":"MEX"},
        {"symbol":"APC.DE","shortname":"Apple Inc. Registered Shares, a name long enough to be cut","exchange":"GER"}]})";
    for (int index : fakes.http.pendingMatching(QStringLiteral("/api/search")))
        fakes.http.respond(index, 200, results);
    test::drainEvents();
    gallery.save(QStringLiteral("search-open-1280x800"), &window);
}

// Constructed before main() runs, which is how the group gets into the registry. The names become
// file names, so two scenes sharing one would overwrite each other's picture.
const Registration markets("markets", [](Gallery &gallery) {
    marketsAt(gallery, QStringLiteral("markets-1280x800"), {1280, 800});
    marketsAt(gallery, QStringLiteral("markets-960x600"), {960, 600});
    // Common laptop widths, where the tiles are narrowest for their figures.
    marketsAt(gallery, QStringLiteral("markets-1366x768"), {1366, 768});
    marketsAt(gallery, QStringLiteral("markets-1440x900"), {1440, 900});
    marketsAt(gallery, QStringLiteral("markets-empty-1280x800"), {1280, 800}, false);
    wholeView(gallery, QStringLiteral("markets-whole-1280"), 1280);
    wholeView(gallery, QStringLiteral("markets-whole-960"), 960);
    searchOpen(gallery);
});

} // namespace

} // namespace veltroa::screenshots
