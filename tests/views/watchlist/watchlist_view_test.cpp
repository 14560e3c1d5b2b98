// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"
#include "service/json_text.h"
#include "state/account_session.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/controls.h"
#include "ui/format.h"
#include "ui/table_view.h"
#include "ui/theme.h"
#include "views/common/undo_line.h"
#include "views/watchlist/watchlist_view.h"

#include <QAccessible>
#include <QHeaderView>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using frame::Route;
using service::Json;
using ui::PaletteRole;

namespace {

// Runs during static initialisation, before main, so GoogleTest sets the theme up ahead of the
// first test that compares role() colours. GoogleTest owns the environment and deletes it; the
// pointer exists only because a call at namespace scope needs something to initialise.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);
using test::role;

// This and kList are matched as substrings of request URLs, so query strings such as
// "?symbols=AAPL" need no spelling out.
const QString kBatch = QStringLiteral("/api/quote/batch");
const QString kList = QStringLiteral("/api/watchlist/items");

// Must follow the column order of the view's table. It is unscoped so that values convert to the
// int columns that cell(), actionRect() and the model take; the header texts checked in the
// accessibility test run in the same order.
enum Column { Sym, Name, Last, Change, Percent, MarketCap, Remove };

// Taken from the view's own constant, so the tests that advance the clock by it keep working if
// the undo time changes.
constexpr qint64 kUndoMs = views::UndoLine::kUndoTime.count();

QByteArray body(const Json &json)
{
    return QByteArray::fromStdString(service::compactJson(json));
}

// Price and change are fixed, so only the percent tells quotes apart: quote("NVDA", -0.3) still
// has a change of +1.25. With std::nullopt the percent key is absent, which is a different input
// from a key that is present and null.
Json quote(const std::string &symbol, std::optional<double> percent)
{
    Json q = {{"symbol", symbol}, {"regularMarketPrice", 100.5}, {"regularMarketChange", 1.25}};
    if (percent)
        q["regularMarketChangePercent"] = *percent;
    return q;
}

// Builds the account service's answer for a list. Starting from Json::array() makes an empty list
// come out as "items": [] and not as null.
Json entries(const std::vector<std::string> &symbols)
{
    Json items = Json::array();
    for (const std::string &symbol : symbols)
        items.push_back({{"symbol", symbol}, {"addedAt", 1}});
    return {{"items", items}};
}

// The real frame over fake facilities, with the local list and the signed-in user the test gives.
class WatchlistViewTest : public ::testing::Test
{
protected:
    // Brings every test to an open watchlist. Store contents go in before the frame is built, so
    // the session and the view find them at start-up. Leaving localList out writes no key and
    // gives the five default symbols, while an empty QStringList writes "[]" and gives an empty
    // list. When signed in, the list request is still unanswered on return, and the test has to
    // answer kList itself.
    void start(std::optional<QStringList> localList = std::nullopt, bool signedIn = false)
    {
        if (localList) {
            Json list = Json::array();
            for (const QString &symbol : *localList)
                list.push_back(service::toUtf8String(symbol));
            fakes.store.values[QStringLiteral("tarvane:watchlist")] =
                QString::fromStdString(service::compactJson(list));
        }
        if (signedIn) {
            // Restored from the store; the start-up check stays unanswered, so the user stays.
            fakes.restoreSignedInUser();
        }
        appFrame = std::make_unique<frame::AppFrame>(fakes.facilities);
        // Lets show() make the widgets count as visible, which isVisible() checks rely on, without
        // a window appearing on the desktop.
        appFrame->setAttribute(Qt::WA_DontShowOnScreen);
        // A fixed size gives the rows and column heads real geometry, which the simulated mouse
        // clicks aim at.
        appFrame->resize(1280, 800);
        appFrame->show();
        // The home view's queued work has to run before firstRequest is taken; a request it sent
        // later would be counted as the watchlist's.
        test::drainEvents();
        // What the home view asked for is not the watchlist's business.
        firstRequest = fakes.http.requests.size();
        appFrame->goTo(Route::Watchlist);
        test::drainEvents();
    }

    // Looks the view up on each call because goTo() changes the current one. The cast gives null
    // while another route is showing, so helpers built on view() may be used only while the
    // watchlist is open.
    views::WatchlistView *view() const { return qobject_cast<views::WatchlistView *>(appFrame->currentView()); }
    state::AccountSession &session() const { return appFrame->viewContext().session; }

    QString cellText(int row, int column) const { return view()->table()->cell(row, column).text; }
    QColor cellColor(int row, int column) const { return view()->table()->cell(row, column).color; }

    // Counts from firstRequest on, so batches the home view sent during start() are left out.
    // Answered and pending requests count alike.
    int requestCount(const QString &part) const
    {
        return int(std::count_if(fakes.http.requests.begin() + firstRequest, fakes.http.requests.end(),
                                 [&](const auto &request) { return request.request.url.contains(part); }));
    }
    // Searches from the newest request backwards, through the home view's too. With no match it
    // returns an empty string, which makes an endsWith() check fail.
    QString lastUrl(const QString &part) const
    {
        for (auto it = fakes.http.requests.rbegin(); it != fakes.http.requests.rend(); ++it) {
            if (it->request.url.contains(part))
                return it->request.url;
        }
        return {};
    }

