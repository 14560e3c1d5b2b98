// SPDX-License-Identifier: Apache-2.0
// Export and import through the views, against fake facilities: the file dialog is a queue of
// paths in a scratch folder, the service a fake HTTP client the test answers request by request.
#include "frame/app_frame.h"
#include "service/json_text.h"
#include "state/account_session.h"
#include "state/csv.h"
#include "state/local_lists.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/controls.h"
#include "ui/table_view.h"
#include "views/alerts/alerts_view.h"
#include "views/common/csv_transfer.h"
#include "views/common/instrument_check.h"
#include "views/portfolio/portfolio_view.h"
#include "views/watchlist/watchlist_view.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace veltroa;
using frame::Route;
using service::Json;
using Stage = views::CsvImportPanel::Stage;

namespace {

// The paths are matched as parts of request URLs. Reading the holdings and adding one share this
// path, so the helpers below tell them apart by method.
const QString kHoldings = QStringLiteral("/api/portfolio/holdings");
const QString kBatch = QStringLiteral("/api/quote/batch");
// 2026-03-05 23:30 UTC.
constexpr qint64 kNow = 1'772'753'400'000;

// Canned answers are built as Json and serialized by the service's own function, so quotes and
// line breaks inside a value are escaped properly.
QByteArray body(const Json &json)
{
    return QByteArray::fromStdString(service::compactJson(json));
}

// Each test calls open() first, because appFrame is empty until then. The helpers then play the
// two outside parties: click() is the user, and answer() and its variants are the service. Nothing
// is answered by itself, so a test can hold a request open and look at the state in between.
class CsvTransferTest : public ::testing::Test
{
protected:
    // Can be called again within a test: the new frame is built on the same fakes before the old
    // one is destroyed, so stored data and recorded requests carry over.
    void open(Route route, bool signedIn)
    {
        // The clock and the user are set before the frame exists, so that whatever the views read
        // while being built already has this time and this account.
        fakes.clock.setNow(kNow);
        if (signedIn) {
            fakes.restoreSignedInUser();
        }
        appFrame = std::make_unique<frame::AppFrame>(fakes.facilities);
        // Lets Qt treat the widgets as shown without putting a window on the screen; click() and
        // many checks depend on isVisible() being true.
        appFrame->setAttribute(Qt::WA_DontShowOnScreen);
        appFrame->resize(1280, 800);
        appFrame->show();
        test::drainEvents();
        appFrame->goTo(route);
        test::drainEvents();
    }

    // Without bytes nothing is written and only the path comes back. Tests use that for a save
    // target, for a file that does not exist, and to name again a file written earlier.
    QString file(const char *name, const QByteArray &bytes = {})
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        if (!bytes.isEmpty()) {
            // The QFile leaves scope, and so is flushed and closed, before the path is returned to
            // be read by the import.
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        return path;
    }
    static QByteArray contents(const QString &path)
    {
        // Opened without the Text flag, so no line endings are translated and the expected \r\n is
        // compared byte for byte.
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        return in.readAll();
    }
    void click(QAbstractButton *button)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line. The visibility check matters because a simulated click on a hidden or
        // disabled button would simply have no effect.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        test::drainEvents();
    }

