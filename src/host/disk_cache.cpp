// SPDX-License-Identifier: Apache-2.0
#include "host/disk_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace veltroa::host {

namespace {

// An entry's file, all integers little-endian:
//   0  magic "VeltroaC"        8  format version (u32)   12 key length (u32)
//   16 data length (u64)       24 checksum (u64) of everything from 32 on
//   32 storedAtMs (i64)        40 key (UTF-8), then the data
// The key is kept to tell two keys whose names collide apart, and to tell a file copied under
// another name.
constexpr char kMagic[8] = {'V', 'e', 'l', 't', 'r', 'o', 'a', 'C'};
constexpr quint32 kFormatVersion = 1;
constexpr qsizetype kHeaderBytes = 40;
constexpr qsizetype kChecksummedFrom = 32;

// Catches damage, not tampering, and costs far less than a cryptographic hash on the main thread
// (a 1 MB answer is read there). Four lanes of 64-bit words; each step is a bijection of its lane,
// so a change confined to one word always changes the result.
quint64 checksum(const char *bytes, qsizetype size)
{
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ULL;
    quint64 lanes[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
    qsizetype at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            const quint64 word = qFromLittleEndian<quint64>(bytes + at + 8 * lane);
            lanes[lane] = (lanes[lane] ^ word) * kMultiplier;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    quint64 sum = lanes[0] ^ std::rotl(lanes[1], 16) ^ std::rotl(lanes[2], 32) ^ std::rotl(lanes[3], 48);
    for (; at < size; ++at)
        sum = (sum ^ static_cast<unsigned char>(bytes[at])) * kMultiplier;
    sum ^= static_cast<quint64>(size);
    sum *= kMultiplier;
    return sum ^ (sum >> 32);
}

QByteArray encode(const QByteArray &key, const CachedAnswer &answer)
{
    QByteArray bytes(kHeaderBytes + key.size() + answer.data.size(), Qt::Uninitialized);
    char *out = bytes.data();
    std::memcpy(out, kMagic, sizeof kMagic);
    qToLittleEndian<quint32>(kFormatVersion, out + 8);
    qToLittleEndian<quint32>(static_cast<quint32>(key.size()), out + 12);
    qToLittleEndian<quint64>(static_cast<quint64>(answer.data.size()), out + 16);
    qToLittleEndian<qint64>(answer.storedAtMs, out + 32);
    std::memcpy(out + kHeaderBytes, key.constData(), key.size());
    std::memcpy(out + kHeaderBytes + key.size(), answer.data.constData(), answer.data.size());
    qToLittleEndian<quint64>(checksum(out + kChecksummedFrom, bytes.size() - kChecksummedFrom), out + 24);
    return bytes;
}

std::optional<CachedAnswer> decode(QByteArray bytes, const QByteArray &key)
{
    if (bytes.size() < kHeaderBytes)
        return std::nullopt;
    const char *in = bytes.constData();
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0 || qFromLittleEndian<quint32>(in + 8) != kFormatVersion)
        return std::nullopt;
    const quint64 keyBytes = qFromLittleEndian<quint32>(in + 12);
    const quint64 dataBytes = qFromLittleEndian<quint64>(in + 16);
    const auto bodyBytes = static_cast<quint64>(bytes.size() - kHeaderBytes);
    if (keyBytes > bodyBytes || dataBytes != bodyBytes - keyBytes)
        return std::nullopt;
    if (qFromLittleEndian<quint64>(in + 24) != checksum(in + kChecksummedFrom, bytes.size() - kChecksummedFrom))
        return std::nullopt;
    if (QByteArrayView(in + kHeaderBytes, static_cast<qsizetype>(keyBytes)) != key)
        return std::nullopt;
    const qint64 storedAtMs = qFromLittleEndian<qint64>(in + 32);
    bytes.remove(0, kHeaderBytes + static_cast<qsizetype>(keyBytes));
    return CachedAnswer{std::move(bytes), storedAtMs};
}

class DirectoryFiles final : public CacheFiles
{
public:
    explicit DirectoryFiles(QString directory)
        : m_directory(std::move(directory))
    {
        if (m_directory.isEmpty())
            return;
        const QFileInfo info(m_directory);
        if (!info.exists() && QDir().mkpath(info.absolutePath()))
            QDir().mkdir(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    std::optional<QByteArray> read(const QString &name, qint64 maxBytes) override
    {
        QFile file(path(name));
        if (m_directory.isEmpty() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const qint64 size = file.size();
        if (size > maxBytes)
            return QByteArray();
        // The size it has now, not the limit: QIODevice::read allocates all it is asked for first.
        return file.read(size);
    }

    bool write(const QString &name, const QByteArray &bytes) override
    {
        if (m_directory.isEmpty())
            return false;
        const QString target = path(name);
        // Unique, so that two instances writing the same entry never share a temporary file.
        const QString temporary =
            target + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::global()->generate64(), 16);
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        // POSIX rename replaces the target in one step; QFile::rename refuses an existing target.
        if (!written
            || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(temporary);
            return false;
        }
        return true;
    }

    void remove(const QString &name) override
    {
        if (!m_directory.isEmpty())
            QFile::remove(path(name));
    }

    QList<CacheFileInfo> list() override
    {
        QList<CacheFileInfo> files;
        if (m_directory.isEmpty())
            return files;
        const QFileInfoList entries =
            QDir(m_directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        files.reserve(entries.size());
        for (const QFileInfo &entry : entries)
            files.push_back({entry.fileName(), entry.size(), entry.lastModified().toMSecsSinceEpoch()});
        return files;
    }

    void markUsed(const QString &name) override
    {
        if (m_directory.isEmpty())
            return;
        // Both times to now; a file that has gone meanwhile is no matter.
        ::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), nullptr, 0);
    }

private:
    QString path(const QString &name) const { return m_directory + u'/' + name; }

    const QString m_directory;
};

} // namespace

std::unique_ptr<CacheFiles> directoryFiles(const QString &directory)
{
    return std::make_unique<DirectoryFiles>(directory);
}

// What the main thread and the worker share, under one mutex. Writes wait in `pending`, one per
// key (the latest), until they have reached the files, so that get() sees them at once; `jobs`
// keeps the order in which they and the marks of use go to the files.
struct DiskCache::Worker
{
    struct Pending
    {
        // Nothing: the key's file is to be removed.
        std::optional<CachedAnswer> answer;
        // Whether a job for this entry is still in `jobs` (not yet taken by the worker).
        bool queued = false;
        quint64 generation = 0;
    };
    struct Job
    {
        enum class Kind { Store, MarkUsed };
        Kind kind = Kind::Store;
        QString key;
    };