    // Answers the newest pending request whose URL contains the part, then drains events so the
    // view has dealt with the answer when this returns. The ASSERT leaves only this helper, not
    // the calling test, so a missing request is reported here and the test's later checks still
    // run.
    void answer(const QString &part, int status, const QByteArray &answerBody)
    {
        const QList<int> pending = fakes.http.pendingMatching(part);
        ASSERT_FALSE(pending.isEmpty()) << part.toStdString();
        fakes.http.respond(pending.last(), status, answerBody);
        test::drainEvents();
    }
    void answerQuotes(const Json &quotes) { answer(kBatch, 200, body({{"quotes", quotes}})); }

    // Clicks the "✕" of a symbol's row.
    void clickRemove(const QString &symbol)
    {
        // The row is looked up by symbol in symbols(), and indexOf() gives -1 for a symbol that
        // isn't listed, which the assertion stops before it reaches the table.
        const int row = int(view()->symbols().indexOf(symbol));
        ASSERT_GE(row, 0) << symbol.toStdString();
        // An empty rectangle would still have a centre, and the click would land on some unrelated
        // spot, so it is ruled out first.
        const QRect action = view()->table()->actionRect(row, Remove);
        ASSERT_FALSE(action.isEmpty());
        QTest::mouseClick(view()->table()->viewport(), Qt::LeftButton, {}, action.center());
        test::drainEvents();
    }

    // isHidden() reads the table's own hidden state, not whether its parents are visible, so it
    // tells whether the view itself has put the table away.
    bool showsTable() const { return !view()->table()->isHidden(); }
    QLabel *message() const { return view()->findChild<QLabel *>(QStringLiteral("watchlistMessage")); }
    QLabel *emptyText() const { return view()->findChild<QLabel *>(QStringLiteral("watchlistEmpty")); }

