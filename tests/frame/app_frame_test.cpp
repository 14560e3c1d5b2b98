// SPDX-License-Identifier: Apache-2.0
#include "app/main_window.h"
#include "frame/app_frame.h"
#include "frame/nav_button.h"
#include "frame/sidebar.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"
#include "views/account/sign_in_view.h"
#include "views/markets/markets_view.h"
#include "views/news/article_view.h"
#include "views/news/news_view.h"
#include "views/quote/quote_view.h"
#include "views/watchlist/watchlist_view.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using frame::Route;

namespace {

// Drives the frame by its own calls (goTo, openQuote, openArticle, back, forward), by signals
// emitted on the current view in place of a user's action, and by a real click, then reads back
// the route, label, view and history. Each test has its own fake facilities and its own frame, so
// no history carries over. The frame is built from the facilities and must be declared after them.
// Views are replaced as routes change, so a pointer from viewAs() is good only while its view is
// kept, and the old view's deletion can be observed once events have been drained. Tests that
// click or measure resize and show the frame first.
class AppFrameTest : public ::testing::Test
{
protected:
    // The entries that are highlighted now.
    QStringList highlighted() const
    {
        // Goes over both navigation lists, so comparing the result with a single route also proves
        // that no second entry is highlighted.
        QStringList routes;
        // The lists are named by address, because an initializer list cannot hold references and
        // would copy them.
        for (const auto *list : {&frame::mainNavigation(), &frame::moreNavigation()}) {
            for (const frame::NavEntry &entry : *list) {
                if (appFrame.sidebar()->entry(entry.route)->isCurrent())
                    routes << frame::routeId(entry.route);
            }
        }
        return routes;
    }

    // Also a check of the type: null when the current view is of another class.
    template <typename View>
    View *viewAs() const
    {
        return qobject_cast<View *>(appFrame.currentView());
    }

    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

// The symbol already has a value before any quote is opened, while the article has none.
TEST_F(AppFrameTest, StartsAtHomeWithMarketsHighlighted)
{
    EXPECT_EQ(appFrame.route(), Route::Home);
    EXPECT_EQ(appFrame.routeLabelText(), u"HOME");
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("home")});
    EXPECT_NE(viewAs<views::MarketsView>(), nullptr);
    EXPECT_EQ(appFrame.symbol(), u"AAPL");
    EXPECT_EQ(appFrame.article(), std::nullopt);
}

// The second call must reach the existing view, which the compared pointers prove. A quote is no
// navigation entry, so nothing is highlighted while one is shown.
TEST_F(AppFrameTest, OpenQuoteUpperCasesAndKeepsTheViewForTheNextSymbol)
{
    appFrame.openQuote(QStringLiteral("msft"));
    auto *quote = viewAs<views::QuoteView>();
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->symbol(), u"MSFT");
    EXPECT_EQ(appFrame.routeLabelText(), u"MSFT");
    EXPECT_TRUE(highlighted().isEmpty());

    appFrame.openQuote(QStringLiteral("nvda"));
    EXPECT_EQ(viewAs<views::QuoteView>(), quote);
    EXPECT_EQ(quote->symbol(), u"NVDA");
    EXPECT_EQ(appFrame.routeLabelText(), u"NVDA");
}

// QPointer turns null when its object is deleted, so the test can ask after a view that is gone
// without touching freed memory.
TEST_F(AppFrameTest, LeavingARouteDestroysItsViewAndComingBackBuildsANewOne)
{
    QPointer<QWidget> markets = appFrame.currentView();
    appFrame.goTo(Route::Watchlist);
    QPointer<QWidget> watchlist = appFrame.currentView();
    ASSERT_NE(qobject_cast<views::WatchlistView *>(watchlist.data()), nullptr);
    // The old view's deletion is looked for only after pending events have run, so it need not
    // happen inside goTo().
    test::drainEvents();
    EXPECT_TRUE(markets.isNull());

    appFrame.goTo(Route::Watchlist); // the route already shown: nothing happens
    EXPECT_EQ(appFrame.currentView(), watchlist.data());

    // Two changes without events in between: the first watchlist view must go all the same, and
    // the one now shown is another object.
    appFrame.goTo(Route::Home);
    appFrame.goTo(Route::Watchlist);
    test::drainEvents();
    EXPECT_TRUE(watchlist.isNull());
    EXPECT_NE(viewAs<views::WatchlistView>(), nullptr);
}

