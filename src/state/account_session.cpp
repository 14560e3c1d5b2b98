#include "state/account_session.h"

#include "service/service_client.h"
#include "state/persisted_state.h"

namespace veltroa::state {

namespace {

bool sameUser(const std::optional<service::UserAccount> &a, const std::optional<service::UserAccount> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->email == b->email && a->name == b->name && a->raw == b->raw);
}

} // namespace

AccountSession::AccountSession(service::ServiceClient &service, host::KeyValueStore &store,
                               host::SecretStore &secrets, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_store(store)
    , m_secrets(secrets)
    , m_user(loadStoredUser(store))
    , m_loading(loadToken(secrets).has_value())
{
    confirmStoredToken();
}

void AccountSession::confirmStoredToken()
{
    // Without a token nothing is verified, and whatever user is stored stays.
    if (!m_loading)
        return;
    const quint64 generation = m_generation;
    // Tied to this session: when the frame goes first, the answer changes nothing, stored or not.
    m_service.fetchCurrentUser(this, [this, generation](std::optional<service::UserAccount> user) {
        if (generation != m_generation)
            return;
        if (user) {
            storeUser(m_store, user);
        } else {
            // A refused token and an unreachable service alike: sign in again.
            storeToken(m_secrets, std::nullopt);
            storeUser(m_store, std::nullopt);
        }
        update(std::move(user), false);
    });
}

void AccountSession::signIn(const QString &email, const QString &password, QObject *context, Completion done)
{
    m_service.requestToken(email, password, this,
                           [this, caller = QPointer<QObject>(context), done = std::move(done)](
                               service::ServiceResult<service::TokenResponse> result) {
                               take(std::move(result), caller, done);
                           });
}

void AccountSession::registerAccount(const QString &email, const QString &password,
                                     const std::optional<QString> &name, QObject *context, Completion done)
{
    m_service.registerAccount(email, password, name, this,
                              [this, caller = QPointer<QObject>(context), done = std::move(done)](
                                  service::ServiceResult<service::TokenResponse> result) {
                                  take(std::move(result), caller, done);
                              });
}

void AccountSession::take(service::ServiceResult<service::TokenResponse> result, const QPointer<QObject> &caller,
                          const Completion &done)
{
    if (!result) {
        if (caller)
            done(result.failure());
        return;
    }
    setSession(result.value().token, std::move(result.value().user));
    // Someone reacting to changed() may have taken the caller down.
    if (caller)
        done(service::Done{});
}

void AccountSession::signOut()
{
    setSession(std::nullopt, std::nullopt);
}

void AccountSession::setSession(std::optional<QString> token, std::optional<service::UserAccount> user)
{
    storeToken(m_secrets, token);
    storeUser(m_store, user);
    ++m_generation;
    update(std::move(user), false);
}

void AccountSession::update(std::optional<service::UserAccount> user, bool loading)
{
    if (sameUser(m_user, user) && m_loading == loading)
        return;
    m_user = std::move(user);
    m_loading = loading;
    Q_EMIT changed();
}

} // namespace veltroa::state
