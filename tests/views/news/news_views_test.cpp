// SPDX-License-Identifier: Apache-2.0
#include "news_fixture.h"

#include "state/account_session.h"
#include "ui/elided_label.h"
#include "ui/panel.h"
#include "ui/text_link.h"
#include "views/common/headline_row.h"
#include "views/news/article_body.h"
#include "views/news/article_view.h"
#include "views/news/news_view.h"
#include "views/news/news_widgets.h"

#include <QLabel>

#include <functional>

using namespace veltroa;
using frame::Route;
using service::Json;
using views::ArticleView;
using Face = views::ArticleView::Face;
using namespace Qt::StringLiterals;

namespace {

const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);

QList<views::HeadlineRow *> rowsIn(QWidget *panel)
{
    return panel ? panel->findChildren<views::HeadlineRow *>() : QList<views::HeadlineRow *>();
}

QStringList uuids(const QList<views::HeadlineRow *> &rows)
{
    QStringList out;
    for (const views::HeadlineRow *row : rows)
        out << (row->tag().isEmpty() ? QString() : row->tag() + u':') + row->item().uuid;
    return out;
}

Json watchlist(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"symbol", "SYM" + std::to_string(i)}});
    return {{"items", items}};
}

// --- The feed -------------------------------------------------------------------------------

class NewsViewTest : public test::NewsFixture
{
protected:
    NewsViewTest() { fail(QStringLiteral("/api/auth/me")); }

    void open()
    {
        appFrame.goTo(Route::News);
        test::drainEvents();
    }
    QWidget *watchPanel() const { return find<QWidget>(QStringLiteral("watchlistNewsPanel")); }
    QWidget *marketPanel() const { return find<QWidget>(QStringLiteral("marketNewsPanel")); }
    QLabel *countLabel() const { return find<QLabel>(QStringLiteral("marketNewsCount")); }
    QString count() const { return countLabel()->text(); }
    // Until the market headlines answer: "Loading…", and neither a count nor "No news available.".
    void expectLoading() const
    {
        auto *loading = marketPanel()->findChild<QLabel *>(QStringLiteral("marketNewsLoading"));
        ASSERT_NE(loading, nullptr);
        EXPECT_TRUE(loading->isVisible());
        EXPECT_EQ(loading->text(), u"Loading\u2026");
        EXPECT_FALSE(countLabel()->isVisible());
        EXPECT_EQ(count(), QString());
        EXPECT_EQ(marketPanel()->findChild<QLabel *>(QStringLiteral("noNews")), nullptr);
    }
};

TEST_F(NewsViewTest, SignedOutShowsTheMarketHeadlinesOnly)
{
    open();
    EXPECT_EQ(urls(QStringLiteral("/api/")), QStringList{u"https://veltroa.app/api/news?q=stock%20market&limit=20"_s});
    EXPECT_FALSE(watchPanel()->isVisible());
    expectLoading();

    answer(QStringLiteral("q=stock"), {{"items", test::headlines(3)}});
    EXPECT_EQ(count(), u"3");
    EXPECT_TRUE(countLabel()->isVisible());
    EXPECT_EQ(marketPanel()->findChild<QLabel *>(QStringLiteral("marketNewsLoading")), nullptr);
    EXPECT_EQ(uuids(rowsIn(marketPanel())), (QStringList{u"story-0"_s, u"story-1"_s, u"story-2"_s}));
    EXPECT_EQ(marketPanel()->findChild<QLabel *>(QStringLiteral("noNews")), nullptr);

    click(rowsIn(marketPanel())[1]);
    EXPECT_EQ(appFrame.route(), Route::NewsArticle);
    EXPECT_EQ(appFrame.article(), u"story-1"_s);
}

TEST_F(NewsViewTest, AFailedOrEmptyAnswerShowsNoNewsAvailable)
{
    open();
    fail(QStringLiteral("q=stock"));
    EXPECT_EQ(count(), u"0");
    EXPECT_TRUE(countLabel()->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("noNews"))->text(), u"No news available.");
    EXPECT_EQ(marketPanel()->findChild<QLabel *>(QStringLiteral("marketNewsLoading")), nullptr);

    appFrame.goTo(Route::Home);
    open();
    expectLoading();
    // The second visit's request, the last one asked.
    fakes.http.respond(pending(QStringLiteral("q=stock")).last(), 200, QByteArrayLiteral(R"({"items":[]})"));
    test::drainEvents();
    EXPECT_EQ(count(), u"0");
    EXPECT_TRUE(find<QLabel>(QStringLiteral("noNews"))->isVisible());
}