// The label is the route's identifier in capitals, so newsArticle becomes NEWSARTICLE; just a
// quote shows its symbol instead.
TEST_F(AppFrameTest, RouteLabelShowsTheIdentifierInCapitals)
{
    const std::pair<Route, const char *> cases[] = {
        {Route::News, "NEWS"}, {Route::Download, "DOWNLOAD"}, {Route::SignIn, "SIGNIN"}, {Route::Home, "HOME"}};
    for (const auto &[route, label] : cases) {
        appFrame.goTo(route);
        EXPECT_EQ(appFrame.routeLabelText(), QString::fromUtf8(label));
    }
    appFrame.openArticle(QStringLiteral("u-1"));
    EXPECT_EQ(appFrame.routeLabelText(), u"NEWSARTICLE");
}

TEST_F(AppFrameTest, ArticleReaderGetsNewArticlesInPlaceAndGoesBackToNews)
{
    appFrame.openArticle(QStringLiteral("first"));
    auto *reader = viewAs<views::ArticleView>();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->article(), u"first");
    // Emitted from outside in place of a click in the reader. The frame answers by giving the same
    // reader the new article.
    Q_EMIT reader->articleOpened(QStringLiteral("second"));
    EXPECT_EQ(viewAs<views::ArticleView>(), reader);
    EXPECT_EQ(reader->article(), u"second");
    Q_EMIT reader->backToNews();
    EXPECT_EQ(appFrame.route(), Route::News);
    EXPECT_NE(viewAs<views::NewsView>(), nullptr);
    // The article is remembered after its reader has been left.
    EXPECT_EQ(appFrame.article(), QStringLiteral("second"));
}

TEST_F(AppFrameTest, BackAndForwardGoThroughThePlacesVisited)
{
    // A quote opened from the markets, an article from the quote, another from the reader, then
    // the watchlist; Back walks that path in reverse, Forward again, and a new visit drops the
    // places ahead.
    appFrame.openQuote(QStringLiteral("msft"));
    appFrame.openArticle(QStringLiteral("u-1"));
    appFrame.openArticle(QStringLiteral("u-2"));
    appFrame.goTo(Route::Watchlist);

    struct Step
    {
        // A pointer to the member function lets back and forward share one loop.
        void (frame::AppFrame::*move)();
        Route route;
        const char *shown; // symbol or article the view shows
    };
    // At the start the watchlist is shown, with Home, MSFT, u-1 and u-2 behind it. Four steps back
    // reach Home, the fifth changes nothing, and two forward end on u-1, with u-2 and the
    // watchlist still ahead.
    const Step steps[] = {
        {&frame::AppFrame::back, Route::NewsArticle, "u-2"}, {&frame::AppFrame::back, Route::NewsArticle, "u-1"},
        {&frame::AppFrame::back, Route::Quote, "MSFT"},      {&frame::AppFrame::back, Route::Home, ""},
        {&frame::AppFrame::back, Route::Home, ""}, // nothing further back
        {&frame::AppFrame::forward, Route::Quote, "MSFT"},   {&frame::AppFrame::forward, Route::NewsArticle, "u-1"},
    };
    for (const Step &step : steps) {
        // Remembered to see whether the move deleted it. A step may also keep the view, as the one
        // from Home to Home does, so the deletion is asserted only if currentView() has changed.
        QPointer<QWidget> before = appFrame.currentView();
        (appFrame.*step.move)();
        test::drainEvents();
        SCOPED_TRACE(frame::routeId(step.route).toStdString() + " " + step.shown);
        EXPECT_EQ(appFrame.route(), step.route);
        // Stays empty for a view that is neither quote nor reader, which is what the steps to Home
        // expect.
        QString shown;
        if (auto *quote = viewAs<views::QuoteView>())
            shown = quote->symbol();
        else if (auto *reader = viewAs<views::ArticleView>())
            shown = reader->article();
        EXPECT_EQ(shown, QString::fromUtf8(step.shown));
        // A view is rebuilt on each route change, as on a visit.
        if (before && appFrame.currentView() != before.data()) {
            EXPECT_TRUE(before.isNull());
        }
    }
    EXPECT_TRUE(appFrame.canGoForward());
    // A new visit from u-1 drops u-2 and the watchlist. Going back then returns to u-1, the place
    // the visit started from.
    appFrame.goTo(Route::News);
    EXPECT_FALSE(appFrame.canGoForward());
    appFrame.back();
    EXPECT_EQ(appFrame.route(), Route::NewsArticle);
    EXPECT_EQ(appFrame.article(), QStringLiteral("u-1"));
}

