// SPDX-License-Identifier: Apache-2.0
// The portfolio against the stand-in service, with the real HTTP client, a real SQLite store and the
// real Secret Service: register, add holdings through the form, read the totals and weights, remove
// one, and find the same holdings after a restart. CI runs it inside dbus-run-session with an
// unlocked gnome-keyring and sets VELTROA_REQUIRE_SECRET_SERVICE=1. Then, in memory: holdings in
// three currencies valued in dollars, and a quotes request the service fails.
#include "app_runs.h"

#include "frame/account_block.h"
#include "frame/app_frame.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "state/account_session.h"
#include "state/persisted_state.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/change_text.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/table_view.h"
#include "views/portfolio/holding_form.h"
#include "views/portfolio/portfolio_view.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace veltroa;
using frame::Route;

namespace {

// These are column positions counted from 0 and must follow the table's own order. A column
// inserted there without a change here would make the checks read the wrong cells.
enum Column { Sym, Shares, Cost, Price, MarketValue, Gain, GainPct, Weight, Income, YieldOnCost, Remove };

// Just the exact text "1" counts; unset, empty or "true" all mean not required. Where it is set, a
// missing Secret Service fails the test instead of skipping it, so CI cannot pass without having
// run it.
bool secretServiceRequired()
{
    const char *value = std::getenv("VELTROA_REQUIRE_SECRET_SERVICE");
    return value && std::string(value) == "1";
}

void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->clear();
    // The text is turned to Latin-1 and back to see whether it survives. "MSFT" does and is typed
    // key by key; "Lot 2 — 株 📈" does not, so it is inserted whole.
    if (QString::fromLatin1(text.toLatin1()) == text)
        QTest::keyClicks(field, text);
    else
        field->insert(text); // beyond Latin-1, as a paste
}

views::PortfolioView *portfolio(frame::AppFrame &appFrame)
{
    return qobject_cast<views::PortfolioView *>(appFrame.currentView());
}

// A form still busy with its own request also counts as not loaded, so the next holding is not
// typed while the last one is being sent.
bool loaded(frame::AppFrame &appFrame)
{
    views::PortfolioView *view = portfolio(appFrame);
    return view && !view->isLoading() && !view->form()->isBusy();
}

// Kept as text so that the form does the parsing: " aapl " goes in with its spaces and small
// letters, and the table must show AAPL. The default for notes lets a holding be written with
// three values.
struct Typed
{
    QString symbol;
    QString shares;
    QString cost;
    QString notes{};
};

void addThroughTheForm(frame::AppFrame &appFrame, const Typed &holding)
{
    views::HoldingForm *form = portfolio(appFrame)->form();
    // Counted before typing, so the wait below can ask for exactly one more holding than there
    // was.
    const qsizetype before = portfolio(appFrame)->holdings().size();
    type(form->symbolField(), holding.symbol);
    type(form->sharesField(), holding.shares);
    type(form->costField(), holding.cost);
    type(form->notesField(), holding.notes);
    // Return in the last field submits the form, as a user would without reaching for the button.
    QTest::keyClick(form->notesField(), Qt::Key_Return);
    // On a timeout the message carries the symbol and the form's own error, which tells a refused
    // entry from a slow answer.
    ASSERT_TRUE(test::waitUntil(
        [&] { return loaded(appFrame) && portfolio(appFrame)->holdings().size() == before + 1; }, 10000))
        << holding.symbol.toStdString() << ": " << form->error().value_or(QString()).toStdString();
    EXPECT_FALSE(form->error());
    // A cleared symbol field shows that the form took the entry and is ready for the next one.
    EXPECT_TRUE(form->symbolField()->text().isEmpty());
}

// Finds a widget by its object name and returns its text. The application's own label types are
// tried before the general QLabel. An unknown name or another kind of widget gives an empty
// string, so a comparison fails with a readable message instead of a crash.
QString shown(frame::AppFrame &appFrame, const char *name)
{
    QWidget *widget = portfolio(appFrame)->findChild<QWidget *>(QString::fromUtf8(name));
    if (auto *elided = qobject_cast<ui::ElidedLabel *>(widget))
        return elided->text();
    if (auto *change = qobject_cast<ui::ChangeText *>(widget))
        return change->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return {};
}

