// SPDX-License-Identifier: Apache-2.0
// The account round trip against the stand-in service, with the real HTTP client, a real SQLite
// store and the real Secret Service. CI runs it inside dbus-run-session with an unlocked
// gnome-keyring and sets VELTROA_REQUIRE_SECRET_SERVICE=1, so a silent fallback to memory fails.
#include "app_runs.h"

#include "frame/account_block.h"
#include "frame/app_frame.h"
#include "frame/session_notice.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "state/account_session.h"
#include "state/persisted_state.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/elided_label.h"
#include "ui/text_link.h"
#include "views/portfolio/portfolio_view.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace veltroa;
using frame::Route;

namespace {

// Drives the whole application frame through registering, restoring, signing out and signing in
// against a running service. The first test builds three runs one after another over the same
// profile directory and service, so what a later run sees must have come through the store file or
// the Secret Service. The second test stays in one run with in-memory stores and swaps the token
// under a live session. Both type into the real input fields and wait for a route or session
// change before checking results. The two keys name the token among the secrets and the user
// record in the key-value store.
const QString kTokenKey = QStringLiteral("tarvane:token");
const QString kUserKey = QStringLiteral("tarvane:user");

// Only the exact value 1 counts; an unset variable or another text leaves the Secret Service
// optional.
bool secretServiceRequired()
{
    const char *value = std::getenv("VELTROA_REQUIRE_SECRET_SERVICE");
    return value && std::string(value) == "1";
}

// What the Secret Service holds under `key` for the profile, asked afresh by a new instance.
std::optional<QString> tokenInKeyring(const QString &profile)
{
    // A separate instance, so the answer does not come from what the application's own store
    // object remembers.
    host::SystemSecretStore secrets(profile);
    // The outer optional tells whether the callback has run, the inner one whether a secret was
    // found. Without the outer one, waiting and not found would look the same. After a timeout the
    // check below fails and the result is empty.
    std::optional<std::optional<host::BoundSecret>> answer;
    QObject context;
    secrets.lookup(kTokenKey, &context, [&](std::optional<host::BoundSecret> found) { answer = found; });
    EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 30000));
    const auto found = answer.value_or(std::nullopt);
    return found ? std::optional(found->secret) : std::nullopt;
}

// Types at the end of what the field already holds, so a field with text must be cleared first.
// The ASSERT leaves only this helper; the calling test goes on.
void fill(QWidget *view, const char *name, const QString &text)
{
    auto *input = view->findChild<QLineEdit *>(QString::fromUtf8(name));
    ASSERT_NE(input, nullptr) << name;
    input->setFocus();
    QTest::keyClicks(input, text);
}

// Return in the password field serves both the register and the sign-in view, as both have a field
// of that name.
void submit(QWidget *view)
{
    QTest::keyClick(view->findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);
}

