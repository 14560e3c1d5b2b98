// SPDX-License-Identifier: Apache-2.0
#include "host/key_value_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <sqlite3.h>
#include <unistd.h>

namespace veltroa::host {

namespace {

// Longest wait for another program's lock, per statement, once the store is open. A write made
// while another instance writes waits at most this long.
constexpr int kBusyTimeoutMs = 5000;
// Longest wait for another program's lock while opening, in all: a store held for a few seconds
// (another program's long write) still opens. Some conflicts end a statement at once rather than
// waiting (a log being recovered, a snapshot gone stale); opening is then tried again.
constexpr int kOpenWaitMs = 6000;
constexpr int kOpenPauseMs = 20;

// Waits in short pauses while the opening budget lasts.
int waitWhileOpening(void *budget, int)
{
    int &leftMs = *static_cast<int *>(budget);
    if (leftMs <= 0)
        return 0;
    sqlite3_sleep(kOpenPauseMs);
    leftMs -= kOpenPauseMs;
    return 1;
}

const char *const kFileSuffixes[] = {"", "-wal", "-shm"};

class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt *statement)
        : m_statement(statement)
    {
    }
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

bool canWrite(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Whether SQLite could keep a write here: the file (when it exists) and its folder, where the
// write-ahead log comes and goes, both take writes.
bool canWriteAt(const QString &path)
{
    const QFileInfo file(path);
    return canWrite(file.absolutePath()) && (!file.exists() || canWrite(path));
}

// A file that has content but not the header of a database. It is set aside before SQLite sees it:
// SQLite would take a log beside it for its own and delete that log on closing.
bool isNotADatabase(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    static const QByteArray header("SQLite format 3", 16);
    return file.read(header.size()) != header;
}

// The table's existence, or the result code that stopped the query.
int queryHasTable(sqlite3 *db, bool *exists)
{
    sqlite3_stmt *query = nullptr;
    int rc =
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kv'", -1, &query, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(query);
        *exists = rc == SQLITE_ROW;
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(query);
    return rc;
}

} // namespace

QString SqliteKeyValueStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/com.veltroa.app/store.sqlite3");
}

SqliteKeyValueStore::SqliteKeyValueStore(const QString &path, const Clock &clock)
    : m_openWaitLeftMs(kOpenWaitMs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (isNotADatabase(path) && !setAside(path, clock)) {
        m_status.writable = false;
        m_openError = QStringLiteral("file is not a database and cannot be moved aside");
        return;
    }
    Opening opening = Opening::Failed;
    for (;;) {
        opening = canWriteAt(path) ? open(path, Access::Write) : Opening::ReadOnly;
        if (opening == Opening::Opened)
            return;
        if (opening == Opening::Damaged && m_status.setAsidePath.isEmpty() && setAside(path, clock))
            continue;
        if (opening != Opening::Busy || waitWhileOpening(&m_openWaitLeftMs, 0) == 0)
            break;
    }
    // No write can be kept; read what can be read, so that saved settings still apply.
    m_status.writable = false;
    if (opening == Opening::Damaged)
        return;
    for (const Access access : {Access::Read, Access::ReadImmutable}) {
        if (open(path, access) == Opening::Opened)
            return;
    }
}

SqliteKeyValueStore::~SqliteKeyValueStore()
{
    close();
}

void SqliteKeyValueStore::close()
{
    sqlite3_finalize(m_get);
    sqlite3_finalize(m_set);
    sqlite3_finalize(m_remove);
    m_get = m_set = m_remove = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_hasTable = false;
    m_readyForWriting = false;
}

SqliteKeyValueStore::Opening SqliteKeyValueStore::open(const QString &path, Access access)
{
    close();
    QByteArray name = QFile::encodeName(path);
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    switch (access) {
    case Access::Write:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        name = QUrl::fromLocalFile(path).toEncoded();
        break;
    case Access::Read:
        flags |= SQLITE_OPEN_READONLY;
        name = QUrl::fromLocalFile(path).toEncoded();
        break;
    case Access::ReadImmutable:
        // Where not even the shared-memory index of the log can be made (a read-only folder),
        // the file is read as it is, without locking.
        flags |= SQLITE_OPEN_READONLY;
        name = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        break;
    }
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    // Before anything else: wait out another program's lock rather than fail.
    if (db)
        sqlite3_busy_handler(db, waitWhileOpening, &m_openWaitLeftMs);
    bool exists = false;
    if (rc == SQLITE_OK && access == Access::Write && sqlite3_db_readonly(db, "main") == 1)
        rc = SQLITE_READONLY;
    // Reading the schema reads the header: a file that is not a database fails here, untouched.
    if (rc == SQLITE_OK)
        rc = queryHasTable(db, &exists);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_openError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return access == Access::Write ? Opening::Damaged : Opening::Failed;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Opening::Busy;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return Opening::ReadOnly;
        default:
            return Opening::Failed;
        }
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    m_db = db;
    m_hasTable = exists;
    m_openError.clear();
    return Opening::Opened;
}

bool SqliteKeyValueStore::setAside(const QString &path, const Clock &clock)
{
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::UTC).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, target))
        return false;
    // The log and its index belong to the damaged file; they go with it.
    for (const char *suffix : kFileSuffixes) {
        const QString part = path + QLatin1String(suffix);
        if (*suffix && QFile::exists(part))
            QFile::rename(part, target + QLatin1String(suffix));
    }
    m_status.setAsidePath = target;
    return true;
}

void SqliteKeyValueStore::fail(const char *what)
{
    if (!m_db)
        throw StoreError(std::string(what) + ": store unavailable: " + m_openError.toStdString());
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

bool SqliteKeyValueStore::hasTable()
{
    // Another instance may have made the table since this one looked.
    if (!m_hasTable && queryHasTable(m_db, &m_hasTable) != SQLITE_OK)
        fail("get");
    return m_hasTable;
}

void SqliteKeyValueStore::prepareForWriting(const char *what)
{
    if (!m_db)
        fail(what);
    if (!m_status.writable)
        throw StoreError(std::string(what) + ": the store is read-only");
    if (m_readyForWriting)
        return;
    // Once per connection, at the first write: the log mode (kept in the file) and the table.
    sqlite3_stmt *mode = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) != SQLITE_OK)
        fail(what);
    const int rc = sqlite3_step(mode);
    sqlite3_finalize(mode);
    if (rc != SQLITE_ROW)
        fail(what);
    if (sqlite3_exec(m_db, "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)", nullptr, nullptr,
                     nullptr)
        != SQLITE_OK)
        fail(what);
    m_hasTable = true;
    m_readyForWriting = true;
}

sqlite3_stmt *SqliteKeyValueStore::statement(sqlite3_stmt *&slot, const char *sql)
{
    if (!slot && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK)
        fail("prepare");
    return slot;
}

std::optional<QString> SqliteKeyValueStore::get(const QString &key)
{
    if (!m_db)
        fail("get");
    if (!hasTable())
        return std::nullopt;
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
    prepareForWriting("set");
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
    if (!m_db)
        fail("remove");
    if (!m_status.writable)
        throw StoreError("remove: the store is read-only");
    // Nothing was ever stored: nothing to remove, and no file to make for it.
    if (!hasTable())
        return;
    prepareForWriting("remove");
    sqlite3_stmt *query = statement(m_remove, "DELETE FROM kv WHERE key = ?1");
    StatementReset reset(query);
    bindText(query, 1, key);
    if (sqlite3_step(query) != SQLITE_DONE)
        fail("remove");
}

} // namespace veltroa::host
