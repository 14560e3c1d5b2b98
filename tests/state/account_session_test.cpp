// SPDX-License-Identifier: Apache-2.0
#include "state/account_session.h"

#include "host/http_client.h"
#include "loopback_server.h"
#include "service/service_client.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace veltroa::state {
namespace {

// The tests plant and read state under these keys directly, so they must equal the keys the
// session uses. The token's key belongs to the secret store and the user's to the key-value store.
const QString kToken = QStringLiteral("tarvane:token");
const QString kUser = QStringLiteral("tarvane:user");
const QString kDefaultOrigin = QStringLiteral("https://veltroa.app");

// Secrets that answer a lookup only when told to, as the Secret Service answers some time after
// the first frame.
class DeferredSecretStore final : public host::SecretStore
{
public:
    // Before answer() has been called the request is only queued. Afterwards it goes straight to
    // the memory store, so late lookups are not left waiting.
    void lookup(const QString &key, QObject *context, Answer done) override
    {
        if (known)
            return memory.lookup(key, context, std::move(done));
        waiting.append({context, std::move(done)});
    }
    // Lets a caller tell a secret not looked up yet from one that does not exist, since current()
    // returns nothing in both cases.
    bool isKnown(const QString &) const override { return known; }
    std::optional<host::BoundSecret> current(const QString &key) const override
    {
        return known ? memory.current(key) : std::nullopt;
    }
    // Writing and removing reach the memory store even before the lookup is answered, and neither
    // makes the secrets known.
    void store(const QString &key, const host::BoundSecret &secret) override { memory.store(key, secret); }
    void remove(const QString &key) override { memory.remove(key); }

    void answer()
    {
        // Set before the callbacks run, so that a callback which asks again is answered from
        // memory and not queued once more.
        known = true;
        // The exchange empties the member first, so a callback that touches waiting does not
        // change the list being walked.
        for (const auto &[context, done] : std::exchange(waiting, {})) {
            // The QPointer has turned null if the context was deleted while waiting, and its
            // callback is then skipped. The key asked for is not kept, so each waiter receives the
            // secret stored under kToken.
            if (context)
                done(memory.current(kToken));
        }
    }

    host::MemorySecretStore memory;
    bool known = false;
    QList<std::pair<QPointer<QObject>, Answer>> waiting;
};

// Runs the real session and service client over fake storage, HTTP and time. A test plants stored
// state first, then calls start(), because the session reads that state and sends its check while
// being constructed. Requests stay pending until answer() or failTransport() settles them, which
// lets a test choose the order in which answers arrive.
class AccountSessionTest : public ::testing::Test
{
protected:
    std::unique_ptr<AccountSession> start()
    {
        auto session = std::make_unique<AccountSession>(service, fakes.store, fakes.secrets, fakes.clock);
        // The spy is attached after construction, so it counts only what is signalled from then
        // on. Each start() replaces it, and the counts then belong to the newest session.
        changes = std::make_unique<QSignalSpy>(session.get(), &AccountSession::changed);
        return session;
    }

    // A token issued by the default origin, which the settings name while nothing is stored.
    void storeSignedIn(const char *userJson = R"({"email":"ann@example.com","name":"Ann"})")
    {
        fakes.secrets.store(kToken, {QStringLiteral("stored-token"), kDefaultOrigin});
        fakes.store.values[kUser] = QString::fromUtf8(userJson);
    }

    // Leaves out the origin the token is bound to. Tests that care about the origin compare the
    // whole BoundSecret.
    std::optional<QString> storedToken() const
    {
        const auto token = fakes.secrets.current(kToken);
        return token ? std::optional(token->secret) : std::nullopt;
    }

    // Answers the one unanswered request whose URL ends in `path`.
    void answer(const QString &path, int status, const QByteArray &body)
    {
        const QList<int> pending = fakes.http.pendingMatching(path);
        // With two matches it would be unclear which request is meant, so that is a failure here.
        // The assertion returns from this helper only, not from the test that called it.
        ASSERT_EQ(pending.size(), 1) << path.toStdString();
        fakes.http.respond(pending.first(), status, body);
    }

    // Ends the request without any HTTP status, as opposed to answer(), which always supplies one.
    void failTransport(const QString &path)
    {
        const QList<int> pending = fakes.http.pendingMatching(path);
        ASSERT_EQ(pending.size(), 1) << path.toStdString();
        fakes.http.fail(pending.first(), QStringLiteral("Connection refused"));
    }

    // The two halves of a session live in different stores, and both must be gone. Other stored
    // values, such as the settings, do not count.
    bool storedNothing() { return !fakes.store.values.contains(kUser) && !fakes.secrets.current(kToken); }

    // The order of these three matters: environment refers to the fakes, and service to the fakes
    // and to environment. A session made by start() is a local of the test and therefore goes
    // before all of them.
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
    // A user is shown and the session is loading at the same time: the stored record is displayed
    // while the service is still being asked about it.
    EXPECT_TRUE(session->loading());

