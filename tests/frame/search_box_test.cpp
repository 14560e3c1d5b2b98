// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"
#include "frame/search_box.h"
#include "service/json_text.h"
#include "service/service_client.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using service::Json;

namespace {

// A fixed base URL lets the tests compare whole request URLs, and without a token the requests are
// those of a signed-out user.
class FixedEnvironment final : public service::RequestEnvironment
{
public:
    QString baseUrl() override { return QStringLiteral("https://veltroa.app"); }
    std::optional<QString> token() override { return std::nullopt; }
};

// Builds count matches in the service's shape, numbered from 0: results(2) holds SYM0 and SYM1.
// Symbol and number stay in step, so a row or a pick can be checked by its symbol.
Json results(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(
            {{"symbol", "SYM" + std::to_string(i)}, {"shortname", "Name " + std::to_string(i)}, {"exchange", "NMS"}});
    return list;
}

// The tests drive the real box and the real service client; only the transport and the clock are
// fakes. The usual order is type, advance the clock past the pause so the request goes out, then
// answer. No search is pending before the clock moves, unless Enter asks early.
class SearchBoxTest : public ::testing::Test
{
protected:
    SearchBoxTest()
    {
        window.resize(800, 400);
        // The box is a direct child of the window, so these numbers are window coordinates; the
        // test of the list's position works from them.
        box->setGeometry(16, 8, 448, 34);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // The field takes the focus only in an active window, and the list's opening and closing
        // depend on that focus.
        QApplication::setActiveWindow(&window);
        box->field()->setFocus();
        test::drainEvents();
    }

    // Holds the searches still waiting for an answer, so one that was answered or failed no longer
    // counts.
    QList<int> searches() const { return fakes.http.pendingMatching(QStringLiteral("/api/search")); }

    // Real key clicks, which add to the text already in the field. A second call therefore extends
    // the query.
    void type(const QString &text) { QTest::keyClicks(box->field(), text); }

    // Expects exactly one search to be waiting and answers it with the list under "results". The
    // events are drained so that the box has dealt with the answer by the time this returns.
    void answer(const Json &list)
    {
        const QList<int> pending = searches();
        ASSERT_EQ(pending.size(), 1);
        fakes.http.respond(pending.first(), 200, QByteArray::fromStdString(service::compactJson({{"results", list}})));
        test::drainEvents();
    }

