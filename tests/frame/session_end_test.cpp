// SPDX-License-Identifier: Apache-2.0
#include "frame/account_block.h"
#include "frame/app_frame.h"
#include "frame/session_notice.h"
#include "state/account_session.h"
#include "state/local_lists.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/text_link.h"
#include "views/portfolio/portfolio_view.h"
#include "views/watchlist/watchlist_view.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace veltroa;
using frame::Route;

namespace {

// The service refusing the token of a signed-in user, while the user works in an account view.
class SessionEndTest : public ::testing::Test
{
protected:
    state::AccountSession &session() { return appFrame->viewContext().session; }
    frame::SessionNotice *notice() { return appFrame->sessionNotice(); }

    // Answers the one pending request for the path and lets the frame react. If none or several
    // are pending, the ASSERT leaves this helper only and the test goes on.
    void respond(const QString &path, int status, const QByteArray &body)
    {
        const QList<int> pending = fakes.http.pendingMatching(path);
        ASSERT_EQ(pending.size(), 1) << path.toStdString();
        fakes.http.respond(pending.first(), status, body);
        test::drainEvents();
    }

    // Signs in through the session, without the form. The callback ignores the result, because the
    // tests read the outcome from the session and the notice.
    void signIn(const QByteArray &answer)
    {
        session().signIn(QStringLiteral("ann@example.com"), QStringLiteral("password1"), &caller,
                         [](service::ServiceResult<service::Done>) {});
        respond(QStringLiteral("/api/auth/token"), 200, answer);
    }

    // Every text the view holds in a label, shown or not.
    static QStringList labelTexts(QWidget *view)
    {
        QStringList texts;
        for (const QLabel *label : view->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // Must stay above appFrame: the frame is built from these facilities and, being destroyed
    // first, can still use them while it goes down.
    test::FakeFacilities fakes;
    QObject caller;
    // The frame is sized and shown while the fixture is built, since isVisible() is true only
    // inside a shown window and the positions checked below need a layout.
    std::unique_ptr<frame::AppFrame> appFrame = [this] {
        auto created = std::make_unique<frame::AppFrame>(fakes.facilities);
        created->resize(1280, 800);
        created->show();
        return created;
    }();
};

// Both cases run in one frame. The second therefore begins after a full round of refusal and new
// sign-in, and shows that the notice can appear again.
TEST_F(SessionEndTest, RefusedAccountCallSignsOutKeepsTheRouteAndOffersSigningInAgain)
{
    const struct
    {
        Route route;
        QString path;
    } cases[] = {
        {Route::Portfolio, QStringLiteral("/api/portfolio/holdings")},
        {Route::Watchlist, QStringLiteral("/api/watchlist/items")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(frame::routeId(c.route).toStdString());
        appFrame->goTo(Route::Home);
        signIn(R"({"token":"tok","user":{"email":"ann@example.com","name":"Ann"}})");
        EXPECT_TRUE(notice()->isHidden());
        // Opening the view makes it ask for the user's data, and that request is the one refused.
        appFrame->goTo(c.route);
        respond(c.path, 401, R"({"error":"session expired"})");

        EXPECT_EQ(appFrame->route(), c.route);
        // The sign-out has to reach three places: the session in memory, the stored token and the
        // stored user. A leftover in either store would outlast this run.
        EXPECT_FALSE(session().user());
        EXPECT_FALSE(fakes.secrets.current(QStringLiteral("tarvane:token")));
        EXPECT_FALSE(fakes.store.values.contains(QStringLiteral("tarvane:user")));
        EXPECT_FALSE(appFrame->accountBlock()->signedOutPart()->isHidden());
        // The view shows its signed-out face, not the service's words.
        QWidget *view = appFrame->currentView();
        for (const QString &text : labelTexts(view)) {
            EXPECT_FALSE(text.contains(u"401")) << text.toStdString();
            EXPECT_FALSE(text.contains(u"session expired")) << text.toStdString();
        }
        // Only the cast that fits the current view gives a pointer, so each round of the loop runs
        // one of these two checks.
        if (auto *portfolio = qobject_cast<views::PortfolioView *>(view)) {
            EXPECT_TRUE(portfolio->findChild<QWidget *>(QStringLiteral("signedOutPanel"))->isVisible());
        }
        if (auto *watchlist = qobject_cast<views::WatchlistView *>(view)) {
            // Signed out, the watchlist shows the default symbols in place of the account's.
            EXPECT_EQ(watchlist->symbols(), state::defaultWatchlist());
        }

        // One line under the header says what happened and leads to signing in.
        ASSERT_TRUE(notice()->isVisible());
        EXPECT_EQ(notice()->textLabel()->text(), QStringLiteral("Your session has ended."));
        EXPECT_EQ(notice()->textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(notice()->signInLink()->text(), QStringLiteral("Sign in again"));
        // The notice starts 48 px below the top of the header and is as wide. Both positions are
        // mapped to the frame, so the check holds whatever parents the two widgets have.
        const QWidget *header = appFrame->findChild<QWidget *>(QStringLiteral("header"));
        EXPECT_EQ(notice()->mapTo(appFrame.get(), QPoint(0, 0)).y(),
                  header->mapTo(appFrame.get(), QPoint(0, 0)).y() + 48);
        EXPECT_EQ(notice()->width(), header->width());

        QTest::mouseClick(notice()->signInLink(), Qt::LeftButton);
        EXPECT_EQ(appFrame->route(), Route::SignIn);
        // Going to the form does not answer the notice. It stays until a sign-in succeeds, as
        // checked after the token arrives.
        EXPECT_TRUE(notice()->isVisible());
        QWidget *form = appFrame->currentView();
        form->findChild<QLineEdit *>(QStringLiteral("email"))->setText(QStringLiteral("ann@example.com"));
        form->findChild<QLineEdit *>(QStringLiteral("password"))->setText(QStringLiteral("password1"));
        QTest::keyClick(form->findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);
        // This answer carries no name for the user, and the sign-in must succeed all the same.
        respond(QStringLiteral("/api/auth/token"), 200, R"({"token":"tok2","user":{"email":"ann@example.com"}})");
        EXPECT_EQ(appFrame->route(), Route::Home);
        EXPECT_TRUE(session().user());
        EXPECT_TRUE(notice()->isHidden());
    }
}

// Here the refusal is a 403 with an empty body, where the test above uses a 401 with a message:
// both end the session.
TEST_F(SessionEndTest, NoticeCanBeDismissedAndNamesItsControls)
{
    signIn(R"({"token":"tok","user":{"email":"ann@example.com"}})");
    appFrame->goTo(Route::Portfolio);
    respond(QStringLiteral("/api/portfolio/holdings"), 403, {});
    ASSERT_TRUE(notice()->isVisible());
    for (QWidget *control :
         {static_cast<QWidget *>(notice()->signInLink()), static_cast<QWidget *>(notice()->dismissButton())}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(notice()->dismissButton())->text(QAccessible::Name),
              QStringLiteral("Dismiss"));

    // The keyboard dismisses it as well as the mouse.
    notice()->dismissButton()->setFocus();
    // A focused button is clicked by the space bar, so this takes the same path as the mouse.
    QTest::keyClick(notice()->dismissButton(), Qt::Key_Space);
    EXPECT_TRUE(notice()->isHidden());
    // Dismissing also clears the session's own mark, not just the widget, and leaves the user on
    // the view they were in.
    EXPECT_FALSE(session().endedByRefusal());
    EXPECT_EQ(appFrame->route(), Route::Portfolio);
}

} // namespace