TEST_F(NewsViewTest, WatchlistHeadlinesForTheFirstSixSymbolsAppearOnceAllHaveAnswered)
{
    signIn();
    open();
    EXPECT_FALSE(watchPanel()->isVisible());
    answer(QStringLiteral("/api/watchlist/items"), watchlist(10));

    // Six requests at once, for the first six symbols, four headlines each.
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected << u"https://veltroa.app/api/news?q=SYM"_s + QString::number(i) + u"&limit=4"_s;
    EXPECT_EQ(urls(QStringLiteral("q=SYM")), expected);

    // Answered out of order, one of them failing; nothing shows until the last answer.
    answer(QStringLiteral("q=SYM5"), {{"items", test::headlines(4, "s5-")}});
    answer(QStringLiteral("q=SYM0"), {{"items", test::headlines(2, "s0-")}});
    fail(QStringLiteral("q=SYM1"));
    answer(QStringLiteral("q=SYM3"), {{"items", Json::array()}});
    answer(QStringLiteral("q=SYM4"), {{"items", test::headlines(1, "s4-")}});
    EXPECT_FALSE(watchPanel()->isVisible());
    EXPECT_TRUE(rowsIn(watchPanel()).isEmpty());
    answer(QStringLiteral("q=SYM2"), {{"items", test::headlines(1, "s2-")}});

    EXPECT_TRUE(watchPanel()->isVisible());
    EXPECT_EQ(uuids(rowsIn(watchPanel())),
              (QStringList{u"SYM0:s0-0"_s, u"SYM0:s0-1"_s, u"SYM2:s2-0"_s, u"SYM4:s4-0"_s, u"SYM5:s5-0"_s,
                           u"SYM5:s5-1"_s, u"SYM5:s5-2"_s, u"SYM5:s5-3"_s}));
    click(rowsIn(watchPanel()).first());
    EXPECT_EQ(appFrame.article(), u"s0-0"_s);
}

// Whether the market headlines answer before the watchlist's.
class NewsTabOrderTest : public NewsViewTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(NewsTabOrderTest, TabFollowsTheReadingOrderWhateverOrderTheAnswersCome)
{
    // The watchlist panel sits above the market panel; its rows are made last when its answers
    // come last, and Tab must still reach them first.
    signIn();
    open();
    const auto answerMarket = [this] { answer(u"limit=20"_s, {{"items", test::headlines(2, "m-")}}); };
    if (GetParam())
        answerMarket();
    answer(u"/api/watchlist/items"_s, watchlist(2));
    answer(u"q=SYM1"_s, {{"items", test::headlines(1, "b-")}});
    answer(u"q=SYM0"_s, {{"items", test::headlines(1, "a-")}});
    if (!GetParam())
        answerMarket();

    QApplication::setActiveWindow(&appFrame);
    appFrame.findChild<QWidget *>(u"content"_s)->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *row = qobject_cast<views::HeadlineRow *>(QApplication::focusWidget());
        ASSERT_NE(row, nullptr) << "stop " << i;
        order << uuids({row});
    }
    EXPECT_EQ(order, (QStringList{u"SYM0:a-0"_s, u"SYM1:b-0"_s, u"m-0"_s, u"m-1"_s}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(uuids({qobject_cast<views::HeadlineRow *>(QApplication::focusWidget())}), QStringList{u"m-0"_s});
}

INSTANTIATE_TEST_SUITE_P(AnswerOrder, NewsTabOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &answerOrder) {
                             return answerOrder.param ? "MarketFirst" : "WatchlistFirst";
                         });

TEST_F(NewsViewTest, AWatchlistWithoutHeadlinesShowsTheHeaderAloneAndAFailedOneNothing)
{
    signIn();
    open();
    answer(QStringLiteral("/api/watchlist/items"), watchlist(2));
    answer(QStringLiteral("q=SYM0"), {{"items", Json::array()}});
    answer(QStringLiteral("q=SYM1"), {{"items", Json::array()}});
    EXPECT_TRUE(watchPanel()->isVisible());
    EXPECT_TRUE(rowsIn(watchPanel()).isEmpty());

    appFrame.goTo(Route::Home);
    open();
    answer(QStringLiteral("/api/watchlist/items"), {{"error", "unauthorized"}}, 401);
    EXPECT_FALSE(watchPanel()->isVisible());
    EXPECT_TRUE(urls(QStringLiteral("q=SYM")).size() == 2) << "no headlines asked for after a failed watchlist";
}

