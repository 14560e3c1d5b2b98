// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace veltroa::host {

struct CachedAnswer
{
    QByteArray data;
    qint64 storedAtMs = 0;
};

struct CacheFileInfo
{
    QString name;
    qint64 size = 0;
    // When the file was last read or written through the cache (its modification time on disk).
    qint64 lastUsedMs = 0;
};

// The file system under the cache, a seam so that tests can make it slow or faulty. Names are
// plain file names inside one folder. Calls come from the main thread (read) and from the
// cache's worker (everything else), so implementations must be thread-safe.
class CacheFiles
{
public:
    virtual ~CacheFiles() = default;
    // The whole file; nothing when it is missing or unreadable. A file larger than maxBytes is not
    // read at all and comes back empty (no entry is).
    virtual std::optional<QByteArray> read(const QString &name, qint64 maxBytes) = 0;
    // Replaces the file at once as a whole (a temporary file renamed over it), readable by the
    // user only. False when it could not be written; the old file may then remain.
    virtual bool write(const QString &name, const QByteArray &bytes) = 0;
    virtual void remove(const QString &name) = 0;
    // Every file of the folder, including any left behind by an interrupted write.
    virtual QList<CacheFileInfo> list() = 0;
    // Records a use of the file now, for the least-recently-used order.
    virtual void markUsed(const QString &name) = 0;
};

// The files of a folder on disk (created user-only when missing). The folder must exist or be
// creatable; otherwise every write fails.
std::unique_ptr<CacheFiles> directoryFiles(const QString &directory);

// Last-known answers kept on disk, so that a view can show one at once, marked with its time,
// until a fresh answer comes. Disposable: losing the folder loses nothing the user made. Bounded
// in size; the least recently used entries go first. Used from one thread (the main thread); the
// files are written on a worker thread of the cache's own.
class DiskCache final
{
public:
    static constexpr qint64 kDefaultMaxBytes = 32 * 1024 * 1024;

    explicit DiskCache(std::unique_ptr<CacheFiles> files, qint64 maxBytes = kDefaultMaxBytes);
    // Finishes the writes still queued (joins the worker).
    ~DiskCache();
    DiskCache(const DiskCache &) = delete;
    DiskCache &operator=(const DiskCache &) = delete;

    // The cache of this user, in $XDG_CACHE_HOME/com.veltroa.app/, created when missing. Never
    // fails: a cache whose folder cannot be made keeps nothing.
    static std::unique_ptr<DiskCache> openDefault();
    static QString defaultDirectory();

    // Reads at once (entries are small). A write still queued for key is seen at once. Nothing
    // for a missing, damaged or foreign file, which is then removed.
    std::optional<CachedAnswer> get(const QString &key);
    // Returns at once; the file is written on the worker. Only the latest pending write per key is
    // written. An entry whose file would take more than a quarter of the bound is not stored, and
    // drops what was stored for key before.
    void put(const QString &key, QByteArray data, qint64 storedAtMs);
    // Returns once everything queued so far has reached the files (for tests and benchmarks).
    void waitForWrites();

    // The file that holds key: the SHA-256 of its UTF-8, in hex, so a key never becomes a path.
    static QString fileNameFor(const QString &key);
    // The size of key's file for an entry of dataBytes.
    static qint64 fileSizeFor(const QString &key, qint64 dataBytes);

    qint64 maxBytes() const { return m_maxBytes; }

private:
    struct Worker;

    const qint64 m_maxBytes;
    std::unique_ptr<Worker> m_worker;
};

} // namespace veltroa::host