// Asks the stand-in to answer matching requests with a failure, through its fault control.
bool failRequests(host::HttpClient &http, const QString &origin, const QByteArray &rules)
{
    host::HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = origin + QStringLiteral("/__faults");
    request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    request.body = rules;
    QObject context;
    std::optional<int> status;
    http.send(std::move(request), &context, [&](host::HttpResult result) {
        const auto *response = std::get_if<host::HttpResponse>(&result);
        // -1 stands for a request without an HTTP response. It can't equal 200, so the function
        // returns false for it as for a refusal by the service.
        status = response ? response->status : -1;
    });
    return test::waitUntil([&] { return status.has_value(); }, 10000) && *status == 200;
}

// The rows as the table shows them: symbol, shares and cost.
QStringList rows(frame::AppFrame &appFrame)
{
    QStringList out;
    // Cells hold display text, already rounded: 0.123456 shares read 0.1235 here. Exact values
    // have to be checked on the view's holdings.
    ui::TableView *table = portfolio(appFrame)->table();
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->cell(row, Sym).text + u' ' + table->cell(row, Shares).text + u' ' + table->cell(row, Cost).text;
    return out;
}

TEST(PortfolioEndToEnd, HoldingsAddedThroughTheFormAreValuedRemovedAndStillThereAfterARestart)
{
    {
        host::SystemSecretStore probe(QStringLiteral("availability-probe"));
        // One real operation on the probe before usesMemory() is asked, so the answer reflects an
        // attempt to reach the Secret Service. The probe has its own name, apart from the profile
        // used below.
        probe.remove(QStringLiteral("tarvane:token"));
        if (probe.usesMemory()) {
            // FAIL leaves the test, so the skip below is reached just where the service is
            // optional.
            if (secretServiceRequired())
                FAIL() << "no Secret Service answered";
            GTEST_SKIP() << "no Secret Service in this session";
        }
    }
    // The market's clock stands still, so prices agree between the two runs.
    test::DevServiceProcess service({QStringLiteral("--time"), QStringLiteral("1765000000")});
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    // The directory and the service are declared outside both runs, so the database file and the
    // account outlast the first one.
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString storePath = profile.filePath(QStringLiteral("store.sqlite3"));
    // A new random address each time, so registering does not run into an account from an earlier
    // run.
    const QString email = u"e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"@example.com";
    // Carries the rows from the first run to the second; the frames themselves share nothing in
    // memory.
    QStringList kept;

    {
        SCOPED_TRACE("first run: register, add three holdings, remove one");
        // The braces around each run matter: the frame, the store connection and the secret client
        // are destroyed before the second run opens the same file, as when the application quits.
        test::StoredRun run(storePath, service.origin());
        // StoredRun writes no settings itself, so the service's address must be in the store
        // before the frame is built. The second run does not save it again and depends on finding
        // it in the file.
        state::saveSettings(run.store, service::Json{{"apiBase", service::toUtf8String(service.origin())}});
        frame::AppFrame appFrame(run.facilities);
        appFrame.resize(1280, 800);
        appFrame.show();

        appFrame.goTo(Route::Portfolio);
        ASSERT_TRUE(portfolio(appFrame)->showsSignedOutFace());
        QTest::mouseClick(appFrame.currentView()->findChild<QAbstractButton *>(QStringLiteral("signIn")),
                          Qt::LeftButton);
        ASSERT_EQ(appFrame.route(), Route::SignIn);
        appFrame.goTo(Route::Register);
        type(appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("email")), email);
        type(appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("password")),
             QStringLiteral("correct horse"));
        QTest::keyClick(appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));

        appFrame.goTo(Route::Portfolio);
        ASSERT_FALSE(portfolio(appFrame)->showsSignedOutFace());
        ASSERT_TRUE(test::waitUntil([&] { return loaded(appFrame); }, 10000));
        // An empty portfolio is worth a known zero. That differs from holdings without a price,
        // which show the missing-value text in the test below.
        EXPECT_EQ(shown(appFrame, "marketValue"), u"$0.00");

        addThroughTheForm(appFrame, {QStringLiteral(" aapl "), QStringLiteral("10"), QStringLiteral("100")});
        addThroughTheForm(
            appFrame,
            {QStringLiteral("MSFT"), QStringLiteral("2.5"), QStringLiteral("300.25"), QStringLiteral("Lot 2 — 株 📈")});
        // A cost of zero is a valid entry, and the six decimals are more than the table shows,
        // which the second run uses to check precision.
        addThroughTheForm(appFrame, {QStringLiteral("nvda"), QStringLiteral("0.123456"), QStringLiteral("0")});
        ASSERT_EQ(rows(appFrame), (QStringList{"AAPL 10 $100.00", "MSFT 2.5 $300.25", "NVDA 0.1235 $0.00"}));

        // The figures follow from the service's prices: each row and the totals, and weights that
        // make up the whole.
        views::PortfolioView *view = portfolio(appFrame);
        // A missing price becomes 0 and then fails the ASSERT_GT below, so the sums are not worked
        // out from a price that never came.
        const double aapl = view->prices().value(QStringLiteral("AAPL")).price.value_or(0);
        const double msft = view->prices().value(QStringLiteral("MSFT")).price.value_or(0);
        const double nvda = view->prices().value(QStringLiteral("NVDA")).price.value_or(0);
        ASSERT_GT(aapl, 0);
        ASSERT_GT(msft, 0);
        ASSERT_GT(nvda, 0);
        // Uses the shares as typed, not the rounded 0.1235 of the table. The expected total is
        // formatted once, after adding up, so rounded rows do not build up an error.
        const double value = 10 * aapl + 2.5 * msft + 0.123456 * nvda;
        // 1,000 + 750.625 + 0 makes 1,750.625 before formatting.
        const double cost = 10 * 100 + 2.5 * 300.25 + 0.123456 * 0;
        EXPECT_EQ(shown(appFrame, "marketValue"), ui::formatMoney(value));
        EXPECT_EQ(shown(appFrame, "costBasis"), ui::formatMoney(cost));
        // The gain is followed by its percentage of the cost. With a value of 2,000 it would be
        // 249.375, or about 14.24 percent of 1,750.625.
        EXPECT_EQ(shown(appFrame, "unrealized"),
                  ui::formatSignedNumber(value - cost) + u" (" + ui::formatSignedPercent((value - cost) / cost * 100)
                      + u')');
        EXPECT_EQ(shown(appFrame, "positions"), u"3");
        ui::TableView *table = view->table();
        EXPECT_EQ(table->cell(0, MarketValue).text, ui::formatMoney(10 * aapl));
        // Each weight is the row's share of the total value, rounded to one decimal on its own, so
        // the texts need not add up to exactly 100: three equal holdings would read 33.3 each.
        EXPECT_EQ(table->cell(0, Weight).text, ui::formatFixed(10 * aapl / value * 100, 1) + u'%');
        EXPECT_EQ(table->cell(1, Weight).text, ui::formatFixed(2.5 * msft / value * 100, 1) + u'%');
        EXPECT_EQ(table->cell(2, Weight).text, ui::formatFixed(0.123456 * nvda / value * 100, 1) + u'%');

        // Remove MSFT with its ✕: it leaves the table at once, and the service hears of it once it
        // can no longer be undone.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->actionRect(1, Remove).center());
        ASSERT_TRUE(test::waitUntil([&] { return loaded(appFrame) && view->holdings().size() == 2; }, 10000));
        kept = rows(appFrame);
        EXPECT_EQ(kept, (QStringList{"AAPL 10 $100.00", "NVDA 0.1235 $0.00"}));
        EXPECT_EQ(shown(appFrame, "positions"), u"2");
        // Quitting meanwhile sends the removal, and the window waits for the service's answer.
        EXPECT_FALSE(appFrame.close());
        // close() was refused for now, and the window hides itself once the removal is answered.
        // Leaving the block earlier would destroy the HTTP client with that request still open,
        // and the second run could find MSFT again.
        ASSERT_TRUE(test::waitUntil([&] { return !appFrame.isVisible(); }, 10000));
    }
    {
        SCOPED_TRACE("second run: the same holdings");
        test::StoredRun run(storePath, service.origin());
        frame::AppFrame appFrame(run.facilities);
        appFrame.show();
        // Checked right after the start, with no form filled in: the session has to come from what
        // the first run left in the store and the keyring.
        ASSERT_TRUE(appFrame.viewContext().session.user());
        appFrame.goTo(Route::Portfolio);
        // An idle view may still have no rows, so the wait also asks for the session to have
        // finished loading and for at least one row.
        ASSERT_TRUE(test::waitUntil(
            [&] { return loaded(appFrame) && !appFrame.viewContext().session.loading() && !rows(appFrame).isEmpty(); },
            10000));
        // MSFT is missing from kept, so equality also proves that the removal sent while closing
        // reached the service.
        EXPECT_EQ(rows(appFrame), kept);
        const views::PortfolioView *view = portfolio(appFrame);
        // Must stop the test on another count, because the next lines read the element at index 1.
        ASSERT_EQ(view->holdings().size(), 2);
        // An exact comparison on the number itself; the table's 0.1235 would hide a loss after the
        // fourth decimal.
        EXPECT_EQ(view->holdings()[1].shares, 0.123456) << "to the last digit";
        // An absent cost would not equal 0.0, so this also checks that zero was stored as a value.
        EXPECT_EQ(view->holdings()[1].costBasis, 0.0);
        appFrame.viewContext().session.signOut();
    }
}