    // Nothing but the constructor has run so far, so the check leaves without anyone asking for
    // it.
    ASSERT_EQ(fakes.http.requests.size(), 1);
    const host::HttpRequest &check = fakes.http.requests[0].request;
    EXPECT_EQ(check.method, "GET");
    EXPECT_TRUE(check.url.endsWith(u"/api/auth/me"));
    EXPECT_TRUE(check.headers.contains(
        std::pair(QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer stored-token"))));

    answer(QStringLiteral("/api/auth/me"), 200,
           R"({"user":{"email":"ann@example.com","name":"Ann Lee","plan":"pro"}})");
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, QStringLiteral("Ann Lee"));
    EXPECT_FALSE(session->loading());
    // The new user and the end of loading are announced together, in one signal.
    EXPECT_EQ(changes->count(), 1);
    // Every member the service sent is kept; the token stays.
    EXPECT_EQ(fakes.store.values[kUser],
              QStringLiteral(R"({"email":"ann@example.com","name":"Ann Lee","plan":"pro"})"));
    EXPECT_EQ(storedToken(), QStringLiteral("stored-token"));
}

// Only the service's refusal of the token ends the session; a service that cannot answer now keeps
// it, shows the stored user and asks again later: 30 s, then 60 s, doubling up to 10 min.
TEST_F(AccountSessionTest, FailedCheckKeepsTheSessionAndAsksAgainUntilTheServiceAnswers)
{
    storeSignedIn();
    auto session = start();
    failTransport(QStringLiteral("/api/auth/me"));
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, QStringLiteral("Ann"));
    // Loading ends although nothing was confirmed. The later checks run in the background and the
    // user is not kept waiting for them.
    EXPECT_FALSE(session->loading());
    EXPECT_EQ(storedToken(), QStringLiteral("stored-token"));

    // One millisecond short of 30 s nothing may have left; the next advance of 1 ms completes the
    // delay. The 60 s delay below is probed on both sides in the same way.
    fakes.clock.advance(29'999);
    EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).isEmpty());
    fakes.clock.advance(1);
    // A 503 is an answer, but no verdict on the token. It counts as the second failure in a row,
    // so the next wait is 60 s.
    answer(QStringLiteral("/api/auth/me"), 503, {});
    fakes.clock.advance(59'999);
    EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).isEmpty());
    fakes.clock.advance(1);
    EXPECT_EQ(fakes.http.requests.last().request.headers.last().second, "Bearer stored-token");
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com","name":"Ann Lee"}})");
    EXPECT_EQ(session->user()->name, QStringLiteral("Ann Lee"));
    EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"ann@example.com","name":"Ann Lee"})"));
    // Confirmed: no more checks.
    fakes.clock.advance(3'600'000);
    // The three are the start-up check and two repeats. An hour is well beyond the 10 min limit,
    // so a check still scheduled would have fired.
    EXPECT_EQ(fakes.http.requests.size(), 3);

    using std::chrono::milliseconds;
    // The argument is the number of failures so far, and the delay is 30 s doubled for each one
    // after the first: 3 gives 30 × 4 = 120 s and 5 gives 30 × 16 = 480 s.
    EXPECT_EQ(AccountSession::recheckDelay(3), milliseconds(120'000));
    EXPECT_EQ(AccountSession::recheckDelay(5), milliseconds(480'000));
    // Six failures would give 30 × 32 = 960 s, which the limit cuts to 600 s.
    EXPECT_EQ(AccountSession::recheckDelay(6), milliseconds(600'000));
    // Sixty failures would mean 30,000 ms times 2 to the 59th, more than 64 bits can hold, so the
    // limit has to take effect before the doubling gets that far.
    EXPECT_EQ(AccountSession::recheckDelay(60), milliseconds(600'000));
}

TEST_F(AccountSessionTest, LaterRefusalEndsTheSessionAndSigningInStopsTheChecks)
{
    {
        SCOPED_TRACE("refused at the second check");
        storeSignedIn();
        auto session = start();
        // An error text in the body makes no difference: a 500 keeps the session and schedules
        // another check.
        answer(QStringLiteral("/api/auth/me"), 500, R"({"error":"database down"})");
        ASSERT_TRUE(session->user());
        fakes.clock.advance(30'000);
        // 403 counts as a refusal of the token just as 401 does, also at a repeated check.
        answer(QStringLiteral("/api/auth/me"), 403, {});
        EXPECT_FALSE(session->user());
        EXPECT_TRUE(storedNothing());
        fakes.clock.advance(3'600'000);
        EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).isEmpty());
    }
    {
        SCOPED_TRACE("signed in again while a check was due");
        // The fakes outlive the blocks, so requests of the first block are dropped to keep them
        // out of later matches. The clock simply runs on, since delays count from the moment they
        // are set.
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        // Leaves a repeat due in 30 s, which the sign-in that follows has to cancel.
        failTransport(QStringLiteral("/api/auth/me"));
        session->signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"), &caller,
                        [](service::ServiceResult<service::Done>) {});
        answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"bob-token","user":{"email":"bob@example.com"}})");
        // Had the repeat survived, it would have left within this hour.
        fakes.clock.advance(3'600'000);
        EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).isEmpty());
        EXPECT_EQ(session->user()->email, QStringLiteral("bob@example.com"));
    }
}

TEST_F(AccountSessionTest, WithoutAStoredTokenNothingIsSent)
{
    auto session = start();
    EXPECT_FALSE(session->user());
    // With no token there is nothing to confirm, so the session is settled from the start.
    EXPECT_FALSE(session->loading());

    // A user stored without a token stays as it is, unverified.
    storeSignedIn();
    // Takes back only the token, leaving a stored user on its own.
    fakes.secrets.remove(kToken);
    auto withUser = start();
    ASSERT_TRUE(withUser->user());
    EXPECT_EQ(withUser->user()->email, QStringLiteral("ann@example.com"));
    EXPECT_FALSE(withUser->loading());

    // A token that exists but is empty is treated like a missing one and causes no check.
    fakes.secrets.store(kToken, {QString(), kDefaultOrigin});
    auto emptyToken = start();
    EXPECT_FALSE(emptyToken->loading());
    // Covers all three sessions above, since the list was not cleared between them.
    EXPECT_TRUE(fakes.http.requests.isEmpty());
}

TEST_F(AccountSessionTest, FrameGoneBeforeTheCheckAnswersLeavesTheStoreUntouched)
{
    // Each status would leave a visible trace if the answer were taken: 200 would replace the
    // stored user with another, and 401 would remove both user and token.
    for (const int status : {200, 401}) {
        SCOPED_TRACE(status);
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        // Destroying the session does not withdraw the request: it is still pending, and answer()
        // below relies on finding it. What must not happen is that its answer still has an effect.
        session.reset();
        answer(QStringLiteral("/api/auth/me"), status, R"({"user":{"email":"other@example.com"}})");
        EXPECT_EQ(storedToken(), QStringLiteral("stored-token"));
        EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"ann@example.com","name":"Ann"})"));
    }
}

