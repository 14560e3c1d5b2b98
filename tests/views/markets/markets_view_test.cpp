// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/change_text.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/markets/group_panel.h"
#include "views/markets/heat_grid.h"
#include "views/markets/index_strip.h"
#include "views/markets/live_dot.h"
#include "views/markets/market_groups.h"
#include "views/markets/markets_view.h"
#include "views/markets/movers_table.h"
#include "views/markets/snapshot_list.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using frame::Route;
using service::Json;
using ui::PaletteRole;

namespace {

// Initialising this constant registers the theme environment before RUN_ALL_TESTS is called, as
// GoogleTest requires, so its set-up comes before the first test of the program. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);
using test::role;

// The defaults make a rising quote, which an index tile shows as "+1.50 (+0.75%)". There is no
// currency member; tests that need one, or need a member missing or null, write the object out
// themselves.
Json quote(const QString &symbol, double price, double change = 1.5, double percent = 0.75)
{
    return Json{{"symbol", service::toUtf8String(symbol)},
                {"regularMarketPrice", price},
                {"regularMarketChange", change},
                {"regularMarketChangePercent", percent}};
}

// A quote for every instrument of the view, priced 100 + its position.
Json allQuotes(const QStringList &except = {})
{
    // Starting from an explicit array keeps the result an array even when each symbol has been
    // left out.
    Json quotes = Json::array();
    for (qsizetype i = 0; i < views::marketSymbols().size(); ++i) {
        // The price comes from the position in the full symbol list, not in the result, so leaving
        // a symbol out does not shift the others: without ^VIX, ^GSPC is still 100 and ^IXIC still
        // 101.
        if (!except.contains(views::marketSymbols()[i]))
            quotes.push_back(quote(views::marketSymbols()[i], 100.0 + double(i)));
    }
    return quotes;
}

// Headline i has the uuid "story-i", which is how a test tells which article a click opened. The
// items were published 300 s before 1'765'000'000 s, the time the fixture's clock starts at, so a
// row shows an age of "5m ago".
Json newsItems(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back({{"uuid", "story-" + std::to_string(i)},
                         {"title", "Headline " + std::to_string(i)},
                         {"publisher", "Wire"},
                         {"providerPublishTime", 1'765'000'000 - 300}});
    }
    return items;
}

// Brings the view to what the user sees once its first frame has been painted.
void paintFirstFrame(QWidget *window)
{
    // Grabbing renders the window into a pixmap and so paints it although it is not on screen. The
    // events are drained afterwards because the view builds its lower rows only once a first frame
    // has been painted; until then panels such as newsPanel can be absent.
    window->grab();
    test::drainEvents();
}

// The real frame at home, as the user sees it at start, over fake facilities.
class MarketsViewTest : public ::testing::Test
{
protected:
    // Leaves each test with a home view that is complete and whose first requests are still
    // unanswered, so a test chooses which of them to answer, fail or leave open.
    MarketsViewTest()
    {
        // With this attribute, show() gives the frame its layout and makes isVisible() true
        // without putting a window on the display. It has to be set before show().
        appFrame.setAttribute(Qt::WA_DontShowOnScreen);
        appFrame.resize(1280, 800);
        appFrame.show();
        paintFirstFrame(&appFrame);
    }

    // Looked up afresh at each call, because going to another page and back replaces the view; a
    // pointer kept across goTo() would be left pointing at a destroyed widget. The cast gives null
    // while another page is current, so the helpers built on this need the home page.
    views::MarketsView *view() const { return qobject_cast<views::MarketsView *>(appFrame.currentView()); }

    // Finds a named widget anywhere below the current view. The failure recorded for a missing one
    // is not fatal and null is returned, so callers have to ask for a name that exists at that
    // moment.
    template <typename T>
    T *find(const QString &name) const
    {
        T *widget = view()->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // The painted grid that shows a symbol, and the symbol's cell in it.
    template <typename Grid>
    std::pair<Grid *, int> cellOf(const QString &symbol) const
    {
        // The same symbol can be in grids of different types: ^GSPC is in the index strip and in a
        // snapshot, BTC-USD in the crypto group and in a snapshot. The grid type given by the
        // caller settles which is meant; among grids of one type the first that knows the symbol
        // wins.
        for (Grid *grid : view()->findChildren<Grid *>()) {
            if (const int index = grid->indexOf(symbol); index >= 0)
                return {grid, index};
        }
        // ADD_FAILURE is used because the fatal assertions return without a value and so cannot
        // stand in a function that returns one.
        ADD_FAILURE() << "no cell for " << symbol.toStdString();
        return {nullptr, -1};
    }
    std::pair<views::IndexStrip *, int> tile(const QString &symbol) const { return cellOf<views::IndexStrip>(symbol); }
    std::pair<views::GroupGrid *, int> groupCell(const QString &symbol) const
    {
        // Four grids share this type, one each for treasuries, currencies, commodities and crypto,
        // so the symbol also decides which of the four comes back.
        return cellOf<views::GroupGrid>(symbol);
    }
    std::pair<views::HeatGrid *, int> heatCell(const QString &symbol) const { return cellOf<views::HeatGrid>(symbol); }
    std::pair<views::SnapshotList *, int> snapshotRow(const QString &symbol) const
    {
        return cellOf<views::SnapshotList>(symbol);
    }
    QString tilePrice(const QString &symbol) const
    {
        const auto [strip, index] = tile(symbol);
        return strip->priceText(index);
    }
    QList<views::MoversTable *> movers() const { return view()->findChildren<views::MoversTable *>(); }

    // Where a cell is on the window.
    template <typename Grid>
    QRect onWindow(const std::pair<Grid *, int> &cell) const
    {
        // cellRect() is in the grid's own coordinates. Mapping its corner to the window lets cells
        // of different grids be compared, and the size carries over because the mapping only
        // shifts.
        const QRect rect = cell.first->cellRect(cell.second);
        return {cell.first->mapTo(cell.first->window(), rect.topLeft()), rect.size()};
    }

    // What a screen reader hears for a cell.
    template <typename Grid>
    QString spoken(const std::pair<Grid *, int> &cell) const
    {
        // Cells are not widgets, so their names are reached through the grid's accessible
        // interface, whose child numbers are the cell indices. A missing grid or child gives an
        // empty string, which fails the caller's comparison instead of crashing the test.
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(cell.first);
        QAccessibleInterface *child = grid ? grid->child(cell.second) : nullptr;
        return child ? child->text(QAccessible::Name) : QString();
    }

    // The one request not answered yet whose URL holds `part`.
    int pending(const QString &part) const
    {
        // The result is an index into the fake's list of requests, as respond() and fail() take
        // it. None or several matches are a failure: with none the result is -1, with several it
        // is the first, so `part` has to be specific enough to single out one request.
        const QList<int> found = fakes.http.pendingMatching(part);
        EXPECT_EQ(found.size(), 1) << part.toStdString();
        return found.isEmpty() ? -1 : found.first();
    }

    void answer(const QString &part, const Json &body)
    {
        // Answers with status 200 and then drains the events, so that the view has taken the
        // answer in by the time this returns and the test can check it on the next line.
        const int index = pending(part);
        if (index >= 0)
            fakes.http.respond(index, 200, QByteArray::fromStdString(service::compactJson(body)));
        test::drainEvents();
    }
    void answerQuotes(const Json &quotes) { answer(QStringLiteral("/api/quote/batch"), {{"quotes", quotes}}); }
    void answerMovers(const QString &type, const Json &items)
    {
        // The three movers lists are separate requests that differ in their type, so the type is
        // part of the match; "/api/movers" alone would find up to three.
        answer(u"/api/movers?type=" + type, {{"items", items}});
    }
    // Every request still out, answered with nothing.
    void answerOpenRequests()
    {
        // One body serves quotes, movers and news alike, as it has both an empty "quotes" and an
        // empty "items" array.
        for (const int index : fakes.http.pendingMatching(QStringLiteral("/api/")))
            fakes.http.respond(index, 200, R"({"quotes":[],"items":[]})");
        test::drainEvents();
    }

    // Counts requests from the start of the test, answered or not, unlike pending(), which sees
    // only the open ones. The refresh tests need this total to tell a new request from an old one.
    int requestCount(const QString &part) const
    {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [&](const auto &request) { return request.request.url.contains(part); }));
    }

    // The point (-1, -1) stands for "no point given" and clicks the middle of the widget. It lies
    // outside the widget, so it cannot be mistaken for a position a test would want.
    void click(QWidget *widget, QPoint at = {-1, -1})
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at == QPoint(-1, -1) ? widget->rect().center() : at);
        test::drainEvents();
    }
    template <typename Grid>
    void click(const std::pair<Grid *, int> &cell)
    {
        // The click goes to the grid at the middle of the cell, and the grid itself has to work
        // out which cell was hit, as it does for a user.
        click(cell.first, cell.first->cellRect(cell.second).center());
    }