    // The numbers are indexes into fakes.http.requests, usable both to inspect a request and to
    // answer it.
    QList<int> pending(const QString &part) const { return fakes.http.pendingMatching(part); }
    // Leaves out reads of the same path, so the result holds just the adds still waiting for an
    // answer.
    QList<int> pendingPosts(const QString &part) const
    {
        QList<int> found;
        for (const int i : pending(part)) {
            if (fakes.http.requests[i].request.method == "POST")
                found.append(i);
        }
        return found;
    }
    // Events are drained after the response, so that by the time this returns the code under test
    // has reacted, for instance by sending its next request.
    void answer(int index, int status, const QByteArray &answerBody)
    {
        fakes.http.respond(index, status, answerBody);
        test::drainEvents();
    }
    void answerHoldings(const Json &list)
    {
        // The list of pending requests is taken once, before the first response, so a read sent in
        // reaction to an answer stays pending. If no read is waiting, nothing happens and nothing
        // fails.
        for (const int i : pending(kHoldings)) {
            if (fakes.http.requests[i].request.method == "GET")
                fakes.http.respond(i, 200, body({{"holdings", list}}));
        }
        test::drainEvents();
    }
    // The instrument check: the request asking for `marker`, answered with quotes for `known`.
    void answerCheck(const QString &marker, const std::vector<std::string> &known)
    {
        // The check is a batch of quotes; the portfolio's own summary requests name symbols too.
        QList<int> found;
        for (const int i : pending(marker)) {
            if (fakes.http.requests[i].request.url.contains(u"/api/quote/batch"))
                found.append(i);
        }
        // Checks go out one batch at a time, so a second match would mean that the marker is too
        // loose or that batches overlap.
        ASSERT_EQ(found.size(), 1) << marker.toStdString();
        Json list = Json::array();
        // A symbol gets recognised by having a quote in the answer; one that was asked for and is
        // absent here is reported as unknown. Quotes nobody asked for do no harm, so a test may
        // pass its full list for each batch.
        for (const std::string &symbol : known)
            list.push_back({{"symbol", symbol}, {"regularMarketPrice", 10}});
        answer(found.front(), 200, body({{"quotes", list}}));
    }
    // What became of each row, as the table says.
    static QStringList statuses(views::CsvImportPanel *panel)
    {
        QStringList texts;
        ui::TableView *table = panel->table();
        // The status is the last column in both tables, the eight columns for holdings and the
        // four for the watchlist, so counting from the end serves both.
        for (int r = 0; r < table->rowCount(); ++r)
            texts.append(table->cell(r, table->columnCount() - 1).text);
        return texts;
    }
    static QByteArray fourRows()
    {
        QByteArray csv = "Symbol,Shares,Cost basis\n";
        for (int i = 0; i < 4; ++i)
            csv += "SYM" + QByteArray::number(i) + ",1,1\n";
        return csv;
    }
    state::AccountSession &session() const { return appFrame->viewContext().session; }
    // Away and back, so that the view is made anew.
    void revisit(Route route)
    {
        // Going straight to the route already shown would not prove that the state outlives the
        // view, hence the detour. Pointers to the old view or its panel must be fetched again
        // afterwards.
        appFrame->goTo(Route::Alerts);
        test::drainEvents();
        appFrame->goTo(route);
        test::drainEvents();
    }
    QStringList rowTexts(views::CsvImportPanel *panel) const
    {
        QStringList texts;
        ui::TableView *table = panel->table();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells.append(table->cell(r, c).text);
            texts.append(cells.join(u" | "));
        }
        return texts;
    }

    // Members are destroyed in reverse order: the frame goes first, while the fakes it was built
    // on still exist, and the scratch folder goes last.
    QTemporaryDir dir;
    test::FakeFacilities fakes;
    std::unique_ptr<frame::AppFrame> appFrame;
};

// Null when another view is current. The tests dereference the result, so the portfolio has to be
// the open route.
views::PortfolioView *portfolio(frame::AppFrame &appFrame)
{
    return qobject_cast<views::PortfolioView *>(appFrame.currentView());
}