TEST_F(AccountSessionTest, SignInStoresTokenAndUserAndSignsIn)
{
    auto session = start();
    std::optional<service::ServiceResult<service::Done>> outcome;
    // The password has spaces at both ends to show that it is sent exactly as typed, without
    // trimming.
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral(" secret "), &caller,
                    [&](service::ServiceResult<service::Done> result) { outcome = std::move(result); });
    ASSERT_EQ(fakes.http.requests.size(), 1);
    EXPECT_EQ(fakes.http.requests[0].request.body, R"({"email":"ann@example.com","password":" secret "})");

    // The empty name must survive: the stored record below has to contain it as the service sent
    // it.
    answer(QStringLiteral("/api/auth/token"), 200,
           R"({"token":"new-token","user":{"email":"ann@example.com","name":""}})");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok());
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(storedToken(), QStringLiteral("new-token"));
    EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"ann@example.com","name":""})"));
    // The token lives only with the secrets, never in the key-value store.
    EXPECT_FALSE(fakes.store.values.contains(kToken));
    // Storing the token, storing the user and signing in amount to a single signal.
    EXPECT_EQ(changes->count(), 1);
}

// Half a session is none: an answer without a token or without a user fails, and the session that
// was there stays as it was, token, user and all.
TEST_F(AccountSessionTest, AnswerWithoutTokenOrUserIsAFailureAndChangesNothing)
{
    // The user is absent, null or not an object, or the token is absent, empty or not a string;
    // the last body lacks both. Where one half is usable, it must not be taken alone.
    const char *answers[] = {
        R"({"token":"t2"})",
        R"({"token":"t2","user":null})",
        R"({"token":"t2","user":"bob@example.com"})",
        R"({"user":{"email":"bob@example.com"}})",
        R"({"token":"","user":{"email":"bob@example.com"}})",
        R"({"token":42,"user":{"email":"bob@example.com"}})",
        R"({})",
    };
    storeSignedIn();
    auto session = start();
    // Confirming the stored session first settles the start-up check, so no later change can come
    // from it.
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com","name":"Ann"}})");
    const QString storedUser = fakes.store.values[kUser];
    // Drops the signal of that confirmation. The count at the end therefore covers all 14
    // attempts, seven bodies for each of the two ways in.
    changes->clear();
    for (const bool registering : {false, true}) {
        for (const char *body : answers) {
            SCOPED_TRACE(std::string(registering ? "register " : "sign in ") + body);
            // Made anew for each attempt, so a result left from the previous one cannot pass for
            // this one.
            std::optional<service::ServiceResult<service::Done>> outcome;
            const auto done = [&](service::ServiceResult<service::Done> result) { outcome = std::move(result); };
            if (registering)
                session->registerAccount(QStringLiteral("bob@example.com"), QStringLiteral("password1"), std::nullopt,
                                         &caller, done);
            else
                session->signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"), &caller, done);
            answer(registering ? QStringLiteral("/api/register") : QStringLiteral("/api/auth/token"),
                   registering ? 201 : 200, body);
            ASSERT_TRUE(outcome);
            // The HTTP status says success here, yet the caller gets a malformed answer with a
            // fixed text it can show.
            ASSERT_TRUE(outcome->malformed());
            EXPECT_EQ(outcome->malformed()->message,
                      QStringLiteral("The service answered without a session. Try again."));
            ASSERT_TRUE(session->user());
            EXPECT_EQ(session->user()->email, QStringLiteral("ann@example.com"));
            EXPECT_EQ(fakes.store.values[kUser], storedUser);
            EXPECT_EQ(storedToken(), QStringLiteral("stored-token"));
        }
    }
    EXPECT_EQ(changes->count(), 0);
}