TEST_F(NewsViewTest, SigningInAndOutWhileOpenAddsAndRemovesThePanelAndDropsLateAnswers)
{
    open();
    answer(QStringLiteral("q=stock"), {{"items", test::headlines(2)}});
    signIn();
    answer(QStringLiteral("/api/watchlist/items"), watchlist(1));
    answer(QStringLiteral("q=SYM0"), {{"items", test::headlines(1, "w-")}});
    EXPECT_TRUE(watchPanel()->isVisible());
    EXPECT_EQ(appFrame.route(), Route::News);

    appFrame.viewContext().session.signOut();
    test::drainEvents();
    EXPECT_FALSE(watchPanel()->isVisible());

    // Signed in again as someone else, then out before their answers come: nothing shows.
    signIn("bob@example.com");
    appFrame.viewContext().session.signOut();
    test::drainEvents();
    answer(QStringLiteral("/api/watchlist/items"), watchlist(1));
    EXPECT_TRUE(pending(QStringLiteral("q=SYM0")).isEmpty());
    EXPECT_FALSE(watchPanel()->isVisible());
    EXPECT_EQ(uuids(rowsIn(marketPanel())).size(), 2) << "the market headlines stay";
}

TEST_F(NewsViewTest, AnswersAfterLeavingChangeNothingAndEachVisitAsksAfresh)
{
    signIn();
    open();
    appFrame.goTo(Route::Home);
    test::drainEvents();
    answer(QStringLiteral("/api/watchlist/items"), watchlist(3));
    fail(QStringLiteral("news?q=stock%20market&limit=20"));
    EXPECT_TRUE(pending(QStringLiteral("q=SYM")).isEmpty());

    open();
    EXPECT_EQ(urls(QStringLiteral("limit=20")).size(), 2);
    EXPECT_EQ(urls(QStringLiteral("/api/watchlist/items")).size(), 2);

    // F5 asks again, as a fresh visit would.
    QMetaObject::invokeMethod(appFrame.currentView(), "refresh");
    test::drainEvents();
    EXPECT_EQ(urls(QStringLiteral("limit=20")).size(), 3);
    expectLoading();
}

// --- The reader -----------------------------------------------------------------------------

Json storyItem(bool withPublisher = true)
{
    Json item = {{"uuid", "story-1"},
                 {"title", "Stocks rally"},
                 {"link", "https://publisher.example.test/story"},
                 {"providerPublishTime", test::kNewsNow / 1000 - 7200}};
    if (withPublisher)
        item["publisher"] = "Wire";
    return item;
}

Json readable(const std::string &html, std::optional<double> length = 12345, bool withPublisher = true)
{
    Json body = {{"ok", true}, {"contentHtml", html}};
    if (length)
        body["length"] = *length;
    return {{"item", storyItem(withPublisher)}, {"article", body}};
}

Json unreadable(const char *reason)
{
    return {{"item", storyItem()}, {"article", {{"ok", false}, {"reason", reason}}}};
}

class ArticleViewTest : public test::NewsFixture
{
protected:
    ArticleViewTest() { fail(QStringLiteral("/api/auth/me")); }

    ArticleView *reader() const { return view<ArticleView>(); }

    void open(const QString &uuid = QStringLiteral("story-1"))
    {
        appFrame.openArticle(uuid);
        test::drainEvents();
    }
    void answerArticle(const Json &answer) { this->answer(QStringLiteral("/api/news/article/"), answer); }
    void answerNews(const Json &items) { answer(QStringLiteral("limit=8"), {{"items", items}}); }
    QString text(const char *name) const
    {
        const QString objectName = QString::fromLatin1(name);
        if (auto *label = appFrame.currentView()->findChild<QLabel *>(objectName))
            return label->text();
        if (auto *elided = appFrame.currentView()->findChild<ui::ElidedLabel *>(objectName))
            return elided->text();
        if (auto *wrapped = appFrame.currentView()->findChild<views::WrappedText *>(objectName))
            return wrapped->text();
        return u"<none>"_s;
    }
};