    // Declared before appFrame on purpose: the frame is built from these facilities, and members
    // are destroyed in reverse order, so the fakes outlive the frame that uses them.
    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

// The constructor has already shown and painted the frame, so the requests are there to be read
// without any clock advance.
TEST_F(MarketsViewTest, StartsWithOneBatchOfAllSymbolsThenMoversThenHeadlines)
{
    QStringList urls;
    for (const auto &request : fakes.http.requests) {
        if (request.request.url.contains(u"/api/"))
            urls << request.request.url;
    }
    const QString base = QStringLiteral("https://veltroa.app/api/");
    // Fatal, because the lines below index the list up to urls[4]. Five is one batch, three movers
    // lists and one news request.
    ASSERT_EQ(urls.size(), 5);
    // The order of the symbols is part of the check, since the whole URL is compared. In it ^ is
    // written %5E and = is written %3D, while the commas between symbols stay as they are. The
    // groups hold 8 indices, 6 commodities, 6 currencies, 4 treasuries, 4 crypto and 11 sectors,
    // 39 symbols in one request.
    EXPECT_EQ(urls[0],
              base
                  + u"quote/batch?symbols=%5EGSPC,%5EIXIC,%5EDJI,%5ERUT,%5EVIX,%5EFTSE,%5EN225,%5EHSI,"
                    u"CL%3DF,BZ%3DF,NG%3DF,GC%3DF,SI%3DF,HG%3DF,"
                    u"DX-Y.NYB,EURUSD%3DX,USDJPY%3DX,GBPUSD%3DX,USDCAD%3DX,AUDUSD%3DX,"
                    u"%5EIRX,%5EFVX,%5ETNX,%5ETYX,BTC-USD,ETH-USD,SOL-USD,DOGE-USD,"
                    u"XLK,XLF,XLV,XLE,XLI,XLY,XLP,XLU,XLB,XLRE,XLC");
    EXPECT_EQ(urls[1], base + u"movers?type=day_gainers&count=10");
    EXPECT_EQ(urls[2], base + u"movers?type=day_losers&count=10");
    EXPECT_EQ(urls[3], base + u"movers?type=most_actives&count=10");
    EXPECT_EQ(urls[4], base + u"news?q=stock%20market&limit=12");
}

// Labels have to be right from the start, since they come from the instrument lists and not from
// an answer; prices and changes have to show the placeholder rather than a zero or an empty text.
TEST_F(MarketsViewTest, BeforeAnyAnswerEveryValueIsAPlaceholder)
{
    for (const views::MarketInstrument &instrument : views::indexGroup()) {
        const auto [strip, index] = tile(instrument.symbol);
        EXPECT_EQ(strip->label(index), instrument.label);
        EXPECT_EQ(strip->priceText(index), ui::MissingValue);
        EXPECT_EQ(strip->change(index).text(), ui::MissingValue);
    }
    for (const auto *group :
         {&views::treasuryGroup(), &views::currencyGroup(), &views::commodityGroup(), &views::cryptoGroup()}) {
        for (const views::MarketInstrument &instrument : *group) {
            const auto [grid, index] = groupCell(instrument.symbol);
            EXPECT_EQ(grid->priceText(index), ui::MissingValue);
            EXPECT_EQ(grid->changeText(index), ui::MissingValue);
        }
    }
    for (const views::MarketInstrument &instrument : views::sectorGroup()) {
        const auto [grid, index] = heatCell(instrument.symbol);
        EXPECT_EQ(grid->cell(index).label, instrument.label);
        EXPECT_EQ(grid->valueText(index), ui::MissingValue);
    }
    const auto [snapshot, gspc] = snapshotRow(QStringLiteral("^GSPC"));
    EXPECT_EQ(snapshot->priceText(gspc), ui::MissingValue);
    ASSERT_EQ(movers().size(), 3);
    for (const views::MoversTable *table : movers()) {
        // A list still waiting for its answer looks the same as one whose request failed: the
        // unavailable text, a count of 0 and no rows.
        EXPECT_TRUE(table->showsUnavailable());
        EXPECT_EQ(table->countText(), u"0");
        EXPECT_EQ(table->list()->rowCount(), 0);
    }
    EXPECT_TRUE(find<QLabel>(QStringLiteral("newsUnavailable"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("newsUnavailable"))->text(), u"News unavailable.");
    // Nothing has come yet: nothing claims to be live.
    EXPECT_EQ(find<QLabel>(QStringLiteral("liveLabel"))->text(), u"Connecting…");
    EXPECT_FALSE(find<views::LiveDot>(QStringLiteral("liveDot"))->isLive());
    // The count is that of the instruments in the view, 8 + 6 + 6 + 4 + 4 + 11 = 39, and does not
    // wait for quotes to arrive.
    EXPECT_EQ(find<QLabel>(QStringLiteral("symbolCount"))->text(), u"39 symbols");
}

TEST_F(MarketsViewTest, ABatchWithoutVixBlanksOnlyThatTile)
{
    // ^VIX is absent from the answer altogether, not sent with null members. The loop then checks
    // both sides: this tile is blank and the other seven have prices.
    answerQuotes(allQuotes({QStringLiteral("^VIX")}));
    for (const views::MarketInstrument &instrument : views::indexGroup()) {
        const auto [strip, index] = tile(instrument.symbol);
        if (instrument.symbol == u"^VIX") {
            EXPECT_EQ(strip->priceText(index), ui::MissingValue);
            EXPECT_EQ(strip->change(index).text(), ui::MissingValue);
        } else {
            EXPECT_NE(strip->priceText(index), ui::MissingValue) << instrument.symbol.toStdString();
        }
    }
    const auto [strip, gspc] = tile(QStringLiteral("^GSPC"));
    // ^GSPC is at position 0 of the symbol list, so allQuotes() prices it 100 + 0; ^IXIC below is
    // at position 1 and gets 101.
    EXPECT_EQ(strip->priceText(gspc), u"100.00") << "an index level, not an amount";
    EXPECT_EQ(strip->change(gspc).text(), u"+1.50 (+0.75%)");
    const auto [snapshot, ixic] = snapshotRow(QStringLiteral("^IXIC"));
    EXPECT_EQ(snapshot->priceText(ixic), u"101.00");
}

// A failed refresh keeps every figure: the badge says the feed is reconnecting, and once the
// figures are older than two refreshes they are muted and tell their time.
TEST_F(MarketsViewTest, AFailedRefreshKeepsEveryPriceAndSaysSo)
{
    // The first answer arrives before the clock has moved, so the ages of the figures in this test
    // are simply the sum of the advances that follow.
    answerQuotes(allQuotes());
    ASSERT_EQ(tilePrice(QStringLiteral("^GSPC")), u"100.00");
    auto *badge = find<QLabel>(QStringLiteral("liveLabel"));
    EXPECT_EQ(badge->text(), u"Live");
    EXPECT_TRUE(find<views::LiveDot>(QStringLiteral("liveDot"))->isLive());

    // One refresh interval passes, so the second batch goes out; pending() would report a failure
    // if it had not. That is the request which then fails.
    fakes.clock.advance(30'000);
    fakes.http.fail(pending(QStringLiteral("/api/quote/batch")), QStringLiteral("connection refused"));
    test::drainEvents();
    EXPECT_TRUE(badge->text().startsWith(u"Reconnecting… · as of ")) << badge->text().toStdString();
    EXPECT_FALSE(find<views::LiveDot>(QStringLiteral("liveDot"))->isLive());
    // These grids are kept in variables and checked again further down. That works because the
    // test never leaves the page, so the view and its grids stay the same objects.
    const auto [group, tnx] = groupCell(QStringLiteral("^TNX"));
    const auto [sectors, xlk] = heatCell(QStringLiteral("XLK"));
    const auto [snapshot, btc] = snapshotRow(QStringLiteral("BTC-USD"));
    EXPECT_EQ(tilePrice(QStringLiteral("^GSPC")), u"100.00");
    EXPECT_NE(group->priceText(tnx), ui::MissingValue);
    EXPECT_EQ(sectors->valueText(xlk), u"+0.75%");
    EXPECT_NE(snapshot->priceText(btc), ui::MissingValue);
    // The figures are 30 s old here, one refresh interval. The badge already says that the feed is
    // reconnecting, but the grids do not count as stale yet.
    EXPECT_FALSE(sectors->staleAsOf());

    // The retry, 10 s on, fails too: the figures are now 40 s old, older than two refreshes.
    fakes.clock.advance(10'000);
    fakes.http.fail(pending(QStringLiteral("/api/quote/batch")), QStringLiteral("connection refused"));
    test::drainEvents();
    // This brings the age of the figures to 30 + 10 + 21 = 61 s, just past two refreshes of 30 s,
    // and only now are the grids expected to report a stale time. Another retry has to be out by
    // this point, since pending() looks for it.
    fakes.clock.advance(21'000);
    fakes.http.fail(pending(QStringLiteral("/api/quote/batch")), QStringLiteral("connection refused"));
    test::drainEvents();
    // The three grids have different types, so the list is spelled out with their common base
    // class; the compiler could not deduce one element type from the pointers themselves.
    for (const views::CellGrid *grid : std::initializer_list<const views::CellGrid *>{sectors, group, snapshot}) {
        ASSERT_TRUE(grid->staleAsOf().has_value());
        EXPECT_EQ(grid->toolTip(), u"As of " + *grid->staleAsOf());
    }
    EXPECT_EQ(tilePrice(QStringLiteral("^GSPC")), u"100.00");

    // Long enough for the next retry to be out, which answerQuotes() needs. One good answer is
    // enough to bring the badge back to "Live" and to take the stale mark off the grids.
    fakes.clock.advance(40'000);
    answerQuotes(allQuotes());
    EXPECT_EQ(badge->text(), u"Live");
    EXPECT_FALSE(sectors->staleAsOf());
}

TEST_F(MarketsViewTest, RefreshesQuotesEvery30sMoversEvery120sAndHeadlinesOnce)
{
    const QString batch = QStringLiteral("/api/quote/batch");
    // The first requests are answered before the clock moves, because a refresh is skipped while
    // the previous request of its kind is open and the counts below would then stay where they
    // are.
    answerOpenRequests();
    // One millisecond short of the interval, and then exactly on it, which pins the period to 30 s
    // from both sides.
    fakes.clock.advance(29'999);
    EXPECT_EQ(requestCount(batch), 1);
    fakes.clock.advance(1);
    EXPECT_EQ(requestCount(batch), 2);
    EXPECT_EQ(requestCount(QStringLiteral("/api/movers")), 3);
    // Three more ticks bring the time to 30 + 3 × 30 = 120 s. That makes 1 + 1 + 3 = 5 batches and
    // one more round of movers, 3 + 3 = 6 requests, while news stays at its first. Each round
    // answers first, so that no tick is held back.
    for (int tick = 0; tick < 3; ++tick) {
        answerOpenRequests();
        fakes.clock.advance(30'000);
    }
    EXPECT_EQ(requestCount(batch), 5);
    EXPECT_EQ(requestCount(QStringLiteral("/api/movers")), 6);
    EXPECT_EQ(requestCount(QStringLiteral("/api/news")), 1);
}

// A periodic refresh does not pile up behind a slow service: while the previous request of its kind
// is out, the tick passes without a request.
TEST_F(MarketsViewTest, ARefreshWaitsForThePreviousOneOfItsKind)
{
    const QString batch = QStringLiteral("/api/quote/batch");
    // Three ticks pass, at 30, 60 and 90 s, while the first batch is unanswered, and none of them
    // adds a request. Skipped ticks are not made up for either: after the answer, the next request
    // comes with the next tick, at 120 s.
    fakes.clock.advance(90'000);
    EXPECT_EQ(requestCount(batch), 1);
    answerQuotes(allQuotes());
    fakes.clock.advance(30'000);
    EXPECT_EQ(requestCount(batch), 2);

    // Two of the three movers lists are in; the third keeps the next movers refresh back.
    answerMovers(QStringLiteral("day_gainers"), Json::array());
    answerMovers(QStringLiteral("day_losers"), Json::array());
    // The movers tick at 240 s finds most_actives still open and sends nothing, not even for the
    // two lists that have been answered. Once the third is in, the tick at 360 s asks for all
    // three again, which gives 6.
    fakes.clock.advance(120'000);
    EXPECT_EQ(requestCount(QStringLiteral("/api/movers")), 3);
    answerMovers(QStringLiteral("most_actives"), Json::array());
    fakes.clock.advance(120'000);
    EXPECT_EQ(requestCount(QStringLiteral("/api/movers")), 6);
}

// Refreshing by hand (F5) asks again at once; the answer to the request it overtook changes nothing.
TEST_F(MarketsViewTest, RefreshAsksAgainAndDropsTheAnswersItOvertook)
{
    // The index is taken before the refresh, so that exactly this request can be answered later,
    // whatever has been sent since.
    const int first = pending(QStringLiteral("/api/quote/batch"));
    // Called by name through the meta-object system, so refresh has to stay a slot or an invokable
    // method called exactly that. View and test are in one thread, so the call runs at once and
    // its requests can be counted on the next line.
    QMetaObject::invokeMethod(view(), "refresh");
    // The quotes still out are as fresh as any asked now: no second batch for the same symbols.
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).size(), 1);
    // Movers and news are asked again although their first requests are open: 3 + 3 movers and 1 +
    // 1 news are pending. The overtaken requests stay in the list of the fake.
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/movers")).size(), 6);
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/news")).size(), 2);
    // The original batch still counts, since the refresh did not replace it: its price of 1 has to
    // appear on the tile.
    fakes.http.respond(first, 200, R"({"quotes":[{"symbol":"^GSPC","regularMarketPrice":1}]})");
    test::drainEvents();
    EXPECT_EQ(tilePrice(QStringLiteral("^GSPC")), u"1.00");

    // Once they are in, a refresh asks again at once.
    QMetaObject::invokeMethod(view(), "refresh");
    // pending() demands exactly one open batch, so this line also checks that the second refresh
    // did send a new one once the first had been answered.
    fakes.http.respond(pending(QStringLiteral("/api/quote/batch")), 200,
                       R"({"quotes":[{"symbol":"^GSPC","regularMarketPrice":2}]})");
    test::drainEvents();
    EXPECT_EQ(tilePrice(QStringLiteral("^GSPC")), u"2.00");
}

TEST_F(MarketsViewTest, HeatCellsAreTintedByTheSizeOfTheMove)
{
    // Covers a gain below the full tint, a loss at it and one beyond it, and zero. The rest are
    // three ways to have no change: XLI lacks the member, XLY has it as null and XLP, in the cases
    // below, has no quote at all.
    Json quotes = Json::array({quote(QStringLiteral("XLK"), 1, 1, 1.0), quote(QStringLiteral("XLF"), 1, 1, -2.0),
                               quote(QStringLiteral("XLV"), 1, 1, -3.0), quote(QStringLiteral("XLE"), 1, 1, 0.0),
                               Json{{"symbol", "XLI"}, {"regularMarketPrice", 1}},
                               Json{{"symbol", "XLY"}, {"regularMarketChangePercent", nullptr}}});
    answerQuotes(quotes);

    struct Case
    {
        const char *symbol;
        QRgb tint;
        const char16_t *text;
    };
    // +1 % is the gain colour at 17.5 % over --surface; 2 % and more give the full 35 %.
    const Case cases[] = {
        {"XLK", qRgb(0x14, 0x31, 0x21), u"+1.00%"}, {"XLF", qRgb(0x60, 0x21, 0x2e), u"-2.00%"},
        {"XLV", qRgb(0x60, 0x21, 0x2e), u"-3.00%"}, {"XLE", qRgb(0x11, 0x11, 0x14), u"+0.00%"},
        {"XLI", qRgb(0x11, 0x11, 0x14), u"\u2014"}, {"XLY", qRgb(0x11, 0x11, 0x14), u"\u2014"},
        {"XLP", qRgb(0x11, 0x11, 0x14), u"\u2014"},
    };
    for (const Case &c : cases) {
        const auto [grid, index] = heatCell(QString::fromLatin1(c.symbol));
        const QColor tint = grid->tint(index);
        const QColor expected = QColor::fromRgb(c.tint);
        // The channel differences may add up to 1, because a blend can fall between two values.
        // For XLK, half of the full tint, green is half way between 0x11 and 0x50, that is (17 +
        // 80) / 2 = 48.5, and the table has 0x31, which is 49.
        EXPECT_LE(std::abs(tint.red() - expected.red()) + std::abs(tint.green() - expected.green())
                      + std::abs(tint.blue() - expected.blue()),
                  1)
            << c.symbol << " " << tint.name().toStdString();
        EXPECT_EQ(grid->valueText(index), QString::fromUtf16(c.text)) << c.symbol;
        // What is painted is the tint.
        const QImage image = grid->grab().toImage();
        // The sample lies two pixels in from the cell's corner, where the background shows rather
        // than the centred content or the line between cells. It is compared with the tint the
        // grid reports, without the tolerance used above.
        EXPECT_EQ(image.pixelColor(grid->cellRect(index).topLeft() + QPoint(2, 2)), tint) << c.symbol;
    }
    // The second argument is the size of move that gives the full tint. A move of 5 against 2 is
    // held at the full gain colour, -2 reaches the full loss colour exactly, and NaN, which
    // compares with nothing, falls back to the plain surface.
    EXPECT_EQ(views::heatTint(5.0, 2.0), QColor(0x17, 0x50, 0x2e));
    EXPECT_EQ(views::heatTint(-2.0, 2.0), QColor(0x60, 0x21, 0x2e));
    EXPECT_EQ(views::heatTint(std::nan(""), 2.0), role(PaletteRole::Surface));
}

// Each group has its own way of writing a price: treasuries have three decimals and a percent
// sign, so 4.25 becomes "4.250%"; currencies and crypto have four decimals, so 1.08347 is rounded
// to "1.0835". The crypto group writes no thousands separator and no currency sign.
TEST_F(MarketsViewTest, GroupPricesAreFixedPointRatesOrYields)
{
    answerQuotes(Json::array({quote(QStringLiteral("^TNX"), 4.25), quote(QStringLiteral("EURUSD=X"), 1.08347),
                              quote(QStringLiteral("BTC-USD"), 97000.5),
                              Json{{"symbol", "GC=F"}, {"regularMarketChangePercent", 0.5}}}));
    const auto price = [&](const char *symbol) {
        const auto [grid, index] = groupCell(QString::fromLatin1(symbol));
        return grid->priceText(index);
    };
    EXPECT_EQ(price("^TNX"), u"4.250%");
    EXPECT_EQ(price("EURUSD=X"), u"1.0835");
    EXPECT_EQ(price("BTC-USD"), u"97000.5000");
    // Price and change are judged separately: gold came with a change but no price, so one shows
    // the placeholder and the other its figure.
    EXPECT_EQ(price("GC=F"), ui::MissingValue);
    const auto [grid, gold] = groupCell(QStringLiteral("GC=F"));
    EXPECT_EQ(grid->changeText(gold), u"+0.50%");
}

// A change that is missing (no quote, or no member) keeps the surrounding text colour; one sent as
// null is --flat, like a zero change.
TEST_F(MarketsViewTest, MissingChangesKeepTheTextColourAndNullOnesAreFlat)
{
    // ^IRX and BTC-USD are left out of this batch on purpose: they are the cases with no quote at
    // all. The others have a quote whose change is either absent or null.
    answerQuotes(Json::array({Json{{"symbol", "^TNX"}, {"regularMarketPrice", 4.1}},
                              Json{{"symbol", "^FVX"}, {"regularMarketChangePercent", nullptr}},
                              quote(QStringLiteral("^TYX"), 4.5, 0.1, -0.4),
                              Json{{"symbol", "ETH-USD"}, {"regularMarketChangePercent", nullptr}},
                              Json{{"symbol", "SOL-USD"}, {"regularMarketPrice", 150}}}));
    struct Case
    {
        const char *symbol;
        bool snapshot;
        const char16_t *text;
        PaletteRole color;
    };
    // The text is the same dash whether the change is absent or null, so the colour alone tells
    // the two apart. The flag picks the snapshot list over the group grid, which matters for the
    // crypto symbols, as they are in both.
    const Case cases[] = {
        {"^IRX", false, u"\u2014", PaletteRole::Fg},   {"^TNX", false, u"\u2014", PaletteRole::Fg},
        {"^FVX", false, u"\u2014", PaletteRole::Flat}, {"^TYX", false, u"-0.40%", PaletteRole::Loss},
        {"BTC-USD", true, u"\u2014", PaletteRole::Fg}, {"ETH-USD", true, u"\u2014", PaletteRole::Flat},
        {"SOL-USD", true, u"\u2014", PaletteRole::Fg},
    };
    for (const Case &c : cases) {
        const QString symbol = QString::fromLatin1(c.symbol);
        if (c.snapshot) {
            const auto [list, index] = snapshotRow(symbol);
            EXPECT_EQ(list->changeText(index), QString::fromUtf16(c.text)) << c.symbol;
            EXPECT_EQ(list->changeColor(index), role(c.color)) << c.symbol;
        } else {
            const auto [grid, index] = groupCell(symbol);
            EXPECT_EQ(grid->changeText(index), QString::fromUtf16(c.text)) << c.symbol;
            EXPECT_EQ(grid->changeColor(index), role(c.color)) << c.symbol;
        }
    }
    // A tile's change is a ChangeText's, whose placeholder is always --flat.
    const auto [strip, gspc] = tile(QStringLiteral("^GSPC"));
    EXPECT_EQ(strip->change(gspc).role, PaletteRole::Flat);
}

TEST_F(MarketsViewTest, MoversTablesChangeTogetherOnceAllThreeHaveAnswered)
{
    answerMovers(QStringLiteral("day_gainers"),
                 Json::array({Json{{"symbol", "NVDA"},
                                   {"shortName", "NVIDIA"},
                                   {"regularMarketPrice", 123.456},
                                   {"regularMarketChangePercent", 5}},
                              Json{{"symbol", "ZZZ"}, {"regularMarketChangePercent", nullptr}}}));
    // A failed request counts as an answer. If it did not, one broken list would keep the other
    // two from ever being shown. At this point most_actives is the one still out.
    fakes.http.fail(pending(QStringLiteral("type=day_losers")), QStringLiteral("reset"));
    test::drainEvents();
    ASSERT_EQ(movers().size(), 3);
    EXPECT_TRUE(movers()[0]->showsUnavailable()) << "changed before all three answered";

    answerMovers(QStringLiteral("most_actives"), Json::array({Json{{"symbol", "AAPL"}}}));
    // The tables are indexed in the order gainers, losers, most active. That is the order in which
    // findChildren() returns them, so the tests here depend on the order in which the view creates
    // them.
    const auto *gainers = movers()[0];
    EXPECT_FALSE(gainers->showsUnavailable());
    EXPECT_EQ(gainers->countText(), u"2");
    const views::MoversList *list = gainers->list();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->symbol(0), u"NVDA");
    EXPECT_EQ(list->name(0), u"NVIDIA");
    // A price in this list has a currency sign and two decimals, so 123.456 is rounded to
    // "$123.46". The second row was sent without a name or price: the name stays empty, while the
    // price shows the placeholder.
    EXPECT_EQ(list->lastText(0), u"$123.46");
    EXPECT_EQ(list->changeText(0), u"+5.00%");
    EXPECT_EQ(list->changeColor(0), role(PaletteRole::Gain));
    EXPECT_EQ(list->name(1), QString());
    EXPECT_EQ(list->lastText(1), ui::MissingValue);
    // ZZZ sent its change as null and is flat; AAPL, checked further down, has no such member and
    // keeps the text colour, as in the group grids.
    EXPECT_EQ(list->changeColor(1), role(PaletteRole::Flat));

    // The list whose request failed keeps its unavailable text and its count of 0 when the other
    // two change.
    EXPECT_TRUE(movers()[1]->showsUnavailable());
    EXPECT_EQ(movers()[1]->countText(), u"0");
    EXPECT_EQ(movers()[2]->countText(), u"1");
    EXPECT_EQ(movers()[2]->list()->changeColor(0), role(PaletteRole::Fg));
}

// Rows that arrive once the view is on screen make it taller; nothing is squeezed into the height
// it had before.
TEST_F(MarketsViewTest, AnswersOnScreenMakeTheViewAsTallAsItsRows)
{
    // Measured while the movers lists have no rows, so the growth checked below comes from the
    // rows that arrive.
    const int before = view()->height();
    Json items = Json::array();
    for (int i = 0; i < 10; ++i)
        items.push_back({{"symbol", "S" + std::to_string(i)}, {"regularMarketPrice", 1.0 + i}});
    // The three lists get the same ten rows. They are answered before the events are drained, so
    // the view is measured only after the tables have changed.
    for (const int index : fakes.http.pendingMatching(QStringLiteral("/api/movers")))
        fakes.http.respond(index, 200, QByteArray::fromStdString(service::compactJson({{"items", items}})));
    test::drainEvents();
    for (const views::MoversTable *table : movers())
        EXPECT_EQ(table->list()->height(), table->list()->sizeHint().height());
    EXPECT_GT(view()->height(), before);
    EXPECT_GE(view()->height(), view()->sizeHint().height());
    // Headlines can wrap, so the height they need depends on the width; that is why
    // heightForWidth() is the measure here and sizeHint() was above.
    answer(QStringLiteral("/api/news"), {{"items", newsItems(10)}});
    EXPECT_GE(view()->height(), view()->heightForWidth(view()->width()));
}

TEST_F(MarketsViewTest, TwelveHeadlinesGiveTenRowsThatOpenTheirArticle)
{
    // Two items more than the view shows, so the limit of ten rows is put to the test and not just
    // met.
    answer(QStringLiteral("/api/news"), {{"items", newsItems(12)}});
    const QList<views::HeadlineRow *> rows = view()->findChildren<views::HeadlineRow *>();
    ASSERT_EQ(rows.size(), 10);
    // findChild() is called directly, because find() records a failure when the widget is missing,
    // and missing is what is expected here.
    EXPECT_TRUE(view()->findChild<QLabel *>(QStringLiteral("newsUnavailable")) == nullptr);
    EXPECT_EQ(rows[0]->titleText(), u"Headline 0");
    EXPECT_EQ(rows[0]->publisherText(), u"Wire");
    EXPECT_EQ(rows[0]->ageText(), u"5m ago");

    // The fourth row belongs to the item with uuid "story-3", and the frame has to open that
    // article and not merely the news page.
    click(rows[3]);
    EXPECT_EQ(appFrame.route(), Route::NewsArticle);
    EXPECT_EQ(appFrame.article(), QStringLiteral("story-3"));
}

TEST_F(MarketsViewTest, HeadlinesWithoutPublisherOrTitleShowPlaceholders)
{
    // The first title holds markup, which has to appear as written and not be rendered as bold
    // text. The second item has nothing but its uuid and still gets a row.
    answer(QStringLiteral("/api/news"),
           {{"items", Json::array({Json{{"uuid", "a"}, {"title", "<b>Bold</b>"}}, Json{{"uuid", "b"}}})}});
    const QList<views::HeadlineRow *> rows = view()->findChildren<views::HeadlineRow *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleText(), u"<b>Bold</b>");
    EXPECT_EQ(rows[0]->publisherText(), ui::MissingValue);
    EXPECT_EQ(rows[1]->titleText(), ui::MissingValue);
}

TEST_F(MarketsViewTest, EveryInstrumentOpensItsQuote)
{
    // Needed again after each return to the home page: the new view sends its own three movers
    // requests, and the nvda row that the last target clicks exists only once they have been
    // answered.
    const auto answerTheMovers = [this] {
        answerMovers(QStringLiteral("day_gainers"), Json::array({Json{{"symbol", "nvda"}}}));
        answerMovers(QStringLiteral("day_losers"), Json::array());
        answerMovers(QStringLiteral("most_actives"), Json::array());
    };
    answerTheMovers();
    const std::pair<QString, std::function<void()>> targets[] = {
        {QStringLiteral("^GSPC"), [this] { click(tile(QStringLiteral("^GSPC"))); }},
        {QStringLiteral("EURUSD=X"), [this] { click(groupCell(QStringLiteral("EURUSD=X"))); }},
        {QStringLiteral("XLRE"), [this] { click(heatCell(QStringLiteral("XLRE"))); }},
        {QStringLiteral("DOGE-USD"), [this] { click(snapshotRow(QStringLiteral("DOGE-USD"))); }},
        {QStringLiteral("nvda"),
         [this] {
             // The row is clicked through symbolRect(), the part that holds its symbol, rather
             // than through the middle of the whole row.
             views::MoversList *list = movers()[0]->list();
             click(list, list->symbolRect(0).center());
         }},
    };
    for (const auto &[symbol, clickIt] : targets) {
        // The spy is made anew in each round, as the click leads away from the view and the return
        // home creates another; a spy on the old view would record nothing more.
        QSignalSpy spy(view(), &views::MarketsView::symbolPicked);
        clickIt();
        ASSERT_EQ(spy.size(), 1) << symbol.toStdString();
        // The signal carries the symbol as the service sent it, "nvda", while the frame turns it
        // into upper case for its route, "NVDA".
        EXPECT_EQ(spy[0][0].toString(), symbol);
        EXPECT_EQ(appFrame.route(), Route::Quote);
        EXPECT_EQ(appFrame.symbol(), symbol.toUpper());
        appFrame.goTo(Route::Home);
        paintFirstFrame(&appFrame);
        answerTheMovers();
    }
}

// Tab reaches each grid of cells, the arrow keys walk its cells and Enter or Space open the quote.
TEST_F(MarketsViewTest, CellsAreReachedAndOpenedByKeyboard)
{
    // A widget has focus only in the active window. This window is not on the screen, so no window
    // system activates it and the test has to do so itself; otherwise hasFocus() below would be
    // false.
    QApplication::setActiveWindow(&appFrame);
    auto [strip, first] = tile(QStringLiteral("^GSPC"));
    strip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(strip->hasFocus());
    EXPECT_TRUE(strip->showsFocusRing());
    EXPECT_EQ(strip->currentCell(), first);
    // Right, right and left lead from cell 0 over 1 and 2 back to 1, which is ^IXIC. This
    // exercises both directions.
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_EQ(strip->symbol(strip->currentCell()), u"^IXIC");

    QSignalSpy spy(view(), &views::MarketsView::symbolPicked);
    QTest::keyClick(strip, Qt::Key_Space);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), u"^IXIC");

    // Opening the quote has left the page, so the second half needs a new view, a painted frame
    // and an active window before a grid can take the focus. The pointers from the first half must
    // not be used any more.
    appFrame.goTo(Route::Home);
    paintFirstFrame(&appFrame);
    QApplication::setActiveWindow(&appFrame);
    auto [sectors, xlk] = heatCell(QStringLiteral("XLK"));
    sectors->setFocus(Qt::TabFocusReason);
    // In the sector order XLK, XLF, XLV, XLE, XLI, one step down in four columns goes from index 0
    // to index 4, which is XLI.
    QTest::keyClick(sectors, Qt::Key_Down); // four columns: Tech, then Industrial under it
    QSignalSpy picked(view(), &views::MarketsView::symbolPicked);
    QTest::keyClick(sectors, Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toString(), u"XLI");
    Q_UNUSED(xlk);
}

// A screen reader hears each cell as one phrase, and a button where a click opens a quote.
TEST_F(MarketsViewTest, CellsSpeakAsOnePhrase)
{
    // ^VIX is left out so that the phrase for missing values can be checked too. The minus signs
    // matter as well: a fall is spoken as "down" followed by the figure without its sign.
    answerQuotes(Json::array({quote(QStringLiteral("^GSPC"), 6129.12, 28.59, 0.47),
                              quote(QStringLiteral("^IRX"), 4.281, -0.016, -0.37),
                              quote(QStringLiteral("XLK"), 241.58, 3.12, 1.31),
                              quote(QStringLiteral("BTC-USD"), 101278.5, -2403.1, -2.32)}));
    answerMovers(QStringLiteral("day_gainers"),
                 Json::array({Json{{"symbol", "NVDA"},
                                   {"shortName", "NVIDIA"},
                                   {"regularMarketPrice", 123.456},
                                   {"regularMarketChangePercent", 5}}}));
    answerMovers(QStringLiteral("day_losers"), Json::array());
    answerMovers(QStringLiteral("most_actives"), Json::array());
    answer(QStringLiteral("/api/news"), {{"items", newsItems(1)}});

    EXPECT_EQ(spoken(tile(QStringLiteral("^GSPC"))), u"S&P 500, 6,129.12, up 28.59, plus 0.47 percent");
    EXPECT_EQ(spoken(tile(QStringLiteral("^VIX"))), u"VIX, price not available, change not available");
    // For a treasury the price itself is a percentage, so the phrase has two: the yield and its
    // change.
    EXPECT_EQ(spoken(groupCell(QStringLiteral("^IRX"))), u"13W, 4.281 percent, down 0.37 percent");
    EXPECT_EQ(spoken(heatCell(QStringLiteral("XLK"))), u"Tech, up 1.31 percent");
    EXPECT_EQ(spoken(snapshotRow(QStringLiteral("BTC-USD"))), u"Bitcoin, $101,278.50, down 2.32 percent");
    // The pair is built by hand, because tile() and its siblings look up other grid types;
    // spoken() itself takes any grid with an accessible interface.
    EXPECT_EQ(spoken(std::pair<views::MoversList *, int>{movers()[0]->list(), 0}),
              u"NVDA, NVIDIA, $123.46, up 5.00 percent");
    EXPECT_EQ(view()->findChild<views::HeadlineRow *>()->accessibleName(), u"Headline 0, Wire, 5m ago");

    const auto [strip, gspc] = tile(QStringLiteral("^GSPC"));
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), u"Indices");
    // One child for each of the eight indices; child numbers and cell indices are the same, as the
    // round trip through indexOfChild() confirms.
    EXPECT_EQ(grid->childCount(), 8);
    QAccessibleInterface *cell = grid->child(gspc);
    EXPECT_EQ(cell->role(), QAccessible::Button);
    EXPECT_EQ(cell->text(QAccessible::Description), u"^GSPC");
    EXPECT_EQ(grid->indexOfChild(cell), gspc);
    // Only the sizes are compared, since accessible rectangles are in screen coordinates and
    // cellRect() is in those of the grid.
    EXPECT_EQ(cell->rect().size(), strip->cellRect(gspc).size());
    ASSERT_NE(cell->actionInterface(), nullptr);
    QSignalSpy spy(view(), &views::MarketsView::symbolPicked);
    // Pressing the cell through its accessible action has to pick the symbol just as a mouse click
    // does.
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), u"^GSPC");
}

// Panel titles and column headers are readable text; the painted ones too.
TEST_F(MarketsViewTest, TitlesAndColumnHeadersAreReadable)
{
    // The titles are found by object name and taken as plain QWidgets, because some are painted
    // and need not be labels; what counts is the text their accessible interface reports.
    QStringList titles;
    for (QWidget *label : view()->findChildren<QWidget *>(QStringLiteral("panelHeaderLabel"))) {
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(label);
        EXPECT_EQ(text->role(), QAccessible::StaticText);
        titles << text->text(QAccessible::Name);
    }
    for (const char *title : {"Treasuries", "Currencies", "Commodities", "Crypto", "Sectors", "Top gainers",
                              "Top losers", "Most active", "Market news", "Snapshot · indices", "Snapshot · crypto"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;
    // The column headers of a movers table are painted and have no objects of their own, so the
    // list tells them in its description, and takes the title of its panel as its name.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(movers()[0]->list());
    EXPECT_EQ(list->text(QAccessible::Name), u"Top gainers");
    EXPECT_EQ(list->text(QAccessible::Description), u"Columns: Sym, Name, Last, %");
}

TEST_F(MarketsViewTest, TheSearchFieldAndTheContentAreaHaveNames)
{
    EXPECT_EQ(appFrame.findChild<QWidget *>(QStringLiteral("searchField"))->accessibleName(),
              u"Search symbol or company");
    auto *content = appFrame.findChild<QWidget *>(QStringLiteral("content"));
    EXPECT_EQ(content->accessibleName(), u"Content");
    EXPECT_EQ(content->accessibleDescription(), u"Markets");
    // The page's name is the description of the content area, so it has to follow navigation. The
    // symbol is given in lower case and has to come out as MSFT.
    appFrame.openQuote(QStringLiteral("msft"));
    EXPECT_EQ(content->accessibleDescription(), u"MSFT");
    for (const QScrollBar *bar : content->findChildren<QScrollBar *>())
        EXPECT_FALSE(bar->accessibleName().isEmpty());
}

// New prices are painted, not announced: a screen reader is not flooded at every refresh.
TEST_F(MarketsViewTest, LivePricesSendNoAccessibilityEvents)
{
    // Static because the update handler is a plain function pointer: a lambda can be turned into
    // one only if it captures nothing, and a static variable needs no capture. It outlives the
    // test, so it is cleared first in case the test is repeated in the same process.
    static QList<QAccessible::Event> seen;
    seen.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) { seen.append(event->type()); });
    answerQuotes(allQuotes());
    // One interval later a second batch is out and can be answered. It leaves ^GSPC out, so the
    // refresh differs from the first one and is not just a repeat of the same figures.
    fakes.clock.advance(30'000);
    answerQuotes(allQuotes({QStringLiteral("^GSPC")}));
    // The handler applies to the whole process, so it is taken off before the checks and does not
    // go on collecting events in later tests.
    QAccessible::installUpdateHandler(nullptr);
    for (const QAccessible::Event type : seen) {
        EXPECT_NE(type, QAccessible::NameChanged);
        EXPECT_NE(type, QAccessible::ValueChanged);
        EXPECT_NE(type, QAccessible::DescriptionChanged);
    }
}

// The theme comes from the application style and palettes: no style sheet anywhere in the frame.
TEST_F(MarketsViewTest, TheFrameIsStyledWithoutStyleSheets)
{
    // Quotes and headlines are answered first, so that widgets created for an answer, such as the
    // headline rows, are among those checked.
    answerQuotes(allQuotes());
    answer(QStringLiteral("/api/news"), {{"items", newsItems(3)}});
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    for (const QWidget *widget : appFrame.findChildren<QWidget *>())
        EXPECT_TRUE(widget->styleSheet().isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
}

TEST_F(MarketsViewTest, AllNewsOpensTheNewsFeed)
{
    click(find<QWidget>(QStringLiteral("allNews")));
    EXPECT_EQ(appFrame.route(), Route::News);
}

TEST_F(MarketsViewTest, LeavingAndComingBackDropsTheFirstVisitsAnswers)
{
    // Both indices are noted before leaving, because after the return there is a second open news
    // request and the text alone would no longer single out the first.
    const int firstBatch = pending(QStringLiteral("/api/quote/batch"));
    const int firstNews = pending(QStringLiteral("/api/news"));
    // A QPointer turns null when its object is destroyed, so the test can ask whether the old view
    // is gone without touching freed memory.
    QPointer<views::MarketsView> first = view();
    appFrame.goTo(Route::News);
    appFrame.goTo(Route::Home);
    // Compared before the events are drained, and fatal, because the rest of the test means
    // nothing if the frame had merely kept the same view.
    ASSERT_NE(view(), first.data());
    test::drainEvents();
    EXPECT_TRUE(first.isNull());

    // The new visit does not ask again for the quotes still on their way.
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).size(), 1);
    // Both late answers belong to requests made by the first view. The quotes have to reach the
    // new view, but the three headlines must neither appear in it nor touch the view that has been
    // destroyed.
    fakes.http.respond(firstBatch, 200, QByteArray::fromStdString(service::compactJson({{"quotes", allQuotes()}})));
    fakes.http.respond(firstNews, 200, QByteArray::fromStdString(service::compactJson({{"items", newsItems(3)}})));
    paintFirstFrame(&appFrame);
    // Prices are the store's, whoever asked; the first visit's headlines went with it.
    EXPECT_EQ(tilePrice(QStringLiteral("^GSPC")), u"100.00");
    EXPECT_TRUE(view()->findChildren<views::HeadlineRow *>().isEmpty());

    // The new visit asked afresh for its headlines, and only one poll of prices runs.
    // (The news view's own headline request, limit 20, stays open; only the home view's counts.)
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/news?q=stock%20market&limit=12")).size(), 1);
    // The only batch has been answered, so one interval later exactly one new request may be open,
    // although two views have been shown since the start.
    fakes.clock.advance(30'000);
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).size(), 1);
}

TEST_F(MarketsViewTest, ColumnsChangeAtAWindowContentWidthOf1024)
{
    // Being in one row means having the same top edge, so the rectangles compared must be in the
    // same coordinates; top() and at() both give them in those of the window.
    const auto sameRow = [this](const QRect &a, const QRect &b) { return a.y() == b.y(); };
    const auto top = [](const QWidget *widget) {
        return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
    };
    const auto at = [this](const char *symbol) -> QRect {
        const QString name = QString::fromLatin1(symbol);
        // Goes through the grids of all types by way of their base class, where a cell's
        // description is its symbol. The first match wins, and ^GSPC is in a snapshot as well, so
        // the checks on it rely on the index strip coming first.
        for (views::CellGrid *grid : view()->findChildren<views::CellGrid *>()) {
            for (int index = 0; index < grid->cellCount(); ++index) {
                if (grid->cellDescription(index) == name)
                    return onWindow(std::pair<views::CellGrid *, int>{grid, index});
            }
        }
        ADD_FAILURE() << symbol;
        return {};
    };
    ASSERT_TRUE(view()->isWide());
    EXPECT_TRUE(sameRow(at("^GSPC"), at("^HSI")));
    EXPECT_TRUE(sameRow(at("^IRX"), at("DX-Y.NYB")));
    EXPECT_TRUE(sameRow(at("^IRX"), at("^TYX")));
    EXPECT_TRUE(sameRow(top(movers()[0]), top(movers()[2])));
    EXPECT_TRUE(
        sameRow(top(find<QWidget>(QStringLiteral("newsPanel"))), top(find<QWidget>(QStringLiteral("snapshotPanel")))));
    // The sectors are in four columns: XLE is the fourth and ends the first row, XLI is the fifth
    // and starts the second.
    EXPECT_FALSE(sameRow(at("XLK"), at("XLI")));
    EXPECT_TRUE(sameRow(at("XLK"), at("XLE")));
    // Two of three equal columns and the gap between them, give or take a rounded pixel.
    EXPECT_NEAR(find<QWidget>(QStringLiteral("newsPanel"))->width(),
                2 * find<QWidget>(QStringLiteral("snapshotPanel"))->width() + 8, 1);
    // Eight tiles share the strip's width, one pixel line between each two.
    EXPECT_EQ(at("^HSI").right() + 1 - at("^GSPC").left(), find<QWidget>(QStringLiteral("indexStrip"))->width());
    // A width that eight tiles cannot share evenly leaves pixels over, and these may make the
    // first tile at most one pixel wider than the last.
    EXPECT_LE(at("^GSPC").width() - at("^HSI").width(), 1);

    // One pixel below the limit in the test's name. The strip goes to four tiles a row, so ^RUT
    // ends the first row and ^VIX starts the second; treasuries go to three columns, so ^TYX
    // wraps; the movers tables are stacked; the sectors keep their four columns.
    appFrame.resize(1023, 800);
    test::drainEvents();
    ASSERT_FALSE(view()->isWide());
    EXPECT_TRUE(sameRow(at("^GSPC"), at("^RUT")));
    EXPECT_FALSE(sameRow(at("^GSPC"), at("^VIX")));
    EXPECT_FALSE(sameRow(at("^IRX"), at("DX-Y.NYB")));
    EXPECT_TRUE(sameRow(at("^IRX"), at("^TNX")));
    EXPECT_FALSE(sameRow(at("^IRX"), at("^TYX")));
    EXPECT_FALSE(sameRow(top(movers()[0]), top(movers()[1])));
    EXPECT_TRUE(sameRow(at("XLK"), at("XLE")));
}

// Figures at the far end of what the markets show: five-digit prices in foreign currencies,
// four-figure changes, a six-digit crypto price written with four decimals, double-digit moves.
Json widestQuotes()
{
    struct Wide
    {
        const char *symbol;
        double price;
        double change;
        double percent;
        const char *currency;
    };
    const Wide wide[] = {
        {"^HSI", 19100.0, -1234.56, -6.07, "HKD"},      {"^N225", 39470.44, -1620.81, -3.95, "JPY"},
        {"^DJI", 44910.65, -1123.03, -2.44, "USD"},     {"^IXIC", 19926.72, -985.13, -4.71, "USD"},
        {"^FTSE", 8300.33, -310.72, -3.61, "GBP"},      {"GC=F", 2737.12, -126.1, -4.40, "USD"},
        {"BTC-USD", 101278.5, -12403.1, -10.91, "USD"}, {"ETH-USD", 3901.23, -384.5, -8.97, "USD"},
        {"XLRE", 41.2, -4.85, -10.53, "USD"},           {"XLK", 241.58, 23.12, 10.58, "USD"},
    };
    Json quotes = Json::array();
    for (const QString &symbol : views::marketSymbols()) {
        // Symbols not in the table get these figures, so that the other cells are fairly wide too.
        // The table's entries replace the quote as a whole and add a currency, which this one does
        // not have.
        Json q = quote(symbol, 1234.5678, -123.45, -12.34);
        for (const Wide &w : wide) {
            if (symbol == QLatin1String(w.symbol))
                q = {{"symbol", w.symbol},
                     {"regularMarketPrice", w.price},
                     {"regularMarketChange", w.change},
                     {"regularMarketChangePercent", w.percent},
                     {"currency", w.currency}};
        }
        quotes.push_back(q);
    }
    return quotes;
}

TEST_F(MarketsViewTest, NoFigureLosesADigitAtAnyWidth)
{
    answerQuotes(widestQuotes());
    Json movers = Json::array();
    // The name is meant to be too long for its column, so that it competes with the figures for
    // room; the name may be shortened, the price and the change may not.
    for (int i = 0; i < 10; ++i)
        movers.push_back({{"symbol", "GOOGL"},
                          {"shortName", "A company whose name is far too long for its column"},
                          {"regularMarketPrice", 12345.67},
                          {"regularMarketChangePercent", -12.34}});
    for (const char *type : {"day_gainers", "day_losers", "most_actives"})
        answerMovers(QString::fromLatin1(type), movers);
    // The news request is still open and is answered too, so the view is measured with no answer
    // outstanding.
    answerOpenRequests();

    // 960 lies below the limit of 1024 and gives the narrow layout; the other widths give the wide
    // one, where more cells share a row.
    for (const int width : {960, 1280, 1366, 1440}) {
        SCOPED_TRACE(width);
        appFrame.resize(width, 800);
        test::drainEvents();
        const QList<views::CellGrid *> grids = view()->findChildren<views::CellGrid *>();
        // 1 + 4 + 1 + 3 + 2 = 11. The exact number guards the loop: a grid that is missing, or of
        // a type not found here, would otherwise go unchecked without notice.
        ASSERT_EQ(grids.size(), 11); // the strip, four groups, the sectors, three movers, two snapshots
        for (views::CellGrid *grid : grids) {
            ASSERT_TRUE(grid->isVisible());
            // The grid is painted at its new width before the count of cut figures is read, so
            // that the count belongs to this width and not to the one before.
            grid->grab();
            EXPECT_EQ(grid->cutFigures(), 0)
                << grid->metaObject()->className() << " " << grid->cellDescription(0).toStdString();
        }
    }

    // Where no size could hold them, the figures are counted as cut: the check above can fail.
    views::QuoteLookup lookup;
    for (const service::Quote &q : service::readQuotes(widestQuotes()))
        lookup.insert(q.symbol, q);
    views::IndexStrip narrow(views::indexGroup());
    narrow.setQuotes(lookup);
    // The strip is 160 pixels wide, so with four tiles in a row a tile has 40 pixels, and with
    // eight still fewer. A price such as 44910.65 and its change cannot fit there. The height is
    // generous, so only the width is short.
    narrow.resize(4 * 40, narrow.sizeHint().height() * 2);
    narrow.grab();
    EXPECT_GT(narrow.cutFigures(), 0);
}

// What the first frame shows is built before it is painted; the rows below the fold follow right
// after it, in the room kept for them, so that nothing moves.
TEST(MarketsViewStartTest, RowsBelowTheFoldAreBuiltAfterTheFirstFrameWithoutMovingAnything)
{
    // Starts from its own windows instead of the fixture, whose constructor has already painted
    // the first frame and so passed the state this test is about.
    const struct
    {
        QSize window;
        bool allShown; // the bottom row's top is in the first frame
    } cases[] = {{{1280, 800}, true}, {{1280, 600}, false}, {{960, 600}, false}};
    for (const auto &c : cases) {
        // Puts both sizes into one number for the failure message: 1280 × 800 reads as 12800800.
        SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
        // New fakes for each size, declared before the frame that uses them, so the request count
        // below starts from nothing.
        test::FakeFacilities fakes;
        frame::AppFrame appFrame(fakes.facilities);
        appFrame.setAttribute(Qt::WA_DontShowOnScreen);
        appFrame.resize(c.window);
        appFrame.show();
        // Laid out as for the first frame, but not painted yet.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Only layout requests have been delivered so far, in several rounds because one layout
        // can call for another. Draining all events here, as the other tests do, could let the
        // view go on to build its remaining rows.
        auto *view = qobject_cast<views::MarketsView *>(appFrame.currentView());
        ASSERT_NE(view, nullptr);
        // The requests left before anything was drawn.
        EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/")).size(), 5);
        EXPECT_NE(view->findChild<views::IndexStrip *>(), nullptr);
        EXPECT_EQ(view->isComplete(), c.allShown);
        // With the whole view built at once there is no placeholder to look at, and the remaining
        // checks do not apply.
        if (c.allShown)
            continue;
        EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("newsPanel")), nullptr);
        const QWidget *room = view->findChild<QWidget *>(QStringLiteral("rowsToCome"));
        ASSERT_NE(room, nullptr);
        // The top of the reserved room has to be at or below the bottom edge of the view's parent,
        // the visible area. If it were higher, the first frame would show an empty patch where a
        // row belongs.
        EXPECT_GE(view->mapTo(&appFrame, room->pos()).y(),
                  view->parentWidget()->mapTo(&appFrame, QPoint(0, view->parentWidget()->height())).y())
            << "a row the first frame shows was left for later";
        // Height and room are noted before painting, as the placeholder is gone afterwards and its
        // pointer must not be used again.
        const int height = view->height();
        const QRect roomRect = room->geometry();

