// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"
#include "service/json_text.h"
#include "state/account_session.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/change_text.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/table_view.h"
#include "ui/theme.h"
#include "views/portfolio/holding_form.h"
#include "views/common/undo_line.h"
#include "views/portfolio/portfolio_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using namespace veltroa;
using frame::Route;
using service::Json;
using ui::PaletteRole;

namespace {

// Initialising this namespace-scope constant registers the environment before main runs, so its
// set-up precedes the first test. GoogleTest owns the registered object and deletes it itself;
// nothing here may delete it.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);
using test::role;

// The list, the add and the removal all use this path: the add is a POST to it and the removal a
// DELETE with "?id=" behind it. A search for this text among the pending requests can therefore
// find any of the three.
const QString kHoldings = QStringLiteral("/api/portfolio/holdings");
// Price lookups, currency rates and the symbol check before an add all go through this path. A
// test that expects several of them has to answer them one after the other, in the order the view
// sends them.
const QString kBatch = QStringLiteral("/api/quote/batch");
// 2026-03-05 23:30 UTC: already 6 March in the test's time zone (UTC+14).
constexpr qint64 kNow = 1'772'753'400'000;
// Taken from the production constant, so the boundary checks at one millisecond before and exactly
// at the limit stay right when the undo time changes.
constexpr qint64 kUndoMs = views::UndoLine::kUndoTime.count();

// These values are the table's column numbers, passed as plain ints to cell(), actionRect() and
// sortBy(), so their order must be that of the view's columns. Remove must stay last: the scan for
// odd figures runs from Sym to Remove.
enum Column { Sym, Shares, Cost, Price, MarketValue, Gain, GainPct, Weight, Income, YieldOnCost, Remove };

// Serialises an answer the way the fake service delivers it, so the tests write their payloads as
// Json values and the view still has to parse real bytes.
QByteArray body(const Json &json)
{
    return QByteArray::fromStdString(service::compactJson(json));
}

// The cost is per share, not for the lot: 10 shares at a cost of 100 give a cost basis of 1,000.
// The id goes out as a number here, while the view hands it back as text; other tests use text ids
// such as "lot-9".
Json holding(int id, const std::string &symbol, double shares, double cost)
{
    return {{"id", id}, {"symbol", symbol}, {"shares", shares}, {"costBasis", cost}};
}

// These quotes carry no currency, and the view shows them in dollars. A symbol left out of the
// list is how a test plays a symbol the service does not know.
Json quotes(const std::vector<std::pair<std::string, double>> &prices)
{
    // Starting from an explicit array keeps "quotes" an array when no prices are given, as in
    // quotes({}).
    Json list = Json::array();
    for (const auto &[symbol, price] : prices)
        list.push_back({{"symbol", symbol}, {"regularMarketPrice", price}});
    return {{"quotes", list}};
}

// Runs the real application frame over fake facilities and leaves it on the portfolio page.
// Requests stay open until a test answers or fails them, and time moves only through the fake
// clock, so a test can look at the view between any two steps. The helpers read what the user
// would see and drive the view by mouse and keyboard.
class PortfolioViewTest : public ::testing::Test
{
protected:
    // The clock and the stored session are prepared before the frame is built, so that it starts
    // with both. With a signed-in user the constructor ends with the holdings request still open;
    // that is why tests begin with load() or see the "Loading…" message first.
    explicit PortfolioViewTest(bool signedIn = true)
    {
        fakes.clock.setNow(kNow);
        if (signedIn) {
            fakes.restoreSignedInUser();
        }
        appFrame = std::make_unique<frame::AppFrame>(fakes.facilities);
        // Must come before show(): the frame then counts as visible and gets its layout, but no
        // window appears on the desktop.
        appFrame->setAttribute(Qt::WA_DontShowOnScreen);
        appFrame->resize(1280, 800);
        appFrame->show();
        test::drainEvents();
        appFrame->goTo(Route::Portfolio);
        test::drainEvents();
    }

    // Looked up afresh on each call because navigation replaces the current view. On a route other
    // than the portfolio the cast gives null, so a test that leaves the page has to come back
    // before it uses form(), find() or the table helpers.
    views::PortfolioView *view() const { return qobject_cast<views::PortfolioView *>(appFrame->currentView()); }
    views::HoldingForm *form() const { return view()->form(); }
    state::AccountSession &session() const { return appFrame->viewContext().session; }

    // Searches the whole widget tree of the view by object name and type. A missing child is
    // recorded as a non-fatal failure and comes back as null, so the test goes on, and a caller
    // that uses the pointer straight away depends on the widget being there.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        T *widget = view()->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Lets the tests read a figure without knowing which of three widget classes shows it. Each
    // class is tried in turn; a widget of another kind, or none at all, gives an empty text.
    QString text(const QString &name) const
    {
        QWidget *widget = find(name);
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        if (auto *elided = qobject_cast<ui::ElidedLabel *>(widget))
            return elided->text();
        if (auto *change = qobject_cast<ui::ChangeText *>(widget))
            return change->text();
        return {};
    }
    // Folds the summary into one line so a test can compare it in a single check: market value,
    // cost basis, unrealized gain, then positions and gainers/losers. One holding that gained
    // reads "$1,100.00 | $1,000.00 | +100.00 (+10.00%) | 1 1/0".
    QString summary() const
    {
        return QStringList{text(QStringLiteral("marketValue")), text(QStringLiteral("costBasis")),
                           text(QStringLiteral("unrealized")),
                           text(QStringLiteral("positions")) + u' ' + text(QStringLiteral("gainers")) + u'/'
                               + text(QStringLiteral("losers"))}
            .join(u" | ");
    }
    QString cell(int row, int column) const { return view()->table()->cell(row, column).text; }
    // Clicks the centre of the action's own rectangle, in viewport coordinates, so the click takes
    // the same path as a user's. An action without a rectangle ends this helper with a failure
    // before any click; the calling test itself runs on, since the assertion only returns from
    // here.
    void clickAction(int row, int column)
    {
        const QRect action = view()->table()->actionRect(row, column);
        ASSERT_FALSE(action.isEmpty());
        QTest::mouseClick(view()->table()->viewport(), Qt::LeftButton, {}, action.center());
        test::drainEvents();
    }
    QColor cellColor(int row, int column) const { return view()->table()->cell(row, column).color; }
    QLabel *message() const { return find<QLabel>(QStringLiteral("holdingsMessage")); }
    // Asks whether the table was hidden explicitly, which does not depend on whether its parents
    // are visible at that moment.
    bool showsTable() const { return !view()->table()->isHidden(); }

    // The numbers returned are positions in fakes.http.requests, so they serve both to answer a
    // request and to look up its URL, method and body. Answered requests are no longer in the
    // result.
    QList<int> pending(const QString &part) const { return fakes.http.pendingMatching(part); }
    // Answers the last match, which matters when an older request for the same path is still open,
    // such as a removal nobody answered or the load begun by the constructor. Events are drained
    // afterwards, so follow-up requests are already pending when this returns.
    void answer(const QString &part, int status, const QByteArray &answerBody)
    {
        const QList<int> found = pending(part);
        ASSERT_FALSE(found.isEmpty()) << part.toStdString();
        fakes.http.respond(found.last(), status, answerBody);
        test::drainEvents();
    }
    // Answers the holdings request and the quotes request that follows it.
    void load(const Json &holdingList, const Json &quoteAnswer)
    {
        // The quotes request exists only once this answer has been handled, so the order cannot be
        // swapped. An empty list causes no quotes request, and the second argument then goes
        // unused. A request for currency rates is not covered; the test answers it separately.
        answer(kHoldings, 200, body({{"holdings", holdingList}}));
        if (!pending(kBatch).isEmpty())
            answer(kBatch, 200, body(quoteAnswer));
    }

    // Selecting everything first makes the new text replace the old. An empty text presses no key
    // and leaves the field as it was, which is enough for a fresh form. A text such as "株" does
    // not survive the trip through Latin-1, so it is inserted whole.
    void type(QLineEdit *field, const QString &typed)
    {
        field->setFocus();
        field->selectAll();
        // Key clicks carry Latin-1 only; anything else arrives as a paste would.
        if (QString::fromLatin1(typed.toLatin1()) == typed)
            QTest::keyClicks(field, typed);
        else
            field->insert(typed);
    }
    // Leaves the purchase date alone and ends with the focus in the notes field. Nothing is
    // submitted until the test presses Enter or the button.
    void fill(const QString &symbol, const QString &shares, const QString &cost, const QString &notes = {})
    {
        type(form()->symbolField(), symbol);
        type(form()->sharesField(), shares);
        type(form()->costField(), cost);
        type(form()->notesField(), notes);
    }
    void pressEnter(QWidget *field) { QTest::keyClick(field, Qt::Key_Return); }
    // Answers the instrument check that comes before an add: the service knows the symbol.
    void confirmSymbol(const std::string &symbol) { answer(kBatch, 200, body(quotes({{symbol, 1}}))); }
    // Goes through all recorded requests, answered or not, in the order they were sent. An empty
    // result therefore means that no removal has gone out at all, which pending() could not show.
    QList<int> removals() const
    {
        QList<int> found;
        for (int i = 0; i < fakes.http.requests.size(); ++i) {
            if (fakes.http.requests[i].request.method == "DELETE")
                found.append(i);
        }
        return found;
    }
    QString undoText() const { return view()->undoLine()->text(); }
    // Counts the adds sent since the start of the test, including those already answered. The
    // symbol check before an add does not count, as it is not a POST.
    int posts() const
    {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [](const auto &r) { return r.request.method == "POST"; }));
    }

    // Declared before the frame, so it is destroyed after it: the frame works on these facilities
    // for as long as it lives.
    test::FakeFacilities fakes;
    std::unique_ptr<frame::AppFrame> appFrame;
};

