#pragma once

#include "service/records.h"
#include "service/service_request.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace veltroa::host {
class KeyValueStore;
class SecretStore;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::state {

// Who is signed in. One session lives as long as the frame; every view reaches it through its
// ViewContext. The token goes to the SecretStore and the user record to the KeyValueStore, always
// together. A user counts as signed in exactly while user() holds one.
class AccountSession final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(service::ServiceResult<service::Done>)>;

    // Starts with the stored user and, when a token is stored, confirms it with the service.
    AccountSession(service::ServiceClient &service, host::KeyValueStore &store, host::SecretStore &secrets,
                   QObject *parent = nullptr);

    const std::optional<service::UserAccount> &user() const { return m_user; }
    bool isSignedIn() const { return m_user.has_value(); }
    // True from the start while a stored token is being confirmed.
    bool loading() const { return m_loading; }

    // Asks the service for a token and signs in with it. `done` receives the service's failure
    // unchanged (the session then stays as it was), and runs only while `context` exists; the
    // session itself takes the answer even when the caller has gone.
    void signIn(const QString &email, const QString &password, QObject *context, Completion done);
    // The same with a new account ("register" itself is a keyword); an absent name is left out of
    // the request.
    void registerAccount(const QString &email, const QString &password, const std::optional<QString> &name,
                         QObject *context, Completion done);
    // Forgets the token and the user here; the service is not told.
    void signOut();

Q_SIGNALS:
    // user() or loading() changed.
    void changed();

private:
    void confirmStoredToken();
    void take(service::ServiceResult<service::TokenResponse> result, const QPointer<QObject> &caller,
              const Completion &done);
    void setSession(std::optional<QString> token, std::optional<service::UserAccount> user);
    void update(std::optional<service::UserAccount> user, bool loading);

    service::ServiceClient &m_service;
    host::KeyValueStore &m_store;
    host::SecretStore &m_secrets;
    std::optional<service::UserAccount> m_user;
    bool m_loading = false;
    // Moves on whenever sign-in, registration or sign-out changes the session, so that a start-up
    // check answering afterwards cannot undo the change.
    quint64 m_generation = 0;
};

} // namespace veltroa::state
