// SPDX-License-Identifier: Apache-2.0
// The quote view in the real frame against the stand-in service over loopback: a symbol picked in
// the search box, its figures and chart, other ranges, and the watchlist toggle on the local list
// while signed out and on the account's list while signed in; a mistyped symbol, and a service
// that cannot answer for quotes.
#include "frame/app_frame.h"
#include "frame/search_box.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/local_lists.h"
#include "state/persisted_state.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/chart/price_chart.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "views/quote/quote_view.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

// Runs the real frame against a service process over the network client, while the store,
// notifications, secrets and clock come from objects the test holds. The constructor body stores
// the service's origin, so a frame has to be built in the test body and never as a member. Control
// goes in through the search box, openQuote() or the view's buttons; answers come back later, so a
// test waits for a state of the view, up to ten seconds, before it compares texts. Every test
// first asserts that the service runs, since nothing after that means anything without it.
class QuoteEndToEnd : public testing::Test
{
protected:
    QuoteEndToEnd()
    {
        // The settings and the HTTP allow list below both take service.origin(), so the address
        // the frame is told to use is the one address the client is allowed to reach.
        store.values.insert(QStringLiteral("tarvane:settings"),
                            QStringLiteral(R"({"apiBase":"%1","refreshSeconds":30})").arg(service.origin()));
    }