// Same frame and same start page, but no stored session, so the view opens with its sign-in face.
class SignedOutPortfolioTest : public PortfolioViewTest
{
protected:
    SignedOutPortfolioTest()
        : PortfolioViewTest(false)
    {
    }
};

TEST_F(SignedOutPortfolioTest, OffersSignInAndAsksTheServiceNothing)
{
    EXPECT_TRUE(view()->showsSignedOutFace());
    // No request is answered in this test, so an empty result shows that opening the page while
    // signed out sent no holdings request, not merely that one is finished.
    EXPECT_TRUE(pending(kHoldings).isEmpty());
    auto *signIn = find<ui::Button>(QStringLiteral("signIn"));
    EXPECT_EQ(signIn->text(), u"Sign in");
    QTest::mouseClick(signIn, Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(appFrame->route(), Route::SignIn);
}

TEST_F(SignedOutPortfolioTest, SigningInAndOutWhileOpenSwitchesFaces)
{
    // Signs in through the session and not through the sign-in page, so the portfolio stays open
    // and has to notice the change by itself. The result callback is empty because the test judges
    // the view alone.
    session().signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), appFrame.get(), [](auto) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t","user":{"email":"ann@example.com"}})");
    EXPECT_FALSE(view()->showsSignedOutFace());
    EXPECT_EQ(message()->text(), u"Loading\u2026");
    load(Json::array({holding(1, "AAPL", 1, 1)}), quotes({{"AAPL", 2}}));
    EXPECT_EQ(view()->holdings().size(), 1);

    session().signOut();
    test::drainEvents();
    // Signing out changes the face of the page, not the route: the user stays on the portfolio and
    // is offered the sign-in there.
    EXPECT_TRUE(view()->showsSignedOutFace());
    EXPECT_EQ(appFrame->route(), Route::Portfolio);
    // Someone else signing in sees nothing of the first user's holdings, even before loading.
    session().signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"), appFrame.get(), [](auto) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"u","user":{"email":"bob@example.com"}})");
    // The second user's holdings request has not been answered yet, so an empty list here can only
    // come from dropping the first user's data.
    EXPECT_TRUE(view()->holdings().isEmpty());
    EXPECT_EQ(text(QStringLiteral("positions")), u"0");
}

TEST_F(PortfolioViewTest, WithNoHoldingsTheSummaryIsZeroAndFlat)
{
    EXPECT_EQ(message()->text(), u"Loading\u2026");
    load(Json::array(), {});
    EXPECT_TRUE(pending(kBatch).isEmpty()) << "no symbols, no quotes request";
    // With a cost of 0 there is no quotient to take; the percentage is defined as zero. Zero
    // carries a plus sign but the flat colour, since it is neither a gain nor a loss.
    EXPECT_EQ(summary(), u"$0.00 | $0.00 | +0.00 (+0.00%) | 0 0/0");
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("unrealized"))->colorRole(), PaletteRole::Flat);
    EXPECT_EQ(message()->text(), u"No holdings yet.");
    // "No holdings yet." uses the quiet text colour; a failed load shows its message in the same
    // label in the loss colour.
    EXPECT_EQ(message()->palette().color(QPalette::WindowText), role(PaletteRole::Fg2));
    EXPECT_EQ(text(QStringLiteral("holdingsCount")), u"0");
    EXPECT_FALSE(showsTable());
}

TEST_F(PortfolioViewTest, TenSharesBoughtAt100AndPricedAt110)
{
    load(Json::array({holding(7, "AAPL", 10, 100)}), quotes({{"AAPL", 110}}));
    EXPECT_TRUE(showsTable());
    // Value 10 × 110 = 1,100, cost 10 × 100 = 1,000, gain 100, which is 10% of the cost. As the
    // only holding it makes up 100% of the value.
    EXPECT_EQ(summary(), u"$1,100.00 | $1,000.00 | +100.00 (+10.00%) | 1 1/0");
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("unrealized"))->colorRole(), PaletteRole::Gain);
    // The row shows the gain with its currency sign, "+$100.00", while the summary writes the same
    // gain without one.
    const QStringList row{cell(0, Sym),         cell(0, Shares), cell(0, Cost),    cell(0, Price),
                          cell(0, MarketValue), cell(0, Gain),   cell(0, GainPct), cell(0, Weight)};
    EXPECT_EQ(row, (QStringList{"AAPL", "10", "$100.00", "$110.00", "$1,100.00", "+$100.00", "+10.00%", "100.0%"}));
    EXPECT_EQ(cellColor(0, Gain), role(PaletteRole::Gain));
    EXPECT_EQ(cellColor(0, GainPct), role(PaletteRole::Gain));
    EXPECT_EQ(cellColor(0, Cost), role(PaletteRole::Fg2));
    EXPECT_EQ(cellColor(0, Weight), role(PaletteRole::Fg2));
    EXPECT_EQ(view()->table()->cell(0, MarketValue).weight, ui::Weight::Medium);
    // The symbol cell's description speaks for the whole row. Signs and percent marks are spelled
    // out as words, and figures that are absent, here income and yield, are announced as not
    // available.
    EXPECT_EQ(view()->table()->cell(0, Sym).accessibleDescription,
              u"10 shares, cost $100.00 per share, price $110.00, market value $1,100.00, profit or loss plus $100.00, "
              u"plus 10.00 percent, weight 100.0 percent, annual income not available, yield on cost not available");
    EXPECT_EQ(cell(0, Remove), u"\u2715");
    EXPECT_EQ(view()->table()->cell(0, Remove).accessibleName, u"Remove AAPL");
    EXPECT_EQ(find<QWidget>(QStringLiteral("unrealized"))->accessibleName(),
              u"Unrealized profit or loss, up 100.00, plus 10.00 percent");

    // A click on the symbol leaves the portfolio for the quote page of that symbol, so this has to
    // be the last step that touches the view.
    clickAction(0, Sym);
    EXPECT_EQ(appFrame->route(), Route::Quote);
    EXPECT_EQ(appFrame->symbol(), u"AAPL");
}

TEST_F(PortfolioViewTest, HoldingsOfOneSymbolShareOneQuoteAndShareCountsShowFourDigits)
{
    load(Json::array({holding(1, "AAPL", 0.123456, 0), holding(2, "MSFT", 2, 10), holding(3, "AAPL", 1, 300)}),
         quotes({{"AAPL", 200}, {"MSFT", 10}}));
    // Three holdings ask for two symbols: AAPL is requested once and its price serves rows 0 and
    // 2. The symbols keep the order in which they first appear.
    EXPECT_TRUE(fakes.http.requests.last().request.url.endsWith(u"symbols=AAPL,MSFT"));
    ASSERT_EQ(view()->table()->rowCount(), 3);
    // 0.123456 is rounded to four decimals for display; a whole number such as 10 is shown without
    // any.
    EXPECT_EQ(cell(0, Shares), u"0.1235");
    EXPECT_EQ(cell(0, Price), u"$200.00");
    EXPECT_EQ(cell(2, Price), u"$200.00");
    // A cost of 0 gains no percent, yet counts as a gainer; MSFT is unchanged and counts in neither.
    EXPECT_EQ(cell(0, GainPct), u"+0.00%");
    EXPECT_EQ(cellColor(0, GainPct), role(PaletteRole::Flat));
    EXPECT_EQ(cellColor(0, Gain), role(PaletteRole::Gain));
    EXPECT_EQ(cell(2, Gain), u"-$100.00");
    // Three numbers read as one text: 3 positions, 1 gainer, 1 loser. Row 0 gains its full value
    // of about $24.69, row 1 is worth exactly what it cost, and row 2 loses 200 - 300 = -100.
    EXPECT_EQ(text(QStringLiteral("positions")) + text(QStringLiteral("gainers")) + text(QStringLiteral("losers")),
              u"311");
    EXPECT_EQ(text(QStringLiteral("holdingsCount")), u"3");
}