TEST(AccountEndToEnd, RegisteredUserIsRestoredAfterARestartAndSignOutForgetsTheToken)
{
    {
        host::SystemSecretStore probe(QStringLiteral("availability-probe"));
        std::optional<std::optional<host::BoundSecret>> answer;
        QObject context;
        probe.lookup(kTokenKey, &context, [&](std::optional<host::BoundSecret> found) { answer = found; });
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 30000));
        // Asked only after a lookup has been answered. FAIL and GTEST_SKIP both return from the
        // test here, before a service is started or a profile is created.
        if (probe.usesMemory()) {
            if (secretServiceRequired())
                FAIL() << "no Secret Service answered";
            GTEST_SKIP() << "no Secret Service in this session";
        }
    }
    // Outlives all three runs, so the account registered in the first is still known to the
    // service in the later ones.
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString storePath = profile.filePath(QStringLiteral("store.sqlite3"));
    // A random address keeps an account from an earlier execution from matching this one.
    const QString email = u"e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"@example.com";
    const QString password = QStringLiteral("correct horse");

    {
        SCOPED_TRACE("first run: register");
        test::StoredRun run(storePath, service.origin());
        // Saved before the frame is built, so the frame finds the service's address in its
        // settings from the start.
        state::saveSettings(run.store, service::Json{{"apiBase", service::toUtf8String(service.origin())}});
        frame::AppFrame appFrame(run.facilities);
        appFrame.show();
        const state::AccountSession &session = appFrame.viewContext().session;
        // Nothing is stored yet, so there is no session to restore and nothing to wait for.
        EXPECT_FALSE(session.loading());
        EXPECT_FALSE(session.user());

        QTest::mouseClick(appFrame.accountBlock()->registerButton(), Qt::LeftButton);
        ASSERT_EQ(appFrame.route(), Route::Register);
        // The spaces around the name are deliberate: the checks below expect it back without them.
        fill(appFrame.currentView(), "name", QStringLiteral("  Edda Tester "));
        fill(appFrame.currentView(), "email", email);
        fill(appFrame.currentView(), "password", password);
        submit(appFrame.currentView());
        ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));
        ASSERT_TRUE(session.user());
        EXPECT_EQ(session.user()->email, email);
        EXPECT_EQ(session.user()->name, QStringLiteral("Edda Tester"));
        EXPECT_EQ(appFrame.accountBlock()->userLabel()->text(), QStringLiteral("Edda Tester"));
        const auto token = run.secrets.current(kTokenKey);
        ASSERT_TRUE(token && !token->secret.isEmpty());
        // Bound to the origin that issued it.
        EXPECT_EQ(token->origin, service.origin());
        // The token is a secret: it never reaches the key-value file.
        EXPECT_FALSE(run.store.get(kTokenKey));
        // The user record, unlike the token, does go into the file. It lets the next run show the
        // user before the service has answered.
        EXPECT_TRUE(run.store.get(kUserKey));
    }
    {
        SCOPED_TRACE("second run: restored at once, then confirmed by the service");
        test::StoredRun run(storePath, service.origin());
        frame::AppFrame appFrame(run.facilities);
        appFrame.show();
        const state::AccountSession &session = appFrame.viewContext().session;
        // Checked before any wait: the user must already be there while loading is still true,
        // which shows that it came from local data and not from the service.
        ASSERT_TRUE(session.user());
        EXPECT_EQ(session.user()->email, email);
        EXPECT_TRUE(session.loading());
        EXPECT_FALSE(appFrame.accountBlock()->signedInPart()->isHidden());

        ASSERT_TRUE(test::waitUntil([&] { return !session.loading(); }, 10000));
        ASSERT_TRUE(session.user());
        EXPECT_EQ(session.user()->email, email);
        EXPECT_EQ(session.user()->name, QStringLiteral("Edda Tester"));
        EXPECT_TRUE(run.secrets.current(kTokenKey));

        QTest::mouseClick(appFrame.accountBlock()->signOutButton(), Qt::LeftButton);
        // No wait here either, as signing out must take effect within the click and not depend on
        // an answer from the service.
        EXPECT_FALSE(session.user());
        EXPECT_EQ(appFrame.route(), Route::Home);
        EXPECT_FALSE(appFrame.accountBlock()->signedOutPart()->isHidden());
        EXPECT_FALSE(run.store.get(kUserKey));
    }
    {
        SCOPED_TRACE("third run: signed out, then signed in again with the same password");
        // Asked before the third run opens its own stores, so this is what the second run left
        // behind.
        EXPECT_FALSE(tokenInKeyring(profile.path())) << "sign-out left the token in the Secret Service";
        test::StoredRun run(storePath, service.origin());
        frame::AppFrame appFrame(run.facilities);
        appFrame.show();
        const state::AccountSession &session = appFrame.viewContext().session;
        EXPECT_FALSE(session.user());
        EXPECT_FALSE(session.loading());

        appFrame.goTo(Route::SignIn);
        fill(appFrame.currentView(), "email", email);
        fill(appFrame.currentView(), "password", QStringLiteral("wrong password"));
        submit(appFrame.currentView());
        auto *view = appFrame.currentView();
        auto *error = view->findChild<QWidget *>(QStringLiteral("error"));
        // A refused sign-in ends with the error showing. Only then does it mean something that the
        // route is unchanged and no token was stored.
        ASSERT_TRUE(test::waitUntil([&] { return !error->isHidden(); }, 10000));
        EXPECT_EQ(appFrame.route(), Route::SignIn);
        EXPECT_FALSE(run.secrets.current(kTokenKey));

        // Still the same view, and fill adds to existing text, so the wrong password must go
        // first.
        view->findChild<QLineEdit *>(QStringLiteral("password"))->clear();
        fill(view, "password", password);
        submit(view);
        ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));
        ASSERT_TRUE(session.user());
        EXPECT_EQ(session.user()->email, email);
        EXPECT_TRUE(run.secrets.current(kTokenKey));

        // Removes the token from the real Secret Service, which outlives the temporary profile;
        // the last check confirms it.
        appFrame.viewContext().session.signOut();
    }
    EXPECT_FALSE(tokenInKeyring(profile.path()));
}

