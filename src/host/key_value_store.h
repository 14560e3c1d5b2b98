// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/clock.h"

#include <QString>

#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace veltroa::host {

// The store refused an access.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How the store came up, so that the user can be told when changes will not be kept.
struct StoreStatus
{
    // False when no write can be kept (a read-only file or folder, a store locked by another
    // program for too long, a store that could not be opened at all). What could be read still
    // applies.
    bool writable = true;
    // Where a damaged store file was moved before a fresh store was started; empty otherwise.
    QString setAsidePath;
};

// Persistent text-to-text store, used from the main thread only. Every operation completes
// before it returns; every one may throw StoreError.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<QString> get(const QString &key) = 0;
    virtual void set(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual StoreStatus status() const { return {}; }
};

// One kv table in an SQLite file in WAL mode with synchronous=FULL, so a write that returned
// survives a crash.
//
// Opening never writes: a fresh store gets its file, journal mode and table at the first set(),
// so the first frame never waits for an fsync. Another program holding a lock is waited for
// (the busy timeout is set before anything else, and opening is retried). When writing is
// impossible the file is opened read-only, so what is stored still applies. A file that is not
// a database (or is damaged) is renamed with a timestamp beside itself, never deleted, and a
// fresh store is started.
class SqliteKeyValueStore final : public KeyValueStore
{
public:
    // `clock` names a damaged file that is set aside; it is not kept.
    explicit SqliteKeyValueStore(const QString &path, const Clock &clock = SystemClock());
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore &) = delete;
    SqliteKeyValueStore &operator=(const SqliteKeyValueStore &) = delete;

    // Where the application keeps its store: $XDG_DATA_HOME/com.veltroa.app/store.sqlite3.
    static QString defaultPath();

    bool isOpen() const { return m_db != nullptr; }
    QString openError() const { return m_openError; }
    StoreStatus status() const override { return m_status; }

    std::optional<QString> get(const QString &key) override;
    void set(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    enum class Opening { Opened, Damaged, Busy, ReadOnly, Failed };
    enum class Access { Write, Read, ReadImmutable };

    Opening open(const QString &path, Access access);
    bool setAside(const QString &path, const Clock &clock);
    void close();
    bool hasTable();
    void prepareForWriting(const char *what);
    sqlite3_stmt *statement(sqlite3_stmt *&slot, const char *sql);
    [[noreturn]] void fail(const char *what);

    sqlite3 *m_db = nullptr;
    QString m_openError;
    StoreStatus m_status;
    int m_openWaitLeftMs;
    bool m_hasTable = false;
    bool m_readyForWriting = false;
    sqlite3_stmt *m_get = nullptr;
    sqlite3_stmt *m_set = nullptr;
    sqlite3_stmt *m_remove = nullptr;
};

} // namespace veltroa::host