    // The order matters: the client refers to the fake transport and the environment, and the box
    // to the client and the clock. The window, which owns the box, is declared after them and so
    // is destroyed before them.
    test::FakeFacilities fakes;
    FixedEnvironment environment;
    service::ServiceClient service{fakes.http, environment};
    QWidget window;
    frame::SearchBox *box = new frame::SearchBox(service, fakes.clock, &window);
};

// The third key restarts the pause. It comes at 100 ms, so nothing has gone out at 279 ms, well
// after the first two keys' own 180 ms, and the single request follows at 280 ms.
TEST_F(SearchBoxTest, SearchesOnce180msAfterTheLastKey)
{
    type(QStringLiteral("ap"));
    fakes.clock.advance(100);
    type(QStringLiteral("p"));
    fakes.clock.advance(179);
    EXPECT_TRUE(fakes.http.requests.isEmpty());
    fakes.clock.advance(1);
    ASSERT_EQ(fakes.http.requests.size(), 1);
    EXPECT_EQ(fakes.http.requests[0].request.url, u"https://veltroa.app/api/search?q=app");
    // The pause does not repeat: ten more seconds without a key send nothing.
    fakes.clock.advance(10'000);
    EXPECT_EQ(fakes.http.requests.size(), 1);
}

TEST_F(SearchBoxTest, BlankQueriesSendNothingAndOthersGoAsTyped)
{
    type(QStringLiteral("   "));
    fakes.clock.advance(1'000);
    EXPECT_TRUE(fakes.http.requests.isEmpty());
    EXPECT_FALSE(box->isListShown());

    // These keys join the three blanks already there, so the query is three blanks, ms and a
    // blank. It goes out untrimmed, each blank as %20; trimming serves only to decide whether
    // there is something to ask.
    type(QStringLiteral("ms "));
    fakes.clock.advance(180);
    ASSERT_EQ(fakes.http.requests.size(), 1);
    EXPECT_EQ(fakes.http.requests[0].request.url, u"https://veltroa.app/api/search?q=%20%20%20ms%20");
}

// Ten matches come in and eight rows are made, SYM0 to SYM7, in the order of the answer. A row's
// object name joins symbol and exchange with a hyphen.
TEST_F(SearchBoxTest, ShowsAtMostEightRowsOverTheContent)
{
    type(QStringLiteral("sym"));
    fakes.clock.advance(180);
    answer(results(10));
    ASSERT_TRUE(box->isListShown());
    EXPECT_EQ(box->list()->rowCount(), 8);
    EXPECT_EQ(box->list()->row(0)->objectName(), u"searchResult:SYM0-NMS");
    EXPECT_EQ(box->list()->row(7)->objectName(), u"searchResult:SYM7-NMS");
    // Hung from the window 4 px under the field, as wide as the box.
    EXPECT_EQ(box->list()->parentWidget(), &window);
    // The box starts at y = 8 and is 34 high, so with the gap of 4 the list starts at 46. It
    // belongs to the window because a child of the box would be clipped to those 34 pixels.
    EXPECT_EQ(box->list()->geometry().topLeft(), QPoint(16, 8 + 34 + 4));
    EXPECT_EQ(box->list()->width(), 448);
}

TEST_F(SearchBoxTest, MouseDownOnARowPicksItAndEmptiesTheBox)
{
    // A whole frame is needed here, since the pick has to lead on to the quote route. It shares
    // the fixture's fakes, but the fixture's own box stays idle, so the one pending search is the
    // frame's.
    frame::AppFrame appFrame(fakes.facilities);
    auto *frameBox = appFrame.findChild<frame::SearchBox *>();
    ASSERT_NE(frameBox, nullptr);
    QTest::keyClicks(frameBox->field(), QStringLiteral("nv"));
    fakes.clock.advance(180);
    const QList<int> pending = fakes.http.pendingMatching(QStringLiteral("/api/search"));
    ASSERT_EQ(pending.size(), 1);
    // The symbol is answered in lower case while the frame is expected to hold NVDA, so the pick
    // is also checked to be put in upper case on its way.
    fakes.http.respond(pending.first(), 200,
                       R"({"results":[{"symbol":"nvda","shortname":"NVIDIA","exchange":"NMS"}]})");
    test::drainEvents();
    QWidget *row = frameBox->list()->row(0);
    ASSERT_NE(row, nullptr);

    // The button going down is the choice; no release is needed.
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    test::drainEvents();
    EXPECT_EQ(appFrame.route(), frame::Route::Quote);
    EXPECT_EQ(appFrame.symbol(), u"NVDA");
    EXPECT_TRUE(frameBox->field()->text().isEmpty());
    EXPECT_TRUE(frameBox->results().isEmpty());
    EXPECT_FALSE(frameBox->isListShown());
}

TEST_F(SearchBoxTest, NamesFallBackFromShortnameToLongnameToQuoteType)
{
    // Goes through the same reader as a real answer, so the test covers how missing and null
    // fields are read as well as the choice among them.
    const auto name = [](const Json &item) {
        return frame::searchResultName(service::readSearchResults(Json::array({item})).value(0));
    };
    EXPECT_EQ(name({{"symbol", "A"}, {"shortname", "Short"}, {"longname", "Long"}}), u"Short");
    EXPECT_EQ(name({{"symbol", "A"}, {"longname", "Long"}, {"quoteType", "EQUITY"}}), u"Long");
    // A null shortname counts as missing and so does the absent longname, which leaves the quote
    // type.
    EXPECT_EQ(name({{"symbol", "A"}, {"shortname", nullptr}, {"quoteType", "ETF"}}), u"ETF");
    EXPECT_EQ(name({{"symbol", "A"}, {"shortname", ""}, {"longname", "Long"}}), u"");
    EXPECT_EQ(name({{"symbol", "A"}}), u"");
}

// The list outlives the loss of focus by 120 ms: it is still there at 119 and gone one millisecond
// later. The matches are kept meanwhile, so coming back shows the same two rows without typing.
TEST_F(SearchBoxTest, TheListClosesAfterFocusLossAndReopensOnFocus)
{
    type(QStringLiteral("sym"));
    fakes.clock.advance(180);
    answer(results(2));
    ASSERT_TRUE(box->isListShown());

    auto *elsewhere = new QLineEdit(&window);
    elsewhere->show();
    elsewhere->setFocus();
    test::drainEvents();
    fakes.clock.advance(119);
    EXPECT_TRUE(box->isListShown());
    fakes.clock.advance(1);
    EXPECT_FALSE(box->isListShown());

    box->field()->setFocus();
    test::drainEvents();
    EXPECT_TRUE(box->isListShown());
    EXPECT_EQ(box->list()->rowCount(), 2);
}

// The request for "ab" is already out when the field is emptied. It stays pending, which answer
// relies on, so the answer does arrive and the box has to notice that it no longer fits the text.
TEST_F(SearchBoxTest, AnAnswerForAQueryThatChangedSinceIsDropped)
{
    type(QStringLiteral("ab"));
    fakes.clock.advance(180);
    box->field()->clear();
    answer(results(3));
    EXPECT_TRUE(box->results().isEmpty());
    EXPECT_FALSE(box->isListShown());
}

TEST_F(SearchBoxTest, AFailedSearchHidesTheList)
{
    type(QStringLiteral("sym"));
    fakes.clock.advance(180);
    answer(results(2));
    // The query is now "symx". Its failure must also take away the two rows for "sym", which would
    // otherwise stand under a query they do not belong to.
    type(QStringLiteral("x"));
    fakes.clock.advance(180);
    fakes.http.respond(searches().first(), 503, "{}");
    test::drainEvents();
    EXPECT_TRUE(box->results().isEmpty());
    EXPECT_FALSE(box->isListShown());
}

TEST_F(SearchBoxTest, ArrowKeysWalkTheListAndEnterPicksTheRowWalkedTo)
{
    QSignalSpy picked(box, &frame::SearchBox::picked);
    type(QStringLiteral("sym"));
    fakes.clock.advance(180);
    answer(results(3));
    ASSERT_TRUE(box->isListShown());
    const auto key = [this](Qt::Key k) { QTest::keyClick(box->field(), k); };

    // Each pair is a key and the row expected after it. Up from row 0 leaves the list, giving -1,
    // and Down on the last of three rows stays at 2, so there is no wrapping round at either end.
    const struct
    {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0},   {Qt::Key_Up, -1},
                 {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}};
    for (const auto &step : steps) {
        key(step.key);
        EXPECT_EQ(box->list()->currentRow(), step.row);
    }
    // Walking only moves the highlight; the focus stays in the field, so typing can go on.
    EXPECT_EQ(QApplication::focusWidget(), box->field());
    key(Qt::Key_Enter);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toString(), u"SYM2");
    EXPECT_TRUE(box->field()->text().isEmpty());
    EXPECT_FALSE(box->isListShown());
}

// With no row walked to, Enter takes the match whose symbol is the query (in any letter case, blanks
// around it ignored), else the first row; before the answer is in, it asks at once and picks then.
TEST_F(SearchBoxTest, EnterWithNoRowWalkedToPicksTheExactSymbolElseTheFirstRow)
{
    // MSFTX stands first so that the two rules give different picks: "msft" must skip it for the
    // second row, while "micro" equals no symbol and so takes it.
    const Json matches = Json::array({{{"symbol", "MSFTX"}, {"shortname", "Fund"}},
                                      {{"symbol", "MSFT"}, {"shortname", "Microsoft"}},
                                      {{"symbol", "MSF.DE"}, {"shortname", "Microsoft (Xetra)"}}});
    const struct
    {
        const char *query;
        bool beforeTheAnswer;
        const char *picked;
    } cases[] = {
        {"MSFT", false, "MSFT"},     {"msft", false, "MSFT"}, {" msft ", false, "MSFT"}, {"micro", false, "MSFTX"},
        {"msf.de", false, "MSF.DE"}, {"msft", true, "MSFT"},  {"micro", true, "MSFTX"},
    };
    for (const auto &c : cases) {
        // A new spy for each case starts its count at 0. The box itself is reused, which works
        // because a pick empties the field, so the next query is typed into an empty one.
        QSignalSpy picked(box, &frame::SearchBox::picked);
        const qsizetype sent = fakes.http.requests.size();
        type(QString::fromLatin1(c.query));
        if (!c.beforeTheAnswer) {
            fakes.clock.advance(180);
            answer(matches);
            ASSERT_TRUE(box->isListShown()) << c.query;
            // An open list starts with no row walked to, which is the condition for the
            // exact-match rule.
            ASSERT_EQ(box->list()->currentRow(), -1);
        }
        QTest::keyClick(box->field(), Qt::Key_Return);
        if (c.beforeTheAnswer) {
            // The pause is cut short: one request, at once, and the pick waits for its answer.
            ASSERT_EQ(fakes.http.requests.size(), sent + 1) << c.query;
            EXPECT_EQ(picked.count(), 0) << c.query;
            answer(matches);
        }
        ASSERT_EQ(picked.count(), 1) << c.query;
        EXPECT_EQ(picked.first().first().toString(), QString::fromLatin1(c.picked)) << c.query;
        EXPECT_TRUE(box->field()->text().isEmpty()) << c.query;
        EXPECT_FALSE(box->isListShown()) << c.query;
        // A full second is enough for a left-over pause to run out. With Enter pressed before the
        // answer, a pause that was not cancelled would send the same query twice.
        fakes.clock.advance(1'000);
        EXPECT_EQ(fakes.http.requests.size(), sent + 1) << c.query << ": no second search";
    }
}

TEST_F(SearchBoxTest, AQueryWithoutMatchesSaysSoAndEnterThenPicksNothing)
{
    QSignalSpy picked(box, &frame::SearchBox::picked);
    type(QStringLiteral("qqqz"));
    fakes.clock.advance(180);
    answer(Json::array());
    ASSERT_TRUE(box->isListShown());
    EXPECT_TRUE(box->foundNothing());
    // The line is a label and not a row, so it is not counted and cannot be walked to or picked.
    EXPECT_EQ(box->list()->rowCount(), 0);
    auto *line = box->list()->findChild<QLabel *>(QStringLiteral("searchNoMatches"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), u"No matches");

    QTest::keyClick(box->field(), Qt::Key_Down);
    EXPECT_EQ(box->list()->currentRow(), -1) << "nothing to walk to";
    QTest::keyClick(box->field(), Qt::Key_Return);
    EXPECT_EQ(picked.count(), 0);
    // The empty answer settled this query, so Enter neither closes the list nor asks again; the
    // request count stays at 1.
    EXPECT_TRUE(box->isListShown());
    EXPECT_EQ(fakes.http.requests.size(), 1);

    // Matches for the next query replace the line.
    type(QStringLiteral("x"));
    fakes.clock.advance(180);
    answer(results(2));
    EXPECT_FALSE(box->foundNothing());
    EXPECT_EQ(box->list()->rowCount(), 2);
    // The label has to be gone, not just hidden: findChild would find a hidden one too.
    EXPECT_EQ(box->list()->findChild<QLabel *>(QStringLiteral("searchNoMatches")), nullptr);
}

// A search the service could not answer found nothing out: no "No matches", and Enter asks again.
TEST_F(SearchBoxTest, AFailedSearchDoesNotSayNoMatchesAndEnterTriesAgain)
{
    QSignalSpy picked(box, &frame::SearchBox::picked);
    type(QStringLiteral("msft"));
    fakes.clock.advance(180);
    fakes.http.respond(searches().first(), 503, R"({"error":"unavailable"})");
    test::drainEvents();
    EXPECT_FALSE(box->foundNothing());
    EXPECT_FALSE(box->isListShown());
    EXPECT_EQ(box->list()->findChild<QLabel *>(QStringLiteral("searchNoMatches")), nullptr);

    // The clock is not moved before the next check, so the new request must have gone out with the
    // key itself and not after a pause.
    QTest::keyClick(box->field(), Qt::Key_Return);
    ASSERT_EQ(searches().size(), 1) << "asked again";
    answer(Json::array({{{"symbol", "MSFT"}}}));
    // One Enter is enough: it is remembered until the new answer comes and picks then.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toString(), u"MSFT");
}

TEST_F(SearchBoxTest, EscapeClosesTheListDownBringsItBackAndTheMouseStillPicks)
{
    QSignalSpy picked(box, &frame::SearchBox::picked);
    type(QStringLiteral("sym"));
    fakes.clock.advance(180);
    answer(results(3));
    QTest::keyClick(box->field(), Qt::Key_Down);
    QTest::keyClick(box->field(), Qt::Key_Escape);
    EXPECT_FALSE(box->isListShown());
    EXPECT_EQ(box->field()->text(), u"sym");
    // The first Down after Escape only reopens the list, with no row current. The two that follow
    // go to rows 0 and 1.
    QTest::keyClick(box->field(), Qt::Key_Down);
    ASSERT_TRUE(box->isListShown());
    EXPECT_EQ(box->list()->currentRow(), -1);

    // Walking with the keys takes nothing from the mouse: a press on another row picks that row.
    QTest::keyClick(box->field(), Qt::Key_Down);
    QTest::keyClick(box->field(), Qt::Key_Down);
    // Row 1 is current by now, so pressing row 0 tells the two apart: the pick must be SYM0, not
    // SYM1.
    QWidget *first = box->list()->row(0);
    QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toString(), u"SYM0");
}

TEST_F(SearchBoxTest, AScreenReaderHearsTheFieldAndEachRowAndCanPressARow)
{
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(box->field());
    EXPECT_EQ(field->text(QAccessible::Name), u"Search symbol or company");
    QSignalSpy picked(box, &frame::SearchBox::picked);
    type(QStringLiteral("sym"));
    fakes.clock.advance(180);
    answer(Json::array({{{"symbol", "NVDA"}, {"shortname", "NVIDIA"}, {"exchange", "NMS"}},
                        {{"symbol", "X"}, {"quoteType", "EQUITY"}}}));
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(box->list()->row(0));
    QAccessibleInterface *second = QAccessible::queryAccessibleInterface(box->list()->row(1));
    EXPECT_EQ(first->role(), QAccessible::Button);
    // The name joins symbol, name and exchange with commas. The second match has no exchange and
    // just a quote type for a name, so it reads "X, EQUITY" with nothing trailing.
    EXPECT_EQ(first->text(QAccessible::Name), u"NVDA, NVIDIA, NMS");
    EXPECT_EQ(second->text(QAccessible::Name), u"X, EQUITY");
    ASSERT_NE(second->actionInterface(), nullptr);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Waits for the pick instead of reading it at once, so the test holds whether the press acts
    // directly or through the event loop.
    ASSERT_TRUE(test::waitUntil([&] { return picked.count() == 1; }));
    EXPECT_EQ(picked.first().first().toString(), u"X");
}

} // namespace