// The file has one row for each verdict: good, unknown symbol, defaults filled in, bad number,
// already held, and repeated within the file.
TEST_F(CsvTransferTest, HoldingsImportPreviewsChecksAndAddsKeptRowsOneAtATime)
{
    open(Route::Portfolio, true);
    // This holding equals the IBM row of the file in symbol, shares, cost and day, which is what
    // makes that row “Already in the portfolio”.
    answerHoldings(Json::array({{{"id", 1},
                                 {"symbol", "IBM"},
                                 {"shares", 2},
                                 {"costBasis", 100},
                                 {"purchasedAt", "2024-01-02T00:00:00.000Z"}}}));
    // No import has begun, so this batch is the view's own request for the price of its holding.
    answerCheck(u"IBM"_qs, {"IBM"});
    views::PortfolioView *view = portfolio(*appFrame);
    ASSERT_NE(view->csvActions(), nullptr);
    ASSERT_EQ(view->holdings().size(), 1);

    fakes.files.answers = {file("in.csv",
                                "symbol,qty,Cost / share,Date,Notes,Price\r\n"
                                "aapl,10,150,2024-03-15,\"Lot, one\",999\r\n"
                                "ZZZZ,1,1,,,\r\n"
                                "MSFT,3,200,,'=cmd,\r\n"
                                "NVDA,abc,1,,,\r\n"
                                "IBM,2,100,2024-01-02,,\r\n"
                                "AAPL,10,150,2024-03-15,\"Lot, one\",\r\n")};
    click(view->csvActions()->importButton());
    EXPECT_EQ(fakes.files.asked, QStringList{u"open Import holdings"_qs});
    views::CsvImportPanel *panel = view->importPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->stage(), Stage::Checking);
    EXPECT_EQ(panel->mappingText(),
              u"Symbol ← “symbol”, Shares ← “qty”, Cost basis ← “Cost / share”, "
              u"Purchase date ← “Date”, Notes ← “Notes”. Not used: “Price”."_qs);
    // Nothing can be imported until the check is answered, since the verdict on each symbol is
    // still open.
    EXPECT_FALSE(panel->importButton()->isEnabled());

    // Each symbol once, in one request; the service knows all but ZZZZ.
    const QList<int> check = pending(u"ZZZZ"_qs);
    ASSERT_EQ(check.size(), 1);
    // AAPL occurs twice in the file but is asked for once and in upper case. NVDA, which would
    // come between MSFT and IBM, is not asked for: its shares are already unreadable.
    EXPECT_TRUE(fakes.http.requests[check.front()].request.url.contains(u"symbols=AAPL,ZZZZ,MSFT,IBM"));
    answerCheck(u"ZZZZ"_qs, {"AAPL", "MSFT", "IBM"});
    ASSERT_EQ(panel->stage(), Stage::Ready);
    EXPECT_EQ(rowTexts(panel),
              (QStringList{
                  u"2 | ✓ Keep | AAPL | 10 | 150 | 2024-03-15 | Lot, one | Ready"_qs,
                  u"3 | Skip | ZZZZ | 1 | 1 | 2026-03-05 |  | No instrument called ZZZZ"_qs,
                  u"4 | ✓ Keep | MSFT | 3 | 200 | 2026-03-05 | =cmd | Ready"_qs,
                  u"5 | Skip | NVDA | — | 1 | 2026-03-05 |  | Shares is not a number: “abc”"_qs,
                  u"6 | Skip | IBM | 2 | 100 | 2024-01-02 |  | Already in the portfolio"_qs,
                  u"7 | Skip | AAPL | 10 | 150 | 2024-03-15 | Lot, one | Duplicate of line 2"_qs,
              }));
    EXPECT_EQ(panel->statusText(), u"2 rows of 6 will be added; 2 rows have problems."_qs);

    // A duplicate can be kept on purpose; a row with problems cannot.
    panel->setKept(5, true);
    // setKept() takes a table row: 5 is the second AAPL, 1 is ZZZZ and 3 is NVDA. The calls for
    // the last two are ignored, so two kept rows become three.
    panel->setKept(1, true);
    panel->setKept(3, true);
    EXPECT_TRUE(panel->isKept(5));
    EXPECT_FALSE(panel->isKept(1));
    EXPECT_FALSE(panel->isKept(3));
    EXPECT_EQ(panel->importButton()->text(), u"Import 3 rows"_qs);

    click(panel->importButton());
    EXPECT_EQ(panel->stage(), Stage::Importing);
    // The kept rows in file order. A day is sent as midnight UTC, and the duplicate kept on
    // purpose is sent as an add of its own.
    const QList<QByteArray> expected{
        R"({"symbol":"AAPL","shares":10,"costBasis":150,"purchasedAt":"2024-03-15T00:00:00.000Z","notes":"Lot, one"})",
        R"({"symbol":"MSFT","shares":3,"costBasis":200,"purchasedAt":"2026-03-05T00:00:00.000Z","notes":"=cmd"})",
        R"({"symbol":"AAPL","shares":10,"costBasis":150,"purchasedAt":"2024-03-15T00:00:00.000Z","notes":"Lot, one"})",
    };
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // One add out at a time, the next only after the answer.
        const QList<int> posts = pendingPosts(kHoldings);
        ASSERT_EQ(posts.size(), 1);
        // Both sides are parsed before comparing, so the spacing of the text sent does not matter.
        EXPECT_EQ(service::parseJson(fakes.http.requests[posts.front()].request.body.value_or(QByteArray())),
                  service::parseJson(expected[i]));
        EXPECT_EQ(panel->statusText(), u"Adding " + QString::number(i + 1) + u" of 3…");
        // The second add fails in order to show that a failure is recorded and the run goes on
        // with the third.
        if (i == 1)
            answer(posts.front(), 500, R"({"error":"database is down"})");
        else
            answer(posts.front(), 201, "{}");
    }
    EXPECT_TRUE(pendingPosts(kHoldings).isEmpty());
    EXPECT_EQ(panel->stage(), Stage::Done);
    EXPECT_EQ(panel->outcome(0), u"Added"_qs);
    EXPECT_TRUE(panel->outcome(2).startsWith(u"Failed: 500"));
    EXPECT_TRUE(panel->statusText().startsWith(u"Added 2 rows of 3 kept. 1 failed: line 4 (MSFT): 500"))
        << panel->statusText().toStdString();
    // The holdings are read again to show what was added.
    EXPECT_FALSE(pending(kHoldings).isEmpty());
}