    // Declared before appFrame so that it is destroyed after it: the frame is built on
    // fakes.facilities and must not outlive them.
    test::FakeFacilities fakes;
    std::unique_ptr<frame::AppFrame> appFrame;
    qsizetype firstRequest = 0;
};

// The stored symbols serve as the local list and, when signedIn is set, as the account's answer
// too. The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct CountCase
{
    const char *name;
    QStringList stored;
    bool signedIn;
    QString subtitle;
};

class WatchlistCounts : public WatchlistViewTest, public ::testing::WithParamInterface<CountCase>
{
};

// No quotes are answered here, so a list with symbols reads "0 up / 0 down". What varies is the
// count, its singular or plural, and the part that says where the list lives.
TEST_P(WatchlistCounts, SubtitleNamesTheCountTheMovesAndWhereTheListLives)
{
    const CountCase &c = GetParam();
    start(c.stored, c.signedIn);
    if (c.signedIn) {
        std::vector<std::string> symbols;
        for (const QString &symbol : c.stored)
            symbols.push_back(service::toUtf8String(symbol));
        answer(kList, 200, body(entries(symbols)));
    }
    EXPECT_EQ(view()->subtitleText(), c.subtitle);
    EXPECT_EQ(view()->table()->rowCount(), c.stored.size());
    EXPECT_EQ(emptyText()->isVisible(), c.stored.isEmpty());
    EXPECT_EQ(showsTable(), !c.stored.isEmpty());
    // An empty list must send no batch request at all; any other list sends exactly one, whatever
    // its length.
    EXPECT_EQ(requestCount(kBatch), c.stored.isEmpty() ? 0 : 1);
}

// With no symbols the up and down part is left out of the subtitle altogether, and one symbol
// takes the singular. Both forms are checked for the local and the account list.
INSTANTIATE_TEST_SUITE_P(
    Lists, WatchlistCounts,
    ::testing::Values(CountCase{"none", {}, false, QStringLiteral("0 symbols · Local only · sign in to sync")},
                      CountCase{"one",
                                {QStringLiteral("IBM")},
                                false,
                                QStringLiteral("1 symbol · 0 up / 0 down · Local only · sign in to sync")},
                      CountCase{"five",
                                {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                 QStringLiteral("E")},
                                false,
                                QStringLiteral("5 symbols · 0 up / 0 down · Local only · sign in to sync")},
                      CountCase{"noneSynced", {}, true, QStringLiteral("0 symbols · Synced · ann@example.com")},
                      CountCase{"oneSynced",
                                {QStringLiteral("IBM")},
                                true,
                                QStringLiteral("1 symbol · 0 up / 0 down · Synced · ann@example.com")}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(WatchlistViewTest, SignedOutWithNothingStoredShowsTheFiveDefaultSymbols)
{
    start();
    EXPECT_EQ(view()->symbols(), (QStringList{"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA"}));
    EXPECT_EQ(view()->subtitleText(), QStringLiteral("5 symbols · 0 up / 0 down · Local only · sign in to sync"));
    EXPECT_EQ(requestCount(kList), 0) << "the local list needs no service";
    // The symbols go out in list order, joined by plain commas in a single request.
    EXPECT_TRUE(lastUrl(kBatch).endsWith(u"/api/quote/batch?symbols=AAPL,MSFT,NVDA,GOOGL,TSLA"));
    // Before the quotes arrive every row shows its symbol and dashes in --fg.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(cellText(row, Sym), view()->symbols()[row]);
        for (int column : {Name, Last, Change, Percent, MarketCap})
            EXPECT_EQ(cellText(row, column), ui::MissingValue);
        // Fg here means that no quote has come yet. Once a quote has arrived without the figure,
        // the dash turns Flat, as the next test shows.
        EXPECT_EQ(cellColor(row, Change), role(PaletteRole::Fg));
        EXPECT_EQ(cellColor(row, Percent), role(PaletteRole::Fg));
    }
}

// Up and down follow the sign of the percent, not of the change. AAPL +1.2 and MSFT +0.4 are up;
// NVDA -0.3 is down although its change is +1.25; GOOGL at 0 and TSLA without a percent count as
// neither, and the quote without a symbol is ignored in spite of its 5.0. That makes 2 up and 1
// down among 6 symbols.
TEST_F(WatchlistViewTest, QuotesFillRowsIgnoringCaseAndCountMovesOverQuotesReceived)
{
    start(QStringList{"AAPL", "MSFT", "NVDA", "GOOGL", "TSLA", "IBM"});
    Json zero = quote("GOOGL", 0.0);
    zero["regularMarketChange"] = nullptr; // present as null: --flat
    // Covers absent keys, where GOOGL's change is present but null. The empty shortName must also
    // give way to longName instead of showing a blank name.
    Json noPercent = quote("TSLA", std::nullopt);
    noPercent.erase("regularMarketChange");
    noPercent["shortName"] = "";
    noPercent["longName"] = "Tesla, Inc.";
    // The lower-case symbol has to find the AAPL row, and the row keeps the list's own spelling.
    // The currency turns the price into "€100.50"; quotes without one show "$".
    Json named = quote("aapl", 1.2);
    named["shortName"] = "Apple";
    named["currency"] = "EUR";
    named["marketCap"] = 2.91e12;
    Json unnamed = quote("", 5.0); // no symbol: matches no row, counts as nothing
    unnamed.erase("symbol");
    answerQuotes(Json::array({named, quote("MSFT", 0.4), quote("NVDA", -0.3), zero, noPercent, unnamed}));

    EXPECT_EQ(view()->subtitleText(), QStringLiteral("6 symbols · 2 up / 1 down · Local only · sign in to sync"));
    EXPECT_EQ(cellText(0, Sym), u"AAPL");
    EXPECT_EQ(cellText(0, Name), u"Apple");
    EXPECT_EQ(cellText(0, Last), u"€100.50");
    EXPECT_EQ(cellText(0, Change), u"+1.25");
    EXPECT_EQ(cellColor(0, Change), role(PaletteRole::Gain));
    EXPECT_EQ(cellText(0, Percent), u"+1.20%");
    EXPECT_EQ(cellText(0, MarketCap), u"2.91T");
    EXPECT_EQ(cellColor(0, MarketCap), role(PaletteRole::Fg2));
    EXPECT_EQ(cellColor(2, Percent), role(PaletteRole::Loss));
    EXPECT_EQ(cellText(3, Change), ui::MissingValue);
    EXPECT_EQ(cellColor(3, Change), role(PaletteRole::Flat));
    EXPECT_EQ(cellColor(3, Percent), role(PaletteRole::Flat));
    EXPECT_EQ(cellText(4, Name), u"Tesla, Inc.");
    EXPECT_EQ(cellText(4, Percent), ui::MissingValue);
    // TSLA has a quote that lacks the percent, so its dash is Flat; IBM below has no quote at all,
    // so its dash stays Fg.
    EXPECT_EQ(cellColor(4, Percent), role(PaletteRole::Flat));
    // IBM has no quote: dashes in the surrounding colour.
    EXPECT_EQ(cellText(5, Name), ui::MissingValue);
    EXPECT_EQ(cellText(5, Last), ui::MissingValue);
    EXPECT_EQ(cellColor(5, Percent), role(PaletteRole::Fg));

    // What a screen reader hears for the first row.
    const ui::TableCell symbol = view()->table()->cell(0, Sym);
    EXPECT_TRUE(symbol.action);
    EXPECT_EQ(symbol.accessibleName, u"AAPL");
    EXPECT_EQ(symbol.accessibleDescription,
              u"Apple, last €100.50, up 1.25, plus 1.20 percent, market cap 2.91 trillion");
    EXPECT_EQ(view()->table()->cell(2, Sym).accessibleDescription,
              u"no quote, last $100.50, up 1.25, minus 0.30 percent, market cap not available")
        << "NVDA's quote has no name";
    const ui::TableCell remove = view()->table()->cell(0, Remove);
    EXPECT_TRUE(remove.action);
    EXPECT_EQ(remove.text, u"\u2715");
    EXPECT_EQ(remove.color, role(PaletteRole::Fg3));
    EXPECT_EQ(remove.hoverColor, role(PaletteRole::Loss));
    EXPECT_EQ(remove.accessibleName, u"Remove AAPL");
    EXPECT_EQ(remove.toolTip, u"Remove");

    // A failed refresh keeps the figures; two refreshes on they are muted and tell their time.
    const QString subtitle = view()->subtitleText();
    // Fifteen seconds bring the next refresh due, which gives answer() a pending batch to fail.
    // One failure leaves the colour, the tooltip and the subtitle's counts alone.
    fakes.clock.advance(15'000);
    answer(kBatch, 503, R"({"error":"down"})");
    EXPECT_EQ(cellText(0, Last), u"€100.50");
    EXPECT_EQ(view()->subtitleText(), subtitle);
    EXPECT_TRUE(view()->table()->cell(0, Last).toolTip.isEmpty());
    // Brings the age of the figures to 31 seconds, just past two refresh periods of 15. The
    // refresh sent meanwhile fails as well, and only now are the figures marked as old.
    fakes.clock.advance(16'000);
    answer(kBatch, 503, R"({"error":"down"})");
    EXPECT_EQ(cellText(0, Last), u"€100.50");
    EXPECT_EQ(view()->table()->cell(0, Last).color, role(PaletteRole::Fg3));
    // Only the opening words are compared, so the check does not depend on how the time itself is
    // written.
    EXPECT_TRUE(view()->table()->cell(0, Last).toolTip.startsWith(u"As of "));
    EXPECT_TRUE(view()->table()->cell(0, Sym).accessibleDescription.contains(u", as of "));
}

TEST_F(WatchlistViewTest, QuotesRefreshEvery15SecondsWithoutPilingUpAndStopWithTheView)
{
    start(QStringList{"AAPL"});
    EXPECT_EQ(requestCount(kBatch), 1);
    // A full period passes with the first batch unanswered, and no second one may be sent on top
    // of it.
    fakes.clock.advance(15'000);
    EXPECT_EQ(requestCount(kBatch), 1) << "the first batch is still out";
    answerQuotes(Json::array({quote("AAPL", 1.0)}));
    // Together with the 1 ms step below this pins the period to the millisecond: nothing at 14,999
    // ms after the answer, a request at 15,000.
    fakes.clock.advance(14'999);
    EXPECT_EQ(requestCount(kBatch), 1);
    fakes.clock.advance(1);
    EXPECT_EQ(requestCount(kBatch), 2);
    answerQuotes(Json::array({quote("AAPL", -1.0)}));
    EXPECT_EQ(cellText(0, Percent), u"-1.00%");

    appFrame->goTo(Route::Home);
    test::drainEvents();
    // The home view may send batches of its own, so the requests after this point are filtered by
    // the watchlist's exact query "symbols=AAPL" instead of merely being counted. Sixty seconds
    // would cover four refreshes.
    const qsizetype before = fakes.http.requests.size();
    fakes.clock.advance(60'000);
    int watchlistBatches = 0;
    for (qsizetype i = before; i < fakes.http.requests.size(); ++i)
        watchlistBatches += fakes.http.requests[i].request.url.endsWith(u"symbols=AAPL") ? 1 : 0;
    EXPECT_EQ(watchlistBatches, 0);
}

// The symbols as the table shows them, top to bottom.
QStringList shownSymbols(const ui::TableView *table)
{
    // Reads the rows through the model, so the result reflects the current sort.
    QStringList symbols;
    for (int row = 0; row < table->rowCount(); ++row)
        symbols.append(table->tableModel()->index(row, Sym).data().toString());
    return symbols;
}

// SAP is the one symbol without a quote. Ascending by percent gives MSFT -2, AAPL 0.5, TSLA 12,
// then SAP. Descending swaps the first three but leaves SAP last, so the order is not simply the
// first one reversed.
TEST_F(WatchlistViewTest, SortsByAColumnHeadWithUnquotedLastAndKeepsTheSortInTheSettings)
{
    start(QStringList{"AAPL", "MSFT", "SAP", "TSLA"});
    answerQuotes(Json::array({quote("AAPL", 0.5), quote("MSFT", -2.0), quote("TSLA", 12.0)}));
    ui::TableView *table = view()->table();
    EXPECT_EQ(shownSymbols(table), (QStringList{"AAPL", "MSFT", "SAP", "TSLA"})) << "as listed until sorted";
    const auto clickHead = [&](int column) {
        // The middle of the column keeps the click off the edges, where a header may take it as
        // the start of a resize.
        const int x = table->columnViewportPosition(column) + table->columnWidth(column) / 2;
        QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 10));
        test::drainEvents();
    };
    clickHead(Percent);
    EXPECT_EQ(shownSymbols(table), (QStringList{"MSFT", "AAPL", "TSLA", "SAP"}));
    clickHead(Percent);
    EXPECT_EQ(shownSymbols(table), (QStringList{"TSLA", "AAPL", "MSFT", "SAP"})) << "reversed, unquoted still last";
    const Json stored =
        service::parseJson(fakes.store.values.value(QStringLiteral("tarvane:settings")).toUtf8()).value_or(Json());
    // The column is stored by a name, not by its index, and the settings are written by the click
    // itself with no clock advance in between.
    EXPECT_EQ(stored.value("watchlistSort", Json()), (Json{{"column", "changePercent"}, {"descending", true}}));

    // A new quote moves its row; the row's "✕" removes its own symbol.
    fakes.clock.advance(15'000);
    // AAPL rises from 0.5 to 20 and overtakes TSLA's 12, so the rows must be sorted again when
    // quotes arrive, not only on a header click.
    answerQuotes(Json::array({quote("AAPL", 20.0), quote("MSFT", -2.0), quote("TSLA", 12.0)}));
    EXPECT_EQ(shownSymbols(table), (QStringList{"AAPL", "TSLA", "MSFT", "SAP"}));
    // Clicks the second row as shown, which is TSLA. In the stored list the second symbol is MSFT,
    // so mixing up shown rows and list positions would remove the wrong one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->tableModel()->index(1, Remove)).center());
    test::drainEvents();
    EXPECT_EQ(view()->symbols(), (QStringList{"AAPL", "MSFT", "SAP"}));

    // The next visit starts in the order chosen.
    appFrame->goTo(Route::Home);
    test::drainEvents();
    appFrame->goTo(Route::Watchlist);
    test::drainEvents();
    // The sort comes back from the settings after leaving and returning, with no click on the new
    // visit.
    EXPECT_EQ(view()->table()->tableModel()->sortColumn(), Percent);
    EXPECT_EQ(view()->table()->tableModel()->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view()->table()->tableModel()->headerData(Percent, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
              u"%, sorted descending");
}

// The batch was asked for two symbols, and one is removed before the answer arrives. Only the
// removed symbol's quote is dropped; MSFT's 9.0 from the same answer is used, which is why no new
// request is needed.
TEST_F(WatchlistViewTest, AnswerForAnEarlierListIsDropped)
{
    start(QStringList{"AAPL", "MSFT"});
    // Kept from before the removal, so that the answer below surely goes to the request that named
    // both symbols.
    const int first = fakes.http.pendingMatching(kBatch).last();
    const int sent = requestCount(kBatch);
    clickRemove(QStringLiteral("AAPL"));
    EXPECT_EQ(view()->symbols(), QStringList{"MSFT"});
    // MSFT's quote is already on its way: one source of prices, no second request for it.
    EXPECT_EQ(requestCount(kBatch), sent);
    fakes.http.respond(first, 200, body({{"quotes", Json::array({quote("AAPL", 5.0), quote("MSFT", 9.0)})}}));
    test::drainEvents();
    EXPECT_EQ(cellText(0, Percent), u"+9.00%");
    EXPECT_EQ(view()->table()->tableModel()->rowCount(), 1) << "AAPL's quote brings no row back";
}

// The view and the store change at different times: the symbol leaves the screen at the click,
// while the stored list still reads ["AAPL"] until kUndoMs has passed and then becomes [].
TEST_F(WatchlistViewTest, RemovingTheLastSymbolShowsTheEmptyTextAndStopsTheQuoteRequests)
{
    start(QStringList{"AAPL"});
    answerQuotes(Json::array({quote("AAPL", 1.0)}));
    clickRemove(QStringLiteral("AAPL"));
    EXPECT_TRUE(view()->symbols().isEmpty());
    EXPECT_TRUE(emptyText()->isVisible());
    EXPECT_FALSE(showsTable());
    EXPECT_EQ(view()->subtitleText(), QStringLiteral("0 symbols · Local only · sign in to sync"));
    EXPECT_EQ(fakes.store.values.value(QStringLiteral("tarvane:watchlist")), u"[\"AAPL\"]")
        << "stored once the undo time has passed";
    fakes.clock.advance(kUndoMs);
    EXPECT_EQ(fakes.store.values.value(QStringLiteral("tarvane:watchlist")), u"[]");
    const int sent = requestCount(kBatch);
    // Two minutes would hold eight refreshes, so a timer still running for the empty list would
    // show up here.
    fakes.clock.advance(120'000);
    EXPECT_EQ(requestCount(kBatch), sent);
}

// The store refuses the write that comes when the undo time ends, not the click. The symbol that
// had left the list must then come back, and the message takes the table's place.
TEST_F(WatchlistViewTest, AFailedLocalRemovalSaysSoAndKeepsTheList)
{
    start(QStringList{"AAPL", "MSFT"});
    fakes.store.refuses = true;
    clickRemove(QStringLiteral("AAPL"));
    fakes.clock.advance(kUndoMs);
    fakes.store.refuses = false;
    EXPECT_EQ(view()->symbols(), (QStringList{"AAPL", "MSFT"}));
    EXPECT_EQ(message()->text(), u"Failed to remove");
    EXPECT_FALSE(showsTable());
}

// With an HTTP status, the message is built from the status line and the body's "error" text. With
// no answer at all there is nothing to quote, so a general text is shown.
struct RemovalFailure
{
    const char *name;
    int status; // 0: the connection fails
    QString shown;
};

class WatchlistRemovalFailures : public WatchlistViewTest, public ::testing::WithParamInterface<RemovalFailure>
{
};

// A failed DELETE puts the symbol back and sets an error that outlasts quote refreshes and even a
// change of user. Only opening the view again clears it.
TEST_P(WatchlistRemovalFailures, HideTheTableUntilTheNextVisit)
{
    start(std::nullopt, true);
    answer(kList, 200, body(entries({"AAPL", "MSFT"})));
    ASSERT_TRUE(showsTable());
    clickRemove(QStringLiteral("AAPL"));
    // Nothing may be sent at the click; the DELETE goes out only after the undo time, so an undo
    // needs no request to reverse it.
    EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("?symbol=AAPL")).isEmpty());
    fakes.clock.advance(kUndoMs);
    const QList<int> pending = fakes.http.pendingMatching(QStringLiteral("/api/watchlist/items?symbol=AAPL"));
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(fakes.http.requests[pending.first()].request.method, "DELETE");
    if (GetParam().status)
        fakes.http.respond(pending.first(), GetParam().status, R"({"error":"no can do"})");
    else
        fakes.http.fail(pending.first(), QStringLiteral("connection reset"));
    test::drainEvents();

    EXPECT_EQ(view()->error(), GetParam().shown);
    EXPECT_EQ(message()->text(), GetParam().shown);
    EXPECT_EQ(message()->palette().color(QPalette::WindowText), role(PaletteRole::Loss));
    EXPECT_FALSE(showsTable());
    EXPECT_EQ(view()->symbols(), (QStringList{"AAPL", "MSFT"}));
    // Quotes go on behind it, and still do not bring the table back.
    fakes.clock.advance(15'000);
    answerQuotes(Json::array({quote("AAPL", 1.0)}));
    EXPECT_FALSE(showsTable());
    // Signing out loads the local list behind the message.
    session().signOut();
    test::drainEvents();
    // No local list was stored, so signing out falls back to the five default symbols.
    EXPECT_EQ(view()->symbols().size(), 5);
    EXPECT_FALSE(showsTable());

    // Leaving and returning is what ends the error, and the signed-out view then shows its local
    // list.
    appFrame->goTo(Route::Home);
    appFrame->goTo(Route::Watchlist);
    test::drainEvents();
    EXPECT_FALSE(view()->error());
    EXPECT_TRUE(showsTable());
}

INSTANTIATE_TEST_SUITE_P(Failures, WatchlistRemovalFailures,
                         ::testing::Values(RemovalFailure{"refused", 500,
                                                          QStringLiteral("500 Internal Server Error — no can do")},
                                           RemovalFailure{"unreachable", 0, QStringLiteral("Failed to remove")}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(WatchlistViewTest, AccountLoadShowsLoadingThenTheListOrItsFailure)
{
    start(std::nullopt, true);
    EXPECT_TRUE(view()->isLoading());
    EXPECT_EQ(message()->text(), u"Loading\u2026");
    EXPECT_EQ(message()->palette().color(QPalette::WindowText), role(PaletteRole::Fg3));
    // No quotes can be asked for until the account's answer tells which symbols are on the list.
    EXPECT_EQ(requestCount(kBatch), 0);
    answer(kList, 200, body(entries({"NVDA"})));
    EXPECT_FALSE(view()->isLoading());
    EXPECT_EQ(view()->symbols(), QStringList{"NVDA"});
    EXPECT_TRUE(showsTable());

    // Runs the three ways a reload can end, in turn: no answer gives the general text, a 500 gives
    // the service's own text, and a good answer clears the error and replaces the list. A failed
    // reload leaves the earlier symbols in place.
    view()->refresh();
    EXPECT_EQ(message()->text(), u"Loading\u2026");
    fakes.http.fail(fakes.http.pendingMatching(kList).first(), QStringLiteral("timed out"));
    test::drainEvents();
    EXPECT_EQ(message()->text(), u"Failed to load watchlist");
    EXPECT_EQ(view()->symbols(), QStringList{"NVDA"}) << "the list stays as it was";

    view()->refresh();
    answer(kList, 500, R"({"error":"database down"})");
    EXPECT_EQ(message()->text(), u"500 Internal Server Error — database down");
    view()->refresh();
    answer(kList, 200, body(entries({"NVDA", "IBM"})));
    EXPECT_FALSE(view()->error());
    EXPECT_EQ(view()->table()->rowCount(), 2);
}

// The list follows the user while the view stays open: IBM locally, NVDA and AMD after signing in,
// and IBM again after signing out.
TEST_F(WatchlistViewTest, SigningInAndOutWhileOpenSwitchesLists)
{
    start(QStringList{"IBM"});
    EXPECT_EQ(view()->symbols(), QStringList{"IBM"});

    session().signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), appFrame.get(), [](auto) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t","user":{"email":"ann@example.com"}})");
    EXPECT_TRUE(view()->isLoading());
    answer(kList, 200, body(entries({"NVDA", "AMD"})));
    EXPECT_EQ(view()->symbols(), (QStringList{"NVDA", "AMD"}));
    EXPECT_EQ(view()->subtitleText(), QStringLiteral("2 symbols · 0 up / 0 down · Synced · ann@example.com"));
    EXPECT_TRUE(lastUrl(kBatch).endsWith(u"symbols=NVDA,AMD"));

    // Signed out while a reload for the account is still out: its late answer changes nothing.
    view()->refresh();
    // Signing out comes before the reload is answered, so the request is still pending in the fake
    // and can be answered afterwards. TSLA must not appear, as that answer belongs to a user who
    // has left.
    session().signOut();
    test::drainEvents();
    EXPECT_EQ(view()->symbols(), QStringList{"IBM"});
    EXPECT_FALSE(view()->isLoading());
    answer(kList, 200, body(entries({"TSLA"})));
    EXPECT_EQ(view()->symbols(), QStringList{"IBM"});
    EXPECT_TRUE(showsTable());
    EXPECT_EQ(view()->subtitleText(), QStringLiteral("1 symbol · 0 up / 0 down · Local only · sign in to sync"));
}

TEST_F(WatchlistViewTest, RowActionsWorkByKeyboardInReadingOrderAndForAssistiveTechnology)
{
    start(QStringList{"AAPL", "MSFT"});
    ui::TableView *table = view()->table();
    QWidget *rows = table;
    // QApplication::focusWidget() and focus states depend on an active window, and a frame that is
    // never put on screen would not become active by itself.
    QApplication::setActiveWindow(appFrame.get());
    rows->setFocus(Qt::TabFocusReason);
    QList<QPair<int, int>> order{table->focusedAction()};
    // The first action already has the focus, so three Tabs reach all four: symbol and "✕" of row
    // 0, then of row 1.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << table->focusedAction();
    }
    EXPECT_EQ(order, (QList<QPair<int, int>>{{0, Sym}, {0, Remove}, {1, Sym}, {1, Remove}}));
    // Up keeps the column, going from row 1's "✕" to row 0's; Shift+Tab then steps back to that
    // row's symbol.
    QTest::keyClick(rows, Qt::Key_Up);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, Remove}));
    QTest::keyClick(rows, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(table->focusedAction(), (QPair<int, int>{0, Sym}));

    // A screen reader reads the heads and every cell, the actions by what they do, and follows the
    // keyboard's focus.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"My watchlist");
    QAccessibleTableInterface *grid = accessible->tableInterface();
    ASSERT_NE(grid, nullptr);
    QStringList read;
    // Seven heads, the last one empty for the "✕" column, are followed by the seven cells of the
    // first row. The five cells between the symbol and the "✕" read as dashes because no quotes
    // were answered.
    for (int column = 0; column < grid->columnCount(); ++column)
        read << grid->columnDescription(column);
    for (int column = 0; column < grid->columnCount(); ++column)
        read << grid->cellAt(0, column)->text(QAccessible::Name);
    EXPECT_EQ(read,
              (QStringList{"Sym", "Name", "Last", "\u0394", "%", "Mkt cap", "", "AAPL", "\u2014", "\u2014", "\u2014",
                           "\u2014", "\u2014", "Remove AAPL"}));
    EXPECT_EQ(grid->cellAt(1, Remove)->text(QAccessible::Name), u"Remove MSFT");
    EXPECT_TRUE(grid->cellAt(0, Sym)->state().focused);
    EXPECT_FALSE(grid->cellAt(1, Remove)->state().focused);
    // From row 0's symbol, Down and Right reach MSFT's "✕", and Space presses it as a click would.
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Right);
    EXPECT_TRUE(grid->cellAt(1, Remove)->state().focused);
    QTest::keyClick(rows, Qt::Key_Space);
    test::drainEvents();
    EXPECT_EQ(view()->symbols(), QStringList{"AAPL"});
    EXPECT_EQ(view()->undoLine()->text(), u"MSFT removed \u2014 Undo");

    rows->setFocus(Qt::TabFocusReason);
    // Return on a symbol opens its quote page, so view() is null from here on and the checks go to
    // the frame.
    QTest::keyClick(rows, Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(appFrame->route(), Route::Quote);
    EXPECT_EQ(appFrame->symbol(), u"AAPL");
}

struct UndoCase
{
    const char *name;
    bool signedIn;
};

// Runs each test once on the local list and once on the account's, since a removal ends in a store
// write for one and in a DELETE for the other.
class WatchlistUndo : public WatchlistViewTest, public ::testing::WithParamInterface<UndoCase>
{
protected:
    // When signed in, no local list is stored, so stored() stays empty and would show any local
    // write made by mistake.
    void startWith(const QStringList &symbols)
    {
        if (GetParam().signedIn) {
            start(std::nullopt, true);
            std::vector<std::string> items;
            for (const QString &symbol : symbols)
                items.push_back(symbol.toStdString());
            answer(kList, 200, body(entries(items)));
        } else {
            start(symbols);
        }
    }
    // Counts DELETEs over the whole run, answered or not, so a check for 0 covers every symbol.
    int deletes() const
    {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [](const auto &r) { return r.request.method == "DELETE"; }));
    }
    QString stored() const { return fakes.store.values.value(QStringLiteral("tarvane:watchlist")); }
};

// MSFT is taken from the middle so that an undo which merely appended it would give a different
// order.
TEST_P(WatchlistUndo, PutsTheSymbolBackInItsPlaceAndChangesNothingStored)
{
    startWith({"AAPL", "MSFT", "NVDA"});
    const QString storedBefore = stored();
    clickRemove(QStringLiteral("MSFT"));
    EXPECT_EQ(view()->symbols(), (QStringList{"AAPL", "NVDA"}));
    EXPECT_EQ(view()->undoLine()->text(), u"MSFT removed \u2014 Undo");
    QTest::mouseClick(view()->undoLine()->undoButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(view()->symbols(), (QStringList{"AAPL", "MSFT", "NVDA"}));
    EXPECT_EQ(view()->table()->cell(1, Sym).text, u"MSFT");
    // Ten times the undo time shows that the removal was really called off and not just put back
    // on screen.
    fakes.clock.advance(10 * kUndoMs);
    EXPECT_EQ(deletes(), 0);
    EXPECT_EQ(stored(), storedBefore);
}

TEST_P(WatchlistUndo, ADoubleClickRemovesOneSymbolWhenTheTimePasses)
{
    startWith({"AAPL", "MSFT", "NVDA"});
    // The second click lands on MSFT's "✕", moved up into AAPL's place.
    clickRemove(QStringLiteral("AAPL"));
    // Measured after the first removal, so row 0 is now MSFT. The second click follows with no
    // clock advance and must be ignored, leaving MSFT listed.
    const QRect action = view()->table()->actionRect(0, Remove);
    QTest::mouseClick(view()->table()->viewport(), Qt::LeftButton, {}, action.center());
    test::drainEvents();
    EXPECT_EQ(view()->symbols(), (QStringList{"MSFT", "NVDA"}));
    fakes.clock.advance(kUndoMs);
    if (GetParam().signedIn) {
        EXPECT_EQ(deletes(), 1);
        EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("?symbol=AAPL")).size(), 1);
    } else {
        EXPECT_EQ(stored(), u"[\"MSFT\",\"NVDA\"]");
    }
    // The offer to undo has to go once the removal is carried out, since it could no longer be
    // taken back.
    EXPECT_TRUE(view()->undoLine()->text().isEmpty());
}

// The clock is never advanced, so it is leaving the view, not the end of the undo time, that sends
// the DELETE or writes the list.
TEST_P(WatchlistUndo, AWaitingRemovalIsCarriedOutWhenTheViewGoes)
{
    startWith({"AAPL", "MSFT"});
    clickRemove(QStringLiteral("AAPL"));
    appFrame->goTo(Route::Home);
    test::drainEvents();
    if (GetParam().signedIn)
        EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("?symbol=AAPL")).size(), 1);
    else
        EXPECT_EQ(stored(), u"[\"MSFT\"]");
}