TEST_F(PortfolioViewTest, ValuationFollowsTheTwoInputsAtEachLoad)
{
    load(Json::array({holding(1, "AAPL", 10, 100)}), quotes({{"AAPL", 110}}));
    EXPECT_TRUE(find(QStringLiteral("summaryNote"))->isHidden());
    view()->refresh();
    EXPECT_EQ(message()->text(), u"Loading\u2026");
    // The quotes fail this time: the previous price stays, with its time, and no loss appears.
    answer(kHoldings, 200, body({{"holdings", Json::array({holding(1, "AAPL", 10, 100)})}}));
    // The holdings came through and only the prices failed, so the view can still value the list
    // with the price from the load before.
    answer(kBatch, 503, "{}");
    EXPECT_EQ(summary(), u"$1,100.00 | $1,000.00 | +100.00 (+10.00%) | 1 1/0");
    EXPECT_EQ(cell(0, Price), u"$110.00");
    EXPECT_EQ(cell(0, Weight), u"100.0%");
    // The time its answer came: 23:30 UTC, 1:30 PM in Kiribati.
    EXPECT_EQ(text(QStringLiteral("summaryNote")),
              u"Prices could not be refreshed; showing prices quoted Mar 6, 1:30 PM.");
    EXPECT_TRUE(showsTable());
    view()->refresh();
    load(Json::array({holding(1, "AAPL", 20, 100)}), quotes({{"AAPL", 90}}));
    // 20 × 90 = 1,800 against 20 × 100 = 2,000 is a loss of 200, or 10%. Both the new share count
    // and the new price are in, and the note about old prices is gone.
    EXPECT_EQ(summary(), u"$1,800.00 | $2,000.00 | -200.00 (-10.00%) | 1 0/1");
    EXPECT_TRUE(find(QStringLiteral("summaryNote"))->isHidden());
}

TEST_F(PortfolioViewTest, WithoutPricesTheFiguresAreMissingAndTheSummarySaysSoInWords)
{
    // The first quotes request fails: nothing is known, nothing is summed, nobody lost anything.
    answer(kHoldings, 200, body({{"holdings", Json::array({holding(1, "AAPL", 10, 100), holding(2, "MSFT", 1, 50)})}}));
    answer(kBatch, 502, "{}");
    // Missing totals are dashes, not zeros: a value of 0 against a cost of 1,000 would read as a
    // total loss. The position count needs no price and still says 2.
    EXPECT_EQ(summary(), u"\u2014 | \u2014 | \u2014 | 2 0/0");
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("unrealized"))->colorRole(), PaletteRole::Flat);
    for (int column : {Price, MarketValue, Gain, GainPct, Weight})
        EXPECT_EQ(cell(0, column), ui::MissingValue) << column;
    EXPECT_EQ(cell(0, Sym), u"AAPL") << "no reason on the row: the summary says why";
    // The currency arrives with the quote, so without one the cost has no sign to go with it and
    // appears as the plain number.
    EXPECT_EQ(cell(0, Cost), u"100") << "cost as typed, its currency not known yet";
    EXPECT_EQ(text(QStringLiteral("summaryNote")),
              u"2 of 2 holdings not priced; the totals leave them out.\nPrices could not be loaded.");
    for (QLabel *mark : view()->findChildren<QLabel *>(QStringLiteral("partialMark"))) {
        EXPECT_EQ(mark->text(), u"partial");
        EXPECT_FALSE(mark->isHidden());
    }
    EXPECT_EQ(find(QStringLiteral("marketValue"))->accessibleName(), u"Market value, partial, not available");
    EXPECT_EQ(view()->table()->cell(0, Sym).accessibleDescription,
              u"not priced, 10 shares, cost 100 per share, price not available, market value not available, "
              u"profit or loss not available, not available, weight not available, annual income not available, "
              u"yield on cost not available");

    // One symbol the service does not know, one it prices.
    view()->refresh();
    load(Json::array({holding(1, "AAPL", 10, 100), holding(2, "ZZZZ", 1, 50)}), quotes({{"AAPL", 90}}));
    // The unpriced holding is left out on both sides: value 10 × 90 = 900 and cost 10 × 100 =
    // 1,000, without the 50 paid for ZZZZ. Counting its cost alone would invent a loss of 50. The
    // position count still includes it.
    EXPECT_EQ(summary(), u"$900.00 | $1,000.00 | -100.00 (-10.00%) | 2 0/1");
    // The reason goes into the visible cell text, while the accessible name stays the bare symbol
    // and the description carries the reason for screen readers.
    EXPECT_EQ(cell(1, Sym), u"ZZZZ \u00b7 unknown symbol");
    EXPECT_EQ(view()->table()->cell(1, Sym).accessibleName, u"ZZZZ");
    EXPECT_TRUE(view()->table()->cell(1, Sym).accessibleDescription.startsWith(u"unknown symbol, 1 shares"));
    for (int column : {Price, MarketValue, Gain, GainPct, Weight})
        EXPECT_EQ(cell(1, column), ui::MissingValue) << column;
    // Weights are shares of the priced value only, so the one priced holding has all of it.
    EXPECT_EQ(cell(0, Weight), u"100.0%");
    EXPECT_EQ(text(QStringLiteral("summaryNote")), u"1 of 2 holdings not priced; the totals leave them out.");
}

// Builds one quote with its currency. "GBp" stands for pence, a hundredth of a pound. Exchange
// rates have the same shape: "EURUSD=X" at 1.25 means one euro costs 1.25 dollars.
Json quoteIn(const std::string &symbol, double price, const char *currency)
{
    return {{"symbol", symbol}, {"currency", currency}, {"regularMarketPrice", price}};
}

TEST_F(PortfolioViewTest, AmountsShowInTheirOwnCurrencyAndTotalsInTheHomeCurrency)
{
    // The home currency is written straight into the stored settings after the page has opened, so
    // the refresh below is needed for a load that uses it. answer() then takes the newest holdings
    // request, not the one from the constructor.
    fakes.store.values[QStringLiteral("tarvane:settings")] = QStringLiteral(R"({"homeCurrency":"EUR"})");
    view()->refresh();
    answer(kHoldings, 200,
           body({{"holdings",
                  Json::array({holding(1, "AAPL", 10, 100), holding(2, "SAP.DE", 2, 200),
                               holding(3, "SHEL.L", 100, 2400), holding(4, "7203.T", 100, 3000)})}}));
    answer(kBatch, 200,
           body({{"quotes",
                  Json::array({quoteIn("AAPL", 125, "USD"), quoteIn("SAP.DE", 250, "EUR"),
                               quoteIn("SHEL.L", 2500, "GBp"), quoteIn("7203.T", 3200, "JPY")})}}));
    // The rates the currencies need, direct, inverse and through the dollar, in one request.
    const QList<int> ratesRequest = pending(QStringLiteral("symbols=USDEUR"));
    ASSERT_EQ(ratesRequest.size(), 1);
    EXPECT_TRUE(fakes.http.requests[ratesRequest.first()].request.url.endsWith(
        u"symbols=USDEUR%3DX,EURUSD%3DX,GBPEUR%3DX,EURGBP%3DX,GBPUSD%3DX,USDGBP%3DX,JPYEUR%3DX,EURJPY%3DX,"
        u"JPYUSD%3DX,USDJPY%3DX"));
    // Only three of the ten pairs are answered, which forces both detours: dollars to euros is the
    // inverse 1 / 1.25, and yen go through the dollar, ¥320,000 / 160 = $2,000, then / 1.25 =
    // €1,600.
    answer(kBatch, 200,
           body({{"quotes",
                  Json::array({quoteIn("EURUSD=X", 1.25, "USD"), quoteIn("GBPUSD=X", 1.5, "USD"),
                               quoteIn("USDJPY=X", 160, "JPY")})}}));

    const auto row = [&](int r) {
        return QStringList{cell(r, Sym),         cell(r, Cost), cell(r, Price),
                           cell(r, MarketValue), cell(r, Gain), cell(r, GainPct)}
            .join(u" ");
    };
    EXPECT_EQ(row(0), u"AAPL $100.00 $125.00 $1,250.00 +$250.00 +25.00%");
    EXPECT_EQ(row(1), u"SAP.DE \u20ac200.00 \u20ac250.00 \u20ac500.00 +\u20ac100.00 +25.00%");
    // Cost and price come in pence and are shown in pounds: 2,400 becomes £24.00, and 100 × £25.00
    // is £2,500.00. The gain of 100 on 2,400 is 4.17%.
    EXPECT_EQ(row(2), u"SHEL.L \u00a324.00 \u00a325.00 \u00a32,500.00 +\u00a3100.00 +4.17%");
    EXPECT_EQ(row(3), u"7203.T \u00a53,000 \u00a53,200 \u00a5320,000 +\u00a520,000 +6.67%");
    // In euros: 1,000 + 500 + 3,000 + 1,600 = 6,100 against 800 + 400 + 2,880 + 1,500 = 5,580.
    EXPECT_EQ(summary(), u"\u20ac6,100.00 | \u20ac5,580.00 | +520.00 (+9.32%) | 4 4/0");
    // Weights compare converted values: 1,000 / 6,100 = 16.4% for AAPL and 3,000 / 6,100 = 49.2%
    // for SHEL.L. Comparing the raw amounts would let the yen figure of 320,000 swamp the rest.
    EXPECT_EQ(cell(0, Weight), u"16.4%");
    EXPECT_EQ(cell(2, Weight), u"49.2%");
    EXPECT_EQ(text(QStringLiteral("summaryNote")),
              u"Rates quoted Mar 6, 1:30 PM: EUR/USD 1.25, GBP/USD 1.5, USD/JPY 160.\n"
              u"Cost is converted at today\u2019s rates; the rates at purchase are not known.");
    for (QLabel *mark : view()->findChildren<QLabel *>(QStringLiteral("partialMark")))
        EXPECT_TRUE(mark->isHidden());

    // Without a yen rate, Toyota keeps its own figures, stays out of the totals, and says why.
    view()->refresh();
    answer(kHoldings, 200,
           body({{"holdings", Json::array({holding(2, "SAP.DE", 2, 200), holding(4, "7203.T", 100, 3000)})}}));
    answer(kBatch, 200,
           body({{"quotes", Json::array({quoteIn("SAP.DE", 250, "EUR"), quoteIn("7203.T", 3200, "JPY")})}}));
    // This answer leaves out the yen pair that the first load had. The old yen rate is not carried
    // over; the holding is treated as one without a rate.
    answer(kBatch, 200, body({{"quotes", Json::array({quoteIn("EURUSD=X", 1.25, "USD")})}}));
    EXPECT_EQ(row(1), u"7203.T \u00b7 no rate to EUR \u00a53,000 \u00a53,200 \u00a5320,000 +\u00a520,000 +6.67%");
    EXPECT_EQ(cell(1, Weight), ui::MissingValue);
    // Only SAP.DE enters the totals: €500 against €400, a gain of 100 or 25%. The yen holding did
    // gain, but it is outside the totals and so not among the gainers; the position count still
    // includes it.
    EXPECT_EQ(summary(), u"\u20ac500.00 | \u20ac400.00 | +100.00 (+25.00%) | 2 1/0");
    EXPECT_EQ(text(QStringLiteral("summaryNote")),
              u"1 of 2 holdings without a rate to EUR; the totals leave them out.");
    EXPECT_FALSE(view()->findChildren<QLabel *>(QStringLiteral("partialMark")).first()->isHidden());
}