    // Read from both threads, but itself thread-safe.
    const std::unique_ptr<CacheFiles> files;
    const qint64 maxBytes;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    QHash<QString, Pending> pending;
    quint64 generations = 0;
    bool busy = false;
    bool stopping = false;

    // On the worker thread only: the order of uses in this run, which tells files apart whose
    // modification times fall into the same tick of the file system's clock.
    QHash<QString, quint64> useOrder;
    quint64 uses = 0;

    std::thread thread;

    Worker(std::unique_ptr<CacheFiles> theFiles, qint64 bound)
        : files(std::move(theFiles))
        , maxBytes(bound)
    {
    }

    void enqueue(Job job)
    {
        jobs.push_back(std::move(job));
        wake.notify_one();
    }

    // Under the mutex: the key's file is to hold `answer` (or to go, for nothing).
    void setPending(const QString &key, std::optional<CachedAnswer> answer)
    {
        Pending &entry = pending[key];
        entry.answer = std::move(answer);
        entry.generation = ++generations;
        if (!entry.queued) {
            entry.queued = true;
            enqueue({Job::Kind::Store, key});
        }
    }

    void loop()
    {
        for (;;) {
            Job job;
            std::optional<CachedAnswer> answer;
            quint64 generation = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                busy = true;
                if (job.kind == Job::Kind::Store) {
                    Pending &entry = pending[job.key];
                    entry.queued = false;
                    answer = entry.answer;
                    generation = entry.generation;
                }
            }
            run(job, answer);
            std::lock_guard lock(mutex);
            if (job.kind == Job::Kind::Store) {
                // Unless a later put has replaced it meanwhile, the entry is now on disk.
                const auto entry = pending.constFind(job.key);
                if (entry != pending.cend() && entry->generation == generation)
                    pending.erase(entry);
            }
            busy = false;
            if (jobs.empty())
                idle.notify_all();
        }
    }