        paintFirstFrame(&appFrame);
        ASSERT_TRUE(view->isComplete());
        EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("rowsToCome")), nullptr);
        EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("newsPanel")), nullptr);
        EXPECT_EQ(view->findChildren<views::SnapshotList *>().size(), 2);
        EXPECT_EQ(view->findChildren<views::MoversTable *>().size(), 3);
        const QWidget *first = view->findChild<QWidget *>(QStringLiteral("moversRow"));
        const QWidget *last = view->findChild<QWidget *>(QStringLiteral("bottomRow"));
        // From the top left of the first late row to the bottom right of the last, the rows have
        // to fill exactly the rectangle kept for them. Together with the unchanged height this
        // shows that nothing above or below has moved.
        EXPECT_EQ(QRect(first->geometry().topLeft(), last->geometry().bottomRight()), roomRect);
        EXPECT_EQ(view->height(), height);
    }
}

TEST_F(MarketsViewTest, TheDateIsRetakenWhenAnAnswerArrives)
{
    // The clock starts at 2025-12-06 05:46:40 UTC; the test runs in UTC.
    EXPECT_EQ(find<QLabel>(QStringLiteral("marketDate"))->text(), u"Sat, Dec 6");
    // Moves the clock on by three days of 86'400'000 ms, from Saturday the 6th to Tuesday the 9th.
    // The first batch is still open and is the answer that makes the view take the date again.
    fakes.clock.setNow(fakes.clock.nowMs() + 3 * 86'400'000LL);
    answerQuotes(allQuotes());
    EXPECT_EQ(find<QLabel>(QStringLiteral("marketDate"))->text(), u"Tue, Dec 9");
}

} // namespace

