// SPDX-License-Identifier: Apache-2.0
// The portfolio's CSV against the stand-in service: export the holdings, delete them all, import the
// file, and the service holds the same holdings again, to the last digit and character.
#include "app_runs.h"

#include "frame/app_frame.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "support/dev_service_process.h"
#include "support/qt_wait.h"
#include "ui/controls.h"
#include "views/common/csv_transfer.h"
#include "views/portfolio/portfolio_view.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace veltroa;
using frame::Route;

namespace {

// Null when another view is current, because qobject_cast checks the type at run time. The tests
// look the view up again for each use, so they keep no pointer to it across a change of route.
views::PortfolioView *portfolio(frame::AppFrame &appFrame)
{
    return qobject_cast<views::PortfolioView *>(appFrame.currentView());
}

// Made for polling: while another view is current it answers false instead of reading through a
// null pointer.
bool loaded(frame::AppFrame &appFrame)
{
    views::PortfolioView *view = portfolio(appFrame);
    return view && !view->isLoading();
}

// What a holding is, without the identifier the service gave it.
QStringList held(const QList<service::Holding> &holdings)
{
    QStringList out;
    for (const service::Holding &h : holdings) {
        // Seventeen significant digits tell any two doubles apart, so a loss in the last bit shows
        // in the text. An absent number becomes -1 and an absent text "none", which keeps them
        // distinct from a real 0 and an empty note.
        out.append(QStringList{h.symbol, QString::number(h.shares.value_or(-1), 'g', 17),
                               QString::number(h.costBasis.value_or(-1), 'g', 17), h.purchasedAt.value_or(u"none"_qs),
                               h.notes.value_or(u"none"_qs)}
                       .join(u" | "));
    }
    return out;
}

bool call(const std::function<void(QObject *, std::function<void(bool)>)> &send)
{
    QObject context;
    std::optional<bool> ok;
    send(&context, [&](bool done) { ok = done; });
    // Turns an asynchronous request into a yes or no. The callback fills ok, and && reads it just
    // when the wait succeeded, so a timeout gives false like a refused request.
    return test::waitUntil([&] { return ok.has_value(); }, 10000) && *ok;
}

// A failed ASSERT ends this helper but not the calling test, which goes on to its next wait. The
// enabled check names the button at once, where a click without effect would show up later as a
// timeout.
void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(CsvEndToEnd, ExportDeleteImportGivesTheSameHoldings)
{
    test::DevServiceProcess devService({QStringLiteral("--time"), QStringLiteral("1765000000")});
    ASSERT_TRUE(devService.isRunning()) << devService.error().toStdString();
    test::MemoryRun run(devService.origin());
    test::FakeFileChooser files;
    // MemoryRun sets no file chooser, so this one is put into the facilities before the frame is
    // built from them.
    run.facilities.files = &files;
    QTemporaryDir dir;
    frame::AppFrame appFrame(run.facilities);
    appFrame.resize(1280, 800);
    appFrame.show();

    appFrame.goTo(Route::Register);
    QWidget *form = appFrame.currentView();
    form->findChild<QLineEdit *>(QStringLiteral("email"))
        ->setText(u"e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"@example.com");
    form->findChild<QLineEdit *>(QStringLiteral("password"))->setText(QStringLiteral("correct horse"));
    QTest::keyClick(form->findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));

    // The lots go in through the service client and not through the form, so the test decides
    // exactly which numbers and characters the service receives.
    service::ServiceClient &service = appFrame.viewContext().service;
    const auto add = [&](QString symbol, double shares, double cost, QString date, std::optional<QString> notes) {
        // Widens the day to midnight UTC: 2024-03-15 becomes 2024-03-15T00:00:00.000Z. The
        // comparison at the end covers this whole text.
        service::NewHolding holding{symbol, shares, cost, date + u"T00:00:00.000Z", notes};
        return call([&](QObject *context, std::function<void(bool)> done) {
            service.addHolding(holding, context,
                               [done](const service::ServiceResult<service::Done> &r) { done(bool(r)); });
        });
    };
    // The note holds a comma, double quotes and a line break, each of which CSV has to quote or
    // escape inside a field.
    ASSERT_TRUE(add(u"AAPL"_qs, 10, 150.25, u"2024-03-15"_qs, u"Lot, \"one\"\nsecond line"_qs));
    // Fifteen decimals, a cost of zero that must not turn into a missing one, a leap day, and a
    // note that a spreadsheet would read as a formula.
    ASSERT_TRUE(add(u"MSFT"_qs, 0.123456789012345, 0, u"2020-02-29"_qs, u"=HYPERLINK(\"http://e.test\")"_qs));
    // A cost small enough to be written with an exponent, and no note at all.
    ASSERT_TRUE(add(u"NVDA"_qs, 3, 1e-7, u"1999-12-31"_qs, std::nullopt));
    // The note starts with a minus sign and goes beyond Latin-1, the last character even beyond 16
    // bits.
    ASSERT_TRUE(add(u"AAPL"_qs, 10, 150.25, u"2024-03-15"_qs, u"-5 @twice 株 📈"_qs));

    appFrame.goTo(Route::Portfolio);
    ASSERT_TRUE(
        test::waitUntil([&] { return loaded(appFrame) && portfolio(appFrame)->holdings().size() == 4; }, 10000));
    // A copy, because the view's own list is emptied and filled again before the comparison.
    const QList<service::Holding> before = portfolio(appFrame)->holdings();

    const QString path = dir.filePath(QStringLiteral("portfolio.csv"));
    files.answers = {path};
    click(portfolio(appFrame)->csvActions()->exportButton());
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path); }, 10000));

    for (const service::Holding &holding : before) {
        ASSERT_TRUE(call([&](QObject *context, std::function<void(bool)> done) {
            // Removal goes by the service's identifier, which tells the two AAPL lots apart.
            service.removeHolding(holding.id, context,
                                  [done](const service::ServiceResult<service::Done> &r) { done(bool(r)); });
        }));
    }
    // The removals went past the view, so it has to ask again. Seeing it empty proves that what
    // appears later comes from the file.
    portfolio(appFrame)->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return loaded(appFrame) && portfolio(appFrame)->holdings().isEmpty(); }, 10000));

    files.answers = {path};
    click(portfolio(appFrame)->csvActions()->importButton());
    views::CsvImportPanel *panel = portfolio(appFrame)->importPanel();
    ASSERT_TRUE(test::waitUntil([&] { return panel->stage() == views::CsvImportPanel::Stage::Ready; }, 10000));
    // The loop below indexes four rows, so a different count must stop the test. It also shows
    // that the line break inside the first note did not split its record.
    ASSERT_EQ(panel->rows().size(), 4);
    // The second AAPL lot repeats the first but for its note, so both are kept.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(panel->isKept(i)) << i;
    // This is the panel's button, which adds the rows. The one clicked before belongs to the
    // view's CSV actions and led to the file being read.
    click(panel->importButton());
    ASSERT_TRUE(test::waitUntil([&] { return panel->stage() == views::CsvImportPanel::Stage::Done; }, 20000));
    EXPECT_EQ(panel->statusText(), u"Added 4 rows of 4 kept."_qs);
    ASSERT_TRUE(
        test::waitUntil([&] { return loaded(appFrame) && portfolio(appFrame)->holdings().size() == 4; }, 10000));
    // Imported holdings get new identifiers, so the texts from held are compared instead. The
    // lists are compared in order, which holds the import to the original sequence too.
    EXPECT_EQ(held(portfolio(appFrame)->holdings()), held(before));
    appFrame.viewContext().session.signOut();
}

} // namespace
