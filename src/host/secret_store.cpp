#include "host/secret_store.h"

#include <libsecret/secret.h>

namespace veltroa::host {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema value = {
        "com.veltroa.app.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Returns whether the call failed; frees the error.
bool failed(GError *error)
{
    if (!error)
        return false;
    g_error_free(error);
    return true;
}

} // namespace

std::optional<QString> MemorySecretStore::lookup(const QString &key)
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::store(const QString &key, const QString &secret)
{
    m_secrets.insert(key, secret);
}

void MemorySecretStore::remove(const QString &key)
{
    m_secrets.remove(key);
}

SystemSecretStore::SystemSecretStore(QString profile)
    : m_profile(profile.toUtf8())
{
}

std::optional<QString> SystemSecretStore::lookup(const QString &key)
{
    if (m_memoryOnly)
        return m_memory.lookup(key);
    GError *error = nullptr;
    const QByteArray name = key.toUtf8();
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "key", name.constData(), "profile",
                                    m_profile.constData(), nullptr);
    if (failed(error)) {
        m_memoryOnly = true;
        return m_memory.lookup(key);
    }
    if (!secret)
        return std::nullopt;
    QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

void SystemSecretStore::store(const QString &key, const QString &secret)
{
    if (!m_memoryOnly) {
        GError *error = nullptr;
        const QByteArray name = key.toUtf8();
        const QByteArray value = secret.toUtf8();
        const QByteArray label = QByteArrayLiteral("Veltroa (") + name + ')';
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(),
                                   nullptr, &error, "key", name.constData(), "profile",
                                    m_profile.constData(), nullptr);
        if (!failed(error))
            return;
        m_memoryOnly = true;
    }
    m_memory.store(key, secret);
}

void SystemSecretStore::remove(const QString &key)
{
    if (!m_memoryOnly) {
        GError *error = nullptr;
        const QByteArray name = key.toUtf8();
        secret_password_clear_sync(schema(), nullptr, &error, "key", name.constData(), "profile",
                                    m_profile.constData(), nullptr);
        if (!failed(error))
            return;
        m_memoryOnly = true;
    }
    m_memory.remove(key);
}

} // namespace veltroa::host
