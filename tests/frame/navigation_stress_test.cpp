// SPDX-License-Identifier: Apache-2.0
// Navigation under stress: thousands of random route changes on the real frame (entries, the
// account buttons, openQuote, openArticle, the views' own actions, search picks, sign-in and
// sign-out, refreshes, time passing) while fake service answers arrive late and out of order.
// After every step the shown view, the highlighted entry and the route label agree; a view that
// has left is destroyed once its events have run, and no answer reaches it afterwards (the
// sanitizer build turns such an answer into a failure). It drives only the frame's public surface
// and the views' own signals, so views added later are covered as they come.
// VELTROA_NAVIGATION_STEPS and VELTROA_NAVIGATION_SEED change the number of steps and the seed.
#include "frame/account_block.h"
#include "frame/app_frame.h"
#include "frame/nav_button.h"
#include "frame/search_box.h"
#include "frame/sidebar.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <random>

using namespace veltroa;
using frame::Route;

namespace {

// The fallback counts only while the variable is unset. A set value goes through atoi, so text
// that is not a number reads as 0; for the step count that means the loop in the test does not run
// at all.
int fromEnvironment(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// Gives the end of the class name that expectAgreement looks for in the shown view. The switch has
// no default, so a compiler that checks enum switches can point out a route that was added without
// its view here.
const char *viewClass(Route route)
{
    switch (route) {
    case Route::Home:
        return "MarketsView";
    case Route::Quote:
        return "QuoteView";
    case Route::News:
        return "NewsView";
    case Route::NewsArticle:
        return "ArticleView";
    case Route::Watchlist:
        return "WatchlistView";
    case Route::Portfolio:
        return "PortfolioView";
    case Route::Alerts:
        return "AlertsView";
    case Route::Settings:
        return "SettingsView";
    case Route::Download:
        return "ShareView";
    case Route::SignIn:
        return "SignInView";
    case Route::Register:
        return "RegisterView";
    }
    return "";
}

// The pool for the goTo branch of act. Quote and NewsArticle are in it on purpose: going there
// directly names no symbol and no article, which openQuote and openArticle would do.
const Route kRoutes[] = {Route::Home,      Route::Quote,     Route::News,    Route::NewsArticle,
                         Route::Watchlist, Route::Portfolio, Route::Alerts,  Route::Settings,
                         Route::Download,  Route::SignIn,    Route::Register};

// The first arg() fills both %1 markers with the symbol, since it replaces each occurrence of the
// lowest marker; the second then fills %2 with the price.
QByteArray quoteJson(const QString &symbol, double price)
{
    return QStringLiteral(R"({"symbol":"%1","shortName":"%1 Inc.","regularMarketPrice":%2,)"
                          R"("regularMarketChange":1.25,"regularMarketChangePercent":0.5,"currency":"USD"})")
        .arg(symbol)
        .arg(price)
        .toUtf8();
}

// A plausible answer for each operation, so that views fill in while they can.
QByteArray plausibleAnswer(const QString &url, std::mt19937 &random)
{
    // The URL is matched by its path, so host and query play no part in choosing the answer; the
    // query is read again only to learn which symbols a batch asked for.
    const QUrl parsed(url);
    const QString path = parsed.path();
    // The remainder is divided after the modulo, so prices run from 10 to 509.9 in steps of 0.1. A
    // remainder of 1234 gives 10 + 123.4 = 133.4.
    const double price = 10 + random() % 5000 / 10.0;
    if (path.endsWith(u"/api/quote/batch")) {
        QByteArrayList quotes;
        for (const QString &symbol : QUrlQuery(parsed).queryItemValue(QStringLiteral("symbols")).split(u','))
            quotes << quoteJson(symbol, price);
        return "{\"quotes\":[" + quotes.join(',') + "]}";
    }
    // Fifty points, 60 seconds apart, each one higher than the last: a price of 100 gives closes
    // from 100 to 149.
    if (path.endsWith(u"/chart")) {
        QByteArrayList points;
        for (int i = 0; i < 50; ++i)
            points << QByteArray("{\"t\":") + QByteArray::number(1'765'000'000 + i * 60)
                    + ",\"c\":" + QByteArray::number(price + i) + '}';
        return "{\"points\":[" + points.join(',') + "]}";
    }
    if (path.endsWith(u"/summary"))
        return R"({"summary":{"summaryDetail":{"marketCap":3000000000},"assetProfile":{"sector":"Technology"}}})";
    // This prefix also fits longer paths below it, so the batch, chart and summary tests have to
    // come first. Splitting /api/quote/AAPL at the slashes gives an empty part, api, quote and
    // AAPL, which is why the symbol is section 3.
    if (path.startsWith(u"/api/quote/"))
        return "{\"quote\":" + quoteJson(path.section(u'/', 3, 3), price) + '}';
    if (path == u"/api/search")
        return R"({"results":[{"symbol":"MSFT","shortname":"Microsoft"},{"symbol":"NVDA","longname":"NVIDIA"}]})";
    if (path == u"/api/movers")
        return "{\"items\":[" + quoteJson(QStringLiteral("AMD"), price) + ',' + quoteJson(QStringLiteral("INTC"), price)
            + "]}";
    if (path.startsWith(u"/api/news/article/"))
        return R"({"article":{"uuid":"a1","title":"Markets rally","contentHtml":"<p>Stocks rose.</p>"}})";
    if (path == u"/api/news")
        return R"({"items":[{"uuid":"n1","title":"Markets rally","publisher":"Wire","providerPublishTime":1765000000},)"
               R"({"uuid":"n2","title":"Rates hold","publisher":"Wire","providerPublishTime":1764990000}]})";
    if (path == u"/api/auth/me")
        return R"({"user":{"email":"ann@example.com","name":"Ann"}})";
    if (path == u"/api/auth/token" || path == u"/api/register")
        return R"({"token":"tok","user":{"email":"ann@example.com","name":"Ann"}})";
    if (path == u"/api/watchlist/items")
        return R"({"items":[{"symbol":"AAPL"},{"symbol":"TSLA"}]})";
    if (path == u"/api/portfolio/holdings")
        return R"({"holdings":[{"id":"h1","symbol":"AAPL","shares":2,"costBasis":150,"purchasedAt":"2024-03-15T00:00:00.000Z"}]})";
    // A path not listed above still gets valid JSON, just without the fields a reader may look
    // for.
    return "{}";
}

// The test repeats one cycle on this fixture: act does something random, answerSome settles some
// requests, expectAgreement compares the frame's parts and records the shown view, and now and
// then expectLeftViewsGone checks the recorded views. The choices all draw on the one generator,
// so adding or moving a draw changes the whole run that a given seed produces.
class NavigationStress : public ::testing::Test
{
protected:
    NavigationStress()
    {
        // The frame has to be shown, because expectAgreement asks the view for isVisible(), which
        // is false for a child of a hidden window.
        appFrame.resize(1280, 800);
        appFrame.show();
    }

    // Returns 0 to n - 1. n must not be 0, as that would be a modulo by zero; the callers that
    // pick from a list which can be empty test for that first.
    std::uint32_t pick(std::uint32_t n) { return random() % n; }

    // Mixed letter cases and symbols with ^, - and = go in. The label check compares with
    // appFrame.symbol(), not with the text passed here, so it does not depend on how the frame
    // normalises the symbol.
    QString someSymbol()
    {
        static const char *symbols[] = {"aapl", "MSFT", "nvda", "GOOGL", "tsla", "^GSPC", "BRK-B", "eurusd=x"};
        return QString::fromUtf8(symbols[pick(std::size(symbols))]);
    }

    // Answers some requests still open, in random order: plausible answers, failures and junk.
    void answerSome(int count)
    {
        // Requests from m_scanned on are new since the last call, so each index is queued once.
        // This relies on the fake's list keeping its order and never shrinking.
        for (int i = m_scanned; i < fakes.http.requests.size(); ++i)
            m_open.push_back(i);
        m_scanned = int(fakes.http.requests.size());
        // Requests that are sent while this loop runs wait for the next call, because the scan is
        // already done. The loop ends early once nothing is open, which also keeps pick from
        // getting 0.
        for (int n = 0; n < count && !m_open.empty(); ++n) {
            const std::size_t at = pick(std::uint32_t(m_open.size()));
            const int index = m_open[at];
            m_open.erase(m_open.begin() + std::ptrdiff_t(at));
            auto &request = fakes.http.requests[index];
            // A request settled elsewhere leaves the queue and uses up one turn of the loop, but
            // is not counted.
            if (request.answered)
                continue;
            // The answer is sent even though its receiver is gone, as that is the case under test.
            // The count only feeds the closing summary line.
            if (!request.context)
                ++dropped;
            ++answered;
            const QString url = request.request.url;
            // One in ten each for a broken connection, a 503 with a JSON body and a 200 whose JSON
            // is cut off; the other seven in ten are plausible answers.
            switch (pick(10)) {
            case 0:
                fakes.http.fail(index, QStringLiteral("Connection reset by peer"));
                break;
            case 1:
                fakes.http.respond(index, 503, R"({"error":"busy"})");
                break;
            case 2:
                fakes.http.respond(index, 200, "{\"truncated");
                break;
            default:
                fakes.http.respond(index, 200, plausibleAnswer(url, random));
                break;
            }
        }
    }

    // The view's own signals that carry nothing or one text: the actions it hands to the frame.
    void emitAViewAction(QWidget *view)
    {
        // Starting at methodOffset() leaves out what the view's class inherits, so signals of
        // QWidget and QObject, such as destroyed, are not fired by hand.
        const QMetaObject *meta = view->metaObject();
        QList<QMetaMethod> actions;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal || method.parameterCount() > 1)
                continue;
            // A single parameter has to be a QString, the one argument type this method can
            // supply.
            if (method.parameterCount() == 1 && method.parameterType(0) != QMetaType::QString)
                continue;
            actions << method;
        }
        // A view without such signals makes the step a no-op, and pick is not called with 0.
        if (actions.isEmpty())
            return;
        const QMetaMethod action = actions[int(pick(std::uint32_t(actions.size())))];
        // The metadata does not tell whether a text signal wants a symbol or an article id, so it
        // gets either one, half the time each. A receiver may therefore be handed the wrong kind
        // and has to cope.
        const QString argument = pick(2) ? someSymbol() : QStringLiteral("uuid-%1").arg(pick(20));
        if (action.parameterCount() == 0)
            action.invoke(view, Qt::DirectConnection);
        else
            action.invoke(view, Qt::DirectConnection, Q_ARG(QString, argument));
    }

    // Does one random thing, weighted in twentieths: five for sidebar entries, two for quotes,
    // three for the view's own signals, three for a direct goTo (17 to 19 fall to the default),
    // and one for each of the seven others.
    void act()
    {
        // Read before the action and possibly null, as on the article route with no article; the
        // branches that use it test for that.
        QWidget *view = appFrame.currentView();
        switch (pick(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            // pick(3) is nonzero two times in three, so the main entries are clicked twice as
            // often as the others.
            const auto &entries = pick(3) ? frame::mainNavigation() : frame::moreNavigation();
            appFrame.sidebar()->entry(entries[int(pick(std::uint32_t(entries.size())))].route)->click();
            break;
        }
        case 5:
        case 6:
            appFrame.openQuote(someSymbol());
            break;
        case 7:
            appFrame.openArticle(QStringLiteral("uuid-%1").arg(pick(20)));
            break;
        case 8: {
            frame::AccountBlock *block = appFrame.accountBlock();
            frame::AccountButton *button = pick(2) ? block->signInButton() : block->registerButton();
            // A hidden button is skipped, since a user could not click it. isVisibleTo looks at
            // hiding up to the frame, not at whether the frame itself is on screen.
            if (button->isVisibleTo(&appFrame))
                button->click();
            break;
        }
        case 9:
        case 10:
        case 11:
            if (view)
                emitAViewAction(view);
            break;
        case 12:
            // Emits the pick directly, without a query or a list; the next case covers typing.
            Q_EMIT appFrame.searchSlot()->findChild<frame::SearchBox *>()->picked(someSymbol());
            break;
        case 13: {
            QLineEdit *field = appFrame.searchSlot()->findChild<frame::SearchBox *>()->field();
            // One time in four the text is emptied instead. The 200 ms that follow are longer than
            // the box's 180 ms typing pause, so a search that is due goes out within this step.
            field->setText(pick(4) ? QStringLiteral("mic") : QString());
            fakes.clock.advance(200);
            break;
        }
        case 14:
            // While signed in, half the draws sign out and the other half sign in again over the
            // running session. The result is ignored; m_caller just serves as the object the call
            // belongs to, and it outlasts the views left during the run.
            if (appFrame.viewContext().session.isSignedIn() && pick(2))
                appFrame.viewContext().session.signOut();
            else
                appFrame.viewContext().session.signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"),
                                                      &m_caller, [](auto) {});
            break;
        case 15:
            // Jumps up to 34,999 ms at once, so several timers can fall due in a single step.
            fakes.clock.advance(qint64(pick(35'000)));
            break;
        case 16:
            // Looked up by name, so a view of any class that has an invokable refresh() takes part
            // and the rest are skipped.
            if (view && view->metaObject()->indexOfMethod("refresh()") >= 0)
                QMetaObject::invokeMethod(view, "refresh");
            break;
        default:
            appFrame.goTo(kRoutes[pick(std::size(kRoutes))]);
            break;
        }
    }

    // The ASSERT macros return from this function alone, not from the test, so the loop calls it
    // through ASSERT_NO_FATAL_FAILURE to stop at the first step that disagrees.
    void expectAgreement(int step)
    {
        const Route route = appFrame.route();
        SCOPED_TRACE("step " + std::to_string(step) + ", route " + frame::routeId(route).toStdString());
        // On the quote route the label is the symbol itself; elsewhere it is the route's id in
        // upper case.
        ASSERT_EQ(appFrame.routeLabelText(),
                  route == Route::Quote ? appFrame.symbol() : frame::routeId(route).toUpper());
        // The entries of both lists are compared, not just the one expected to be lit. That
        // catches two lit at once, and one still lit on a route that has no entry.
        for (const auto *entries : {&frame::mainNavigation(), &frame::moreNavigation()}) {
            for (const frame::NavEntry &entry : *entries) {
                ASSERT_EQ(appFrame.sidebar()->entry(entry.route)->isCurrent(), entry.route == route)
                    << entry.label.toStdString();
            }
        }
        ASSERT_EQ(appFrame.accountBlock()->signInButton()->isCurrent(), route == Route::SignIn);
        ASSERT_EQ(appFrame.accountBlock()->registerButton()->isCurrent(), route == Route::Register);

        QWidget *view = appFrame.currentView();
        // The scroll area must hold the very view the frame reports, or nothing when it reports
        // none.
        ASSERT_EQ(appFrame.findChild<QScrollArea *>(QStringLiteral("content"))->widget(), view);
        // The article route can be reached before an article was chosen. Then no view is the right
        // state, and the checks below would have nothing to look at.
        if (route == Route::NewsArticle && !appFrame.article()) {
            ASSERT_EQ(view, nullptr);
            return;
        }
        ASSERT_NE(view, nullptr);
        // className() carries the namespaces, so only its end is compared.
        ASSERT_TRUE(QByteArray(view->metaObject()->className()).endsWith(viewClass(route)))
            << view->metaObject()->className();
        ASSERT_TRUE(view->isVisible());
        // A view that stays for several steps is recorded once. If the last one has been
        // destroyed, its QPointer is null and differs from the new view, so the new one is added.
        if (m_shown.isEmpty() || m_shown.last() != view)
            m_shown.append(view);
    }

    // Every view that has left is destroyed once the events have run.
    void expectLeftViewsGone()
    {
        // Leaving a view only schedules its deletion; the events have to run before a live pointer
        // means anything. After that, a non-null entry other than the current view is one that was
        // kept.
        test::drainEvents();
        for (const QPointer<QWidget> &view : m_shown) {
            if (view && view != appFrame.currentView())
                FAIL() << view->metaObject()->className() << " outlived its route";
        }
        m_shown.removeIf([](const QPointer<QWidget> &view) { return view.isNull(); });
    }

    // Declared before the frame, which is built from its facilities; members are destroyed in
    // reverse order, so the fakes are still there while the frame is taken down.
    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
    std::mt19937 random{unsigned(fromEnvironment("VELTROA_NAVIGATION_SEED", int(std::random_device()())))};
    int answered = 0;
    int dropped = 0;

private:
    QObject m_caller;
    // Indexes into fakes.http.requests that answerSome has queued and not yet taken out.
    std::vector<int> m_open;
    int m_scanned = 0;
    // QPointers turn null when their widget is destroyed, which is how expectLeftViewsGone tells a
    // gone view from a kept one.
    QList<QPointer<QWidget>> m_shown;
};

TEST_F(NavigationStress, ViewEntryAndLabelAlwaysAgreeAndLeftViewsGetNothing)
{
    const int steps = fromEnvironment("VELTROA_NAVIGATION_STEPS", 3000);
    const unsigned seed = random();
    random.seed(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAgreement(0);
    for (int step = 1; step <= steps; ++step) {
        act();
        // Some answers come before the left view's deferred deletion has run, some after.
        if (pick(3) == 0)
            test::drainEvents();
        answerSome(int(pick(4)));
        ASSERT_NO_FATAL_FAILURE(expectAgreement(step));
        // Checked every 50 steps rather than after each one, because the check drains the events
        // itself and would remove the cases where answers overtake a pending deletion.
        if (step % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(expectLeftViewsGone());
        }
    }
    // Whatever is still open arrives now, long after most of its views have gone.
    answerSome(int(fakes.http.requests.size()));
    ASSERT_NO_FATAL_FAILURE(expectLeftViewsGone());
    // The late answers must not have moved the frame off its route or changed what it shows; steps
    // + 1 marks this last check in a failure message.
    ASSERT_NO_FATAL_FAILURE(expectAgreement(steps + 1));
    std::printf("navigation stress (seed %u): %d steps, %lld requests, %d answered, %d of them after their "
                "receiver had gone\n",
                seed, steps, static_cast<long long>(fakes.http.requests.size()), answered, dropped);
    std::fflush(stdout);
}

} // namespace