// Every name, description and value the accessibility tree under `root` holds.
void collectAccessibleTexts(QAccessibleInterface *root, QStringList &texts)
{
    if (!root)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        if (const QString text = root->text(kind); !text.isEmpty())
            texts.append(text);
    }
    for (int i = 0; i < root->childCount(); ++i)
        collectAccessibleTexts(root->child(i), texts);
}

TEST_F(PortfolioViewTest, PrivacyModeHidesEveryAmountOnScreenAndForScreenReadersAndIsRemembered)
{
    fakes.store.values[QStringLiteral("tarvane:settings")] = QStringLiteral(R"({"homeCurrency":"EUR"})");
    view()->refresh();
    answer(kHoldings, 200,
           body({{"holdings",
                  Json::array({holding(1, "AAPL", 10, 100), holding(2, "SHEL.L", 100, 2400),
                               holding(3, "7203.T", 100, 3000)})}}));
    answer(kBatch, 200,
           body({{"quotes",
                  Json::array({quoteIn("AAPL", 125, "USD"), quoteIn("SHEL.L", 2500, "GBp"),
                               quoteIn("7203.T", 3200, "JPY")})}}));
    answer(kBatch, 200,
           body({{"quotes",
                  Json::array({quoteIn("EURUSD=X", 1.25, "USD"), quoteIn("GBPUSD=X", 1.5, "USD"),
                               quoteIn("USDJPY=X", 160, "JPY")})}}));
    ASSERT_FALSE(view()->privacyMode());
    // The amounts as shown now: share counts, costs, values and gains, and the money totals.
    QStringList amounts;
    // Figures that privacy mode leaves visible: market prices and percentages say nothing about
    // how much the user owns.
    QStringList kept;
    for (int row = 0; row < 3; ++row) {
        for (const int column : {Shares, Cost, MarketValue, Gain})
            amounts << cell(row, column);
        for (const int column : {Price, GainPct, Weight})
            kept << cell(row, column);
    }
    auto *gain = find<ui::ChangeText>(QStringLiteral("unrealized"));
    amounts << text(QStringLiteral("marketValue")) << text(QStringLiteral("costBasis")) << gain->absoluteText();
    EXPECT_EQ(gain->percentText(), u"(+8.11%)");
    // A text that is both an amount and a permitted figure could not be told apart later, so it is
    // taken out. The check for 15 below, 3 rows × 4 columns plus 3 totals, proves that no amount
    // was lost this way with these numbers.
    for (const QString &price : std::as_const(kept))
        amounts.removeAll(price);
    ASSERT_EQ(amounts.size(), 15);

    // The frame is never on screen, so no window system makes it active. Without this the key
    // combination below might not reach the view.
    QApplication::setActiveWindow(appFrame.get());
    QTest::keyClick(appFrame.get(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    test::drainEvents();
    ASSERT_TRUE(view()->privacyMode());
    const QString dots = QStringLiteral("\u2022\u2022\u2022");
    for (int row = 0; row < 3; ++row) {
        for (const int column : {Shares, Cost, MarketValue, Gain})
            EXPECT_EQ(cell(row, column), dots) << row << ' ' << column;
    }
    // The percentage survives, 420 / 5,180 = 8.11%, and so do the counts of positions, gainers and
    // losers; only the three money figures turn to dots.
    EXPECT_EQ(summary(), u"\u2022\u2022\u2022 | \u2022\u2022\u2022 | \u2022\u2022\u2022 (+8.11%) | 3 3/0");

    QStringList texts;
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(view()), texts);
    // Guards the loops below: an empty or nearly empty accessibility tree would contain no amount
    // either and would pass without having tested anything.
    ASSERT_GT(texts.size(), 30);
    // This looks for parts of texts, and the share counts are as short as "10" and "100". When the
    // test data changes, no permitted figure, such as a weight of 10.0%, may contain one of the
    // hidden amounts.
    for (const QString &amount : std::as_const(amounts)) {
        for (const QString &said : std::as_const(texts))
            EXPECT_FALSE(said.contains(amount)) << amount.toStdString() << " in " << said.toStdString();
    }
    for (const QString &figure : std::as_const(kept))
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString &said) { return said.contains(figure); }))
            << figure.toStdString() << " stays";
    EXPECT_TRUE(texts.contains(u"Market value, hidden"));
    EXPECT_TRUE(texts.contains(u"Cost basis, hidden"));
    EXPECT_TRUE(texts.contains(u"Unrealized profit or loss, hidden, plus 8.11 percent"));
    // Counts texts that are exactly "hidden": 3 rows × 4 hidden columns. The totals have longer
    // texts such as "Market value, hidden" and are not part of the 12.
    EXPECT_EQ(texts.count(u"hidden"), 12) << "each hidden cell is read as hidden";

    // Kept in the settings: the next visit starts hidden; the header's button shows them again.
    EXPECT_EQ(service::parseJson(fakes.store.values.value(QStringLiteral("tarvane:settings")).toUtf8())
                  .value_or(Json())
                  .value("privacyMode", Json()),
              Json(true));
    // Leaving and returning opens the page anew, so the mode can only have come from the settings.
    // No holdings need to be answered for this; the mode does not depend on a load.
    appFrame->goTo(Route::Home);
    test::drainEvents();
    appFrame->goTo(Route::Portfolio);
    test::drainEvents();
    EXPECT_TRUE(view()->privacyMode());
    auto *toggle = find<ui::Button>(QStringLiteral("privacyToggle"));
    // The button names what a click will do, not the present state, so it reads "Show amounts"
    // while they are hidden.
    EXPECT_EQ(toggle->text(), u"Show amounts");
    toggle->click();
    EXPECT_FALSE(view()->privacyMode());
    EXPECT_EQ(toggle->text(), u"Hide amounts");
}

// Without a rate the key is left out altogether, while "beta" keeps the detail section from being
// empty. The "fmt" text is no number, so a correct income can only have come from "raw".
Json summaryWith(std::optional<double> dividendRate)
{
    Json detail = {{"beta", 1.1}};
    if (dividendRate)
        detail["dividendRate"] = {{"raw", *dividendRate}, {"fmt", "x"}};
    return {{"summary", {{"summaryDetail", detail}}}};
}

