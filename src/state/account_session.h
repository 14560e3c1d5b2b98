// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "service/records.h"
#include "service/service_request.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace veltroa::host {
class Clock;
class KeyValueStore;
class SecretStore;
struct BoundSecret;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::state {

// Who is signed in. One session lives as long as the frame; every view reaches it through its
// ViewContext. The token goes to the SecretStore, bound to the origin that issued it, and the
// user record to the KeyValueStore, always together. A user counts as signed in exactly while
// user() holds one.
//
// At start the stored user shows at once, while the token is looked up without waiting; then a
// token issued by the origin now configured is confirmed with the service. Only a refusal (401
// or 403) ends the session. Any other failure (no connection, a 5xx, a malformed answer) keeps
// the token and the stored user and checks again after recheckDelay(), until the service answers.
// A token issued by another origin is neither sent nor removed: the session is signed out here,
// and signing in again here replaces it.
//
// Sign-in and registration count only when the answer holds both a token and a user. Later, a
// refusal (401 or 403) of any authenticated request that carried the current token ends the
// session as signing out does, and endedByRefusal() says so until the user signs in again or
// dismisses it. A refusal of an older token (the user has signed in again since) changes nothing.
class AccountSession final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(service::ServiceResult<service::Done>)>;

    AccountSession(service::ServiceClient &service, host::KeyValueStore &store, host::SecretStore &secrets,
                   host::Clock &clock, QObject *parent = nullptr);

    const std::optional<service::UserAccount> &user() const { return m_user; }
    bool isSignedIn() const { return m_user.has_value(); }
    // True from the start while a stored token is being looked up and confirmed, until the first
    // answer of the service (later checks run quietly).
    bool loading() const { return m_loading; }
    // True once the service has refused the token of a signed-in session (which then signed out
    // here), until the next sign-in, registration or sign-out, or dismissEnded().
    bool endedByRefusal() const { return m_endedByRefusal; }
    void dismissEnded();

    // The wait before the next check after `failures` failed checks in a row: 30 s, doubling up
    // to 10 min.
    static std::chrono::milliseconds recheckDelay(int failures);

    // Asks the service for a token and signs in with it. `done` receives the service's failure
    // unchanged, or noSessionAnswer() for an answer without a token or a user (the session then
    // stays as it was), and runs only while `context` exists; the session itself takes the answer
    // even when the caller has gone.
    void signIn(const QString &email, const QString &password, QObject *context, Completion done);
    // The same with a new account ("register" itself is a keyword); an absent name is left out of
    // the request.
    void registerAccount(const QString &email, const QString &password, const std::optional<QString> &name,
                         QObject *context, Completion done);
    // Forgets the token and the user here; the service is not told.
    void signOut();

    // What sign-in and registration fail with when the service answers without a session.
    static service::MalformedAnswer noSessionAnswer();

Q_SIGNALS:
    // user(), loading() or endedByRefusal() changed.
    void changed();

private:
    void tokenFound(const std::optional<host::BoundSecret> &token);
    void confirm(const QString &origin);
    void confirmed(service::ServiceResult<service::UserAccount> result, const QString &origin);
    void take(service::ServiceResult<service::TokenResponse> result, const QString &origin,
              const QPointer<QObject> &caller, const Completion &done);
    void refused(const QString &token);
    void setSession(std::optional<QString> token, std::optional<service::UserAccount> user, const QString &origin,
                    bool ended = false);
    void update(std::optional<service::UserAccount> user, bool loading);
    void update(std::optional<service::UserAccount> user, bool loading, bool ended);

    service::ServiceClient &m_service;
    host::KeyValueStore &m_store;
    host::SecretStore &m_secrets;
    host::Clock &m_clock;
    std::optional<service::UserAccount> m_user;
    bool m_loading = false;
    bool m_endedByRefusal = false;
    int m_failedChecks = 0;
    // A new round whenever sign-in, registration or sign-out changes the session, so that a token
    // lookup or a check answering afterwards cannot undo the change.
    host::Latest m_sessionLatest;
};

} // namespace veltroa::state