TEST_F(ArticleViewTest, LoadsTheArticleAndTheNewsTogetherThroughTheLoadingFace)
{
    open(QStringLiteral("a b/c"));
    EXPECT_EQ(reader()->face(), Face::Loading);
    EXPECT_EQ(text("loadingText"), u"Fetching from Yahoo Finance…");
    EXPECT_EQ(urls(QStringLiteral("/api/news")),
              (QStringList{u"https://veltroa.app/api/news/article/a%20b%2Fc"_s,
                           u"https://veltroa.app/api/news?q=stock%20market&limit=8"_s}));

    answerArticle(readable("<p>Body</p>"));
    EXPECT_EQ(reader()->face(), Face::Loading) << "waits for both answers";
    answerNews(test::headlines(3));
    ASSERT_EQ(reader()->face(), Face::Article);

    EXPECT_EQ(text("articleTitle"), u"Stocks rally");
    EXPECT_EQ(text("headerPublisher"), u"Wire");
    EXPECT_EQ(text("headerAge"), u"2h ago");
    EXPECT_EQ(text("bylinePublisher"), u"Wire");
    EXPECT_EQ(text("bylineAge"), u"2h ago");
    EXPECT_EQ(text("footerSource"), u"Source · Wire · via Yahoo Finance");
    EXPECT_EQ(text("footerLength"), u"~12k chars");
    ASSERT_NE(reader()->body(), nullptr);
    EXPECT_EQ(reader()->body()->document()->plainText(), u"Body");
}

TEST_F(ArticleViewTest, WithoutAPublisherTheHeaderSaysArticleAndTheRestADash)
{
    open();
    answerArticle(readable("<p>x</p>", std::nullopt, false));
    answerNews(Json::array());
    EXPECT_EQ(text("headerPublisher"), u"Article");
    EXPECT_EQ(text("bylinePublisher"), u"—");
    EXPECT_EQ(text("footerSource"), u"Source · — · via Yahoo Finance");
    EXPECT_EQ(text("footerLength"), u"<none>") << "no length, no count";
}

