/*
 * Checks how the frame moves between routes and what it keeps while doing so, and then the limits
 * of the main window around it. The fixture holds a frame over fake facilities, and the tests
 * drive it through goTo, openQuote and openArticle, through signals emitted on the current view,
 * or by a click in the sidebar. A change of route replaces the view, while another symbol or
 * article on the same route goes to the view already there. Replaced views are deleted through the
 * event loop, so a test drains events before it looks for their end.
 */
#include "app/main_window.h"
#include "frame/app_frame.h"
#include "frame/nav_button.h"
#include "frame/sidebar.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"
#include "views/markets/markets_view.h"
#include "views/news/article_view.h"
#include "views/news/news_view.h"
#include "views/quote/quote_view.h"
#include "views/watchlist/watchlist_view.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using frame::Route;

namespace {

class AppFrameTest : public ::testing::Test
{
protected:
    // The entries that are highlighted now.
    QStringList highlighted() const
    {
        // Collects from both navigation lists, so comparing with a list of one also proves that no
        // other entry is highlighted.
        QStringList routes;
        for (const auto *list : {&frame::mainNavigation(), &frame::moreNavigation()}) {
            for (const frame::NavEntry &entry : *list) {
                if (appFrame.sidebar()->entry(entry.route)->isCurrent())
                    routes << frame::routeId(entry.route);
            }
        }
        return routes;
    }

    template <typename View>
    View *viewAs() const
    {
        // Null when the current view is of another type, which the tests use to check what a route
        // shows.
        return qobject_cast<View *>(appFrame.currentView());
    }

    // Declared before the frame, which is built from its facilities and has to be destroyed first.
    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

TEST_F(AppFrameTest, StartsAtHomeWithMarketsHighlighted)
{
    EXPECT_EQ(appFrame.route(), Route::Home);
    EXPECT_EQ(appFrame.routeLabelText(), u"HOME");
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("home")});
    EXPECT_NE(viewAs<views::MarketsView>(), nullptr);
    // The frame has a symbol before any quote has been opened, but no article.
    EXPECT_EQ(appFrame.symbol(), u"AAPL");
    EXPECT_EQ(appFrame.article(), std::nullopt);
}

TEST_F(AppFrameTest, OpenQuoteUpperCasesAndKeepsTheViewForTheNextSymbol)
{
    appFrame.openQuote(QStringLiteral("msft"));
    auto *quote = viewAs<views::QuoteView>();
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->symbol(), u"MSFT");
    EXPECT_EQ(appFrame.routeLabelText(), u"MSFT");
    // The quote route has no entry of its own in the navigation, so nothing stays highlighted.
    EXPECT_TRUE(highlighted().isEmpty());

    appFrame.openQuote(QStringLiteral("nvda"));
    // The same pointer proves that the view was kept and given the new symbol.
    EXPECT_EQ(viewAs<views::QuoteView>(), quote);
    EXPECT_EQ(quote->symbol(), u"NVDA");
    EXPECT_EQ(appFrame.routeLabelText(), u"NVDA");
}

TEST_F(AppFrameTest, LeavingARouteDestroysItsViewAndComingBackBuildsANewOne)
{
    // A QPointer turns null when its widget is destroyed, so it can be checked after the widget is
    // gone.
    QPointer<QWidget> markets = appFrame.currentView();
    appFrame.goTo(Route::Watchlist);
    QPointer<QWidget> watchlist = appFrame.currentView();
    ASSERT_NE(qobject_cast<views::WatchlistView *>(watchlist.data()), nullptr);
    test::drainEvents();
    EXPECT_TRUE(markets.isNull());

    appFrame.goTo(Route::Watchlist); // the route already shown: nothing happens
    EXPECT_EQ(appFrame.currentView(), watchlist.data());

    appFrame.goTo(Route::Home);
    appFrame.goTo(Route::Watchlist);
    test::drainEvents();
    // The old pointer is checked for null instead of being compared with the new view, whose
    // address could happen to be the same.
    EXPECT_TRUE(watchlist.isNull());
    EXPECT_NE(viewAs<views::WatchlistView>(), nullptr);
}