// A 401 here judges the credentials just entered, not the token already held. It must therefore
// not end the running session, whereas a 401 to an account call made with that token does.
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
        // Both ways in are answered with the same refusal, so they must report it and leave the
        // session alone in the same manner.
        answer(registering ? QStringLiteral("/api/register") : QStringLiteral("/api/auth/token"), 401,
               R"({"error":"invalid credentials"})");
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->serviceError());
        EXPECT_EQ(outcome->serviceError()->status, 401);
        // The fake gives only a number and a body. The word after the number is derived from the
        // status code.
        EXPECT_EQ(outcome->serviceError()->message, QString::fromUtf8("401 Unauthorized \u2014 invalid credentials"));
        ASSERT_TRUE(session->user());
        EXPECT_EQ(session->user()->email, QStringLiteral("ann@example.com"));
        EXPECT_EQ(fakes.store.values[kUser], storedUser);
        EXPECT_EQ(storedToken(), QStringLiteral("stored-token"));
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
    // Counting writes catches more than looking at the final content: a value stored and then
    // taken back would show as well.
    EXPECT_EQ(fakes.store.writes, 0);
    EXPECT_FALSE(storedToken());
}

TEST_F(AccountSessionTest, SignOutForgetsTokenAndUserAndTellsNobody)
{
    storeSignedIn();
    auto session = start();
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com"}})");
    // The confirmation has signalled a change of its own, which must not be counted with the
    // sign-out.
    changes->clear();

    session->signOut();
    EXPECT_FALSE(session->user());
    EXPECT_TRUE(storedNothing());
    // Removing the token and the user together gives one signal.
    EXPECT_EQ(changes->count(), 1);

    // Again, while signed out: still empty, no signal, no request.
    session->signOut();
    EXPECT_FALSE(session->user());
    EXPECT_TRUE(storedNothing());
    EXPECT_EQ(changes->count(), 1);
    // This one request is the start-up check. Signing out is purely local and sends nothing to the
    // service.
    EXPECT_EQ(fakes.http.requests.size(), 1);
}

// A start-up check answering after the user has signed in or out must not undo that.
TEST_F(AccountSessionTest, StartUpCheckAnsweringAfterTheSessionChangedIsDropped)
{
    {
        SCOPED_TRACE("signed in again while the check was out; the check then fails");
        storeSignedIn();
        auto session = start();
        // Now two requests are out at once, the check for the stored token and this sign-in, and
        // the sign-in is answered first.
        session->signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"), &caller,
                        [](service::ServiceResult<service::Done>) {});
        answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"bob-token","user":{"email":"bob@example.com"}})");
        // The successful sign-in settles the session by itself, without waiting for the older
        // check.
        EXPECT_FALSE(session->loading());
        // The failure belongs to a check of the replaced token, so it may neither touch the new
        // user nor bring back the old one.
        failTransport(QStringLiteral("/api/auth/me"));
        ASSERT_TRUE(session->user());
        EXPECT_EQ(session->user()->email, QStringLiteral("bob@example.com"));
        EXPECT_EQ(storedToken(), QStringLiteral("bob-token"));
        EXPECT_EQ(fakes.store.values[kUser], QStringLiteral(R"({"email":"bob@example.com"})"));
    }
    {
        SCOPED_TRACE("signed out while the check was out; the check then confirms");
        fakes.http.requests.clear();
        storeSignedIn();
        auto session = start();
        session->signOut();
        // Signing out ends the loading state at once, though the check has not been answered.
        EXPECT_FALSE(session->loading());
        // Taken at face value, this answer would sign the user in again and store the record just
        // removed.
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
        // The refused sign-in left the original session in place, so its check is still awaited.
        EXPECT_TRUE(session->loading());
        // That check is still valid, and its refusal now ends the session as usual.
        answer(QStringLiteral("/api/auth/me"), 401, {});
        EXPECT_FALSE(session->user());
        EXPECT_FALSE(session->loading());
        EXPECT_TRUE(storedNothing());
    }
}

// The new session must not depend on the life of the view that asked for it. Only the view's own
// callback is tied to its context.
TEST_F(AccountSessionTest, SessionTakesTheAnswerEvenWhenTheCallerHasGone)
{
    auto session = start();
    auto view = std::make_unique<QObject>();
    bool called = false;
    session->registerAccount(QStringLiteral("cy@example.com"), QStringLiteral("password1"), QStringLiteral("Cy"),
                             view.get(), [&](service::ServiceResult<service::Done>) { called = true; });
    // Stands for a view closed while the registration is still out.
    view.reset();
    answer(QStringLiteral("/api/register"), 201,
           R"({"token":"cy-token","user":{"email":"cy@example.com","name":"Cy"}})");
    EXPECT_FALSE(called);
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, QStringLiteral("Cy"));
    EXPECT_EQ(storedToken(), QStringLiteral("cy-token"));
}