// The service stops taking the token while the user works in the portfolio (as when it expires):
// the next account call is refused, the session ends here, the portfolio stays on screen with its
// signed-out face, and "Sign in again" leads back in.
TEST(AccountEndToEnd, TokenRefusedMidSessionEndsItWhereTheUserIs)
{
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();
    test::MemoryRun run(service.origin());
    frame::AppFrame appFrame(run.facilities);
    appFrame.resize(1280, 800);
    appFrame.show();
    const state::AccountSession &session = appFrame.viewContext().session;
    const QString email = u"e2e-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"@example.com";
    const QString password = QStringLiteral("correct horse");

    appFrame.goTo(Route::Register);
    // No name is filled in this time; registering must work with address and password alone.
    fill(appFrame.currentView(), "email", email);
    fill(appFrame.currentView(), "password", password);
    submit(appFrame.currentView());
    ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));
    ASSERT_TRUE(session.user());

    appFrame.goTo(Route::Portfolio);
    auto *portfolio = qobject_cast<views::PortfolioView *>(appFrame.currentView());
    ASSERT_NE(portfolio, nullptr);
    // The portfolio must finish loading with the valid token and the session must survive it.
    // Otherwise the session's end further down could not be put down to the replaced token.
    ASSERT_TRUE(test::waitUntil([&] { return !portfolio->isLoading(); }, 10000));
    ASSERT_TRUE(session.user());

    // The service no longer knows the token the application holds.
    state::storeToken(run.secrets, QStringLiteral("expired-token"), service.origin());
    // Makes the view call the service again, now with the token that was just swapped in.
    appFrame.refreshView();
    ASSERT_TRUE(test::waitUntil([&] { return !session.user(); }, 10000));
    // Lets events still queued when the user was cleared run first, so that a late change of route
    // or view would show up in the checks below.
    test::drainEvents();
    EXPECT_EQ(appFrame.route(), Route::Portfolio);
    // The same pointer as before: the view must stay in place, not be rebuilt.
    EXPECT_EQ(appFrame.currentView(), portfolio);
    EXPECT_TRUE(portfolio->findChild<QWidget *>(QStringLiteral("signedOutPanel"))->isVisible());
    // The HTTP status of the refusal must not show up in any label of the view.
    for (const QLabel *label : portfolio->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(u"401")) << label->text().toStdString();
    // Both halves of the stored session must go, the token and the user record, or a later start
    // could bring the ended session back.
    EXPECT_FALSE(run.secrets.current(kTokenKey));
    EXPECT_FALSE(run.store.values.contains(kUserKey));
    frame::SessionNotice *notice = appFrame.sessionNotice();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->textLabel()->text(), QStringLiteral("Your session has ended."));

    QTest::mouseClick(notice->signInLink(), Qt::LeftButton);
    ASSERT_EQ(appFrame.route(), Route::SignIn);
    fill(appFrame.currentView(), "email", email);
    fill(appFrame.currentView(), "password", password);
    submit(appFrame.currentView());
    ASSERT_TRUE(test::waitUntil([&] { return appFrame.route() == Route::Home; }, 10000));
    ASSERT_TRUE(session.user());
    EXPECT_EQ(session.user()->email, email);
    // The notice belongs to the ended session, so a successful sign-in has to take it away.
    EXPECT_TRUE(notice->isHidden());
}

} // namespace