TEST_F(AppFrameTest, RouteLabelShowsTheIdentifierInCapitals)
{
    const std::pair<Route, const char *> cases[] = {
        {Route::News, "NEWS"}, {Route::Download, "DOWNLOAD"}, {Route::SignIn, "SIGNIN"}, {Route::Home, "HOME"}};
    for (const auto &[route, label] : cases) {
        appFrame.goTo(route);
        EXPECT_EQ(appFrame.routeLabelText(), QString::fromUtf8(label));
    }
    appFrame.openArticle(QStringLiteral("u-1"));
    // The label shows the route's name and not the article's id, unlike a quote, where it shows
    // the symbol.
    EXPECT_EQ(appFrame.routeLabelText(), u"NEWSARTICLE");
}

TEST_F(AppFrameTest, ArticleReaderGetsNewArticlesInPlaceAndGoesBackToNews)
{
    appFrame.openArticle(QStringLiteral("first"));
    auto *reader = viewAs<views::ArticleView>();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->article(), u"first");
    // Emitted directly, in place of a click on a headline in the reader.
    Q_EMIT reader->articleOpened(QStringLiteral("second"));
    EXPECT_EQ(viewAs<views::ArticleView>(), reader);
    EXPECT_EQ(reader->article(), u"second");
    Q_EMIT reader->backToNews();
    EXPECT_EQ(appFrame.route(), Route::News);
    EXPECT_NE(viewAs<views::NewsView>(), nullptr);
    // The frame remembers the last article after the reader has been left.
    EXPECT_EQ(appFrame.article(), QStringLiteral("second"));
}

TEST_F(AppFrameTest, ViewActionsReachTheFrame)
{
    // The small letters show that a symbol picked in a view is put in capitals on its way into the
    // frame, as with openQuote.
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
    // The colours are waited for because they need not change in the same instant as the route.
    // The entry that was left also has to return to its resting colour, Fg2.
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
    test::drainEvents();
    EXPECT_EQ(appFrame.sidebar()->width(), 224);
    const QWidget *header = appFrame.findChild<QWidget *>(QStringLiteral("header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 48);
    // The header starts where the 224-pixel sidebar ends.
    EXPECT_EQ(header->mapTo(&appFrame, QPoint(0, 0)).x(), 224);
    // An upper bound: the slot may be narrower than 448.
    EXPECT_LE(appFrame.searchSlot()->width(), 448);
    const QLabel *label = appFrame.findChild<QLabel *>(QStringLiteral("routeLabel"));
    // The label's right edge, mapped into the frame, lies 16 pixels from the window's edge, at
    // 1264.
    EXPECT_EQ(label->mapTo(&appFrame, QPoint(label->width(), 0)).x(), 1280 - 16);
}

TEST(MainWindow, OpensAt1280By800AndCannotShrinkBelow960By600)
{
    test::FakeFacilities fakes;
    // The fakes are declared before the window, so they outlive it and the frame it shows.
    app::MainWindow window(host::buildHostConfig().window, new frame::AppFrame(fakes.facilities));
    EXPECT_EQ(window.objectName(), u"main");
    EXPECT_EQ(window.windowTitle(), u"Veltroa");
    EXPECT_EQ(window.size(), QSize(1280, 800));
    window.show();
    window.resize(400, 300);
    // Qt holds a resize to the minimum size, so asking for 400 by 300 gives 960 by 600.
    EXPECT_EQ(window.size(), QSize(960, 600));
    EXPECT_EQ(window.minimumSize(), QSize(960, 600));
    // QWIDGETSIZE_MAX is Qt's default, meaning that no maximum is set.
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

} // namespace
