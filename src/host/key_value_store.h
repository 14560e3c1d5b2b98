#pragma once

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

// Persistent text-to-text store, used from the main thread only. Every operation completes
// before it returns; every one may throw StoreError.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<QString> get(const QString &key) = 0;
    virtual void set(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// One kv table in an SQLite file in WAL mode with synchronous=FULL, so a write that returned
// survives a crash. A file that cannot be opened as a database is left untouched and every
// access to it fails.
class SqliteKeyValueStore final : public KeyValueStore
{
public:
    explicit SqliteKeyValueStore(const QString &path);
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore &) = delete;
    SqliteKeyValueStore &operator=(const SqliteKeyValueStore &) = delete;

    // Where the application keeps its store: $XDG_DATA_HOME/com.veltroa.app/store.sqlite3.
    static QString defaultPath();

    bool isOpen() const { return m_db != nullptr; }
    QString openError() const { return m_openError; }

    std::optional<QString> get(const QString &key) override;
    void set(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    sqlite3_stmt *statement(sqlite3_stmt *&slot, const char *sql);
    [[noreturn]] void fail(const char *what);

    sqlite3 *m_db = nullptr;
    QString m_openError;
    sqlite3_stmt *m_get = nullptr;
    sqlite3_stmt *m_set = nullptr;
    sqlite3_stmt *m_remove = nullptr;
};

} // namespace veltroa::host
