#include "state/account_session.h"

#include "service/service_client.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace veltroa::state {
namespace {

const QString kToken = QStringLiteral("tarvane:token");
const QString kUser = QStringLiteral("tarvane:user");

class AccountSessionTest : public ::testing::Test
{
protected:
    std::unique_ptr<AccountSession> start()
    {
        auto session = std::make_unique<AccountSession>(service, fakes.store, fakes.secrets);
        changes = std::make_unique<QSignalSpy>(session.get(), &AccountSession::changed);
        return session;
    }

    void storeSignedIn(const char *userJson = R"({"email":"ann@example.com","name":"Ann"})")
    {
        fakes.secrets.store(kToken, QStringLiteral("stored-token"));
        fakes.store.values[kUser] = QString::fromUtf8(userJson);
    }

    // Answers the one unanswered request whose URL ends in `path`.
    void answer(const QString &path, int status, const QByteArray &body)
    {
        const QList<int> pending = fakes.http.pendingMatching(path);
        ASSERT_EQ(pending.size(), 1) << path.toStdString();
        fakes.http.respond(pending.first(), status, body);
    }

    void failTransport(const QString &path)
    {
        const QList<int> pending = fakes.http.pendingMatching(path);
        ASSERT_EQ(pending.size(), 1) << path.toStdString();
        fakes.http.fail(pending.first(), QStringLiteral("Connection refused"));
    }

    bool storedNothing() { return !fakes.store.values.contains(kUser) && !fakes.secrets.lookup(kToken); }

    test::FakeFacilities fakes;
    StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    std::unique_ptr<QSignalSpy> changes;
    // Owner of the callers' contexts.
    QObject caller;
};

TEST_F(AccountSessionTest, StoredUserShowsAtOnceAndIsReplacedByTheServicesRecord)
{
    storeSignedIn();
    auto session = start();
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, QStringLiteral("Ann"));
    EXPECT_TRUE(session->loading());

    ASSERT_EQ(fakes.http.requests.size(), 1);
    const host::HttpRequest &check = fakes.http.requests[0].request;
    EXPECT_EQ(check.method, "GET");
    EXPECT_TRUE(check.url.endsWith(u"/api/auth/me"));
    EXPECT_TRUE(check.headers.contains(std::pair(QByteArrayLiteral("authorization"),
                                                 QByteArrayLiteral("Bearer stored-token"))));

    answer(QStringLiteral("/api/auth/me"), 200,
           R"({"user":{"email":"ann@example.com","name":"Ann Lee","plan":"pro"}})");
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, QStringLiteral("Ann Lee"));
    EXPECT_FALSE(session->loading());
    EXPECT_EQ(changes->count(), 1);
    // Every member the service sent is kept; the token stays.
    EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"ann@example.com","name":"Ann Lee","plan":"pro"})"));
    EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("stored-token"));
}

TEST_F(AccountSessionTest, AnyFailedStartUpCheckSignsOutAndRemovesTokenAndUser)
{
    const struct
    {
        const char *what;
        int status; // 0: transport failure
        QByteArray body;
    } cases[] = {
        {"unreachable service", 0, {}},
        {"refused token", 401, R"({"error":"invalid token"})"},
        {"server error", 500, {}},
        {"malformed answer", 200, "<html>"},
        {"answer without a user", 200, R"({"user":null})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        if (c.status == 0)
            failTransport(QStringLiteral("/api/auth/me"));
        else
            answer(QStringLiteral("/api/auth/me"), c.status, c.body);
        EXPECT_FALSE(session->user());
        EXPECT_FALSE(session->loading());
        EXPECT_TRUE(storedNothing());
        EXPECT_EQ(changes->count(), 1);
    }
}

TEST_F(AccountSessionTest, WithoutAStoredTokenNothingIsSent)
{
    auto session = start();
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(session->loading());

    // A user stored without a token stays as it is, unverified.
    storeSignedIn();
    fakes.secrets.remove(kToken);
    auto withUser = start();
    ASSERT_TRUE(withUser->user());
    EXPECT_EQ(withUser->user()->email, QStringLiteral("ann@example.com"));
    EXPECT_FALSE(withUser->loading());

    fakes.secrets.store(kToken, QString());
    auto emptyToken = start();
    EXPECT_FALSE(emptyToken->loading());
    EXPECT_TRUE(fakes.http.requests.isEmpty());
}

TEST_F(AccountSessionTest, FrameGoneBeforeTheCheckAnswersLeavesTheStoreUntouched)
{
    for (const int status : {200, 401}) {
        SCOPED_TRACE(status);
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        session.reset();
        answer(QStringLiteral("/api/auth/me"), status, R"({"user":{"email":"other@example.com"}})");
        EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("stored-token"));
        EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"ann@example.com","name":"Ann"})"));
    }
}

