// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "frame/nav_button.h"
#include "frame/sidebar.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/chart/price_chart.h"
#include "views/quote/quote_view.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollArea>

#include <cmath>
#include <vector>

namespace veltroa::screenshots {

namespace {

using service::Json;

// Milliseconds since the epoch, the unit the fake clock is set in; chart and news times are in
// seconds, so they use kNow / 1000. As a time of day it is 15:46:40 UTC. Moving it also moves the
// sessions in tradingTimeQuote.
constexpr qint64 kNow = 1'765'900'000'000;

// The figures agree with one another: 225.65 + 2.87 = 228.52, and 2.87 / 225.65 is 1.2719 percent.
// The price is also the default end of sampleChart, so a new price has to be entered in both
// places.
Json sampleQuote()
{
    return {{"symbol", "AAPL"},
            {"shortName", "Apple Inc."},
            {"longName", "Apple Inc."},
            {"currency", "USD"},
            {"exchange", "NMS"},
            {"marketState", "REGULAR"},
            {"regularMarketPrice", 228.52},
            {"regularMarketChange", 2.87},
            {"regularMarketChangePercent", 1.2719},
            {"regularMarketOpen", 226.1},
            {"regularMarketPreviousClose", 225.65},
            {"regularMarketDayLow", 225.71},
            {"regularMarketDayHigh", 229.4},
            {"regularMarketVolume", 41'203'776},
            {"averageDailyVolume3Month", 52'118'000},
            {"fiftyTwoWeekLow", 164.08},
            {"fiftyTwoWeekHigh", 237.23},
            {"marketCap", 3'452'101'000'000.0},
            {"trailingPE", 37.46},
            {"forwardPE", 30.82},
            {"dividendYield", 0.0044}};
}

// Every module, numbers in both of their shapes.
Json sampleSummary()
{
    // Builds the object shape of a number; the members written as bare numbers are the other
    // shape. scale() accepts both and rewrites only raw, so fmt keeps the text given here.
    const auto raw = [](double value, const char *fmt) { return Json{{"raw", value}, {"fmt", fmt}}; };
    return {
        {"financialData",
         {{"targetMeanPrice", raw(247.3, "247.30")},
          {"targetHighPrice", 300},
          {"targetLowPrice", raw(184, "184.00")},
          {"recommendationMean", 1.9},
          {"numberOfAnalystOpinions", raw(38, "38")},
          {"totalRevenue", raw(391'035'000'000.0, "391.04B")},
          {"ebitda", 134'661'000'000.0},
          {"grossMargins", 0.46206},
          {"operatingMargins", raw(0.31171, "31.17%")},
          {"profitMargins", 0.23971},
          {"returnOnAssets", 0.21464},
          {"returnOnEquity", raw(1.5741, "157.41%")},
          {"revenueGrowth", 0.061},
          {"earningsGrowth", -0.341}}},
        {"assetProfile",
         {{"sector", "Technology"},
          {"industry", "Consumer Electronics"},
          {"fullTimeEmployees", 164000},
          {"website", "https://www.apple.com"},
          {"longBusinessSummary",
           "Apple Inc. designs, manufactures, and markets smartphones, personal computers, tablets, wearables, "
           "and accessories worldwide. The company offers iPhone, a line of smartphones; Mac, a line of personal "
           "computers; iPad, a line of multi-purpose tablets; and wearables, home, and accessories comprising "
           "AirPods, Apple TV, Apple Watch, Beats products, and HomePod. It also provides AppleCare support and "
           "cloud services; and operates various platforms, including the App Store that allow customers to "
           "discover and download applications and digital content, such as books, music, video, games, and "
           "podcasts. In addition, the company offers various subscription-based services, such as Apple Arcade, "
           "a game subscription service; Apple Fitness+, a personalized fitness service; Apple Music, which offers "
           "users a curated listening experience with on-demand radio stations; Apple News+, a subscription news "
           "and magazine service; Apple TV+, which offers exclusive original content; Apple Card, a co-branded "
           "credit card; and Apple Pay, a cashless payment service."}}},
        {"summaryDetail",
         {{"averageVolume", raw(52'118'000, "52.12M")},
          {"averageVolume10days", 47'903'310},
          {"fiftyDayAverage", raw(227.14, "227.14")},
          {"twoHundredDayAverage", 205.83},
          {"beta", 1.24},
          {"priceToSalesTrailing12Months", 8.83},
          {"dividendRate", raw(1, "1.00")},
          {"payoutRatio", 0.1476},
          {"fiveYearAvgDividendYield", 0.62},
          {"exDividendDate", raw(1'731'024'000, "2024-11-08")}}},
        {"defaultKeyStatistics",
         {{"enterpriseValue", raw(3'503'512'000'000.0, "3.5T")},
          {"pegRatio", 2.4},
          {"priceToBook", 52.3},
          {"enterpriseToRevenue", 8.96},
          {"enterpriseToEbitda", 26.02},
          {"trailingEps", 6.08},
          {"forwardEps", 7.41},
          {"floatShares", 15'091'184'209.0},
          {"sharesOutstanding", 15'115'799'552.0},
          {"heldPercentInsiders", 0.02},
          {"heldPercentInstitutions", 0.6147},
          {"shortPercentOfFloat", 0.0079},
          {"shortRatio", 2.44},
          {"beta", raw(1.24, "1.24")}}},
        {"recommendationTrend",
         {{"trend",
           Json::array(
               {{{"period", "0m"}, {"strongBuy", 12}, {"buy", 14}, {"hold", 9}, {"sell", 2}, {"strongSell", 1}}})}}}};
}

// Ages are counted back from nowSeconds: 30 minutes, 3 hours, 5 and a half hours and 8 hours for i
// from 0 to 3. The loop bound must match the number of titles.
Json sampleNews(qint64 nowSeconds)
{
    static const char *const titles[] = {
        "Apple's holiday quarter looks strong as iPhone demand steadies in China",
        "Analysts lift Apple targets ahead of the developer conference",
        "Apple expands its services bundle with a new fitness tier",
        "Why the market keeps paying up for Apple's buybacks",
    };
    Json list = Json::array();
    for (int i = 0; i < 4; ++i)
        list.push_back({{"uuid", "aapl-" + std::to_string(i)},
                        {"title", titles[i]},
                        {"publisher", i == 2 ? "Bloomberg" : "Reuters"},
                        {"providerPublishTime", nowSeconds - 1800 - i * 9000}});
    return list;
}

// A month of hourly closes ending now: a fixed pseudo-random walk, with a gap now and then. Other
// seeds, lengths and steps give other instruments and ranges, ending at `last`.
Json sampleChart(qint64 nowSeconds, quint32 seed = 2024, int count = 720, qint64 step = 3600, double last = 228.52)
{
    std::vector<double> values(static_cast<std::size_t>(count));
    double value = 0;
    quint32 state = seed;
    for (double &v : values) {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same sequence on
        // every platform and the pictures stay comparable.
        state = state * 1'664'525u + 1'013'904'223u;
        // The upper 24 bits give a fraction from 0 up to but not including 1; centred and
        // multiplied by 1.3, a step lies between -0.65 and just under 0.65.
        value += (double(state >> 8) / double(1u << 24) - 0.5) * 1.3;
        v = value;
    }
    // Ends at the quote's price, on the step.
    const double shift = last - values.back();
    // Integer division rounds down to a whole step. With hourly steps 15:46:40 becomes 15:00:00,
    // so no point lies in the future.
    const qint64 lastStep = nowSeconds / step * step;
    Json points = Json::array();
    for (int i = 0; i < count; ++i) {
        // Points 5, 102, 199 and so on become null, which stands for a gap. The last point must
        // not be one of them: for 720 points 719 % 97 is 40, so the series does end on a price.
        const Json close = i % 97 == 5 ? Json(nullptr) : Json(std::round((values[std::size_t(i)] + shift) * 100) / 100);
        // Times ascend by one step and the last index lands exactly on lastStep. A gap keeps its
        // time; only its close is null.
        points.push_back({{"t", lastStep - (count - 1 - i) * step}, {"c", close}});
    }
    return points;
}

// The sample instrument as another listing: prices (and per-share figures) times `priceScale` in
// the listing's price unit, company figures times `companyScale` in its major currency.
struct Listing
{
    const char *symbol = "AAPL";
    const char *name = "Apple Inc.";
    const char *currency = "USD";
    const char *exchange = "NMS";
    double priceScale = 1;
    double companyScale = 1;
};

// Both factors stay 1, so the default scenes go through the same scaling code and come out with
// the sample's own figures.
const Listing kApple{};
// The price becomes 228.52 * 1.0345, rounded to 236.4.
const Listing kSap{"SAP.DE", "SAP SE", "EUR", "GER", 1.0345, 0.08};
// London quotes in pence; the company's figures are in pounds.
const Listing kShell{"SHEL.L", "SHELL PLC", "GBp", "LSE", 10.896, 0.045};

// Multiplies the named members in place and rounds them to two decimals. A member that is present
// must hold a number or an object with a numeric raw; anything else makes get<double> throw.
void scale(Json &object, std::initializer_list<const char *> members, double factor)
{
    for (const char *member : members) {
        // Indexing a missing member would insert a null, and reading that as a number would throw,
        // so absent members are skipped.
        if (!object.contains(member))
            continue;
        Json &value = object[member];
        // Has to be a reference, so that the result is written back into the object, whichever
        // shape the number has.
        Json &number = value.is_object() ? value["raw"] : value;
        number = std::round(number.get<double>() * factor * 100) / 100;
    }
}

// The quote comes by value, so the caller's sample stays unscaled. The percentage change, the
// volumes and the ratios are left alone, since they do not depend on the price unit.
Json listed(Json quote, const Listing &listing)
{
    quote["symbol"] = listing.symbol;
    quote["shortName"] = quote["longName"] = listing.name;
    quote["currency"] = listing.currency;
    quote["exchange"] = listing.exchange;
    scale(quote,
          {"regularMarketPrice", "regularMarketChange", "regularMarketOpen", "regularMarketPreviousClose",
           "regularMarketDayLow", "regularMarketDayHigh", "fiftyTwoWeekLow", "fiftyTwoWeekHigh"},
          listing.priceScale);
    scale(quote, {"marketCap"}, listing.companyScale);
    return quote;
}

// Same split as in listed(): per-share figures follow the price unit, company totals the major
// currency. Margins, ratios and share counts carry no currency and stay as they are.
Json listedSummary(Json summary, const Listing &listing)
{
    scale(summary["financialData"], {"targetMeanPrice", "targetHighPrice", "targetLowPrice"}, listing.priceScale);
    scale(summary["financialData"], {"totalRevenue", "ebitda"}, listing.companyScale);
    scale(summary["summaryDetail"], {"fiftyDayAverage", "twoHundredDayAverage", "dividendRate"}, listing.priceScale);
    scale(summary["defaultKeyStatistics"], {"trailingEps", "forwardEps"}, listing.priceScale);
    scale(summary["defaultKeyStatistics"], {"enterpriseValue"}, listing.companyScale);
    return summary;
}

Json listedChart(Json points, const Listing &listing)
{
    for (Json &point : points) {
        // Gaps are null and have to remain so; get<double> would throw on them.
        if (point["c"].is_number())
            point["c"] = std::round(point["c"].get<double>() * listing.priceScale * 100) / 100;
    }
    return points;
}

// A complete application window on fake facilities with one quote opened. The constructor leaves
// the requests pending, so that a scene can choose its answers with answerAll() or single reply()
// calls, then run the event loop and save the window.
struct QuoteScene
{
    explicit QuoteScene(QSize size, const Listing &shown = kApple)
        : listing(shown)
    {
        // The clock is set before the frame is built, so nothing in the frame can read another
        // time; the sample times are counted back from the same moment.
        fakes.clock.setNow(kNow);
        appFrame = new frame::AppFrame(fakes.facilities);
        window = std::make_unique<app::MainWindow>(host::buildHostConfig().window, appFrame);
        window->resize(size);
        // Set before show(), so the window is laid out and handles events as a visible one without
        // appearing on the desktop.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        appFrame->openQuote(QString::fromLatin1(listing.symbol));
        test::drainEvents();
        settleNavigation();
    }

    // No entry stands for a quote: the one that did fades out over 150 ms, and a scene taken
    // sooner would catch it halfway.
    void settleNavigation()
    {
        // Home is the entry that was lit before the quote was opened. The wait is limited to 1000
        // ms and its outcome is not checked, so a fade that does not end shows in the picture
        // instead of stopping the run.
        const frame::NavButton *markets = appFrame->sidebar()->entry(frame::Route::Home);
        test::waitUntil([markets] { return markets->backgroundColor().alpha() == 0; }, 1000);
    }

    // Answers the pending requests that match the fragment. If none matches, nothing happens and
    // no error is raised, so run the event loop first when a request is sent from a queued event.
    void reply(const QString &part, int status, const Json &body)
    {
        for (int index : fakes.http.pendingMatching(part))
            fakes.http.respond(index, status, QByteArray::fromStdString(service::compactJson(body)));
    }

    // Gives the successful answer to the requests for chart, summary, news and quote, with the
    // sample adapted to the scene's listing. The closing drain lets the view take the data in
    // before a picture is taken.
    void answerAll()
    {
        const qint64 now = kNow / 1000;
        reply(QStringLiteral("/chart?"), 200, {{"points", listedChart(sampleChart(now), listing)}});
        reply(QStringLiteral("/summary"), 200, {{"summary", listedSummary(sampleSummary(), listing)}});
        reply(QStringLiteral("/api/news"), 200, {{"items", sampleNews(now)}});
        // The fragment includes the symbol, so a batch request starting with another symbol is not
        // given this quote. Json::array makes the single quote a list of one.
        reply(u"/api/quote/batch?symbols=" + QString::fromLatin1(listing.symbol), 200,
              {{"quotes", Json::array({listed(sampleQuote(), listing)})}});
        test::drainEvents();
    }

    // Null when the current view is not a quote view. The scenes use the result unchecked, so a
    // quote must be open when they call it.
    views::QuoteView *view() const { return qobject_cast<views::QuoteView *>(appFrame->currentView()); }

    Listing listing;
    // Declared before the window, hence destroyed after it: the frame inside the window works with
    // these facilities until it is gone.
    test::FakeFacilities fakes;
    // Not deleted here; the frame is handed to the window in the constructor and must not be used
    // after the window is gone.
    frame::AppFrame *appFrame;
    std::unique_ptr<app::MainWindow> window;
};

void quoteAt(Gallery &gallery, const QString &name, QSize size, bool hover, const Listing &listing = kApple)
{
    // A fresh scene for each picture, so no hover, range or answer carries over from the one
    // before.
    QuoteScene scene(size, listing);
    scene.answerAll();
    if (hover) {
        ui::PriceChart *chart = scene.view()->chart();
        // Chart coordinates, two thirds across. The width is read after the answers have been
        // handled, so the point fits the final layout.
        const QPointF at(chart->width() * 2 / 3, 120);
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &move);
    }
    gallery.save(name, scene.window.get());
}

// The whole view at its full height, to see what lies below the fold.
void wholeQuote(Gallery &gallery, const QString &name, int windowWidth, bool failing, const Listing &listing = kApple)
{
    // The height of 800 is only a start: the view must first be laid out at this width before its
    // full height can be measured.
    QuoteScene scene({windowWidth, 800}, listing);
    if (failing) {
        // No quote (the service could not answer), no summary, no news, no chart points.
        scene.reply(QStringLiteral("/chart?"), 503, {{"error", "unavailable"}});
        // The summary and the news succeed with nothing in them, while chart and quote fail with
        // 503, so one picture holds both kinds of missing data.
        scene.reply(QStringLiteral("/summary"), 200, {{"summary", nullptr}});
        scene.reply(QStringLiteral("/api/news"), 200, {{"items", Json::array()}});
        // The symbol is written out, so the failing variant works only with the default listing;
        // for another one this would match no request.
        scene.reply(QStringLiteral("/api/quote/batch?symbols=AAPL"), 503, {{"error", "unavailable"}});
        test::drainEvents();
    } else {
        scene.answerAll();
    }
    // The window grows to the view's height, so the layout stays the one of this window width.
    QWidget *view = scene.view();
    // The height taken up by everything around the scroll area. If the window is 800 high and the
    // viewport 740, extra is 60, and a view needing 1900 gets a window of 1960.
    const int extra = scene.window->height()
        - scene.appFrame->findChild<QScrollArea *>(QStringLiteral("content"))->viewport()->height();
    // Wrapped text gets taller as the width shrinks, which sizeHint() does not take into account,
    // so the layout is asked for its height at the actual width whenever it can tell.
    const int height = view->layout()->hasHeightForWidth() ? view->layout()->totalHeightForWidth(view->width())
                                                           : view->sizeHint().height();
    scene.window->resize(windowWidth, height + std::max(0, extra));
    // Lets the resize and the new layout take effect before the picture.
    test::drainEvents();
    gallery.save(name, scene.window.get());
}

// A symbol the service does not know: the notice with the search's matches for it, the button off.
void unknownQuote(Gallery &gallery, const QString &name)
{
    // The scene opens AAPL first and leaves it unanswered. The replies below name APPL in their
    // fragments, so they do not touch the requests of the first symbol.
    QuoteScene scene({1280, 800});
    scene.appFrame->openQuote(QStringLiteral("APPL"));
    test::drainEvents();
    scene.reply(QStringLiteral("/api/quote/APPL/chart?"), 404, {{"error", "no such symbol"}});
    scene.reply(QStringLiteral("/api/quote/APPL/summary"), 404, {{"error", "no such symbol"}});
    scene.reply(QStringLiteral("/api/news?q=APPL"), 200, {{"items", Json::array()}});
    // A successful answer without quotes, as opposed to the 503 in wholeQuote: the service works
    // but has nothing for this symbol.
    scene.reply(QStringLiteral("/api/quote/batch?symbols=APPL"), 200, {{"quotes", Json::array()}});
    test::drainEvents();
    // Comes after a drain because reply() reaches only requests already sent. The third match has
    // a longname but neither shortname nor exchange, which covers incomplete results.
    scene.reply(QStringLiteral("/api/search?q=APPL"), 200,
                {{"results",
                  Json::array({{{"symbol", "AAPL"}, {"shortname", "Apple Inc."}, {"exchange", "NMS"}},
                               {{"symbol", "APLE"}, {"shortname", "Apple Hospitality REIT, Inc."}, {"exchange", "NYQ"}},
                               {{"symbol", "APP"}, {"longname", "AppLovin Corporation"}}})}});
    test::drainEvents();
    gallery.save(name, scene.window.get());
}

// The chart compared with the three benchmarks, each line its own colour, the crosshair reading
// every one of them.
void comparedQuote(Gallery &gallery, const QString &name)
{
    QuoteScene scene({1280, 800});
    scene.answerAll();
    const qint64 now = kNow / 1000;
    // The button is found by the plain symbol, the request by its path, where the caret is encoded
    // as %5E. Different seeds keep the three lines from lying on top of each other.
    const struct
    {
        const char *symbol;
        const char *path;
        quint32 seed;
        double last;
    } benchmarks[] = {{"^GSPC", "/api/quote/%5EGSPC/chart?", 7, 6050},
                      {"^IXIC", "/api/quote/%5EIXIC/chart?", 11, 19700},
                      {"^DJI", "/api/quote/%5EDJI/chart?", 19, 44100}};
    for (const auto &benchmark : benchmarks) {
        auto *preset =
            scene.view()->findChild<QAbstractButton *>(u"comparePreset:" + QString::fromLatin1(benchmark.symbol));
        // The click has to be followed by a drain before the reply, so that the request for this
        // benchmark is pending when it is answered.
        preset->click();
        test::drainEvents();
        // Index-sized walks move less in percent: the steps are scaled up to look like an index.
        Json points = sampleChart(now, benchmark.seed, 720, 3600, 228.52);
        // One factor for all closes keeps their percentage moves and brings the end to the index
        // level: 228.52 * 6050 / 228.52 = 6050. Gaps stay null.
        for (Json &point : points) {
            if (point["c"].is_number())
                point["c"] = std::round((point["c"].get<double>() * benchmark.last / 228.52) * 100) / 100;
        }
        scene.reply(QString::fromLatin1(benchmark.path), 200, {{"points", points}});
        test::drainEvents();
    }
    ui::PriceChart *chart = scene.view()->chart();
    const QPointF at(chart->width() * 3 / 5, 140);
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    gallery.save(name, scene.window.get());
}

// A year of daily closes with the 20-, 50- and 200-point averages on.
void averagesQuote(Gallery &gallery, const QString &name)
{
    QuoteScene scene({1280, 800});
    scene.answerAll();
    // The averages are switched on first; the range comes last, and its new request is answered
    // below.
    for (const char *button : {"average:20", "average:50", "average:200", "range:1y"}) {
        scene.view()->findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
        test::drainEvents();
    }
    // With 252 points there are 252 - 200 + 1 = 53 full windows for the longest average, so it
    // covers only the right part of the chart. A shorter series could leave it nothing to draw.
    scene.reply(QStringLiteral("/chart?range=1y"), 200, {{"points", sampleChart(kNow / 1000, 99, 252, 86400)}});
    test::drainEvents();
    gallery.save(name, scene.window.get());
}

// Five New York sessions every 15 minutes on trading time: nights and the weekend closed up, a
// separator and the date at each new day, times in New York's clock.
void tradingTimeQuote(Gallery &gallery, const QString &name)
{
    QuoteScene scene({1280, 800});
    // The constructor has already opened a quote by now, so the scene goes to Home and opens the
    // quote again, and the picture is of a view opened with the setting in the store.
    scene.fakes.store.values[QString::fromUtf16(state::kSettingsKey)] = QStringLiteral(R"({"chartTimes":"exchange"})");
    scene.appFrame->goTo(frame::Route::Home);
    test::drainEvents();
    scene.appFrame->openQuote(QStringLiteral("AAPL"));
    test::drainEvents();
    // Going to Home lit its entry again, so the fade has to be waited for a second time.
    scene.settleNavigation();
    scene.answerAll();
    scene.view()->findChild<QAbstractButton *>(QStringLiteral("range:5d"))->click();
    test::drainEvents();
    // kNow is a Tuesday in the session: the sessions from the Wednesday before to today's so far.
    const qint64 today = kNow / 1000 / 86400 * 86400;
    // Only the closes of this walk are used; its times, which run on through nights and weekends,
    // are replaced below.
    const Json walk = sampleChart(kNow / 1000, 5, 26 * 5, 900);
    Json points = Json::array();
    int i = 0;
    for (const qint64 day : {today - 6 * 86400, today - 5 * 86400, today - 4 * 86400, today - 86400, today}) {
        // A session starts at 52'200 s, 14:30 UTC or 9:30 in New York's winter time, and has 26
        // quarter hours. Today stops before 15:46:40, so k runs from 0 to 5. That makes 4 * 26 + 6
        // = 110 points, within the 130 of the walk; i runs on across days, so prices continue from
        // one session to the next.
        for (int k = 0; k < 26 && day + 52'200 + k * 900 < kNow / 1000; ++k, ++i)
            points.push_back({{"t", day + 52'200 + k * 900}, {"c", walk[std::size_t(i)]["c"]}});
    }
    scene.reply(QStringLiteral("/chart?range=5d"), 200, {{"points", points}});
    test::drainEvents();
    ui::PriceChart *chart = scene.view()->chart();
    const QPointF at(chart->width() * 2 / 5, 140);
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    gallery.save(name, scene.window.get());
}

// Scenes share no state, so their order here is free. The names become part of the saved pictures'
// names, and the theme group runs this group again under a prefix.
const Registration quote("quote", [](Gallery &gallery) {
    quoteAt(gallery, QStringLiteral("quote-1280x800"), {1280, 800}, false);
    quoteAt(gallery, QStringLiteral("quote-960x600"), {960, 600}, false);
    quoteAt(gallery, QStringLiteral("quote-hover-1280x800"), {1280, 800}, true);
    wholeQuote(gallery, QStringLiteral("quote-whole-1280"), 1280, false);
    wholeQuote(gallery, QStringLiteral("quote-whole-960"), 960, false);
    wholeQuote(gallery, QStringLiteral("quote-failures-1280"), 1280, true);
    unknownQuote(gallery, QStringLiteral("quote-unknown-1280x800"));
    // Every amount in the instrument's own currency; pence shown as pounds, crosshair included.
    wholeQuote(gallery, QStringLiteral("quote-euro-whole-1280"), 1280, false, kSap);
    wholeQuote(gallery, QStringLiteral("quote-pence-whole-1280"), 1280, false, kShell);
    quoteAt(gallery, QStringLiteral("quote-pence-hover-1280x800"), {1280, 800}, true, kShell);
    comparedQuote(gallery, QStringLiteral("quote-compare-hover-1280x800"));
    averagesQuote(gallery, QStringLiteral("quote-averages-1y-1280x800"));
    tradingTimeQuote(gallery, QStringLiteral("quote-5d-trading-time-1280x800"));
});

} // namespace

} // namespace veltroa::screenshots