TEST_F(CsvTransferTest, StoppingOrSigningOutMidImportStopsAfterTheRowInFlight)
{
    open(Route::Portfolio, true);
    answerHoldings(Json::array());
    views::PortfolioView *view = portfolio(*appFrame);
    // Two answers for two imports. The first call writes the file and the second merely names it
    // again.
    fakes.files.answers = {file("four.csv", fourRows()), file("four.csv")};
    click(view->csvActions()->importButton());
    views::CsvImportPanel *panel = view->importPanel();
    answerCheck(u"SYM3"_qs, {"SYM0", "SYM1", "SYM2", "SYM3"});
    click(panel->importButton());
    // No other file while this one is being added.
    EXPECT_FALSE(view->csvActions()->importButton()->isEnabled());
    // Stopping does not abandon the add already sent. Its 201 is still counted, which gives 1
    // added and 3 not sent.
    click(panel->stopButton());
    EXPECT_TRUE(panel->statusText().endsWith(u"Stopping after this row."));
    answer(pendingPosts(kHoldings).front(), 201, "{}");
    EXPECT_TRUE(pendingPosts(kHoldings).isEmpty());
    EXPECT_EQ(panel->statusText(), u"Added 1 row of 4 kept. Stopped: 3 rows not sent."_qs);
    EXPECT_EQ(panel->outcome(3), u"Not sent: stopped"_qs);
    EXPECT_TRUE(view->csvActions()->importButton()->isEnabled());

    // Again, and the user signs out with an add out: its answer still counts, the rest is not
    // sent under nobody's name, and what happened waits for that user, not the next one.
    click(panel->closeButton());
    // No holdings read has been answered since the first import, so the view's list is still
    // empty. SYM0 is therefore not “Already in the portfolio”, and all four rows are kept again.
    click(view->csvActions()->importButton());
    answerCheck(u"SYM3"_qs, {"SYM0", "SYM1", "SYM2", "SYM3"});
    click(panel->importButton());
    const QList<int> first = pendingPosts(kHoldings);
    ASSERT_EQ(first.size(), 1);
    // The sign-out falls between the first add and its answer. The panel must vanish at once,
    // while the late answer still has to reach the stored result.
    session().signOut();
    test::drainEvents();
    EXPECT_FALSE(panel->isVisible());
    answer(first.front(), 201, "{}");
    EXPECT_TRUE(pendingPosts(kHoldings).isEmpty());
    // Bob comes first on purpose: his visit must neither show Ann's result nor use it up before
    // she returns.
    const std::pair<const char *, bool> visits[] = {{"bob@example.com", false}, {"ann@example.com", true}};
    for (const auto &[email, sees] : visits) {
        SCOPED_TRACE(email);
        session().signOut();
        session().signIn(QString::fromUtf8(email), u"pw"_qs, appFrame.get(), [](auto) {});
        answer(pendingPosts(u"/api/auth/token"_qs).front(), 200,
               "{\"token\":\"t\",\"user\":{\"email\":\"" + QByteArray(email) + "\"}}");
        // A new view is needed after each sign-in, and panel is pointed at that view's panel.
        // After the loop it is the one Ann sees, which the checks below read.
        revisit(Route::Portfolio);
        answerHoldings(Json::array());
        panel = portfolio(*appFrame)->importPanel();
        EXPECT_EQ(panel->isVisible(), sees);
    }
    EXPECT_EQ(panel->statusText(), u"Added 1 row of 4 kept. Stopped when you signed out: 3 rows not sent."_qs);
    EXPECT_EQ(
        statuses(panel),
        (QStringList{u"Added"_qs, u"Not sent: signed out"_qs, u"Not sent: signed out"_qs, u"Not sent: signed out"_qs}));
}

