// SPDX-License-Identifier: Apache-2.0
#include "state/account_session.h"

#include "host/clock.h"
#include "host/secret_store.h"
#include "service/service_client.h"
#include "state/persisted_state.h"

#include <algorithm>

namespace veltroa::state {

namespace {

bool sameUser(const std::optional<service::UserAccount> &a, const std::optional<service::UserAccount> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->email == b->email && a->name == b->name && a->raw == b->raw);
}

bool isRefusal(const service::ServiceResult<service::UserAccount> &result)
{
    const auto *error = result.serviceError();
    return error && (error->status == 401 || error->status == 403);
}

} // namespace

AccountSession::AccountSession(service::ServiceClient &service, host::KeyValueStore &store, host::SecretStore &secrets,
                               host::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_store(store)
    , m_secrets(secrets)
    , m_clock(clock)
    , m_user(loadStoredUser(store))
    // Token and user are stored together: with a stored user, a token is most likely there to
    // confirm. The lookup settles it.
    , m_loading(m_user.has_value())
{
    m_service.onRefusal(this, [this](const QString &token) { refused(token); });
    loadToken(m_secrets, this,
              m_sessionLatest.bind([this](std::optional<host::BoundSecret> token) { tokenFound(token); }));
}

std::chrono::milliseconds AccountSession::recheckDelay(int failures)
{
    using namespace std::chrono_literals;
    const int doublings = std::clamp(failures - 1, 0, 5);
    return std::min<std::chrono::milliseconds>(30s * (1 << doublings), 10min);
}

void AccountSession::tokenFound(const std::optional<host::BoundSecret> &token)
{
    // Without a token nothing is verified, and whatever user is stored stays.
    if (!token)
        return update(m_user, false);
    // Issued by another origin than the one configured now (or kept without one): it is not
    // sent here, and it stays for its own origin.
    if (token->origin.isEmpty() || token->origin != serviceOrigin(m_store))
        return update(std::nullopt, false);
    update(m_user, true);
    confirm(token->origin);
}

void AccountSession::confirm(const QString &origin)
{
    // Tied to this session: when the frame goes first, the answer changes nothing, stored or not.
    m_service.confirmCurrentUser(
        this, m_sessionLatest.bind([this, origin](service::ServiceResult<service::UserAccount> result) {
            confirmed(std::move(result), origin);
        }));
}

void AccountSession::confirmed(service::ServiceResult<service::UserAccount> result, const QString &origin)
{
    if (result) {
        m_failedChecks = 0;
        storeUser(m_store, result.value());
        return update(std::move(result.value()), false);
    }
    if (isRefusal(result)) {
        // The service no longer takes the token: sign in again.
        storeToken(m_secrets, std::nullopt, {});
        storeUser(m_store, std::nullopt);
        return update(std::nullopt, false);
    }
    // The service could not answer: the stored session stands until it can.
    update(m_user, false);
    host::singleShot(m_clock, recheckDelay(++m_failedChecks), this, m_sessionLatest.bind([this, origin] {
        // The origin changed meanwhile: the token is not sent to the new one.
        if (origin != serviceOrigin(m_store))
            return update(std::nullopt, false);
        confirm(origin);
    }));
}

void AccountSession::signIn(const QString &email, const QString &password, QObject *context, Completion done)
{
    // The origin the request goes to, read as the request reads it: the token is bound to it.
    m_service.requestToken(email, password, this,
                           [this, origin = serviceOrigin(m_store), caller = QPointer<QObject>(context),
                            done = std::move(done)](service::ServiceResult<service::TokenResponse> result) {
                               take(std::move(result), origin, caller, done);
                           });
}

void AccountSession::registerAccount(const QString &email, const QString &password, const std::optional<QString> &name,
                                     QObject *context, Completion done)
{
    m_service.registerAccount(email, password, name, this,
                              [this, origin = serviceOrigin(m_store), caller = QPointer<QObject>(context),
                               done = std::move(done)](service::ServiceResult<service::TokenResponse> result) {
                                  take(std::move(result), origin, caller, done);
                              });
}

void AccountSession::take(service::ServiceResult<service::TokenResponse> result, const QString &origin,
                          const QPointer<QObject> &caller, const Completion &done)
{
    if (!result) {
        if (caller)
            done(result.failure());
        return;
    }
    // Half a session (a user whose calls would all be refused, or a token for nobody) is none.
    if (result.value().token.isEmpty() || !result.value().user) {
        if (caller)
            done(noSessionAnswer());
        return;
    }
    setSession(result.value().token, std::move(result.value().user), origin);
    // Someone reacting to changed() may have taken the caller down.
    if (caller)
        done(service::Done{});
}

void AccountSession::signOut()
{
    setSession(std::nullopt, std::nullopt, {});
}

service::MalformedAnswer AccountSession::noSessionAnswer()
{
    return {QStringLiteral("The service answered without a session. Try again.")};
}

void AccountSession::dismissEnded()
{
    update(m_user, m_loading, false);
}

void AccountSession::refused(const QString &token)
{
    const std::optional<QString> current = currentToken(m_store, m_secrets);
    const bool signedIn = m_user.has_value();
    if (!token.isEmpty() && token == current) {
        // The service no longer takes the token: the session is over, as after signing out.
        setSession(std::nullopt, std::nullopt, {}, signedIn || m_endedByRefusal);
        return;
    }
    // Signed in, yet the request went without a token: the origin configured now did not issue
    // the one there is. Signed out here; the token stays for its own origin, as at start.
    if (token.isEmpty() && signedIn && !current) {
        m_sessionLatest.next();
        m_failedChecks = 0;
        update(std::nullopt, false, true);
    }
    // Anything else is the refusal of a token that is no longer the session's: a request made
    // before signing in again, or before signing out.
}

void AccountSession::setSession(std::optional<QString> token, std::optional<service::UserAccount> user,
                                const QString &origin, bool ended)
{
    storeToken(m_secrets, token, origin);
    storeUser(m_store, user);
    m_sessionLatest.next();
    m_failedChecks = 0;
    update(std::move(user), false, ended);
}

void AccountSession::update(std::optional<service::UserAccount> user, bool loading)
{
    update(std::move(user), loading, m_endedByRefusal);
}

void AccountSession::update(std::optional<service::UserAccount> user, bool loading, bool ended)
{
    if (sameUser(m_user, user) && m_loading == loading && m_endedByRefusal == ended)
        return;
    m_user = std::move(user);
    m_loading = loading;
    m_endedByRefusal = ended;
    Q_EMIT changed();
}

} // namespace veltroa::state