    // The calls below run on the worker thread only.

    void run(const Job &job, const std::optional<CachedAnswer> &answer)
    {
        const QString name = fileNameFor(job.key);
        if (job.kind == Job::Kind::MarkUsed) {
            files->markUsed(name);
            noteUse(name);
        } else if (!answer) {
            files->remove(name);
            useOrder.remove(name);
        } else if (files->write(name, encode(job.key.toUtf8(), *answer))) {
            noteUse(name);
            trim(name);
        } else {
            // An older answer must not outlive a newer one that could not be kept.
            files->remove(name);
            useOrder.remove(name);
        }
    }

    void noteUse(const QString &name) { useOrder.insert(name, ++uses); }

    // Drops the least recently used files (any file of the folder counts, such as one left by
    // an interrupted write) until the folder is within the bound again.
    void trim(const QString &written)
    {
        QList<CacheFileInfo> all = files->list();
        qint64 total = 0;
        for (const CacheFileInfo &file : all)
            total += file.size;
        if (total <= maxBytes)
            return;
        std::sort(all.begin(), all.end(), [this](const CacheFileInfo &a, const CacheFileInfo &b) {
            if (a.lastUsedMs != b.lastUsedMs)
                return a.lastUsedMs < b.lastUsedMs;
            return useOrder.value(a.name) < useOrder.value(b.name);
        });
        for (const CacheFileInfo &file : all) {
            if (total <= maxBytes)
                break;
            if (file.name == written)
                continue;
            files->remove(file.name);
            useOrder.remove(file.name);
            total -= file.size;
        }
    }
};

DiskCache::DiskCache(std::unique_ptr<CacheFiles> files, qint64 maxBytes)
    : m_maxBytes(maxBytes)
    , m_worker(std::make_unique<Worker>(std::move(files), maxBytes))
{
    m_worker->thread = std::thread([worker = m_worker.get()] { worker->loop(); });
}

DiskCache::~DiskCache()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_one();
    m_worker->thread.join();
}

QString DiskCache::defaultDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // No home to put it in: a cache that keeps nothing rather than one in the root folder.
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/com.veltroa.app");
}

std::unique_ptr<DiskCache> DiskCache::openDefault()
{
    return std::make_unique<DiskCache>(directoryFiles(defaultDirectory()));
}

QString DiskCache::fileNameFor(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 DiskCache::fileSizeFor(const QString &key, qint64 dataBytes)
{
    return kHeaderBytes + key.toUtf8().size() + dataBytes;
}

std::optional<CachedAnswer> DiskCache::get(const QString &key)
{
    {
        std::lock_guard lock(m_worker->mutex);
        const auto entry = m_worker->pending.constFind(key);
        if (entry != m_worker->pending.cend())
            return entry->answer;
    }
    // Only this thread adds pending entries, so none for key can have come meanwhile.
    const QString name = fileNameFor(key);
    std::optional<QByteArray> bytes = m_worker->files->read(name, m_maxBytes / 4);
    if (!bytes)
        return std::nullopt;
    std::optional<CachedAnswer> answer = decode(std::move(*bytes), key.toUtf8());
    std::lock_guard lock(m_worker->mutex);
    if (answer)
        m_worker->enqueue({Worker::Job::Kind::MarkUsed, key});
    else
        m_worker->setPending(key, std::nullopt);
    return answer;
}

void DiskCache::put(const QString &key, QByteArray data, qint64 storedAtMs)
{
    std::optional<CachedAnswer> answer;
    if (fileSizeFor(key, data.size()) <= m_maxBytes / 4)
        answer = CachedAnswer{std::move(data), storedAtMs};
    std::lock_guard lock(m_worker->mutex);
    m_worker->setPending(key, std::move(answer));
}

void DiskCache::waitForWrites()
{
    std::unique_lock lock(m_worker->mutex);
    m_worker->idle.wait(lock, [this] { return m_worker->jobs.empty() && !m_worker->busy; });
}

} // namespace veltroa::host