// The summary as displayed, in a fixed order that the expected list at the end of the next test
// follows. Gainers and losers are included because a holding without a price must count as
// neither.
QStringList summaryFigures(frame::AppFrame &appFrame)
{
    return {shown(appFrame, "marketValue"), shown(appFrame, "costBasis"), shown(appFrame, "unrealized"),
            shown(appFrame, "positions"),   shown(appFrame, "gainers"),   shown(appFrame, "losers")};
}

TEST(PortfolioEndToEnd, HoldingsInThreeCurrenciesAreValuedInDollarsAndAFailedQuoteInventsNoLoss)
{
    test::DevServiceProcess service({QStringLiteral("--time"), QStringLiteral("1765000000")});
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    test::MemoryRun run(service.origin());
    frame::AppFrame appFrame(run.facilities);
    appFrame.resize(1280, 800);
    appFrame.show();

    appFrame.goTo(Route::Register);
    type(appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("email")),
         u"e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"@example.com");
    type(appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("password")), QStringLiteral("correct horse"));
    QTest::keyClick(appFrame.currentView()->findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));
    appFrame.goTo(Route::Portfolio);
    ASSERT_TRUE(test::waitUntil([&] { return loaded(appFrame); }, 10000));

    // A euro, a pence and a yen stock, each bought at a cost per share in its own quoted unit.
    addThroughTheForm(appFrame, {QStringLiteral("SAP.DE"), QStringLiteral("10"), QStringLiteral("200")});
    // This one is quoted in pence, so 2600 is typed for a cost of 26 pounds.
    addThroughTheForm(appFrame, {QStringLiteral("SHEL.L"), QStringLiteral("100"), QStringLiteral("2600")});
    addThroughTheForm(appFrame, {QStringLiteral("7203.T"), QStringLiteral("100"), QStringLiteral("2500")});
    // Costs appear in the main unit of each currency: 2600 pence read £26.00, while yen have no
    // decimals.
    EXPECT_EQ(rows(appFrame),
              (QStringList{QStringLiteral("SAP.DE 10 \u20ac200.00"), QStringLiteral("SHEL.L 100 \u00a326.00"),
                           QStringLiteral("7203.T 100 \u00a52,500")}));

    views::PortfolioView *view = portfolio(appFrame);
    // A missing price or rate reads as 0 here and in the next lambda, and the ASSERT_GT lines stop
    // the test before one is multiplied or used as a divisor.
    const auto price = [&](const char *symbol) {
        return view->prices().value(QString::fromLatin1(symbol)).price.value_or(0);
    };
    const auto rate = [&](const char *pair) {
        return view->rates().value(QString::fromLatin1(pair)).price.value_or(0);
    };
    ASSERT_GT(price("SAP.DE"), 0);
    ASSERT_GT(price("SHEL.L"), 0);
    ASSERT_GT(price("7203.T"), 0);
    // The pence conversions below rest on this unit. Were the price in pounds, they would be wrong
    // by a factor of 100.
    EXPECT_EQ(view->prices().value(QStringLiteral("SHEL.L")).currency, u"GBp");
    ASSERT_GT(rate("EURUSD=X"), 0);
    ASSERT_GT(rate("GBPUSD=X"), 0);
    ASSERT_GT(rate("USDJPY=X"), 0);
    ui::TableView *table = view->table();
    EXPECT_EQ(table->cell(1, Price).text, ui::formatMoney(ui::toMajorUnit(price("SHEL.L"), u"GBp"), u"GBP"));
    EXPECT_EQ(table->cell(2, Price).text, ui::formatMoney(price("7203.T"), u"JPY"));

    // In dollars, at the service's rates: EUR and GBP directly, JPY by the inverse of USD/JPY.
    const double sap = 10 * price("SAP.DE") * rate("EURUSD=X");
    // The pence become pounds first and then dollars. At a price of 2600 pence, 100 shares are
    // 2,600 pounds before the rate is applied.
    const double shell = 100 * *ui::toMajorUnit(price("SHEL.L"), u"GBp") * rate("GBPUSD=X");
    // USD/JPY tells how many yen a dollar buys, so yen are multiplied by its inverse. At a rate of
    // 150, shares worth 250,000 yen would come to about 1,667 dollars.
    const double toyota = 100 * price("7203.T") * (1 / rate("USDJPY=X"));
    // Cost uses the same current rates as the value, so the gain reflects price moves and not
    // currency moves since the purchase. The 26.0 is the 2600 pence already in pounds.
    const double cost =
        10 * 200 * rate("EURUSD=X") + 100 * 26.0 * rate("GBPUSD=X") + 100 * 2500 * (1 / rate("USDJPY=X"));
    EXPECT_EQ(shown(appFrame, "marketValue"), ui::formatMoney(sap + shell + toyota));
    EXPECT_EQ(shown(appFrame, "costBasis"), ui::formatMoney(cost));
    // Weights must be taken from dollar amounts. Unconverted, the 250,000 yen paid for the third
    // holding would dwarf the 2,000 euros of the first.
    EXPECT_EQ(table->cell(0, Weight).text, ui::formatFixed(sap / (sap + shell + toyota) * 100, 1) + u'%');
    const QString note = shown(appFrame, "summaryNote");
    EXPECT_TRUE(note.contains(u"EUR/USD ")) << note.toStdString();
    EXPECT_TRUE(note.contains(u"GBP/USD ")) << note.toStdString();
    EXPECT_TRUE(note.contains(u"USD/JPY ")) << note.toStdString();
    EXPECT_TRUE(note.contains(u"Cost is converted at today\u2019s rates")) << note.toStdString();

    // The stand-in's summaries give each a dividend rate, quoted like the price (pence for Shell):
    // the income in each currency, and its total in dollars.
    ASSERT_TRUE(test::waitUntil([&] { return view->dividends().size() == 3; }, 10000));
    const auto dividend = [&](const char *symbol) { return view->dividends().value(QString::fromLatin1(symbol)); };
    const double shellIncome = 100 * *ui::toMajorUnit(dividend("SHEL.L"), u"GBp");
    EXPECT_EQ(table->cell(1, Income).text, ui::formatMoney(shellIncome, u"GBP"));
    // The income follows the same paths as the value: euros times their rate, pounds already
    // converted from pence times theirs, and yen divided by USD/JPY.
    EXPECT_EQ(shown(appFrame, "annualIncome"),
              ui::formatMoney(10 * dividend("SAP.DE") * rate("EURUSD=X") + shellIncome * rate("GBPUSD=X")
                              + 100 * dividend("7203.T") / rate("USDJPY=X")));
    // The baseline for the failure below, taken while prices and rates are known.
    const QStringList priced = summaryFigures(appFrame);

    // The quotes request now fails: every figure stays as it was, and the summary says why.
    ASSERT_TRUE(failRequests(run.http, service.origin(), R"([{"pattern":"/api/quote/batch","status":503}])"));
    // Just the quotes path fails, so the holdings can still load, and the view has to go on with
    // the prices and rates it already holds.
    view->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return loaded(appFrame); }, 10000));
    EXPECT_EQ(summaryFigures(appFrame), priced);
    // Matched by its beginning, because the time of the quotes follows.
    EXPECT_TRUE(shown(appFrame, "summaryNote").startsWith(u"Prices could not be refreshed; showing prices quoted "))
        << shown(appFrame, "summaryNote").toStdString();

    // A fresh visit with no price known: nothing valued, nothing lost.
    appFrame.goTo(Route::Home);
    // Going Home and back gives a portfolio view without the earlier prices. The fault rule has
    // not been cleared, so the quotes fail for it too.
    appFrame.goTo(Route::Portfolio);
    // Looks the view up again: the view and table pointers from above belong to the earlier visit
    // and must not be used from here on.
    ASSERT_TRUE(
        test::waitUntil([&] { return loaded(appFrame) && portfolio(appFrame)->holdings().size() == 3; }, 10000));
    // The cost is missing as well, because it needs the exchange rates to be stated in dollars.
    // The three positions are still counted, with 0 gainers and 0 losers; reading a missing price
    // as 0 would make all three losers.
    EXPECT_EQ(summaryFigures(appFrame),
              (QStringList{ui::MissingValue, ui::MissingValue, ui::MissingValue, QStringLiteral("3"),
                           QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_TRUE(shown(appFrame, "summaryNote").startsWith(u"3 of 3 holdings not priced"));
    EXPECT_EQ(portfolio(appFrame)->table()->cell(0, MarketValue).text, ui::MissingValue);
    appFrame.viewContext().session.signOut();
}

} // namespace
