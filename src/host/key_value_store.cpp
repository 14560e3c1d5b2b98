#include "host/key_value_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace veltroa::host {

namespace {

class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementReset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    sqlite3_stmt *m_statement;
};

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

QString SqliteKeyValueStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/com.veltroa.app/store.sqlite3");
}

SqliteKeyValueStore::SqliteKeyValueStore(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // Each step reads the header first, so a file that is not a database fails here without
    // being written to.
    const char *setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=FULL;"
                        "PRAGMA busy_timeout=2000;"
                        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);";
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_openError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return;
    }
    m_db = db;
}

SqliteKeyValueStore::~SqliteKeyValueStore()
{
    sqlite3_finalize(m_get);
    sqlite3_finalize(m_set);
    sqlite3_finalize(m_remove);
    sqlite3_close_v2(m_db);
}

void SqliteKeyValueStore::fail(const char *what)
{
    if (!m_db)
        throw StoreError(std::string(what) + ": store unavailable: " + m_openError.toStdString());
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

sqlite3_stmt *SqliteKeyValueStore::statement(sqlite3_stmt *&slot, const char *sql)
{
    if (!m_db)
        fail("prepare");
    if (!slot && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK)
        fail("prepare");
    return slot;
}

std::optional<QString> SqliteKeyValueStore::get(const QString &key)
{
    sqlite3_stmt *query = statement(m_get, "SELECT value FROM kv WHERE key = ?1");
    StatementReset reset(query);
    bindText(query, 1, key);
    const int rc = sqlite3_step(query);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        fail("get");
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query, 0));
    return QString::fromUtf8(text, sqlite3_column_bytes(query, 0));
}

void SqliteKeyValueStore::set(const QString &key, const QString &value)
{
    sqlite3_stmt *query = statement(
        m_set, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    StatementReset reset(query);
    bindText(query, 1, key);
    bindText(query, 2, value);
    if (sqlite3_step(query) != SQLITE_DONE)
        fail("set");
}

void SqliteKeyValueStore::remove(const QString &key)
{
    sqlite3_stmt *query = statement(m_remove, "DELETE FROM kv WHERE key = ?1");
    StatementReset reset(query);
    bindText(query, 1, key);
    if (sqlite3_step(query) != SQLITE_DONE)
        fail("remove");
}

} // namespace veltroa::host