TEST_F(CsvTransferTest, LeavingMidImportCarriesOnAndTheNextVisitShowsWhatBecameOfEachRow)
{
    const QString down = u"Failed: 500 Internal Server Error — database is down"_qs;
    // Both imports run signed in, so each add is a request to the service. The same steps must
    // hold for either path.
    const std::pair<Route, QString> cases[] = {{Route::Portfolio, kHoldings},
                                               {Route::Watchlist, u"/api/watchlist/items"_qs}};
    for (const auto &[route, adds] : cases) {
        SCOPED_TRACE(adds.toStdString());
        open(route, true);
        // Looked up on each call, because every change of route replaces the view and a kept
        // pointer would belong to the old one.
        const auto actions = [&] { return appFrame->currentView()->findChild<views::CsvActions *>(); };
        const auto panel = [&] { return appFrame->currentView()->findChild<views::CsvImportPanel *>(); };
        fakes.files.answers = {file("four.csv", fourRows())};
        click(actions()->importButton());
        answerCheck(u"SYM3"_qs, {"SYM0", "SYM1", "SYM2", "SYM3"});
        click(panel()->importButton());

        // Away with the first add out, back with the fourth: the adds went on one at a time.
        appFrame->goTo(Route::Alerts);
        test::drainEvents();
        // Answers the first three adds while another view is showing. The third answer releases
        // the fourth add, which is still out when the user comes back.
        for (const int status : {201, 500, 201}) {
            const QList<int> posts = pendingPosts(adds);
            ASSERT_EQ(posts.size(), 1);
            answer(posts.front(), status, status == 201 ? "{}" : R"({"error":"database is down"})");
        }
        revisit(route);
        ASSERT_TRUE(panel()->isVisible());
        EXPECT_EQ(panel()->stage(), Stage::Importing);
        EXPECT_EQ(panel()->statusText(), u"Adding 4 of 4…"_qs);
        EXPECT_FALSE(actions()->importButton()->isEnabled());
        // Compares just the first three rows, as the fourth has no result yet.
        EXPECT_EQ(statuses(panel()).mid(0, 3), (QStringList{u"Added"_qs, down, u"Added"_qs}));

        // Away again while the last is out: its answer is not lost, and the next visit has the summary.
        appFrame->goTo(Route::Settings);
        test::drainEvents();
        answer(pendingPosts(adds).front(), 201, "{}");
        EXPECT_TRUE(pendingPosts(adds).isEmpty());
        revisit(route);
        ASSERT_TRUE(panel()->isVisible());
        EXPECT_EQ(panel()->stage(), Stage::Done);
        EXPECT_EQ(panel()->statusText(),
                  u"Added 3 rows of 4 kept. 1 failed: line 3 (SYM1): 500 Internal Server Error — database is down."_qs);
        EXPECT_EQ(statuses(panel()), (QStringList{u"Added"_qs, down, u"Added"_qs, u"Added"_qs}));
        EXPECT_TRUE(actions()->importButton()->isEnabled());
        // Once.
        revisit(route);
        // The finished summary is handed to one visit; the next finds no panel.
        EXPECT_FALSE(panel()->isVisible());
    }
}