TEST_F(ArticleViewTest, TheCharacterCountRoundsThousandsHalfUpAndOnlyShowsForAReadableBody)
{
    // Under a thousand characters no rounding: never "~0k chars".
    const struct
    {
        double length;
        const char *text;
    } counts[] = {{0, "<1k chars"},     {1, "<1k chars"},      {400, "<1k chars"},       {999, "<1k chars"},
                  {999.9, "<1k chars"}, {1000, "~1k chars"},   {1499, "~1k chars"},      {1500, "~2k chars"},
                  {2500, "~3k chars"},  {12345, "~12k chars"}, {999'500, "~1000k chars"}};
    for (const auto &c : counts)
        EXPECT_EQ(ArticleView::lengthText(c.length), QString::fromUtf8(c.text)) << c.length;

    open();
    answerArticle(readable("<p>x</p>", 0));
    answerNews(Json::array());
    EXPECT_EQ(text("footerLength"), u"<none>") << "a length of 0";

    open(QStringLiteral("story-2"));
    answerArticle(readable("<p>A short note.</p>", 15));
    answerNews(Json::array());
    EXPECT_EQ(text("footerLength"), u"<1k chars");
}

TEST_F(ArticleViewTest, AnUnreadableBodyShowsTheNoticeWithTheReasonAndThePublisherLink)
{
    const struct
    {
        const char *reason;
        const char *text;
    } cases[] = {
        {"fetch", "Couldn't fetch this article server-side. Read it at the publisher:"},
        {"no-readable-content", "Couldn't extract a readable article body from this page. Read it at the publisher:"},
        {"", "Couldn't extract a readable article body from this page. Read it at the publisher:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        appFrame.goTo(Route::News);
        open();
        answerArticle(unreadable(c.reason));
        answerNews(Json::array());
        ASSERT_EQ(reader()->face(), Face::Article);
        EXPECT_EQ(reader()->body(), nullptr);
        EXPECT_EQ(text("noticeText"), QString::fromUtf8(c.text));
        EXPECT_EQ(text("footerLength"), u"<none>");
        auto *link = find<views::ElidedLink>(QStringLiteral("noticeLink"));
        EXPECT_EQ(link->text(), u"https://publisher.example.test/story ↗");
        fakes.opener.opened.clear();
        click(link);
        EXPECT_EQ(fakes.opener.opened, QList<QUrl>{QUrl(u"https://publisher.example.test/story"_s)});
    }
}

TEST_F(ArticleViewTest, AnUnknownOrFailedArticleShowsNotFoundWithTheWayBack)
{
    for (const bool unknown : {true, false}) {
        SCOPED_TRACE(unknown ? "unknown" : "failed");
        appFrame.goTo(Route::News);
        open();
        if (unknown)
            answer(QStringLiteral("/api/news/article/"), {{"error", "no such article"}}, 404);
        else
            fail(QStringLiteral("/api/news/article/"));
        EXPECT_EQ(reader()->face(), Face::Loading);
        fail(QStringLiteral("limit=8"));
        ASSERT_EQ(reader()->face(), Face::NotFound);
        EXPECT_EQ(text("notFoundText"), u"Article not found.");
        click(find<QWidget>(QStringLiteral("backToNews")));
        EXPECT_EQ(appFrame.route(), Route::News);
    }
}

TEST_F(ArticleViewTest, MoreNewsLeavesOutTheShownArticleAndOpensAnotherThroughLoading)
{
    open(QStringLiteral("story-3"));
    answerArticle(readable("<p>x</p>"));
    answerNews(test::headlines(8));
    auto rows = rowsIn(find<QWidget>(QStringLiteral("moreNewsPanel")));
    EXPECT_EQ(rows.size(), 7);
    EXPECT_FALSE(uuids(rows).contains(u"story-3"_s));

    // Another article: the loading face, and late answers for the first are dropped.
    click(rows.first());
    EXPECT_EQ(appFrame.article(), u"story-0"_s);
    EXPECT_EQ(reader()->article(), u"story-0"_s);
    EXPECT_EQ(reader()->face(), Face::Loading);
    answerArticle(readable("<p>y</p>"));
    open(QStringLiteral("story-5"));
    // story-0's news answer comes late, after story-5 was asked for.
    fakes.http.respond(pending(QStringLiteral("limit=8")).first(), 200,
                       QByteArray::fromStdString(service::compactJson({{"items", test::headlines(8)}})));
    test::drainEvents();
    EXPECT_EQ(reader()->face(), Face::Loading) << "the answers were for story-0";
    answerArticle(readable("<p>z</p>"));
    answerNews(test::headlines(8, "other-"));
    ASSERT_EQ(reader()->face(), Face::Article);
    EXPECT_EQ(rowsIn(find<QWidget>(QStringLiteral("moreNewsPanel"))).size(), 8);
    EXPECT_EQ(reader()->body()->document()->plainText(), u"z");
}

TEST_F(ArticleViewTest, NewsAllAndOpenOriginalLeadWhereTheySay)
{
    // The header's first step goes back to where the article was opened from and is named
    // after it; "All →" always leads to the news list.
    struct Case
    {
        const char *button;
        std::function<void()> from;
        Route lands;
        const char *crumb;
    };
    const Case cases[] = {
        {"newsCrumb", [this] { appFrame.goTo(Route::News); }, Route::News, "News"},
        {"newsCrumb", [this] { appFrame.goTo(Route::Home); }, Route::Home, "Markets"},
        {"newsCrumb", [this] { appFrame.openQuote(u"msft"_s); }, Route::Quote, "MSFT"},
        {"allNews", [this] { appFrame.openQuote(u"msft"_s); }, Route::News, "MSFT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.crumb);
        c.from();
        open();
        answerArticle(readable("<p>x</p>"));
        answerNews(test::headlines(1));
        EXPECT_EQ(find<ui::TextLink>(u"newsCrumb"_s)->text(), QString::fromUtf8(c.crumb));
        click(find<QWidget>(QString::fromLatin1(c.button)));
        EXPECT_EQ(appFrame.route(), c.lands) << c.button;
        appFrame.goTo(Route::Watchlist);
    }
    open();
    answerArticle(readable("<p>x</p>"));
    answerNews(Json::array());
    click(find<QWidget>(QStringLiteral("openOriginal")));
    EXPECT_EQ(fakes.opener.opened, QList<QUrl>{QUrl(u"https://publisher.example.test/story"_s)});
    EXPECT_EQ(appFrame.route(), Route::NewsArticle) << "the view stays as it was";
}

TEST_F(ArticleViewTest, RefreshLoadsTheArticleAgain)
{
    open();
    answerArticle(readable("<p>x</p>"));
    answerNews(Json::array());
    QMetaObject::invokeMethod(reader(), "refresh");
    test::drainEvents();
    EXPECT_EQ(reader()->face(), Face::Loading);
    EXPECT_EQ(urls(QStringLiteral("/api/news/article/story-1")).size(), 2);
}

} // namespace