TEST_F(AppFrameTest, TheReaderGoesBackToWhereTheArticleWasOpenedFrom)
{
    appFrame.openQuote(QStringLiteral("aapl"));
    appFrame.openArticle(QStringLiteral("u-1"));
    auto *reader = viewAs<views::ArticleView>();
    ASSERT_NE(reader, nullptr);
    // The label names the place that back leads to: the symbol for a quote, "News" for the list,
    // "Article" for another article.
    EXPECT_EQ(reader->backLabel(), u"AAPL");
    // This signal returns to the place before, here the quote, whereas backToNews leads to the
    // news list.
    Q_EMIT reader->backRequested();
    test::drainEvents();
    EXPECT_EQ(appFrame.route(), Route::Quote);
    EXPECT_EQ(viewAs<views::QuoteView>()->symbol(), u"AAPL");

    // From a reader reached from another article, back is that article.
    appFrame.goTo(Route::News);
    appFrame.openArticle(QStringLiteral("u-1"));
    EXPECT_EQ(viewAs<views::ArticleView>()->backLabel(), u"News");
    appFrame.openArticle(QStringLiteral("u-2"));
    EXPECT_EQ(viewAs<views::ArticleView>()->backLabel(), u"Article");
    Q_EMIT viewAs<views::ArticleView>()->backRequested();
    EXPECT_EQ(appFrame.article(), QStringLiteral("u-1"));
}

TEST_F(AppFrameTest, HistoryKeepsAtMostItsLimitOfPlaces)
{
    // Ten visits more than fit. The symbols run from S0 to S(limit + 9), and the place now shown
    // is not counted in backDepth().
    const int visits = frame::AppFrame::kHistoryLimit + 10;
    for (int i = 0; i < visits; ++i)
        appFrame.openQuote(u"S" + QString::number(i));
    EXPECT_EQ(appFrame.backDepth(), frame::AppFrame::kHistoryLimit);
    int steps = 0;
    // Ends when nothing is left behind, so the number of steps must agree with the depth reported
    // above.
    while (appFrame.canGoBack()) {
        appFrame.back();
        ++steps;
    }
    // Traced: Home and S0 to S(limit + 9) make limit + 11 places. With the current one and the
    // limit kept, Home and S0 to S8 drop out, so the walk ends on S9, which is visits - 1 - limit.
    EXPECT_EQ(steps, frame::AppFrame::kHistoryLimit);
    // The oldest places kept: the first ones (home among them) are forgotten.
    EXPECT_EQ(appFrame.symbol(), u"S" + QString::number(visits - 1 - frame::AppFrame::kHistoryLimit));
}

// Success leads to Home in place of the form, so one step back from there is the watchlist and not
// a form that has done its work.
TEST_F(AppFrameTest, SigningInDoesNotLeaveTheFormBehindInTheHistory)
{
    appFrame.goTo(Route::Watchlist);
    appFrame.goTo(Route::SignIn);
    auto *form = viewAs<views::SignInView>();
    ASSERT_NE(form, nullptr);
    Q_EMIT form->succeeded();
    EXPECT_EQ(appFrame.route(), Route::Home);
    appFrame.back();
    EXPECT_EQ(appFrame.route(), Route::Watchlist);
}

// The view passes the symbol as picked, here in lower case, and the frame brings it to capitals as
// in openQuote().
TEST_F(AppFrameTest, ViewActionsReachTheFrame)
{
    Q_EMIT viewAs<views::MarketsView>()->symbolPicked(QStringLiteral("tsla"));
    EXPECT_EQ(appFrame.route(), Route::Quote);
    EXPECT_EQ(appFrame.symbol(), u"TSLA");
    appFrame.goTo(Route::Home);
    Q_EMIT viewAs<views::MarketsView>()->newsRequested();
    EXPECT_EQ(appFrame.route(), Route::News);
}