// The 150 symbols are meant to make exactly two batches, which holds while kCheckBatchSymbols is
// at least 75 and below 150. Another value would need a different number of rows here.
TEST_F(CsvTransferTest, SymbolsAreCheckedInBatchesOneAfterAnother)
{
    open(Route::Watchlist, false);
    auto *view = qobject_cast<views::WatchlistView *>(appFrame->currentView());
    QByteArray csv = "Symbol\n";
    std::vector<std::string> all;
    for (int i = 0; i < 150; ++i) {
        all.push_back("N" + std::to_string(i));
        csv += QByteArray::fromStdString(all.back()) + '\n';
    }
    fakes.files.answers = {file("many.csv", csv)};
    click(view->csvActions()->importButton());
    // Counts the symbols in the one matching request as commas plus one. It gives 0 when there is
    // no match or more than one, so a wrong number of requests fails the comparison too.
    const auto asked = [&](const QString &marker) {
        const QList<int> found = pending(marker);
        return found.size() == 1 ? fakes.http.requests[found.front()].request.url.count(u',') + 1 : qsizetype(0);
    };
    // The comma in the marker makes it match N0 alone, and N149 occurs only in the last batch.
    EXPECT_EQ(asked(u"N0,"_qs), views::kCheckBatchSymbols);
    EXPECT_TRUE(pending(u"N149"_qs).isEmpty()) << "the second batch waits for the first";
    answerCheck(u"N0,"_qs, all);
    EXPECT_EQ(asked(u"N149"_qs), 150 - views::kCheckBatchSymbols);
    answerCheck(u"N149"_qs, all);
    EXPECT_EQ(view->importPanel()->stage(), Stage::Ready);
    EXPECT_EQ(view->importPanel()->importButton()->text(), u"Import 150 rows"_qs);
}