TEST_F(AccountSessionTest, RefusingStoreLeavesTheSessionWorkingInMemory)
{
    // Only the key-value store refuses here; the secret store goes on working.
    fakes.store.refuses = true;
    auto session = start();
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                    [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t","user":{"email":"ann@example.com"}})");
    // The user comes from the session's own memory, since the store took nothing.
    ASSERT_TRUE(session->user());
    session->signOut();
    EXPECT_FALSE(session->user());
}

// A token goes only to the origin that issued it, whatever the settings say later.
TEST_F(AccountSessionTest, TokenIsNeverSentToAnotherOriginAndAChangedOriginMeansSigningInThere)
{
    const QString local = QStringLiteral("http://localhost:3000");
    // The address is saved with a trailing slash, while the origin bound to the token below has
    // none: the token is bound to the bare origin, not to the text of the setting.
    saveSettings(fakes.store, Json{{"apiBase", "http://localhost:3000/"}});
    auto session = start();
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                    [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"tok-a","user":{"email":"ann@example.com"}})");
    EXPECT_EQ(fakes.secrets.current(kToken), (host::BoundSecret{QStringLiteral("tok-a"), local}));

    // Points the settings at the given address, makes a call that wants the token and returns the
    // authorization header it left with, or an empty array if it had none. The calls stay
    // unanswered, as only what was sent matters here.
    const auto authorization = [&](const char *apiBase) {
        saveSettings(fakes.store, Json{{"apiBase", apiBase}});
        service.fetchWatchlist(&caller, [](auto) {});
        const host::HttpRequest &sent = fakes.http.requests.last().request;
        // Shows that the call really went to the new address, so a missing header is not due to a
        // request that stayed with the old one.
        EXPECT_TRUE(sent.url.startsWith(QString::fromUtf8(apiBase))) << sent.url.toStdString();
        for (const auto &[name, value] : sent.headers) {
            if (name == "authorization")
                return value;
        }
        return QByteArray();
    };
    // Another origin: the default one (as after the settings were lost), another port or scheme.
    EXPECT_EQ(authorization("https://veltroa.app"), QByteArray());
    // This address differs from the issuing origin in the port alone and the next in the scheme
    // alone. Either difference is enough to hold the token back.
    EXPECT_EQ(authorization("http://localhost:3001"), QByteArray());
    EXPECT_EQ(authorization("https://localhost:3000"), QByteArray());
    // Letter case in scheme and host and a trailing slash do not make another origin, so here the
    // token is sent.
    EXPECT_EQ(authorization("HTTP://LOCALHOST:3000/"), "Bearer tok-a");

    // A start with another origin configured: signed out there, nothing sent, nothing removed.
    saveSettings(fakes.store, Json{{"apiBase", "https://veltroa.app"}});
    fakes.http.requests.clear();
    auto restarted = start();
    // The record is still stored but not shown, because the token beside it belongs to another
    // origin.
    EXPECT_FALSE(restarted->user());
    EXPECT_FALSE(restarted->loading());
    EXPECT_TRUE(fakes.http.requests.isEmpty());
    // Keeping both the token and the user means that going back to the old address finds the
    // session again.
    EXPECT_EQ(storedToken(), QStringLiteral("tok-a"));
    EXPECT_TRUE(fakes.store.values.contains(kUser));
    // The same with a store that cannot be read at all, whose settings fall back to the default.
    saveSettings(fakes.store, Json{{"apiBase", "http://localhost:3000"}});
    // Set after the settings were written. The store then names the issuing origin but cannot be
    // read, so the token must be held back all the same.
    fakes.store.refuses = true;
    auto withoutStore = start();
    EXPECT_FALSE(withoutStore->user());
    EXPECT_TRUE(fakes.http.requests.isEmpty());
    EXPECT_EQ(storedToken(), QStringLiteral("tok-a"));
    withoutStore.reset();
    // The store must accept writes again before the settings are saved on the next line, or the
    // address would not change.
    fakes.store.refuses = false;
    saveSettings(fakes.store, Json{{"apiBase", "https://veltroa.app"}});

    // Signing in there binds the new token to that origin, in place of the old one.
    restarted->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                      [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"tok-b","user":{"email":"ann@example.com"}})");
    // There is one entry for the token, so the new one replaces the token of the other origin and
    // is bound to where it was issued.
    EXPECT_EQ(fakes.secrets.current(kToken), (host::BoundSecret{QStringLiteral("tok-b"), kDefaultOrigin}));
    EXPECT_EQ(authorization("https://veltroa.app/"), "Bearer tok-b");
}

