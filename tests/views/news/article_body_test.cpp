// SPDX-License-Identifier: Apache-2.0
#include "news_fixture.h"

#include "views/news/article_body.h"
#include "views/news/article_sanitiser.h"
#include "views/news/article_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

using namespace veltroa;
using namespace Qt::StringLiterals;
using service::Json;
using views::ArticleBody;
using PictureState = views::ArticleBody::PictureState;

namespace {

// Registered during static initialisation, so the environment is in place before the test runner
// starts. GoogleTest takes ownership of the pointer, which must therefore not be deleted here.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);

// The reader with one article whose body is `html`, as the user sees it.
class ArticleBodyTest : public test::NewsFixture
{
protected:
    // Opens the story, lets pending events run, then answers the article request and the list
    // request. Returns null if another view is showing, so callers assert on the result before
    // using it. With long html the returned body can still have no document.
    ArticleBody *read(const std::string &html)
    {
        appFrame.openArticle(QStringLiteral("story-1"));
        test::drainEvents();
        answer(
            QStringLiteral("/api/news/article/"),
            {{"item", {{"uuid", "story-1"}, {"title", "T"}, {"link", "https://publisher.example.test/markets/story"}}},
             {"article", {{"ok", true}, {"contentHtml", html}, {"length", 10}}}});
        answer(QStringLiteral("limit=8"), {{"items", Json::array()}});
        auto *reader = qobject_cast<views::ArticleView *>(appFrame.currentView());
        // An EXPECT, since the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(reader && reader->body());
        return reader ? reader->body() : nullptr;
    }

    // Takes the first rectangle of the link, as a link that wraps can have several. A link without
    // rectangles yields the point (0, 0) instead of an out-of-range access.
    QPoint linkPoint(ArticleBody *body, int link) { return body->linkRects(link).value(0).center().toPoint(); }

    // Keyboard focus depends on the window being active, so tests that check hasFocus() or send
    // keys call this before setFocus().
    void focusWindow()
    {
        appFrame.activateWindow();
        QApplication::setActiveWindow(&appFrame);
        test::drainEvents();
    }
};

// Three anchors but only two links: index 0 is the report and index 1 the mail address, because
// the javascript: anchor keeps its words and gets no index.
const std::string kLinks = "<p>Read the <a href=\"https://example.test/report\">full report</a>, not the "
                           "<a href=\"javascript:alert(1)\">interactive table</a>, or write to "
                           "<a href=\"mailto:desk@example.test\">the desk</a>.</p>";

TEST_F(ArticleBodyTest, AClickOnALinkOpensItInTheBrowserAndNothingElseDoes)
{
    ArticleBody *body = read(kLinks);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->document()->links.size(), 2) << "the javascript: words are plain text";

    click(body, {}, linkPoint(body, 0));
    EXPECT_EQ(fakes.opener.opened, QList<QUrl>{QUrl(u"https://example.test/report"_s)});
    EXPECT_EQ(appFrame.route(), frame::Route::NewsArticle) << "never followed inside the application";

    // Command held, another button, or the plain words: nothing is opened.
    fakes.opener.opened.clear();
    click(body, Qt::MetaModifier, linkPoint(body, 1));
    QTest::mouseClick(body, Qt::MiddleButton, {}, linkPoint(body, 1));
    // Measures from the right edge of the first link to aim at the plain words that follow it on
    // the same line.
    const QRectF first = body->linkRects(0).value(0);
    click(body, {}, QPoint(int(first.right()) + 60, int(first.center().y())));
    EXPECT_TRUE(fakes.opener.opened.isEmpty());
}

// With the extra paragraph there are three links, 0 to 2. Focus goes 0, 1, 2, back to 1, then
// forward to 2 and out of the body.
TEST_F(ArticleBodyTest, TabMovesThroughTheLinksAndEnterOpensThem)
{
    ArticleBody *body = read(kLinks + "<p>And <a href=\"https://example.test/second\">a second</a>.</p>");
    ASSERT_NE(body, nullptr);
    focusWindow();
    // Arriving by Tab puts the focus on the first link straight away, with no further key press.
    body->setFocus(Qt::TabFocusReason);
    test::drainEvents();
    ASSERT_TRUE(body->hasFocus());
    EXPECT_EQ(body->focusedLink(), 0);

    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_EQ(body->focusedLink(), 1);
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(fakes.opener.opened, QList<QUrl>{QUrl(u"mailto:desk@example.test"_s)});
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_EQ(body->focusedLink(), 2);
    QTest::keyClick(body, Qt::Key_Backtab);
    EXPECT_EQ(body->focusedLink(), 1);
    QTest::keyClick(body, Qt::Key_Tab);
    // The Tab before this one returns from link 1 to link 2; this one finds no further link and
    // leaves the body.
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_FALSE(body->hasFocus()) << "past the last link the focus moves on";
}