namespace {

TEST(HeadlineRowTest, TabReachesARowAndEnterOrSpaceOpensIt)
{
    test::ManualClock clock;
    service::NewsItem item;
    item.uuid = QStringLiteral("u");
    item.title = QStringLiteral("Title");
    views::HeadlineRow row(item, clock);
    // Tab alone gives a row the focus; a mouse click opens the article without leaving a focus
    // mark behind.
    EXPECT_EQ(row.focusPolicy(), Qt::TabFocus);
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show();
    // The row is a window of its own here and has to be made active by hand, since it is never put
    // on the screen and could not hold the focus otherwise.
    QApplication::setActiveWindow(&row);
    row.setFocus(Qt::TabFocusReason);
    QSignalSpy opened(&row, &views::HeadlineRow::articleOpened);
    QTest::keyClick(&row, Qt::Key_Return);
    QTest::keyClick(&row, Qt::Key_Space);
    EXPECT_EQ(opened.size(), 2);
    // Without a publisher or a time, the spoken phrase is the title alone.
    EXPECT_EQ(row.accessibleName(), u"Title");
}

// The pulse runs only while someone can see it.
TEST(LiveDotTest, AnimatesOnlyWhileItsWindowIsShownAndNotMinimised)
{
    test::ManualClock clock(1'765'000'000'000);
    QWidget window;
    window.resize(200, 100);
    auto *dot = new views::LiveDot(clock, &window);
    // The dot is created inside a window that has not been shown, so it must not start its timer
    // in the constructor.
    EXPECT_FALSE(dot->isAnimating());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(dot->isAnimating());

    // Minimising and restoring go through the window system and may take effect later, so the test
    // waits up to 2 s for each; hide() and show() below act at once and are checked directly.
    window.showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return !dot->isAnimating(); }, 2000)) << "still animating while minimised";
    window.showNormal();
    ASSERT_TRUE(test::waitUntil([&] { return dot->isAnimating(); }, 2000));

    dot->hide();
    EXPECT_FALSE(dot->isAnimating());
    dot->show();
    EXPECT_TRUE(dot->isAnimating());
    window.hide();
    EXPECT_FALSE(dot->isAnimating());
    // Checks the clock as well as the dot's own word: after all this starting and stopping no
    // timer may be left behind.
    EXPECT_EQ(clock.activeTimers(), 0);

    // The same 2 s cycle between full and half opacity.
    clock.setNow(1'765'000'000'000);
    EXPECT_DOUBLE_EQ(dot->opacity(), 1.0);
    // The phase follows from the clock's time alone. 1'765'000'000'000 is a multiple of 2000 ms
    // and so the start of a cycle, at full opacity; 1000 ms later is the middle of it, at half.
    clock.setNow(1'765'000'001'000);
    EXPECT_DOUBLE_EQ(dot->opacity(), 0.5);
}

TEST(HeadlineRowTest, TitlesTakeAtMostTwoLinesTheSecondCutWithAnEllipsis)
{
    test::ManualClock clock;
    service::NewsItem item;
    item.uuid = QStringLiteral("u");
    item.title = QStringLiteral("Short title");
    views::HeadlineRow shortRow(item, clock);
    // A title that fits the width stays one line, as written and without an ellipsis.
    EXPECT_EQ(shortRow.titleLines(400), QStringList{QStringLiteral("Short title")});

    item.title = QStringLiteral("Markets rally as a long list of words keeps going well past the width of "
                                "two lines, so the rest of this headline must be cut short somewhere");
    views::HeadlineRow longRow(item, clock);
    const QStringList lines = longRow.titleLines(200);
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the single ellipsis character, so three separate dots would not pass.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_GT(longRow.heightForWidth(240), shortRow.heightForWidth(240));
    // At half the width the title would need more lines, yet the height stays the same, because at
    // both widths it is already cut to two.
    EXPECT_EQ(longRow.heightForWidth(240), longRow.heightForWidth(120)) << "never more than two lines";
}

} // namespace