// The Secret Service answers after the first frame: the stored user shows at once, and what
// needs the token waits for it rather than leaving without it.
TEST_F(AccountSessionTest, StoredUserShowsAtOnceAndAuthenticatedCallsWaitForTheTokenLookup)
{
    // The fixture's environment and service are tied to its own secret store, so this case builds
    // a second set around the deferred one. The HTTP fake is shared, and so are the helpers that
    // answer its requests.
    DeferredSecretStore secrets;
    secrets.memory.store(kToken, {QStringLiteral("stored-token"), kDefaultOrigin});
    fakes.store.values[kUser] = QStringLiteral(R"({"email":"ann@example.com"})");
    StoredRequestEnvironment slowEnvironment(fakes.store, secrets);
    service::ServiceClient slowService(fakes.http, slowEnvironment);
    AccountSession session(slowService, fakes.store, secrets, fakes.clock);
    ASSERT_TRUE(session.user());
    // The session counts as loading from the moment it waits for the lookup, before any check has
    // been sent.
    EXPECT_TRUE(session.loading());
    // Needs the token, so it is held back until the lookup is answered. The quote on the next line
    // does not and leaves at once.
    slowService.fetchHoldings(&caller, [](auto) {});
    slowService.fetchQuote(QStringLiteral("AAPL"), &caller, [](auto) {});
    ASSERT_EQ(fakes.http.requests.size(), 1) << "only the quote, which needs no token, has left";

    secrets.answer();
    // The quote is joined by the start-up check and the holdings call. The loop looks at both
    // newcomers without assuming which of them left first.
    ASSERT_EQ(fakes.http.requests.size(), 3);
    for (const int i : {1, 2}) {
        const host::HttpRequest &sent = fakes.http.requests[i].request;
        EXPECT_TRUE(sent.headers.contains(
            std::pair(QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer stored-token"))))
            << sent.url.toStdString();
    }
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com"}})");
    EXPECT_FALSE(session.loading());
}

// A refusal of any account call made with the session's token ends the session as signing out does,
// before the caller hears of it; other failures, and refusals of calls that need no token, do not.
TEST_F(AccountSessionTest, RefusedAccountCallWithTheCurrentTokenEndsTheSession)
{
    using Call = std::function<void(service::ServiceClient &, QObject *, std::function<void()>)>;
    // Wraps a plain callback so that it fits any of the calls below, whatever their result type:
    // the inner lambda is generic, requires a failure and then reports that it was heard.
    const auto failing = [](std::function<void()> heard) {
        return [heard = std::move(heard)](const auto &result) {
            EXPECT_FALSE(result.ok());
            heard();
        };
    };
    // The path is what the URL must end in for answer() to find the request, which is why the two
    // removals include their query.
    const struct
    {
        const char *what;
        Call call;
        QString path;
    } calls[] = {
        {"watchlist", [&](auto &s, auto *c, auto h) { s.fetchWatchlist(c, failing(h)); },
         QStringLiteral("/api/watchlist/items")},
        {"watchlist add", [&](auto &s, auto *c, auto h) { s.addWatchlistItem(QStringLiteral("MSFT"), c, failing(h)); },
         QStringLiteral("/api/watchlist/items")},
        {"watchlist remove",
         [&](auto &s, auto *c, auto h) { s.removeWatchlistItem(QStringLiteral("MSFT"), c, failing(h)); },
         QStringLiteral("/api/watchlist/items?symbol=MSFT")},
        {"holdings", [&](auto &s, auto *c, auto h) { s.fetchHoldings(c, failing(h)); },
         QStringLiteral("/api/portfolio/holdings")},
        {"holding add",
         [&](auto &s, auto *c, auto h) {
             s.addHolding(service::NewHolding{QStringLiteral("MSFT"), 1, 2, {}, {}}, c, failing(h));
         },
         QStringLiteral("/api/portfolio/holdings")},
        {"holding remove", [&](auto &s, auto *c, auto h) { s.removeHolding(QStringLiteral("7"), c, failing(h)); },
         QStringLiteral("/api/portfolio/holdings?id=7")},
    };
    // Only these two of the four refusals concern the token. A missing item or a failing server
    // says nothing about it.
    const struct
    {
        int status;
        bool ends;
    } statuses[] = {{401, true}, {403, true}, {404, false}, {500, false}};
    // Six calls with four statuses make 24 rounds, each with a session of its own.
    for (const auto &call : calls) {
        for (const auto &status : statuses) {
            SCOPED_TRACE(std::string(call.what) + " " + std::to_string(status.status));
            fakes.http.requests.clear();
            // Planted again in each round, because a round that ended the session has emptied both
            // stores.
            storeSignedIn();
            auto session = start();
            answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com"}})");
            changes->clear();
            // What the session looked like when the caller heard of the failure.
            std::optional<bool> signedInWhenHeard;
            // The state is read inside the callback, so this captures the order of events: by the
            // time a caller learns of the refusal, the session must already be over.
            call.call(service, &caller, [&] { signedInWhenHeard = session->isSignedIn(); });
            answer(call.path, status.status, R"({"error":"session expired"})");
            // Tests whether the optional holds a value, that is, whether the callback ran at all.
            // The value itself is compared on the next line.
            ASSERT_TRUE(signedInWhenHeard);
            EXPECT_EQ(*signedInWhenHeard, !status.ends);
            EXPECT_EQ(session->isSignedIn(), !status.ends);
            // Separates a session ended by the service from one that goes on. It must stay false
            // after 404 and 500.
            EXPECT_EQ(session->endedByRefusal(), status.ends);
            EXPECT_EQ(storedNothing(), status.ends);
            // The whole end, with user, token and flag, is announced by one signal, and a failure
            // that ends nothing is not announced.
            EXPECT_EQ(changes->count(), status.ends ? 1 : 0);
        }
    }

    // A refusal of a call that carries no token (market data) is no verdict on the session.
    storeSignedIn();
    auto session = start();
    answer(QStringLiteral("/api/auth/me"), 200, R"({"user":{"email":"ann@example.com"}})");
    service.fetchQuote(QStringLiteral("AAPL"), &caller, [](auto) {});
    answer(QStringLiteral("/api/quote/AAPL"), 401, {});
    EXPECT_TRUE(session->isSignedIn());
    EXPECT_FALSE(session->endedByRefusal());
}

// The end is remembered until the user signs in again, signs out or dismisses it; a start-up check
// refused for a user who was shown signed in counts as an end too.
TEST_F(AccountSessionTest, EndedSessionIsRememberedUntilSigningInOrDismissing)
{
    storeSignedIn();
    auto session = start();
    answer(QStringLiteral("/api/auth/me"), 401, R"({"error":"invalid token"})");
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(session->loading());
    EXPECT_TRUE(storedNothing());
    EXPECT_TRUE(session->endedByRefusal());
    // A refusal is final. No repeated check may follow, unlike after a failure that leaves the
    // question open.
    fakes.clock.advance(3'600'000);
    EXPECT_TRUE(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).isEmpty());

    changes->clear();
    // Clears the mark without a sign-in. It signals the change although the user was already gone.
    session->dismissEnded();
    EXPECT_FALSE(session->endedByRefusal());
    EXPECT_EQ(changes->count(), 1);

    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                    [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t2","user":{"email":"ann@example.com"}})");
    // Produces a second end, this time through an account call and not the start-up check, to show
    // that signing in clears the mark as well.
    service.fetchHoldings(&caller, [](auto) {});
    answer(QStringLiteral("/api/portfolio/holdings"), 401, {});
    EXPECT_TRUE(session->endedByRefusal());
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                    [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"t3","user":{"email":"ann@example.com"}})");
    EXPECT_TRUE(session->isSignedIn());
    EXPECT_FALSE(session->endedByRefusal());

    // A token being confirmed for nobody shown: refused, it goes quietly.
    session.reset();
    fakes.http.requests.clear();
    // Leaves a token with no user beside it, so a check is sent although nobody is shown as signed
    // in.
    fakes.secrets.store(kToken, {QStringLiteral("stored-token"), kDefaultOrigin});
    fakes.store.values.remove(kUser);
    auto withoutUser = start();
    answer(QStringLiteral("/api/auth/me"), 401, {});
    EXPECT_TRUE(storedNothing());
    // Nobody was shown as signed in, so there is no end to report, even though the token was
    // removed.
    EXPECT_FALSE(withoutUser->endedByRefusal());
}

