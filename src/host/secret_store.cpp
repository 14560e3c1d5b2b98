// SPDX-License-Identifier: Apache-2.0
#include "host/secret_store.h"

#include "host/pool.h"

#include <QMetaObject>
#include <QObject>

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace veltroa::host {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema value = {
        "com.veltroa.app.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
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

// How long the store's end waits for queued writes before it leaves them to the worker alone.
constexpr std::chrono::seconds kFinishWritesWait{5};

} // namespace

void MemorySecretStore::lookup(const QString &key, QObject *, Answer done)
{
    done(current(key));
}

std::optional<BoundSecret> MemorySecretStore::current(const QString &key) const
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::store(const QString &key, const BoundSecret &secret)
{
    m_secrets.insert(key, secret);
}

void MemorySecretStore::remove(const QString &key)
{
    m_secrets.remove(key);
}

// The thread that talks to the Secret Service, and its queue. Shared with the thread itself, so
// that a thread left behind at the end (a service that never answers) still has what it uses.
struct SystemSecretStore::Worker
{
    struct Job
    {
        bool isLookup = false;
        std::function<void()> run;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finishedChanged;
    std::deque<Job> jobs;
    bool stopping = false;
    // While held, queued calls wait: the Secret Service's libraries stay out of start-up.
    bool held = false;
    bool finished = false;
    // Set at the store's end: from then on nothing is posted back.
    bool abandoned = false;
    QObject *receiver = nullptr;
    std::atomic<bool> memoryOnly = false;
    std::thread thread;

    void enqueue(bool isLookup, std::function<void()> run)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back({isLookup, std::move(run)});
        }
        wake.notify_one();
    }

    // Runs `answer` on the main thread, unless the store has ended.
    void post(std::function<void()> answer)
    {
        std::lock_guard lock(mutex);
        // The receiver lives while the store does, which has not ended yet (checked under the lock).
        if (!abandoned)
            postBack(receiver, std::move(answer));
    }

    static void loop(const std::shared_ptr<Worker> &self)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->stopping || (!self->held && !self->jobs.empty()); });
                if (self->jobs.empty())
                    break;
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
            }
            job.run();
        }
        std::lock_guard lock(self->mutex);
        self->finished = true;
        self->finishedChanged.notify_all();
    }

    // The calls below run on the worker thread only.

    std::optional<BoundSecret> find(const QByteArray &key, const QByteArray &profile)
    {
        if (memoryOnly)
            return std::nullopt;
        GError *error = nullptr;
        gchar *value = secret_password_lookup_sync(schema(), nullptr, &error, "key", key.constData(), "profile",
                                                   profile.constData(), nullptr);
        if (failed(error)) {
            memoryOnly = true;
            return std::nullopt;
        }
        if (!value)
            return std::nullopt;
        const QString text = QString::fromUtf8(value);
        secret_password_free(value);
        // "<origin>\n<secret>". A secret kept by an earlier version, without its origin, belongs
        // to none.
        const qsizetype cut = text.indexOf(u'\n');
        if (cut < 0)
            return BoundSecret{text, QString()};
        return BoundSecret{text.mid(cut + 1), text.left(cut)};
    }

    void clear(const QByteArray &key, const QByteArray &profile)
    {
        if (memoryOnly)
            return;
        GError *error = nullptr;
        // Without the origin: every secret of this key and profile, whatever its origin.
        secret_password_clear_sync(schema(), nullptr, &error, "key", key.constData(), "profile", profile.constData(),
                                   nullptr);
        if (failed(error))
            memoryOnly = true;
    }

    void save(const QByteArray &key, const QByteArray &profile, const BoundSecret &secret)
    {
        clear(key, profile);
        if (memoryOnly)
            return;
        GError *error = nullptr;
        // The origin goes with the secret itself, where a lookup reads it (and as an attribute,
        // where the keyring's own tools show it).
        const QByteArray origin = secret.origin.toUtf8();
        const QByteArray value = origin + '\n' + secret.secret.toUtf8();
        const QByteArray label = QByteArrayLiteral("Veltroa (") + key + ')';
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr,
                                   &error, "key", key.constData(), "profile", profile.constData(), "origin",
                                   origin.constData(), nullptr);
        if (failed(error))
            memoryOnly = true;
    }
};

SystemSecretStore::SystemSecretStore(QString profile, Start start)
    : m_profile(profile.toUtf8())
    , m_worker(std::make_shared<Worker>())
    , m_receiver(std::make_unique<QObject>())
{
    m_worker->receiver = m_receiver.get();
    m_worker->held = start == Start::Held;
    m_worker->thread = std::thread(&Worker::loop, m_worker);
}

SystemSecretStore::~SystemSecretStore()
{
    std::unique_lock lock(m_worker->mutex);
    // Lookups still queued have nobody to answer; writes still queued must reach the service.
    std::erase_if(m_worker->jobs, [](const Worker::Job &job) { return job.isLookup; });
    m_worker->stopping = true;
    m_worker->abandoned = true;
    m_worker->wake.notify_one();
    const bool finished =
        m_worker->finishedChanged.wait_for(lock, kFinishWritesWait, [this] { return m_worker->finished; });
    lock.unlock();
    if (finished)
        m_worker->thread.join();
    else
        m_worker->thread.detach();
}

void SystemSecretStore::release()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->held = false;
    }
    m_worker->wake.notify_one();
}

bool SystemSecretStore::usesMemory() const
{
    return m_worker->memoryOnly;
}

std::optional<BoundSecret> SystemSecretStore::current(const QString &key) const
{
    return m_known.value(key);
}

void SystemSecretStore::lookup(const QString &key, QObject *context, Answer done)
{
    if (const auto it = m_known.constFind(key); it != m_known.constEnd()) {
        done(*it);
        return;
    }
    const bool asked = m_waiting.contains(key);
    m_waiting[key].append({context, std::move(done)});
    if (asked)
        return;
    m_worker->enqueue(true, [worker = m_worker.get(), this, key, name = key.toUtf8(), profile = m_profile] {
        // `this` is only used back on the main thread, where the receiver's end drops the answer.
        worker->post([this, key, found = worker->find(name, profile)] { answered(key, found); });
    });
}

void SystemSecretStore::answered(const QString &key, std::optional<BoundSecret> found)
{
    // A write made while the lookup was out is newer than what the lookup found.
    if (!m_known.contains(key))
        m_known.insert(key, std::move(found));
    const std::optional<BoundSecret> known = m_known.value(key);
    for (const Waiter &waiter : m_waiting.take(key)) {
        if (waiter.context)
            waiter.done(known);
    }
}

void SystemSecretStore::store(const QString &key, const BoundSecret &secret)
{
    m_known.insert(key, secret);
    m_worker->enqueue(false, [worker = m_worker.get(), name = key.toUtf8(), profile = m_profile, secret] {
        worker->save(name, profile, secret);
    });
}

void SystemSecretStore::remove(const QString &key)
{
    m_known.insert(key, std::nullopt);
    m_worker->enqueue(
        false, [worker = m_worker.get(), name = key.toUtf8(), profile = m_profile] { worker->clear(name, profile); });
}

} // namespace veltroa::host
