#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace veltroa::host {

// Where secrets (the bearer token) live. Never fails towards its callers.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> lookup(const QString &key) = 0;
    virtual void store(const QString &key, const QString &secret) = 0;
    virtual void remove(const QString &key) = 0;
};

// Holds secrets for this run only; nothing is written anywhere.
class MemorySecretStore final : public SecretStore
{
public:
    std::optional<QString> lookup(const QString &key) override;
    void store(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;

private:
    QHash<QString, QString> m_secrets;
};

// The freedesktop Secret Service through libsecret. When no Secret Service answers, it falls
// back to memory for the rest of the run, so a secret is never written to a plain file.
// Secrets belong to a profile (the folder of the key-value store), so a scratch or demo profile
// never reads or removes the token of the user's real one.
class SystemSecretStore final : public SecretStore
{
public:
    explicit SystemSecretStore(QString profile);

    std::optional<QString> lookup(const QString &key) override;
    void store(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;

    bool usesMemory() const { return m_memoryOnly; }

private:
    QByteArray m_profile;
    bool m_memoryOnly = false;
    MemorySecretStore m_memory;
};

} // namespace veltroa::host