TEST_F(PortfolioViewTest, DividendIncomeFromTheSummariesPerHoldingAndInTheHomeCurrency)
{
    load(Json::array({holding(1, "AAPL", 10, 100), holding(2, "SHEL.L", 100, 2400), holding(3, "TSLA", 4, 200)}),
         {{"quotes",
           Json::array({quoteIn("AAPL", 125, "USD"), quoteIn("SHEL.L", 2500, "GBp"), quoteIn("TSLA", 400, "USD")})}});
    // The home currency is the dollar here, so the pound holding needs a rate before any total
    // exists. This request comes after the prices, because they tell which currencies occur.
    answer(kBatch, 200, body({{"quotes", Json::array({quoteIn("GBPUSD=X", 1.5, "USD")})}}));
    EXPECT_EQ(cell(0, Income), ui::MissingValue) << "nothing before the summaries come";
    EXPECT_EQ(text(QStringLiteral("annualIncome")), ui::MissingValue);
    answer(QStringLiteral("/api/quote/AAPL/summary"), 200, body(summaryWith(1.0)));
    answer(QStringLiteral("/api/quote/SHEL.L/summary"), 200, body(summaryWith(120))); // pence a share
    // Two of three summaries are in, yet no income appears. The incomes come in together once the
    // last request is done, so the total is not shown half-summed in between.
    EXPECT_EQ(cell(0, Income), ui::MissingValue) << "taken once every summary has answered";
    answer(QStringLiteral("/api/quote/TSLA/summary"), 200, body(summaryWith(std::nullopt)));

    const auto row = [&](int r) -> QString {
        return cell(r, Sym) + u' ' + cell(r, Income) + u' ' + cell(r, YieldOnCost);
    };
    // 10 shares × $1.00 = $10.00, and the yield is the rate over the cost per share: 1 / 100 = 1%.
    // For SHEL.L the pence are converted for display, 100 × 120p = £120.00, while 120 / 2,400 = 5%
    // needs no conversion.
    EXPECT_EQ(row(0), u"AAPL $10.00 1.00%");
    EXPECT_EQ(row(1), u"SHEL.L \u00a3120.00 5.00%");
    EXPECT_EQ(row(2), u"TSLA \u2014 \u2014") << "no rate is no income, not 0";
    // $10 + £120 at $1.50 = $190; TSLA is left out, and the note says so.
    EXPECT_EQ(text(QStringLiteral("annualIncome")), u"$190.00");
    EXPECT_EQ(find(QStringLiteral("annualIncome"))->accessibleName(), u"Projected annual dividend income, $190.00");
    EXPECT_TRUE(text(QStringLiteral("summaryNote"))
                    .contains(u"1 of 3 holdings without a dividend rate; the annual income leaves them out."));
    EXPECT_TRUE(view()->table()->cell(1, Sym).accessibleDescription.endsWith(
        u"annual income \u00a3120.00, yield on cost 5.00 percent"));

    // Sorted by income, the one without comes last either way.
    view()->table()->sortBy(Income);
    view()->table()->sortBy(Income);
    ui::TableModel *model = view()->table()->tableModel();
    EXPECT_EQ(model->index(0, Sym).data().toString(), u"SHEL.L");
    EXPECT_EQ(model->index(2, Sym).data().toString(), u"TSLA");

    // An add reloads the list; only the new symbol's summary is asked for, once for the visit.
    const auto summaryRequests = [&] {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [](const auto &r) { return r.request.url.endsWith(u"/summary"); }));
    };
    EXPECT_EQ(summaryRequests(), 3);
    fill(QStringLiteral("MSFT"), QStringLiteral("1"), QStringLiteral("400"));
    pressEnter(form()->costField());
    confirmSymbol("MSFT");
    // The only open request on the holdings path at this point is the POST; its success starts the
    // reload that load() answers next.
    answer(kHoldings, 201, R"({"ok":true})");
    load(Json::array({holding(1, "AAPL", 10, 100), holding(2, "SHEL.L", 100, 2400), holding(3, "TSLA", 4, 200),
                      holding(4, "MSFT", 1, 400)}),
         {{"quotes",
           Json::array({quoteIn("AAPL", 125, "USD"), quoteIn("SHEL.L", 2500, "GBp"), quoteIn("TSLA", 400, "USD"),
                        quoteIn("MSFT", 420, "USD")})}});
    answer(kBatch, 200, body({{"quotes", Json::array({quoteIn("GBPUSD=X", 1.5, "USD")})}}));
    EXPECT_EQ(summaryRequests(), 4);
    EXPECT_EQ(pending(QStringLiteral("/summary")).size(), 1);
    // A failed summary also counts as finished: the other holdings get their incomes from the kept
    // rates, and only MSFT stays without one.
    answer(QStringLiteral("/api/quote/MSFT/summary"), 503, body({{"error", "busy"}}));
    EXPECT_EQ(cell(3, Income), ui::MissingValue);
    EXPECT_EQ(cell(0, Income), u"$10.00") << "the rates kept from before";

    // Only the summary that did not come is asked for again at the next load.
    view()->refresh();
    load(Json::array({holding(1, "AAPL", 10, 100), holding(4, "MSFT", 1, 400)}),
         {{"quotes", Json::array({quoteIn("AAPL", 125, "USD"), quoteIn("MSFT", 420, "USD")})}});
    // AAPL's rate is kept and MSFT's is asked for again because its request failed, so the count
    // goes from 4 to 5. Both holdings are in dollars, so no rates request comes in between.
    EXPECT_EQ(summaryRequests(), 5);
    answer(QStringLiteral("/api/quote/MSFT/summary"), 200, body(summaryWith(3.0)));
    EXPECT_EQ(cell(1, Income), u"$3.00");
}

TEST_F(PortfolioViewTest, HugeAndMissingFiguresNeverShowNaNOrInfinity)
{
    // BIG is worth 1e300 × 1e10 = 1e310, past the largest double of about 1.8e308. NOPRICE gets no
    // quote, and GAPS has a text id, null shares and no cost at all.
    Json odd = Json::array({holding(1, "BIG", 1e300, 5e9),
                            holding(2, "NOPRICE", 5, 10),
                            {{"id", "x-3"}, {"symbol", "GAPS"}, {"shares", nullptr}}});
    load(odd, quotes({{"BIG", 1e10}, {"GAPS", 5}}));
    ASSERT_EQ(view()->table()->rowCount(), 3);
    QStringList shown;
    for (QLabel *label : view()->findChildren<QLabel *>())
        shown << label->text();
    for (ui::ElidedLabel *label : view()->findChildren<ui::ElidedLabel *>())
        shown << label->text();
    for (ui::ChangeText *change : view()->findChildren<ui::ChangeText *>())
        shown << change->text();
    for (int row = 0; row < view()->table()->rowCount(); ++row) {
        for (int column = Sym; column <= Remove; ++column)
            shown << cell(row, column);
    }
    // The search ignores case and matches parts of words, so a new label on this page that happens
    // to contain "inf" or "nan" would fail here as well.
    for (const QString &figure : shown) {
        EXPECT_FALSE(figure.contains(u"nan", Qt::CaseInsensitive)) << figure.toStdString();
        EXPECT_FALSE(figure.contains(u"inf", Qt::CaseInsensitive)) << figure.toStdString();
    }
    EXPECT_EQ(cell(0, MarketValue), ui::MissingValue) << "beyond what a double holds";
    // Found from the prices per share, (1e10 - 5e9) / 5e9 = 100%. Value and cost of the lot both
    // overflow, and their quotient would be no number.
    EXPECT_EQ(cell(0, GainPct), u"+100.00%");
    // BIG is the only holding that can be valued, so its weight is 100% even though the value
    // itself is too large to show.
    EXPECT_EQ(cell(0, Weight), u"100.0%");
    EXPECT_EQ(cell(2, Shares), ui::MissingValue);
    EXPECT_EQ(cell(2, Cost), ui::MissingValue);
}

TEST_F(PortfolioViewTest, AFailedLoadKeepsThePreviousSummaryAndHidesTheTableUntilALoadSucceeds)
{
    load(Json::array({holding(1, "AAPL", 10, 100)}), quotes({{"AAPL", 110}}));
    const QString before = summary();
    view()->refresh();
    answer(kHoldings, 500, R"({"error":"database down"})");
    // The message joins the status line with the service's own "error" text. When the connection
    // breaks there is neither, and a fixed sentence takes its place further down.
    EXPECT_EQ(message()->text(), u"500 Internal Server Error — database down");
    EXPECT_EQ(message()->palette().color(QPalette::WindowText), role(PaletteRole::Loss));
    EXPECT_FALSE(showsTable());
    // The figures of the last good load stay in the summary; only the table gives way to the
    // message.
    EXPECT_EQ(summary(), before);

    // A reload after an add keeps the message in front of "Loading…" until it succeeds.
    fill(QStringLiteral("MSFT"), QStringLiteral("1"), QStringLiteral("1"));
    // The form still works while the list shows an error, and a successful add starts a reload
    // that is used here to check the message during loading.
    pressEnter(form()->costField());
    confirmSymbol("MSFT");
    answer(kHoldings, 201, R"({"ok":true})");
    EXPECT_TRUE(view()->isLoading());
    EXPECT_EQ(message()->text(), u"500 Internal Server Error — database down");
    fakes.http.fail(pending(kHoldings).last(), QStringLiteral("reset"));
    test::drainEvents();
    EXPECT_EQ(message()->text(), u"Failed to load portfolio");
    EXPECT_FALSE(view()->isLoading());

    view()->refresh();
    // MSFT gets no price in this answer. That is a gap in one row, not a failed load, so the error
    // goes and the table returns.
    load(Json::array({holding(1, "AAPL", 10, 100), holding(2, "MSFT", 1, 1)}), quotes({{"AAPL", 110}}));
    EXPECT_FALSE(view()->error());
    EXPECT_TRUE(showsTable());
}