TEST_F(ArticleBodyTest, ScreenReadersGetTheWholeTextAndEveryLink)
{
    ArticleBody *body = read("<h2>Heading</h2>" + kLinks + "<img src=\"data:,x\" alt=\"A chart\">");
    ASSERT_NE(body, nullptr);
    QAccessibleInterface *document = QAccessible::queryAccessibleInterface(body);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->role(), QAccessible::Document);
    EXPECT_EQ(document->text(QAccessible::Name), u"Article text");
    QAccessibleTextInterface *text = document->textInterface();
    ASSERT_NE(text, nullptr);
    // Blocks are joined by a single newline, and the picture contributes its alternative text as a
    // line of its own.
    const QString expected =
        u"Heading\nRead the full report, not the interactive table, or write to the desk.\nA chart"_s;
    EXPECT_EQ(text->characterCount(), expected.size());
    EXPECT_EQ(text->text(0, int(expected.size())), expected);
    // "Heading" fills positions 0 to 6 and the newline 7, so 8 is the first letter of the
    // paragraph. This checks that offsets map to places beyond the first block.
    EXPECT_FALSE(text->characterRect(8).isEmpty());

    ASSERT_EQ(document->childCount(), 2);
    QAccessibleInterface *link = document->child(0);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), u"full report");
    EXPECT_EQ(document->indexOfChild(link), 0);
    EXPECT_EQ(document->child(1)->text(QAccessible::Name), u"the desk");
    // Pressing through the accessibility interface must end at the same opener as a mouse click.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(fakes.opener.opened, QList<QUrl>{QUrl(u"https://example.test/report"_s)});
}

TEST_F(ArticleBodyTest, SelectedTextCanBeCopied)
{
    // A paragraph break and a line break inside a paragraph both come out as one newline in the
    // selected text.
    ArticleBody *body = read("<p>One</p><p>Two<br>lines</p>");
    ASSERT_NE(body, nullptr);
    focusWindow();
    body->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(body->hasFocus());
    QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(body->selectedText(), u"One\nTwo\nlines");
    QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"One\nTwo\nlines");
}