// A late refusal of a token the session no longer holds must not end the session that replaced it.
TEST_F(AccountSessionTest, RefusalOfAnOlderTokenLeavesTheNewSessionAlone)
{
    auto session = start();
    // Signs in and lets the service answer at once with the given token and user, so that each use
    // replaces the session.
    const auto signIn = [&](const char *answerBody) {
        session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                        [](service::ServiceResult<service::Done>) {});
        answer(QStringLiteral("/api/auth/token"), 200, answerBody);
    };
    signIn(R"({"token":"first","user":{"email":"ann@example.com"}})");
    // This call and the next leave with the first token and stay pending while the session changes
    // beneath them.
    service.fetchHoldings(&caller, [](auto) {});
    service.fetchWatchlist(&caller, [](auto) {});
    // Made while signed out: it leaves without a token.
    session->signOut();
    service.addWatchlistItem(QStringLiteral("MSFT"), &caller, [](auto) {});
    // From here on three old calls are pending: two with the first token and one with none.
    signIn(R"({"token":"second","user":{"email":"bob@example.com"}})");
    changes->clear();

    answer(QStringLiteral("/api/portfolio/holdings"), 401, {});
    // Two requests share this path, so answer(), which insists on exactly one, cannot be used.
    // They are listed in the order they were sent: the first carries the old token, the second
    // none.
    const QList<int> watchlist = fakes.http.pendingMatching(QStringLiteral("/api/watchlist/items"));
    ASSERT_EQ(watchlist.size(), 2);
    fakes.http.respond(watchlist[0], 403, {});
    // The call without a token was made while nobody was signed in, so its refusal does not
    // concern the session that started later.
    fakes.http.respond(watchlist[1], 401, {});
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->email, QStringLiteral("bob@example.com"));
    EXPECT_EQ(storedToken(), QStringLiteral("second"));
    EXPECT_FALSE(session->endedByRefusal());
    EXPECT_EQ(changes->count(), 0);

    // The new token refused: now it ends.
    service.fetchHoldings(&caller, [](auto) {});
    // The same path and status as the harmless refusal above. What differs is that this call
    // carried the token the session holds now.
    answer(QStringLiteral("/api/portfolio/holdings"), 401, {});
    EXPECT_FALSE(session->user());
    EXPECT_TRUE(session->endedByRefusal());
}