INSTANTIATE_TEST_SUITE_P(Lists, WatchlistUndo, ::testing::Values(UndoCase{"local", false}, UndoCase{"account", true}),
                         [](const auto &param) { return std::string(param.param.name); });

// A waiting removal belongs to the list it was made on, and the two kinds end differently when the
// user changes: the account's is dropped with a notice, the local one is written at once.
TEST_F(WatchlistViewTest, ARemovalWaitingAcrossAChangeOfUserStaysWithItsOwnList)
{
    // The account's removal is not sent once its user has gone, and the line says so.
    start(QStringList{"IBM", "AMD"}, true);
    answer(kList, 200, body(entries({"NVDA", "TSLA"})));
    clickRemove(QStringLiteral("NVDA"));
    session().signOut();
    test::drainEvents();
    EXPECT_EQ(view()->undoLine()->text(), u"NVDA not removed: the account changed");
    // Long enough for a removal still waiting to have been sent, and for the notice itself to have
    // gone.
    fakes.clock.advance(10 * kUndoMs);
    EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("?symbol=NVDA")).isEmpty());
    EXPECT_TRUE(view()->undoLine()->text().isEmpty());

    // The local list's removal is still this machine's to store when someone signs in.
    clickRemove(QStringLiteral("IBM"));
    // Signing in ends the wait without the clock moving: the store already holds ["AMD"], and no
    // DELETE for IBM goes to the account that has just signed in.
    session().signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), appFrame.get(), [](auto) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t","user":{"email":"ann@example.com"}})");
    EXPECT_EQ(fakes.store.values.value(QStringLiteral("tarvane:watchlist")), u"[\"AMD\"]");
    EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("?symbol=IBM")).isEmpty());
}

} // namespace