TEST_F(ArticleBodyTest, PicturesComeOnlyOverHttpsOrFromTheServiceAndFailShowTheirAltText)
{
    // Each picture is a block of its own, numbered 0 to 4, but only A, D and E are requested.
    // Request numbers therefore differ from block numbers: request 1 belongs to block 3.
    ArticleBody *body = read("<img src=\"https://img.example.test/a.png\" alt=\"A\">"
                             "<img src=\"http://img.example.test/b.png\" alt=\"B\">"
                             "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"C\">"
                             "<img src=\"https://img.example.test/d.png\" alt=\"D\">"
                             "<img src=\"relative.png\" alt=\"E\">");
    ASSERT_NE(body, nullptr);
    test::drainEvents();
    QStringList asked;
    for (const auto &request : fakes.images.requests)
        asked << request.url.toString();
    EXPECT_EQ(asked,
              (QStringList{u"https://img.example.test/a.png"_s, u"https://img.example.test/d.png"_s,
                           u"https://publisher.example.test/markets/relative.png"_s}));
    EXPECT_EQ(body->pictureState(1), PictureState::AltText) << "plain http from elsewhere";
    EXPECT_EQ(body->pictureState(2), PictureState::AltText) << "data:";
    EXPECT_EQ(body->pictureState(0), PictureState::Loading);

    // Taken while the picture is still loading, so the later comparison shows that the block grows
    // once the image arrives.
    const double before = body->blockRect(0).height();
    QImage wide(1200, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    fakes.images.finish(0, wide);
    fakes.images.fail(1);
    test::drainEvents();
    EXPECT_EQ(body->pictureState(0), PictureState::Shown);
    EXPECT_EQ(body->pictureState(3), PictureState::AltText);
    const QRectF shown = body->blockRect(0);
    EXPECT_GT(shown.height(), before);
    // The image is 1200 by 400, a ratio of 3. In a block 600 wide it would be 200 high; the
    // tolerance of 1 absorbs rounding.
    EXPECT_NEAR(body->blockRect(0).height(), std::round(std::min(1200.0, shown.width()) / 3), 1)
        << "at most the body's width, height in proportion";
}

TEST_F(ArticleBodyTest, ThePicturesOfTheLocalServiceShowWhenItIsTheConfiguredOrigin)
{
    // Stored before read() opens the article, so the setting is there when the picture addresses
    // are judged. The two addresses differ only in port, which is enough to make the second a
    // different origin.
    fakes.store.values.insert(QStringLiteral("tarvane:settings"),
                              QStringLiteral(R"({"apiBase":"http://localhost:3000"})"));
    ArticleBody *body = read("<img src=\"http://localhost:3000/media/news/1.png\" alt=\"A\">"
                             "<img src=\"http://localhost:3001/media/news/1.png\" alt=\"B\">");
    ASSERT_NE(body, nullptr);
    test::drainEvents();
    ASSERT_EQ(fakes.images.requests.size(), 1);
    EXPECT_EQ(fakes.images.requests[0].url, QUrl(u"http://localhost:3000/media/news/1.png"_s));
}

TEST_F(ArticleBodyTest, NothingInAnArticleWidensTheWindow)
{
    // Each piece strains the width differently: words with no place to break, a long preformatted
    // line, a picture claiming 100000 pixels, and lists nested seven deep.
    const std::string word(5000, 'w');
    const std::string line(3000, 'x');
    ArticleBody *body = read("<p>" + word + "</p><pre>" + line
                             + "</pre>"
                               "<img src=\"https://img.example.test/a.png\" width=\"100000\" height=\"50\" alt=\"a\">"
                               "<h2>"
                             + word
                             + "</h2><ul><li><ul><li><ul><li><ul><li><ul><li><ul><li><ul><li>deep"
                               "</li></ul></li></ul></li></ul></li></ul></li></ul></li></ul></li></ul>");
    ASSERT_NE(body, nullptr);
    // A minimum size hint larger than the window would force it wider, so the hints are checked as
    // well as the laid-out blocks.
    EXPECT_LE(appFrame.currentView()->minimumSizeHint().width(), 400);
    EXPECT_LE(body->minimumSizeHint().width(), 200);
    for (int i = 0; i < body->blockCount(); ++i) {
        const QRectF rect = body->blockRect(i);
        EXPECT_LE(rect.right(), body->width() + 0.5) << "block " << i;
        // The lower bound keeps nested indents from squeezing the text to nothing.
        EXPECT_GE(rect.width(), 100) << "block " << i;
    }
}

TEST_F(ArticleBodyTest, AHugeDocumentIsLaidOutInSlicesBetweenEvents)
{
    QString html;
    for (int i = 0; i < 100'000; ++i)
        html += u"<p>Paragraph number "_s + QString::number(i) + u" of a very long article.</p>"_s;
    // Sanitised directly and given to a body built here, so that only the layout is spread over
    // events.
    auto document = std::make_shared<const views::article::ArticleDocument>(views::article::sanitise(html));
    ASSERT_EQ(document->blocks.size(), 100'000);

    ArticleBody body(appFrame.viewContext());
    body.resize(700, 400);
    body.setDocument(document);
    EXPECT_FALSE(body.isLayoutComplete()) << "only the first slice is laid out at once";
    // Until the layout is complete this height is partly an estimate. It may be off by half: an
    // estimate of 2,000,000 accepts results from 1,000,000 to 3,000,000.
    const int estimated = body.heightForWidth(700);
    ASSERT_TRUE(test::waitUntil([&] { return body.isLayoutComplete(); }, 60'000));
    const int exact = body.heightForWidth(700);
    EXPECT_NEAR(exact, estimated, estimated * 0.5);
    EXPECT_GT(body.blockRect(99'999).top(), body.blockRect(50'000).bottom());
}

TEST_F(ArticleBodyTest, ALongArticleIsReadOnAWorkerThread)
{
    std::string html;
    // Each paragraph is 69 characters, so the loop stops after 2,899 of them, comfortably above
    // the 2,000 blocks expected below.
    while (html.size() < 200'000)
        html += "<p>Words upon words of a long article, paragraph after paragraph.</p>";
    ArticleBody *body = read(html);
    ASSERT_NE(body, nullptr);
    // read() returns before the worker's result is delivered; meanwhile the view shows a
    // placeholder label.
    EXPECT_EQ(body->document(), nullptr);
    EXPECT_NE(appFrame.currentView()->findChild<QLabel *>(QStringLiteral("preparingBody")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return body->document() != nullptr; }, 30'000));
    EXPECT_GT(body->blockCount(), 2000);
    test::drainEvents();
    EXPECT_EQ(appFrame.currentView()->findChild<QLabel *>(QStringLiteral("preparingBody")), nullptr);
}

TEST_F(ArticleBodyTest, AVeryLongArticleShowsItsBeginningFirstAndTheWholeKeepsItsPictures)
{
    QString html = u"<p><img src=\"https://img.example.test/top.png\" alt=\"Top\"></p>"_s;
    for (int i = 0; html.size() < views::article::kBeginningAfter; ++i)
        html +=
            u"<p>Paragraph "_s + QString::number(i) + u" of a <a href=\"https://example.test/\">long</a> story.</p>"_s;
    std::shared_ptr<const views::article::ArticleDocument> beginning;
    std::shared_ptr<const views::article::ArticleDocument> whole;
    QObject context;
    // The callback for the whole is passed first although it runs second. Both write to locals by
    // reference, so the test has to wait for the whole before those go out of scope.
    views::article::sanitiseInBackground(
        html, {}, &context,
        [&](auto document) {
            EXPECT_NE(beginning, nullptr) << "the beginning comes first";
            whole = std::move(document);
        },
        [&](auto document) { beginning = std::move(document); });
    ASSERT_TRUE(test::waitUntil([&] { return whole != nullptr; }, 30'000));
    ASSERT_NE(beginning, nullptr);
    EXPECT_LT(beginning->blocks.size(), whole->blocks.size() / 4);
    // The last block of the beginning is left out, since the cut may fall inside it and leave its
    // text shorter than in the whole.
    for (qsizetype i = 0; i + 1 < beginning->blocks.size(); ++i)
        EXPECT_EQ(beginning->blocks[i].text, whole->blocks[i].text) << "block " << i;

    ArticleBody body(appFrame.viewContext());
    body.resize(700, 400);
    body.setDocument(beginning);
    test::drainEvents();
    ASSERT_EQ(fakes.images.requests.size(), 1);
    EXPECT_EQ(body.pictureState(0), PictureState::Loading);
    // Swapping in the whole must keep the pending request of block 0, so that the answer given
    // below still reaches the picture.
    body.completeDocument(whole);
    EXPECT_EQ(body.blockCount(), whole->blocks.size());
    EXPECT_EQ(body.pictureState(0), PictureState::Loading) << "still on its way";
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    fakes.images.finish(0, picture);
    test::drainEvents();
    EXPECT_EQ(body.pictureState(0), PictureState::Shown) << "the answer asked for by the beginning counts";
    EXPECT_EQ(fakes.images.requests.size(), 1) << "asked for once";

    // A whole the parser gave up on leaves what is shown.
    views::article::ArticleDocument unread;
    // Truncated and without blocks: completing with it must not empty the body, so the block count
    // stays that of the whole.
    unread.truncated = true;
    body.completeDocument(std::make_shared<const views::article::ArticleDocument>(unread));
    EXPECT_EQ(body.blockCount(), whole->blocks.size());

    // Another article is no continuation: its pictures are asked for afresh.
    auto other = std::make_shared<const views::article::ArticleDocument>(
        views::article::sanitise(u"<img src=\"https://img.example.test/other.png\" alt=\"O\">"_s));
    body.completeDocument(other);
    test::drainEvents();
    ASSERT_EQ(fakes.images.requests.size(), 2);
    EXPECT_EQ(fakes.images.requests[1].url, QUrl(u"https://img.example.test/other.png"_s));
}

} // namespace