    // Types into the search box and presses the mouse on the match for `symbol`.
    void pick(frame::AppFrame &appFrame, const QString &query, const QString &symbol)
    {
        // A fatal assertion in this helper returns from the helper alone and the calling test goes
        // on, so callers check the current view themselves right after a pick.
        auto *box = appFrame.findChild<frame::SearchBox *>();
        box->field()->setFocus();
        // Typed keys are added to what the field already holds, so text left by an earlier pick
        // has to go first.
        box->field()->clear();
        QTest::keyClicks(box->field(), query);
        // The clock in the facilities stands still until it is moved by hand, and real waiting
        // does not move it. It is advanced after the last key, so a delay measured on it runs from
        // the complete query.
        clock.advance(180);
        ASSERT_TRUE(test::waitUntil([&] { return box->isListShown(); }, 10'000)) << "no search results";
        // -1 stands for no match and fails the check after the loop. The loop does not stop at a
        // hit, so of several equal symbols the last one is taken.
        int row = -1;
        for (int i = 0; i < box->results().size(); ++i) {
            if (box->results()[i].symbol == symbol)
                row = i;
        }
        ASSERT_GE(row, 0) << symbol.toStdString();
        // The index found in results() is used as the row of the list, so the two must keep the
        // same order.
        QWidget *match = box->list()->row(row);
        // Just the press is sent, with no release, so the pick has to happen on the press itself.
        QTest::mousePress(match, Qt::LeftButton, {}, match->rect().center());
        // Lets work queued by the press finish, so that currentView() is the quote view when the
        // caller asks for it.
        test::drainEvents();
    }

    // The account's watchlist as the service has it now.
    QStringList accountWatchlist(frame::AppFrame &appFrame)
    {
        // Without a value until the callback has run. The callback sets a list even for a failed
        // request, so the wait ends either way and a failure comes back as an empty list.
        std::optional<QStringList> symbols;
        // The callback writes to the locals here by reference, so it gets a context object of the
        // same scope. Being declared after `symbols`, it is destroyed before it.
        QObject context;
        appFrame.viewContext().service.fetchWatchlist(
            &context, [&](service::ServiceResult<QList<service::WatchlistEntry>> result) {
                symbols = QStringList();
                if (result) {
                    for (const service::WatchlistEntry &entry : result.value())
                        *symbols << entry.symbol;
                }
            });
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void; on
        // a timeout value_or() then supplies the empty list.
        EXPECT_TRUE(test::waitUntil([&] { return symbols.has_value(); }, 10'000));
        return symbols.value_or(QStringList());
    }

    // Declared first, because the HTTP client's allow list below asks it for its origin while the
    // members are being built.
    test::DevServiceProcess service;
    test::FakeUrlOpener opener;
    host::NetworkHttpClient http{host::HttpAllowList({service.origin()})};
    test::FakeNotificationBackend notificationBackend;
    host::NotificationService notifications{notificationBackend};
    test::MemoryStore store;
    host::MemorySecretStore secrets;
    // Starts at the machine's present time in milliseconds and then stands still until a test
    // advances it.
    test::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    // Takes the objects above, so it stays last: built after them and destroyed before them.
    host::Facilities facilities{opener, http, notifications, store, secrets, clock};
};

// One frame and one quote view serve the whole test, and each part leaves the state the next one
// needs: the last range clicked is the one expected for NFLX, and NFLX is off the local list again
// before the account is registered.
TEST_F(QuoteEndToEnd, PickedInTheSearchBoxShowsFiguresAndRangesAndTogglesBothWatchlists)
{
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    frame::AppFrame appFrame(facilities);
    // The widgets are laid out and count as visible, but no window appears on the desktop.
    appFrame.setAttribute(Qt::WA_DontShowOnScreen);
    appFrame.resize(1280, 800);
    appFrame.show();

    pick(appFrame, QStringLiteral("microsoft"), QStringLiteral("MSFT"));
    auto *view = qobject_cast<views::QuoteView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->symbol(), u"MSFT");
    auto *price = view->findChild<ui::NumberText *>(QStringLiteral("price"));
    // The price holds the placeholder until the figures arrive, so its change is the sign that the
    // labels below can be read.
    ASSERT_TRUE(test::waitUntil([&] { return price->text() != ui::MissingValue; }, 10'000)) << "no figures";
    EXPECT_TRUE(price->text().startsWith(u'$')) << price->text().toStdString();
    // The keys are object names of labels in the view and have to match them exactly, section
    // prefix included.
    const auto value = [&](const char *key) {
        return view->findChild<ui::ElidedLabel *>(QString::fromLatin1(key))->text();
    };
    EXPECT_EQ(value("name"), u"Microsoft Corporation");
    for (const char *key : {"header:Open", "header:Mkt cap", "valuation:Market cap", "trading:Beta",
                            "analyst:Consensus", "profile:Sector"})
        EXPECT_NE(value(key), ui::MissingValue) << key;
    EXPECT_EQ(value("profile:Sector"), u"Technology");

    // The month of hourly points, then a day of minutes, then the whole history.
    ui::PriceChart *chart = view->chart();
    // The chart's points are waited for separately, as figures on show do not prove that the
    // series has come.
    ASSERT_TRUE(test::waitUntil([&] { return chart->pointCount() > 0; }, 10'000));
    EXPECT_TRUE(chart->accessibleDescription().startsWith(u"MSFT, 1mo: "))
        << chart->accessibleDescription().toStdString();
    // Each pair is a range and the fewest points it must bring: 5000 for "max", 1 for "1d".
    // Spelling out std::pair in the first element gives the second its type. "1d" has to stay
    // last, because the carried-over range is checked further down.
    for (const auto &[range, minimum] : {std::pair{"max", 5000}, {"1d", 1}}) {
        QTest::mouseClick(view->findChild<ui::Button *>(u"range:" + QString::fromLatin1(range)), Qt::LeftButton);
        const QString caption = u"MSFT, " + QString::fromLatin1(range) + u": ";
        // The wait is for the caption, for instance "MSFT, max: ", and not for a point count,
        // which the series of the range before would already satisfy.
        ASSERT_TRUE(test::waitUntil([&] { return chart->accessibleDescription().startsWith(caption); }, 10'000))
            << range;
        EXPECT_GE(chart->pointCount(), minimum) << range;
        EXPECT_TRUE(chart->isFitted());
    }

    // Signed out, the local list: NFLX is not on the default one.
    pick(appFrame, QStringLiteral("NFLX"), QStringLiteral("NFLX"));
    ASSERT_EQ(appFrame.currentView(), view) << "the same view for the next symbol";
    EXPECT_EQ(view->range(), service::ChartRange::OneDay) << "the range carries over";
    auto *button = view->findChild<ui::Button *>(QStringLiteral("watchlistButton"));
    // The button was looked up once and stays valid because the view is the same one; the new name
    // shows that the answer for NFLX has replaced Microsoft's.
    ASSERT_TRUE(test::waitUntil([&] { return value("name") == u"Netflix, Inc."; }, 10'000));
    EXPECT_EQ(button->text(), u"+ Watchlist");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->inWatchlist(); }, 10'000));
    EXPECT_TRUE(state::loadLocalWatchlist(store).contains(QStringLiteral("NFLX")));
    // The second click takes NFLX off again. Without it the later check that signing in leaves the
    // local list alone would find it there.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !view->inWatchlist(); }, 10'000));
    EXPECT_FALSE(state::loadLocalWatchlist(store).contains(QStringLiteral("NFLX")));

    // Signed in, the account's list; the view asks again as the user changes.
    state::AccountSession &session = appFrame.viewContext().session;
    // Tells no answer yet (no value) from a refusal (false), which the two assertions after the
    // wait check one after the other.
    std::optional<bool> registered;
    // The random part makes the account new on every run, so registering cannot collide with an
    // earlier one.
    session.registerAccount(u"quote-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"@example.com",
                            QStringLiteral("correct horse"), std::nullopt, &appFrame,
                            [&](service::ServiceResult<service::Done> result) { registered = bool(result); });
    ASSERT_TRUE(test::waitUntil([&] { return registered.has_value(); }, 10'000));
    ASSERT_TRUE(*registered);
    ASSERT_TRUE(session.isSignedIn());
    // The same button as before; now that a user is signed in, the change must show in the
    // service's list and not in the store.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->inWatchlist(); }, 10'000));
    EXPECT_TRUE(accountWatchlist(appFrame).contains(QStringLiteral("NFLX")));
    EXPECT_FALSE(state::loadLocalWatchlist(store).contains(QStringLiteral("NFLX"))) << "the local list stays apart";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !view->inWatchlist(); }, 10'000));
    EXPECT_FALSE(accountWatchlist(appFrame).contains(QStringLiteral("NFLX")));
    EXPECT_EQ(button->text(), u"+ Watchlist");
}

// A symbol typed with a letter missing: the service answers without its quote, the view says so,
// and the search's matches lead on to the real one.
TEST_F(QuoteEndToEnd, AMistypedSymbolIsNamedAsUnknownAndItsMatchesOpenTheRealOne)
{
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    frame::AppFrame appFrame(facilities);
    appFrame.setAttribute(Qt::WA_DontShowOnScreen);
    appFrame.resize(1280, 800);
    appFrame.show();

    // Enter with no row walked to: the exact symbol, were there one; here the first match.
    auto *box = appFrame.findChild<frame::SearchBox *>();
    box->field()->setFocus();
    QTest::keyClicks(box->field(), QStringLiteral("zzqx"));
    // The clock is not advanced here, unlike in pick(), so Return itself has to start the search.
    QTest::keyClick(box->field(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return box->foundNothing(); }, 10'000));
    EXPECT_TRUE(box->isListShown()) << "No matches";
    EXPECT_EQ(appFrame.route(), frame::Route::Home);
    box->field()->clear();

    // Goes past the search box. The symbol is given in lower case and the view names it as NVD.
    appFrame.openQuote(QStringLiteral("nvd"));
    auto *view = qobject_cast<views::QuoteView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return view->isUnknown(); }, 10'000));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("noInstrument"))->text(), u"No instrument called NVD");
    auto *button = view->findChild<ui::Button *>(QStringLiteral("watchlistButton"));
    EXPECT_FALSE(button->isEnabled());
    // Assigned inside the wait, because the suggestions may arrive after the view already reports
    // the symbol as unknown; when the wait succeeds it points to the button found.
    ui::Button *match = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (match = view->findChild<ui::Button *>(QStringLiteral("suggestion:NVDA"))) != nullptr; }, 10'000));
    match->setFocus(Qt::TabFocusReason);
    QTest::keyClick(match, Qt::Key_Space);
    test::drainEvents();
    // symbol() changes at once with the request, whereas shownSymbol() follows when the data is
    // in, so the second needs a wait.
    EXPECT_EQ(view->symbol(), u"NVDA");
    ASSERT_TRUE(test::waitUntil([&] { return view->shownSymbol() == u"NVDA"; }, 10'000));
    EXPECT_FALSE(view->isUnknown());
    EXPECT_TRUE(button->isEnabled());
}

// Quotes fail while everything else answers: placeholders, and no claim that the instrument is unknown.
TEST_F(QuoteEndToEnd, AServiceThatCannotAnswerForQuotesDoesNotCallTheSymbolUnknown)
{
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    // The rule has to be in place before the frame exists, so that the first request for quotes
    // already fails; hence the wait for the service's 200 before going on.
    std::optional<int> status;
    QObject context;
    host::HttpRequest rules;
    rules.method = "POST";
    rules.url = service.origin() + u"/__faults";
    rules.headers = {{"content-type", "application/json"}};
    rules.body = R"({"pattern":"/api/quote/batch","status":503})";
    http.send(rules, &context, [&](host::HttpResult result) {
        // -1 marks a request that brought no HTTP response at all. It ends the wait as well and
        // then fails the comparison with 200.
        status = std::holds_alternative<host::HttpResponse>(result) ? std::get<host::HttpResponse>(result).status : -1;
    });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }, 10'000));
    ASSERT_EQ(*status, 200);

    frame::AppFrame appFrame(facilities);
    appFrame.setAttribute(Qt::WA_DontShowOnScreen);
    appFrame.resize(1280, 800);
    appFrame.show();
    appFrame.openQuote(QStringLiteral("MSFT"));
    auto *view = qobject_cast<views::QuoteView *>(appFrame.currentView());
    ASSERT_NE(view, nullptr);
    // The price cannot serve as the sign here, since it keeps its placeholder; shownSymbol() tells
    // that loading has ended.
    ASSERT_TRUE(test::waitUntil([&] { return view->shownSymbol() == u"MSFT"; }, 10'000));
    EXPECT_FALSE(view->isUnknown());
    // isVisible() is false for every child of a hidden window too, so this check depends on the
    // show() above.
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("unknownInstrument"))->isVisible());
    EXPECT_EQ(view->findChild<ui::NumberText *>(QStringLiteral("price"))->text(), ui::MissingValue);
    EXPECT_EQ(view->findChild<ui::ElidedLabel *>(QStringLiteral("profile:Sector"))->text(), u"Technology")
        << "the summary still came";
    // Stays usable, in contrast to the unknown symbol of the test before, where it is disabled.
    EXPECT_TRUE(view->findChild<ui::Button *>(QStringLiteral("watchlistButton"))->isEnabled());
}

} // namespace
