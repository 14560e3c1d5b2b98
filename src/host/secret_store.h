// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace veltroa::host {

// A secret and the origin ("https://host", "http://host:port") it belongs to. A secret stored
// without an origin belongs to none.
struct BoundSecret
{
    QString secret;
    QString origin;

    bool operator==(const BoundSecret &) const = default;
};

// Where secrets (the bearer token) live. Nothing here waits on the calling thread, and nothing
// fails towards the caller.
class SecretStore
{
public:
    using Answer = std::function<void(std::optional<BoundSecret>)>;

    virtual ~SecretStore() = default;
    // Answers with what is stored under `key`: at once when the answer is at hand (this store
    // has looked the key up or written it before), otherwise later on the calling thread, and
    // only while `context` exists.
    virtual void lookup(const QString &key, QObject *context, Answer done) = 0;
    // Whether lookup() would answer at once.
    virtual bool isKnown(const QString &key) const = 0;
    // What is known now, without waiting: nothing when nothing is stored or not known yet.
    virtual std::optional<BoundSecret> current(const QString &key) const = 0;
    // Both count for every later lookup at once; they reach the storage in the order made.
    virtual void store(const QString &key, const BoundSecret &secret) = 0;
    virtual void remove(const QString &key) = 0;
};

// Holds secrets for this run only; nothing is written anywhere.
class MemorySecretStore final : public SecretStore
{
public:
    void lookup(const QString &key, QObject *context, Answer done) override;
    bool isKnown(const QString &) const override { return true; }
    std::optional<BoundSecret> current(const QString &key) const override;
    void store(const QString &key, const BoundSecret &secret) override;
    void remove(const QString &key) override;

private:
    QHash<QString, BoundSecret> m_secrets;
};

// The freedesktop Secret Service through libsecret, each secret stored with its origin.
// Every call to the service runs on a worker thread of this store, one after the other in the
// order made, so the main thread never waits for D-Bus or for an unlock prompt. What this store
// has looked up or written is kept in memory and written through: this process is the only
// writer of its profile's secrets. When no Secret Service answers, secrets live in memory for
// the rest of the run and are never written to a plain file.
// Secrets belong to a profile (the folder of the key-value store), so a scratch or demo profile
// never reads or removes the token of the user's real one.
class SystemSecretStore final : public SecretStore
{
public:
    // Held: calls queue up until release(), so that start-up is not shared with the Secret
    // Service's libraries and threads.
    enum class Start { Now, Held };
    explicit SystemSecretStore(QString profile, Start start = Start::Now);
    // Lets writes still queued reach the Secret Service (waiting a few seconds at most).
    ~SystemSecretStore() override;
    SystemSecretStore(const SystemSecretStore &) = delete;
    SystemSecretStore &operator=(const SystemSecretStore &) = delete;

    void lookup(const QString &key, QObject *context, Answer done) override;
    bool isKnown(const QString &key) const override { return m_known.contains(key); }
    std::optional<BoundSecret> current(const QString &key) const override;
    void store(const QString &key, const BoundSecret &secret) override;
    void remove(const QString &key) override;

    void release();
    // True once the Secret Service has failed to answer.
    bool usesMemory() const;

private:
    struct Worker;
    struct Waiter
    {
        QPointer<QObject> context;
        Answer done;
    };

    void answered(const QString &key, std::optional<BoundSecret> found);

    QByteArray m_profile;
    std::shared_ptr<Worker> m_worker;
    // Receives the worker's answers on the main thread; goes first, with its queued answers.
    std::unique_ptr<QObject> m_receiver;
    QHash<QString, std::optional<BoundSecret>> m_known;
    QHash<QString, QList<Waiter>> m_waiting;
};

} // namespace veltroa::host