TEST_F(AccountSessionTest, SignInStoresTokenAndUserAndSignsIn)
{
    auto session = start();
    std::optional<service::ServiceResult<service::Done>> outcome;
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral(" secret "), &caller,
                    [&](service::ServiceResult<service::Done> result) { outcome = std::move(result); });
    ASSERT_EQ(fakes.http.requests.size(), 1);
    EXPECT_EQ(fakes.http.requests[0].request.body, R"({"email":"ann@example.com","password":" secret "})");

    answer(QStringLiteral("/api/auth/token"), 200,
           R"({"token":"new-token","user":{"email":"ann@example.com","name":""}})");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok());
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("new-token"));
    EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"ann@example.com","name":""})"));
    // The token lives only with the secrets, never in the key-value store.
    EXPECT_FALSE(fakes.store.values.contains(kToken));
    EXPECT_EQ(changes->count(), 1);
}

TEST_F(AccountSessionTest, AnswerWithoutTokenOrUserRemovesWhatIsMissing)
{
    storeSignedIn();
    auto session = start();
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com","name":"Ann"}})");

    bool done = false;
    session->signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"), &caller,
                    [&](service::ServiceResult<service::Done> result) { done = result.ok(); });
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t2"})");
    EXPECT_TRUE(done);
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(fakes.store.values.contains(kUser));
    EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("t2"));

    session->registerAccount(QStringLiteral("bob@example.com"), QStringLiteral("pw"), std::nullopt, &caller,
                             [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/register"), 201, R"({"token":"","user":{"email":"bob@example.com"}})");
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->email, QStringLiteral("bob@example.com"));
    EXPECT_FALSE(fakes.secrets.lookup(kToken));
}

TEST_F(AccountSessionTest, RefusedSignInOrRegistrationChangesNothingAndReportsTheFailure)
{
    storeSignedIn();
    auto session = start();
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com","name":"Ann"}})");
    const QString storedUser = fakes.store.values[kUser];
    changes->clear();

    for (const bool registering : {false, true}) {
        SCOPED_TRACE(registering ? "register" : "sign in");
        std::optional<service::ServiceResult<service::Done>> outcome;
        const auto done = [&](service::ServiceResult<service::Done> result) { outcome = std::move(result); };
        if (registering)
            session->registerAccount(QStringLiteral("ann@example.com"), QStringLiteral("password1"),
                                     QStringLiteral("Ann"), &caller, done);
        else
            session->signIn(QStringLiteral("bob@example.com"), QStringLiteral("wrong"), &caller, done);
        answer(registering ? QStringLiteral("/api/register") : QStringLiteral("/api/auth/token"), 401,
               R"({"error":"invalid credentials"})");
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->serviceError());
        EXPECT_EQ(outcome->serviceError()->status, 401);
        EXPECT_EQ(outcome->serviceError()->message, QString::fromUtf8("401 Unauthorized \u2014 invalid credentials"));
        ASSERT_TRUE(session->user());
        EXPECT_EQ(session->user()->email, QStringLiteral("ann@example.com"));
        EXPECT_EQ(fakes.store.values[kUser], storedUser);
        EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("stored-token"));
    }
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(AccountSessionTest, SignInWhileSignedOutStoresNothingOnRefusal)
{
    auto session = start();
    std::optional<service::ServiceResult<service::Done>> outcome;
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("wrong"), &caller,
                    [&](service::ServiceResult<service::Done> result) { outcome = std::move(result); });
    answer(QStringLiteral("/api/auth/token"), 401, R"({"error":"invalid credentials"})");
    ASSERT_TRUE(outcome && outcome->serviceError());
    EXPECT_FALSE(session->user());
    EXPECT_EQ(fakes.store.writes, 0);
    EXPECT_FALSE(fakes.secrets.lookup(kToken));
}