TEST_F(AppFrameTest, ClickingAnEntryGoesToItsRoute)
{
    appFrame.resize(1280, 800);
    appFrame.show();
    frame::NavButton *news = appFrame.sidebar()->entry(Route::News);
    QTest::mouseClick(news, Qt::LeftButton);
    EXPECT_EQ(appFrame.route(), Route::News);
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("news")});
    // The colours are waited for, as they need not be final right after the click. The entry left
    // behind must also lose its highlight colour.
    ASSERT_TRUE(
        test::waitUntil([&] { return news->backgroundColor() == ui::ThemePalette::color(ui::PaletteRole::Surface2); }));
    EXPECT_EQ(news->labelColor(), ui::ThemePalette::color(ui::PaletteRole::Fg));
    const frame::NavButton *markets = appFrame.sidebar()->entry(Route::Home);
    ASSERT_TRUE(
        test::waitUntil([&] { return markets->labelColor() == ui::ThemePalette::color(ui::PaletteRole::Fg2); }));
}

TEST_F(AppFrameTest, LayoutSizes)
{
    appFrame.resize(1280, 800);
    appFrame.show();
    // Lets the layout settle before sizes are read.
    test::drainEvents();
    EXPECT_EQ(appFrame.sidebar()->width(), 224);
    const QWidget *header = appFrame.findChild<QWidget *>(QStringLiteral("header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 48);
    // The header starts where the sidebar ends, so 224 is both the sidebar's width and the
    // header's left edge.
    EXPECT_EQ(header->mapTo(&appFrame, QPoint(0, 0)).x(), 224);
    EXPECT_LE(appFrame.searchSlot()->width(), 448);
    const QLabel *label = appFrame.findChild<QLabel *>(QStringLiteral("routeLabel"));
    // The point at the label's full width is its right edge, expected 16 pixels inside the frame:
    // 1280 - 16 = 1264.
    EXPECT_EQ(label->mapTo(&appFrame, QPoint(label->width(), 0)).x(), 1280 - 16);
}

TEST_F(AppFrameTest, EveryViewKeepsTheContentInset)
{
    appFrame.resize(1280, 800);
    appFrame.show();
    // The assertions inside return from the lambda alone, so one failing view does not keep the
    // others from being checked; the name tells which one it was.
    const auto check = [this](const char *name) {
        test::drainEvents();
        QWidget *view = appFrame.currentView();
        ASSERT_NE(view, nullptr) << name;
        ASSERT_NE(view->layout(), nullptr) << name;
        EXPECT_EQ(view->layout()->contentsMargins(), QMargins(8, 8, 8, 8)) << name;
    };
    for (const auto *entries : {&frame::mainNavigation(), &frame::moreNavigation()}) {
        for (const frame::NavEntry &entry : *entries) {
            appFrame.goTo(entry.route);
            // The byte array is a temporary that lives until the call has returned, so the pointer
            // into it stays valid throughout the check.
            check(frame::routeId(entry.route).toUtf8().constData());
        }
    }
    // The quote and the reader have no navigation entry, so the loop above does not reach them.
    appFrame.openQuote(QStringLiteral("msft"));
    check("quote");
    appFrame.openArticle(QStringLiteral("u-1"));
    check("newsArticle");
}

TEST(MainWindow, OpensAt1280By800AndCannotShrinkBelow960By600)
{
    // Declared before the window, so the facilities outlive the frame that uses them.
    test::FakeFacilities fakes;
    app::MainWindow window(host::buildHostConfig().window, new frame::AppFrame(fakes.facilities));
    EXPECT_EQ(window.objectName(), u"main");
    EXPECT_EQ(window.windowTitle(), u"Veltroa");
    EXPECT_EQ(window.size(), QSize(1280, 800));
    window.show();
    // A request below the minimum is raised to it, so 400 by 300 gives 960 by 600.
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(960, 600));
    EXPECT_EQ(window.minimumSize(), QSize(960, 600));
    // QWIDGETSIZE_MAX is Qt's value for no upper limit: the window can still grow.
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

} // namespace