// Signed in, with the settings since pointed at an origin that did not issue the token: the calls
// leave without it and are refused. The session is over here; the token stays for its own origin.
TEST_F(AccountSessionTest, RefusalOfACallThatCouldCarryNoTokenSignsOutHereOnly)
{
    auto session = start();
    session->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw"), &caller,
                    [](service::ServiceResult<service::Done>) {});
    answer(QStringLiteral("/api/auth/token"), 200, R"({"token":"tok","user":{"email":"ann@example.com"}})");
    // Changed behind a running session, which keeps its user. Only the next request shows that the
    // token does not belong to the new address.
    saveSettings(fakes.store, Json{{"apiBase", "http://localhost:3000"}});
    service.fetchWatchlist(&caller, [](auto) {});
    // This call also left without a token, but it was made while signed in, so here the refusal
    // does end the session.
    answer(QStringLiteral("/api/watchlist/items"), 401, R"({"error":"missing bearer token"})");
    EXPECT_FALSE(session->user());
    EXPECT_TRUE(session->endedByRefusal());
    // After other refusals the token is removed. Here the service that refused was never given it,
    // so it says nothing about the token's worth at its own origin.
    EXPECT_EQ(fakes.secrets.current(kToken), (host::BoundSecret{QStringLiteral("tok"), kDefaultOrigin}));
}

// The start-up check over real HTTP: what a bad network or a service having a bad day gives keeps
// the session; only a refusal of the token ends it.
TEST(AccountSessionStartUpCheck, OnlyARefusalByTheServiceEndsTheSession)
{
    using test::LoopbackServer;
    // Each row gives the raw bytes the server writes and whether user and token must still be
    // there afterwards. A 200 that names no user belongs to the kept ones: it confirms nothing,
    // but it is no refusal either.
    const struct
    {
        const char *what;
        QByteArray answer;
        bool kept;
    } cases[] = {
        {"503", LoopbackServer::answer(503, "Service Unavailable", R"({"error":"maintenance"})"), true},
        {"connection closed without an answer", QByteArray(), true},
        {"redirect to an origin that is not allowed",
         "HTTP/1.1 302 Found\r\nLocation: https://elsewhere.example/api/auth/me\r\nContent-Length: 0\r\n\r\n", true},
        {"answer without a user", LoopbackServer::answer(200, "OK", R"({"user":null})"), true},
        {"401", LoopbackServer::answer(401, "Unauthorized", R"({"error":"invalid token"})"), false},
        {"403", LoopbackServer::answer(403, "Forbidden", {}), false},
    };
    // Server, stores and clock are made anew for each row, so a session ended in one leaves
    // nothing behind for the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server;
        // Refers to the current row without copying. That holds because the server is destroyed at
        // the end of the same round.
        server.handler = [&](const LoopbackServer::Request &) { return c.answer; };
        // Lists the loopback server alone, which is what makes the redirect in the third row lead
        // to an origin that is not allowed.
        host::NetworkHttpClient http(host::HttpAllowList({server.origin()}));
        test::MemoryStore store;
        host::MemorySecretStore secrets;
        // This clock is not advanced, so no repeated check is triggered and the outcome rests on
        // the first one.
        test::ManualClock clock;
        // The settings and the token must name the same origin. If they differed, the session
        // would start signed out and no check would be sent.
        saveSettings(store, Json{{"apiBase", service::toUtf8String(server.origin())}});
        storeToken(secrets, QStringLiteral("tok"), server.origin());
        store.values[kUser] = QStringLiteral(R"({"email":"ann@example.com"})");
        StoredRequestEnvironment environment(store, secrets);
        service::ServiceClient client(http, environment);

        // Declared last, so it is destroyed before the client, stores and clock it refers to.
        AccountSession session(client, store, secrets, clock);
        // With a real connection the answer arrives through the event loop. The end of loading
        // marks the outcome in the kept rows and the ended ones alike.
        ASSERT_TRUE(test::waitUntil([&] { return !session.loading(); }, 10000));
        // Qt sends a GET once more when the connection closes without an answer.
        ASSERT_FALSE(server.requests.isEmpty());
        for (const LoopbackServer::Request &request : server.requests)
            EXPECT_EQ(request.header("authorization"), "Bearer tok");
        // User shown, token and stored record stand or fall together. A mix of them would be half
        // a session.
        EXPECT_EQ(session.user().has_value(), c.kept);
        EXPECT_EQ(secrets.current(kToken).has_value(), c.kept);
        EXPECT_EQ(store.values.contains(kUser), c.kept);
    }
}

} // namespace
} // namespace veltroa::state