TEST_F(PortfolioViewTest, RemoveSendsTheIdOnceTheUndoTimeHasPassedAndReloadsOrSaysWhyNot)
{
    load(Json::array({{{"id", "lot-9"}, {"symbol", "AAPL"}, {"shares", 1}, {"costBasis", 1}}}), quotes({{"AAPL", 2}}));
    clickAction(0, Remove);
    // The row goes at once, before anything is sent, and as it was the only one the page reads as
    // empty.
    EXPECT_EQ(message()->text(), u"No holdings yet.");
    EXPECT_EQ(undoText(), u"AAPL removed — Undo");
    // Checks both sides of the limit: one millisecond early nothing has been sent, and the next
    // millisecond sends the removal exactly once.
    fakes.clock.advance(kUndoMs - 1);
    EXPECT_TRUE(removals().isEmpty()) << "nothing is sent while it can be undone";
    fakes.clock.advance(1);
    ASSERT_EQ(removals().size(), 1);
    EXPECT_TRUE(fakes.http.requests[removals().first()].request.url.endsWith(u"/api/portfolio/holdings?id=lot-9"));
    EXPECT_TRUE(undoText().isEmpty());
    answer(QStringLiteral("?id=lot-9"), 200, R"({"ok":true})");
    // A confirmed removal loads the list again, so the view ends up with what the service holds
    // and not only with its own guess.
    EXPECT_TRUE(view()->isLoading());
    load(Json::array(), {});
    EXPECT_EQ(message()->text(), u"No holdings yet.");

    view()->refresh();
    load(Json::array({holding(4, "AAPL", 1, 1)}), quotes({{"AAPL", 2}}));
    clickAction(0, Remove);
    fakes.clock.advance(kUndoMs);
    // After a broken connection the view cannot count the holding as removed, so it is put back in
    // the list. The message covers the table until another load succeeds.
    fakes.http.fail(pending(QStringLiteral("?id=4")).last(), QStringLiteral("reset"));
    test::drainEvents();
    EXPECT_EQ(message()->text(), u"Failed to remove");
    EXPECT_FALSE(showsTable());
    EXPECT_EQ(view()->holdings().size(), 1) << "still held, behind the message";
    EXPECT_TRUE(pending(kHoldings).isEmpty()) << "no reload after a failed removal";
}