TEST_F(CsvTransferTest, FilesThatCannotBeImportedSayWhy)
{
    open(Route::Portfolio, true);
    answerHoldings(Json::array());
    views::PortfolioView *view = portfolio(*appFrame);
    // A file that cannot be read is explained beside the buttons, in status, and the panel stays
    // hidden. A readable file with the wrong columns opens the panel in the Refused stage with its
    // own text. The empty one of the two strings says which is expected to be silent.
    struct Case
    {
        QString path;
        QString status;
        QString panel;
    };
    // In the first file the byte C9 would start a two-byte UTF-8 character, but a comma follows
    // it, so the text is invalid. The second is one byte over the limit. The third is never
    // written, so opening it fails.
    const Case cases[] = {
        {file("latin1.csv", "Symbol,Shares,Cost basis\nCAF\xC9,1,1\n"),
         u"latin1.csv: The file is not UTF-8 text. Save it as “CSV UTF-8” and choose it again."_qs,
         {}},
        {file("huge.csv", QByteArray(state::csv::kMaxFileBytes + 1, 'x')),
         u"huge.csv: The file is larger than 4,096 KiB; split it into smaller files."_qs,
         {}},
        {file("gone.csv"), u"Could not open gone.csv: No such file or directory"_qs, {}},
        {file("columns.csv", "Ticker,Amount\nAAPL,1\n"),
         {},
         u"The file has no “Shares”, “Cost basis” columns (its columns: Ticker, Amount)."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        fakes.files.answers = {c.path};
        click(view->csvActions()->importButton());
        EXPECT_EQ(view->csvActions()->status(), c.status);
        EXPECT_EQ(view->importPanel()->isVisible(), !c.panel.isEmpty());
        if (!c.panel.isEmpty()) {
            EXPECT_EQ(view->importPanel()->stage(), Stage::Refused);
            EXPECT_EQ(view->importPanel()->statusText(), c.panel);
            click(view->importPanel()->closeButton());
        }
    }
    // Cancelling the dialog does nothing at all.
    const qsizetype sent = fakes.http.requests.size();
    fakes.files.answers = {std::nullopt};
    click(view->csvActions()->importButton());
    EXPECT_EQ(fakes.http.requests.size(), sent);
    EXPECT_FALSE(view->importPanel()->isVisible());
}

TEST_F(CsvTransferTest, PortfolioExportHoldsWhatWasBoughtAndWhatItIsWorth)
{
    open(Route::Portfolio, true);
    // The first holding has notes with an equals sign in front, quotes, a comma and a line break.
    // The second has neither date nor notes and gets no quote, to show which cells stay empty.
    answerHoldings(Json::array({
        {{"id", 1},
         {"symbol", "AAPL"},
         {"shares", 10},
         {"costBasis", 150.25},
         {"purchasedAt", "2024-03-15T00:00:00.000Z"},
         {"notes", "=HYPERLINK(\"x\"), \"lot\"\nline"}},
        {{"id", 2}, {"symbol", "NOPE"}, {"shares", 0.5}, {"costBasis", 0}},
    }));
    // Answers whichever quote batches are waiting, however many, where answerCheck() would insist
    // on one.
    for (const int i : pending(kBatch)) {
        fakes.http.respond(
            i, 200,
            body(
                {{"quotes", Json::array({{{"symbol", "AAPL"}, {"regularMarketPrice", 170.5}, {"currency", "USD"}}})}}));
    }
    test::drainEvents();
    views::PortfolioView *view = portfolio(*appFrame);
    const QString path = file("portfolio.csv");
    fakes.files.answers = {path};
    click(view->csvActions()->exportButton());
    ASSERT_EQ(fakes.files.choices.size(), 1);
    EXPECT_EQ(fakes.files.choices.front().suggestedName, u"portfolio.csv"_qs);
    EXPECT_EQ(view->csvActions()->status(), u"Saved portfolio.csv"_qs);
    // The market value is 10 × 170.5 = 1705. The note gets an apostrophe before its equals sign,
    // so that a spreadsheet takes it as text, its quotes are doubled, and its own line break stays
    // \n while records end in \r\n. Without a quote the last four cells are empty, but a cost of 0
    // is still written as 0.
    EXPECT_EQ(contents(path),
              QByteArray("Symbol,Shares,Cost basis,Purchase date,Notes,Currency,Price,Market value,Quoted at\r\n"
                         "AAPL,10,150.25,2024-03-15,\"'=HYPERLINK(\"\"x\"\"), \"\"lot\"\"\nline\",USD,170.5,1705,"
                         "2026-03-05T23:30:00Z\r\n"
                         "NOPE,0.5,0,,,,,,\r\n"));
}

TEST_F(CsvTransferTest, SignedOutWatchlistImportGoesToTheLocalList)
{
    open(Route::Watchlist, false);
    auto *view = qobject_cast<views::WatchlistView *>(appFrame->currentView());
    ASSERT_NE(view, nullptr);
    fakes.files.answers = {file("w.csv", "\xEF\xBB\xBFTicker\r\nmsft\r\nAMD\r\namd\r\nBOGUS\r\n")};
    click(view->csvActions()->importButton());
    answerCheck(u"BOGUS"_qs, {"AMD", "MSFT"});
    views::CsvImportPanel *panel = view->importPanel();
    EXPECT_EQ(
        rowTexts(panel),
        (QStringList{u"2 | Skip | MSFT | Already on the watchlist"_qs, u"3 | ✓ Keep | AMD | Ready"_qs,
                     u"4 | Skip | AMD | Duplicate of line 3"_qs, u"5 | Skip | BOGUS | No instrument called BOGUS"_qs}));
    click(panel->importButton());
    // Done right after the click, with no request to answer: signed out, the rows go directly into
    // the local store.
    EXPECT_EQ(panel->stage(), Stage::Done);
    // AMD goes after the default symbols, whose order is unchanged. MSFT is one of those defaults,
    // which is why its row was skipped.
    EXPECT_EQ(state::loadLocalWatchlist(fakes.store), state::defaultWatchlist() + QStringList{u"AMD"_qs});
    EXPECT_EQ(panel->statusText(), u"Added 1 row of 1 kept."_qs);

    const QString path = file("watchlist.csv");
    fakes.files.answers = {path};
    click(view->csvActions()->exportButton());
    // Compares only the header and the start of the first row.
    EXPECT_TRUE(contents(path).startsWith("Symbol,Name,Currency,Price,Change,Change %,Quoted at\r\nAAPL,"));
}

TEST_F(CsvTransferTest, AlertsExport)
{
    state::PriceAlert alert;
    alert.symbol = u"AAPL"_qs;
    alert.direction = u"above"_qs;
    alert.price = 150.5;
    // Set here as well as in open(), because the alerts are stamped with the clock's time before
    // the frame exists.
    fakes.clock.setNow(kNow);
    state::addAlert(fakes.store, fakes.clock, alert);
    // At this point the store holds just the first alert, so front() is the AAPL one. The second
    // is never marked, which leaves its last cell empty.
    state::markAlertFired(fakes.store, fakes.clock, state::loadAlerts(fakes.store).front().id);
    alert.symbol = u"-X"_qs;
    alert.direction = u"below"_qs;
    alert.price = 0.001;
    state::addAlert(fakes.store, fakes.clock, alert);
    open(Route::Alerts, false);
    auto *view = qobject_cast<views::AlertsView *>(appFrame->currentView());
    ASSERT_NE(view, nullptr);
    // Alerts can be exported but not imported, so the button does not exist at all.
    EXPECT_EQ(view->csvActions()->importButton(), nullptr);
    const QString path = file("alerts.csv");
    fakes.files.answers = {path};
    click(view->csvActions()->exportButton());
    // The symbol -X gets the same apostrophe as a note that starts with an equals sign, and 0.001
    // is written in plain decimals.
    EXPECT_EQ(contents(path),
              QByteArray("Symbol,Direction,Price,Created at,Last fired at\r\n"
                         "AAPL,above,150.5,2026-03-05T23:30:00Z,2026-03-05T23:30:00Z\r\n"
                         "'-X,below,0.001,2026-03-05T23:30:00Z,\r\n"));
}

TEST_F(CsvTransferTest, WithoutAFileChooserTheViewsOfferNeither)
{
    // Has to happen before open(), since the frame is built from these facilities. The views then
    // leave the buttons and the panel out altogether instead of disabling them.
    fakes.facilities.files = nullptr;
    open(Route::Portfolio, true);
    EXPECT_EQ(portfolio(*appFrame)->csvActions(), nullptr);
    EXPECT_EQ(portfolio(*appFrame)->findChild<views::CsvImportPanel *>(), nullptr);
    appFrame->goTo(Route::Watchlist);
    test::drainEvents();
    EXPECT_EQ(appFrame->currentView()->findChild<views::CsvActions *>(), nullptr);
    appFrame->goTo(Route::Alerts);
    test::drainEvents();
    EXPECT_EQ(appFrame->currentView()->findChild<views::CsvActions *>(), nullptr);
}

} // namespace