TEST_F(AccountSessionTest, SignOutForgetsTokenAndUserAndTellsNobody)
{
    storeSignedIn();
    auto session = start();
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com"}})");
    changes->clear();

    session->signOut();
    EXPECT_FALSE(session->user());
    EXPECT_TRUE(storedNothing());
    EXPECT_EQ(changes->count(), 1);

    // Again, while signed out: still empty, no signal, no request.
    session->signOut();
    EXPECT_FALSE(session->user());
    EXPECT_TRUE(storedNothing());
    EXPECT_EQ(changes->count(), 1);
    EXPECT_EQ(fakes.http.requests.size(), 1);
}

// A start-up check answering after the user has signed in or out must not undo that.
TEST_F(AccountSessionTest, StartUpCheckAnsweringAfterTheSessionChangedIsDropped)
{
    {
        SCOPED_TRACE("signed in again while the check was out; the check then fails");
        storeSignedIn();
        auto session = start();
        session->signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"), &caller,
                        [](service::ServiceResult<service::Done>) {});
        answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"bob-token","user":{"email":"bob@example.com"}})");
        EXPECT_FALSE(session->loading());
        failTransport(QStringLiteral("/api/auth/me"));
        ASSERT_TRUE(session->user());
        EXPECT_EQ(session->user()->email, QStringLiteral("bob@example.com"));
        EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("bob-token"));
        EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"bob@example.com"})"));
    }
    {
        SCOPED_TRACE("signed out while the check was out; the check then confirms");
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        session->signOut();
        EXPECT_FALSE(session->loading());
        answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com"}})");
        EXPECT_FALSE(session->user());
        EXPECT_TRUE(storedNothing());
    }
    {
        SCOPED_TRACE("a refused sign-in changes nothing, so the check still counts");
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("wrong"), &caller,
                        [](service::ServiceResult<service::Done>) {});
        answer(QStringLiteral("/api/auth/token"), 401, {});
        EXPECT_TRUE(session->loading());
        answer(QStringLiteral("/api/auth/me"), 401, {});
        EXPECT_FALSE(session->user());
        EXPECT_FALSE(session->loading());
        EXPECT_TRUE(storedNothing());
    }
}

TEST_F(AccountSessionTest, SessionTakesTheAnswerEvenWhenTheCallerHasGone)
{
    auto session = start();
    auto view = std::make_unique<QObject>();
    bool called = false;
    session->registerAccount(QStringLiteral("cy@example.com"), QStringLiteral("password1"), QStringLiteral("Cy"),
                             view.get(), [&](service::ServiceResult<service::Done>) { called = true; });
    view.reset();
    answer(QStringLiteral("/api/register"), 201, R"({"token":"cy-token","user":{"email":"cy@example.com","name":"Cy"}})");
    EXPECT_FALSE(called);
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, QStringLiteral("Cy"));
    EXPECT_EQ(fakes.secrets.lookup(kToken), QStringLiteral("cy-token"));
}

TEST_F(AccountSessionTest, RefusingStoreLeavesTheSessionWorkingInMemory)
{
    fakes.store.refuses = true;
    auto session = start();
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                    [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t","user":{"email":"ann@example.com"}})");
    ASSERT_TRUE(session->user());
    session->signOut();
    EXPECT_FALSE(session->user());
}

} // namespace
} // namespace veltroa::state