TEST_F(PortfolioViewTest, UndoPutsTheHoldingBackWhereItWasAndNothingIsEverSent)
{
    // The lot to be removed is in the middle, so a wrong place after the undo would be noticed,
    // and it has a date and notes that an undo made by adding it again could lose.
    const Json stored = Json::array({holding(1, "MSFT", 2, 10),
                                     {{"id", 2},
                                      {"symbol", "AAPL"},
                                      {"shares", 10},
                                      {"costBasis", 100},
                                      {"purchasedAt", "2024-03-15T00:00:00.000Z"},
                                      {"notes", "Tax lot 7"}},
                                     holding(3, "NVDA", 1, 1)});
    load(stored, quotes({{"AAPL", 110}, {"MSFT", 10}, {"NVDA", 1}}));
    const QString before = summary();
    clickAction(1, Remove);
    EXPECT_EQ(view()->holdings().size(), 2);
    EXPECT_EQ(cell(1, Sym), u"NVDA");
    // Proves that the removal did change the totals; otherwise the comparison with the same text
    // after the undo would mean nothing.
    EXPECT_NE(summary(), before);
    auto *undo = view()->undoLine()->undoButton();
    EXPECT_EQ(undo->accessibleName(), u"Undo removal of AAPL");
    EXPECT_EQ(undo->look().text, role(PaletteRole::Accent));
    QTest::mouseClick(undo, Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(undoText().isEmpty());
    ASSERT_EQ(view()->holdings().size(), 3);
    // The numeric id 2 comes back as the text "2", which is the form the view keeps and puts into
    // the removal request.
    EXPECT_EQ(view()->holdings()[1].id, u"2");
    EXPECT_EQ(cell(1, Sym), u"AAPL");
    // The test answers no request after the removal, so the restored value of 10 × $110 comes from
    // the price the view already had.
    EXPECT_EQ(cell(1, MarketValue), u"$1,100.00");
    EXPECT_EQ(summary(), before);
    // The service never heard of it: cost, date and notes stay where they are kept.
    fakes.clock.advance(10 * kUndoMs);
    EXPECT_TRUE(removals().isEmpty());
    EXPECT_EQ(posts(), 0);
}

TEST_F(PortfolioViewTest, TabTabEnterFromTheTopLosesNothing)
{
    load(Json::array({holding(1, "AAPL", 10, 100)}), quotes({{"AAPL", 110}}));
    QApplication::setActiveWindow(appFrame.get());
    // The first stop of the content, then the next one: the row's "✕".
    view()->table()->setFocus(Qt::TabFocusReason);
    // Keys go to whichever widget has the focus, not to a fixed one, so the test follows the real
    // focus chain and would notice if it led somewhere else.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(view()->table()->focusedAction(), (QPair<int, int>{0, Remove}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::drainEvents();
    EXPECT_TRUE(removals().isEmpty());
    EXPECT_EQ(undoText(), u"AAPL removed — Undo");
    // The keyboard is on "Undo" at once; one more Enter brings the holding back.
    ASSERT_EQ(QApplication::focusWidget(), view()->undoLine()->undoButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::drainEvents();
    ASSERT_EQ(view()->holdings().size(), 1);
    // After the undo the focus returns to the cross it started from, so a keyboard user does not
    // have to find the row again.
    EXPECT_EQ(view()->table()->focusedAction(), (QPair<int, int>{0, Remove}));
    fakes.clock.advance(10 * kUndoMs);
    EXPECT_TRUE(removals().isEmpty());
}

TEST_F(PortfolioViewTest, ADoubleClickOnTheCrossRemovesOneHolding)
{
    load(Json::array({holding(1, "AAPL", 1, 1), holding(2, "MSFT", 1, 1), holding(3, "NVDA", 1, 1)}),
         quotes({{"AAPL", 1}, {"MSFT", 1}, {"NVDA", 1}}));
    // The second click lands on MSFT's "✕", which has moved up into AAPL's place.
    clickAction(0, Remove);
    clickAction(0, Remove);
    EXPECT_EQ(view()->holdings().size(), 2);
    EXPECT_EQ(cell(0, Sym), u"MSFT");
    fakes.clock.advance(kUndoMs);
    ASSERT_EQ(removals().size(), 1);
    EXPECT_TRUE(fakes.http.requests[removals().first()].request.url.endsWith(u"?id=1"));

    // A later, separate removal sends the one before it at once.
    view()->refresh();
    // The removal with id 1 is still unanswered and is on the holdings path too. load() answers
    // the newest match, which is the list request from the refresh.
    load(Json::array({holding(2, "MSFT", 1, 1), holding(3, "NVDA", 1, 1)}), quotes({{"MSFT", 1}, {"NVDA", 1}}));
    clickAction(0, Remove);
    // This pause is what separates the second click from the first, so both removals count, unlike
    // the pair of clicks above.
    fakes.clock.advance(1000);
    clickAction(0, Remove);
    // One from the first part and one for MSFT, sent because NVDA's removal took over the undo
    // line. NVDA itself is still waiting and can be undone.
    ASSERT_EQ(removals().size(), 2);
    EXPECT_TRUE(fakes.http.requests[removals().last()].request.url.endsWith(u"?id=2"));
    EXPECT_EQ(undoText(), u"NVDA removed — Undo");
}

TEST_F(PortfolioViewTest, AWaitingRemovalIsSentWhenTheViewGoesOrTheWindowCloses)
{
    load(Json::array({holding(1, "AAPL", 1, 1)}), quotes({{"AAPL", 1}}));
    clickAction(0, Remove);
    appFrame->goTo(Route::Home);
    test::drainEvents();
    // The clock has not moved since the click, so the removal was sent by leaving the page and not
    // by the timer.
    ASSERT_EQ(removals().size(), 1);
    EXPECT_TRUE(fakes.http.requests[removals().first()].request.url.endsWith(u"?id=1"));

    appFrame->goTo(Route::Portfolio);
    test::drainEvents();
    load(Json::array({holding(2, "MSFT", 1, 1)}), quotes({{"MSFT", 1}}));
    fakes.clock.advance(1000);
    clickAction(0, Remove);
    // Quitting: the window stays until the service has the removal, then closes.
    EXPECT_FALSE(appFrame->close());
    EXPECT_TRUE(appFrame->isVisible());
    ASSERT_EQ(removals().size(), 2);
    EXPECT_TRUE(fakes.http.requests[removals().last()].request.url.endsWith(u"?id=2"));
    answer(QStringLiteral("?id=2"), 200, R"({"ok":true})");
    EXPECT_FALSE(appFrame->isVisible());
}

TEST_F(PortfolioViewTest, ARemovalWaitingWhenTheUserSignsOutIsNeverSentForSomeoneElse)
{
    load(Json::array({holding(1, "AAPL", 1, 1)}), quotes({{"AAPL", 1}}));
    clickAction(0, Remove);
    session().signOut();
    test::drainEvents();
    fakes.clock.advance(10 * kUndoMs);
    // A removal that waited past the sign-out would go out with no session or with the next
    // user's, so signing out drops it, unlike leaving the page, which sends it.
    EXPECT_TRUE(removals().isEmpty());
    EXPECT_TRUE(view()->showsSignedOutFace());
}

TEST_F(PortfolioViewTest, AddSendsTheCheckedHoldingShowsBusyThenEmptiesTheFieldsAndReloads)
{
    load(Json::array(), {});
    const QDate presetDate = form()->dateField()->date();
    EXPECT_EQ(presetDate, QDate(2026, 3, 6)) << "the user's own today, not UTC's";
    // Input as people paste it: blanks around the text, lower case, letters behind a number, many
    // decimals and characters outside Latin-1. The expected request below shows what becomes of
    // each.
    fill(QStringLiteral("  brk-b "), QStringLiteral(" 12abc"), QStringLiteral("0.123456789012345"),
         QStringLiteral("  Lot 1 — 株 ✓ "));
    pressEnter(form()->notesField());
    // The symbol is checked first; the add waits for the answer, busy.
    EXPECT_TRUE(pending(kHoldings).isEmpty());
    EXPECT_TRUE(form()->isBusy());
    EXPECT_TRUE(fakes.http.requests.last().request.url.endsWith(u"/api/quote/batch?symbols=BRK-B"));
    confirmSymbol("BRK-B");

    const QList<int> sent = pending(kHoldings);
    ASSERT_EQ(sent.size(), 1);
    const auto &request = fakes.http.requests[sent.first()].request;
    EXPECT_EQ(request.method, "POST");
    // Compares the exact bytes, key order included. The symbol is trimmed and in capitals, "
    // 12abc" is read as its leading 12, the cost keeps all its digits, and the date is the chosen
    // calendar day at midnight UTC with no shift from the local time zone.
    EXPECT_EQ(request.body,
              QByteArray(R"({"symbol":"BRK-B","shares":12,"costBasis":0.123456789012345,)"
                         R"("purchasedAt":"2026-03-06T00:00:00.000Z","notes":"Lot 1 — 株 ✓"})"));
    EXPECT_TRUE(form()->isBusy());
    EXPECT_EQ(form()->submitButton()->text(), u"Adding\u2026");
    EXPECT_FALSE(form()->submitButton()->isEnabled());
    pressEnter(form()->symbolField());
    EXPECT_EQ(pending(kHoldings).size(), 1) << "Enter does nothing while busy";

    // Typed while the add was out: kept.
    type(form()->notesField(), QStringLiteral("next lot"));
    answer(kHoldings, 201, R"({"ok":true})");
    EXPECT_FALSE(form()->isBusy());
    EXPECT_EQ(form()->submitButton()->text(), u"Add holding");
    EXPECT_TRUE(form()->symbolField()->text().isEmpty());
    EXPECT_TRUE(form()->sharesField()->text().isEmpty());
    EXPECT_TRUE(form()->costField()->text().isEmpty());
    EXPECT_EQ(form()->notesField()->text(), u"next lot");
    EXPECT_EQ(form()->dateField()->date(), presetDate);
    // The POST has just been answered, so the one open request on this path is the new list.
    EXPECT_EQ(pending(kHoldings).size(), 1) << "the portfolio loads again";
}

TEST_F(PortfolioViewTest, ANoteLeftBlankIsLeftOutAndAFailedAddKeepsEverythingTyped)
{
    load(Json::array(), {});
    form()->dateField()->setDate(QDate(2024, 3, 15));
    // A cost of "-0" passes as zero and is sent as a plain 0, and a note made of blanks is left
    // out of the body instead of being sent empty.
    fill(QStringLiteral("aapl"), QStringLiteral("1"), QStringLiteral("-0"), QStringLiteral("   "));
    pressEnter(form()->costField());
    confirmSymbol("AAPL");
    EXPECT_EQ(fakes.http.requests[pending(kHoldings).last()].request.body,
              QByteArray(R"({"symbol":"AAPL","shares":1,"costBasis":0,"purchasedAt":"2024-03-15T00:00:00.000Z"})"));
    answer(kHoldings, 400, R"({"error":"invalid symbol"})");
    EXPECT_EQ(form()->error(), u"400 Bad Request — invalid symbol");
    EXPECT_TRUE(find<QLabel>(QStringLiteral("formError"))->isVisible());
    // The fields keep the text as typed, not the cleaned form that was sent, so the user finds the
    // input unchanged.
    EXPECT_EQ(form()->symbolField()->text(), u"aapl");
    EXPECT_EQ(form()->costField()->text(), u"-0");

    pressEnter(form()->costField());
    // The retry checks the symbol again even though the same symbol was confirmed a moment ago;
    // without this answer no second POST would be sent.
    confirmSymbol("AAPL");
    fakes.http.fail(pending(kHoldings).last(), QStringLiteral("reset"));
    test::drainEvents();
    EXPECT_EQ(form()->error(), u"Failed to add holding");
}

// One rejected input with the message it must produce. The name becomes part of the test's name,
// so it must be unique within the list and made of letters, digits or underscores.
struct FormCase
{
    const char *name;
    QString symbol;
    QString shares;
    QString cost;
    QString message;
};

class HoldingFormChecks : public PortfolioViewTest, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(HoldingFormChecks, StopTheAddWithAMessageAndKeepWhatWasTyped)
{
    const FormCase &c = GetParam();
    load(Json::array(), {});
    // Compared again after Enter, so the test proves that this very submit sent no add.
    const int before = posts();
    fill(c.symbol, c.shares, c.cost, QStringLiteral("note"));
    pressEnter(form()->sharesField());
    EXPECT_EQ(form()->error(), c.message);
    EXPECT_EQ(find<QLabel>(QStringLiteral("formError"))->text(), c.message);
    EXPECT_EQ(posts(), before);
    EXPECT_EQ(form()->symbolField()->text(), c.symbol);
    EXPECT_EQ(form()->sharesField()->text(), c.shares);
    EXPECT_EQ(form()->costField()->text(), c.cost);
    EXPECT_EQ(form()->notesField()->text(), u"note");
}

// Since "12abc" is read as 12, "1,000" could pass silently as 1, which is why commas have a
// refusal of their own. "1e309" and "1e400" exceed the range of a double and are reported as too
// large, not as malformed. In the last case all three fields are wrong and the symbol, checked
// first, decides the message.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HoldingFormChecks,
    ::testing::Values(FormCase{"blankSymbol", "   ", "1", "1", "Symbol is required"},
                      FormCase{"zeroShares", "AAPL", "0", "1", "Shares must be positive"},
                      FormCase{"negativeShares", "AAPL", "-3", "1", "Shares must be positive"},
                      FormCase{"wordShares", "AAPL", "abc", "1", "Shares must be positive"},
                      FormCase{"emptyShares", "AAPL", "", "1", "Shares must be positive"},
                      FormCase{"hugeShares", "AAPL", "1e309", "1", "Shares are too large"},
                      FormCase{"groupedShares", "AAPL", "1,000", "1", "Write shares without commas"},
                      FormCase{"emptyCost", "AAPL", "1", "", "Cost basis must be a number"},
                      FormCase{"wordCost", "AAPL", "1", "abc", "Cost basis must be a number"},
                      FormCase{"negativeCost", "AAPL", "1", "-5", "Cost basis must be zero or more"},
                      FormCase{"hugeCost", "AAPL", "1", "1e400", "Cost basis is too large"},
                      FormCase{"decimalCommaCost", "AAPL", "1", "12,50", "Write the cost without commas"},
                      FormCase{"firstFailureWins", "", "0", "", "Symbol is required"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(PortfolioViewTest, AnEmptyOrImpossibleDateStopsTheAddAndStaysAsTyped)
{
    load(Json::array(), {});
    fill(QStringLiteral("AAPL"), QStringLiteral("1"), QStringLiteral("1"));
    QDateEdit *date = form()->dateField();
    auto *dateText = date->findChild<QLineEdit *>();
    date->setFocus();
    date->setSelectedSection(QDateTimeEdit::DaySection);
    // Removes the day "6" from "Mar 6, 2026" and leaves a text that is no date, while the field's
    // date() can still hold a usable value. The form therefore has to judge the text.
    QTest::keyClick(date, Qt::Key_Backspace);
    const QString typed = dateText->text();
    EXPECT_EQ(typed, u"Mar , 2026");
    // Enter in the date field, then the button after leaving it: neither sends, the text stays.
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(form()->error(), u"Purchase date must be a valid date");
    // A date field normally repairs unfinished text when it loses the focus. Sending the event
    // directly tests that moment without depending on which window is active.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(date, &leave);
    QTest::mouseClick(form()->submitButton(), Qt::LeftButton);
    EXPECT_EQ(form()->error(), u"Purchase date must be a valid date");
    EXPECT_EQ(dateText->text(), typed);
    EXPECT_EQ(posts(), 0);

    // 30 February.
    date->setDate(QDate(2024, 2, 1));
    date->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(date, QStringLiteral("30"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(form()->error(), u"Purchase date must be a valid date");
    EXPECT_EQ(posts(), 0);

    // 29 February exists in 2024, so the next Enter passes, clears the earlier error and goes on
    // to the symbol check.
    date->setDate(QDate(2024, 2, 29));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_FALSE(form()->error());
    confirmSymbol("AAPL");
    ASSERT_EQ(posts(), 1);
    EXPECT_TRUE(fakes.http.requests.last().request.body->contains(R"("purchasedAt":"2024-02-29T00:00:00.000Z")"));
}

// Sets TZ for the test's duration and puts the previous one back after.
class ScopedTimeZone
{
public:
    // The old value is read in the initialiser, before it is overwritten. tzset() makes the C
    // library take up the new zone. The setting holds for the whole process, so the object should
    // live only as long as the code that needs it.
    explicit ScopedTimeZone(const char *zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

TEST_F(PortfolioViewTest, ThePurchaseDateStartsAtTheLocalTodayAndAFutureDateIsRefused)
{
    {
        const ScopedTimeZone losAngeles("America/Los_Angeles");
        // 2026-03-06 04:30 UTC is still the evening of 5 March in Los Angeles.
        fakes.clock.setNow(1'772'771'400'000);
        // The form takes its starting date when the page opens, so the test leaves and returns
        // after changing both the zone and the clock.
        appFrame->goTo(Route::Home);
        appFrame->goTo(Route::Portfolio);
        test::drainEvents();
        load(Json::array(), {});
        EXPECT_EQ(form()->dateField()->date(), QDate(2026, 3, 5));

        fill(QStringLiteral("AAPL"), QStringLiteral("1"), QStringLiteral("1"));
        // In UTC it is already 6 March, but for this user that is tomorrow. The refusal shows that
        // the limit is the local day.
        form()->dateField()->setDate(QDate(2026, 3, 6));
        pressEnter(form()->costField());
        EXPECT_EQ(form()->error(), u"Purchase date is in the future");
        EXPECT_EQ(find<QLabel>(QStringLiteral("formError"))->text(), u"Purchase date is in the future");
        EXPECT_TRUE(pending(QStringLiteral("symbols=AAPL")).isEmpty()) << "not even checked";
        EXPECT_EQ(posts(), 0);

        // Today itself is fine, and is sent as that calendar day at midnight UTC.
        form()->dateField()->setDate(QDate(2026, 3, 5));
        pressEnter(form()->costField());
        EXPECT_FALSE(form()->error());
        confirmSymbol("AAPL");
        ASSERT_EQ(posts(), 1);
        EXPECT_TRUE(fakes.http.requests.last().request.body->contains(R"("purchasedAt":"2026-03-05T00:00:00.000Z")"));
    }
    EXPECT_EQ(qgetenv("TZ"), "Pacific/Kiritimati");
}

// One answer to the symbol check that must stop the add, with the message it must lead to. The
// name is used in the test's name and has to be unique.
struct CheckCase
{
    const char *name;
    int status; // 0: the connection fails
    QByteArray answer;
    QString message;
};

class InstrumentChecks : public PortfolioViewTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(InstrumentChecks, AddNothingAndSayWhy)
{
    const CheckCase &c = GetParam();
    load(Json::array(), {});
    fill(QStringLiteral("xyz"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("note"));
    pressEnter(form()->costField());
    // The list is empty and so asked for no quotes, which leaves the symbol check as the single
    // request on this path.
    const QList<int> check = pending(kBatch);
    ASSERT_EQ(check.size(), 1);
    EXPECT_TRUE(fakes.http.requests[check.first()].request.url.endsWith(u"symbols=XYZ"));
    if (c.status)
        fakes.http.respond(check.first(), c.status, c.answer);
    else
        fakes.http.fail(check.first(), QStringLiteral("connection refused"));
    test::drainEvents();
    // The form is ready for another try at once: not busy, nothing sent, and the symbol still in
    // lower case as typed, although the request and the message use capitals.
    EXPECT_EQ(form()->error(), c.message);
    EXPECT_FALSE(form()->isBusy());
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(form()->symbolField()->text(), u"xyz") << "what was typed stays";
    EXPECT_EQ(form()->notesField()->text(), u"note");
}

// The cases keep two outcomes apart: the service answered without this exact symbol, where "XY"
// does not pass for "XYZ", or it gave no usable answer, where the message must not claim that the
// symbol does not exist.
INSTANTIATE_TEST_SUITE_P(
    Answers, InstrumentChecks,
    ::testing::Values(CheckCase{"unknown", 200, R"({"quotes":[]})", QStringLiteral("No instrument called XYZ")},
                      CheckCase{"otherSymbolOnly", 200, R"({"quotes":[{"symbol":"XY","regularMarketPrice":1}]})",
                                QStringLiteral("No instrument called XYZ")},
                      CheckCase{"serviceDown", 503, "{}",
                                QStringLiteral("Could not check XYZ with the service; nothing was added. Try again.")},
                      CheckCase{"unreachable",
                                0,
                                {},
                                QStringLiteral("Could not check XYZ with the service; nothing was added. Try again.")}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(PortfolioViewTest, FormFieldsAreLabelledAndTabFollowsTheReadingOrder)
{
    load(Json::array({holding(1, "AAPL", 1, 1)}), quotes({}));
    // Real Tab presses in the active window, from the first row's actions on.
    QApplication::setActiveWindow(appFrame.get());
    view()->table()->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 8 && QApplication::focusWidget(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        // A compound field's inner editor holds the focus on the field's behalf.
        while (focused->objectName().startsWith(u"qt_") && focused->parentWidget())
            focused = focused->parentWidget();
        const auto action = view()->table()->focusedAction();
        order << (action.first >= 0 ? QStringLiteral("row%1:%2").arg(action.first).arg(action.second)
                                    : focused->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // A label's buddy ties it to its field for keyboard access and screen readers. Labels without
    // one, such as the error text, are skipped, and the expected list also fixes the order of the
    // pairs.
    QStringList buddies;
    for (QLabel *label : form()->findChildren<QLabel *>()) {
        if (label->buddy())
            buddies << label->text() + u'>' + label->buddy()->objectName();
    }
    EXPECT_EQ(buddies,
              (QStringList{"Symbol>symbol", "Shares>shares", "Cost / share>cost", "Purchased>purchased",
                           "Notes (optional)>notes"}));
    EXPECT_EQ(form()->dateField()->displayFormat(), u"MMM d, yyyy");
    EXPECT_TRUE(form()->dateField()->calendarPopup());
}

TEST_F(PortfolioViewTest, LayoutFollowsTheWindowWidth)
{
    load(Json::array(), {});
    EXPECT_TRUE(view()->hasWideSummary());
    EXPECT_TRUE(form()->isWide());
    // The two parts of the page change at different widths: at 960 the summary is already narrow
    // while the form still fits in its wide layout, and at 700 both are narrow. Draining events
    // lets the resize reach the layout before it is checked.
    appFrame->resize(960, 600);
    test::drainEvents();
    EXPECT_FALSE(view()->hasWideSummary());
    EXPECT_TRUE(form()->isWide());
    // The main figure is set at 20 pixels in the narrow summary.
    EXPECT_EQ(find(QStringLiteral("marketValue"))->font().pixelSize(), 20);
    appFrame->resize(700, 600);
    test::drainEvents();
    EXPECT_FALSE(form()->isWide());
}

} // namespace
