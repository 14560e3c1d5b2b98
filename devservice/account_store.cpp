// SPDX-License-Identifier: Apache-2.0
#include "account_store.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <semaphore>

namespace veltroa::devservice {

namespace {

// Argon2id at the interactive limits needs 64 MiB per hash; two at a time keep a burst of
// sign-ins from exhausting memory.
std::counting_semaphore<2> g_hashSlots(2);

// Holds one hashing slot for the length of a scope. A third concurrent hash waits in the
// constructor until a slot is free, and the destructor gives the slot back even when hashing
// throws.
class HashSlot
{
public:
    HashSlot() { g_hashSlots.acquire(); }
    ~HashSlot() { g_hashSlots.release(); }
    // A copy would release a slot it never acquired and raise the limit above two.
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;
};

// The returned string carries its own random salt and cost limits, so verifyPassword needs nothing
// else, and hashing the same password twice gives different strings.
std::string hashPassword(const std::string &password)
{
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw AccountError("out of memory while hashing a password");
    return out;
}

bool verifyPassword(const std::string &hash, const std::string &password)
{
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Unsalted and repeatable, so a token can be found by its digest. A fast hash is enough because
// issueToken draws 256 random bits, unlike a password that can be guessed.
std::string tokenDigest(const std::string &token)
{
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(token.data()), token.size(),
                       nullptr, 0);
    // Two digits per byte and a closing NUL: 32 bytes need 65 characters.
    char hex[crypto_generichash_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Tells a broken constraint apart from other database errors, so that createUser can turn it into
// EmailTaken.
class ConstraintViolated final : public AccountError
{
public:
    using AccountError::AccountError;
};

std::string foldCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

// A prepared statement with bound parameters; outside text never becomes SQL.
class AccountStore::Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        // The destructor does not run when this throws, but SQLite leaves the statement null on
        // failure, so nothing leaks.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw AccountError(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite
    // copy the text, so a temporary such as tokenDigest(token) may be bound.
    Statement &bind(int index, const std::string &text)
    {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Pass exactly std::int64_t or double: a plain int would be ambiguous between the two
    // overloads.
    Statement &bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement &bind(int index, double value)
    {
        sqlite3_bind_double(m_stmt, index, value);
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // This compares the primary result code, which SQLite returns by default. With extended
        // codes switched on, a UNIQUE failure would arrive as 2067 and miss this branch.
        if (rc == SQLITE_CONSTRAINT)
            throw ConstraintViolated(sqlite3_errmsg(m_db));
        throw AccountError(sqlite3_errmsg(m_db));
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) { return sqlite3_column_double(m_stmt, column); }
    // Every byte of the stored text, a NUL included.
    std::string text(int column)
    {
        // The text is fetched before its length because fetching may convert the value. The
        // pointer lasts only until the next step, hence the copy; a NULL column gives an empty
        // string.
        const auto *p = sqlite3_column_text(m_stmt, column);
        return p ? std::string(reinterpret_cast<const char *>(p), std::size_t(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

AccountStore::AccountStore(const std::string &path)
{
    // Must precede any hashing or random bytes. A result of 1 means already initialised, so only
    // negative values are failures.
    if (sodium_init() < 0)
        throw AccountError("libsodium cannot start");
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message and needs closing. The
        // message is copied first because it belongs to that handle.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "cannot open the database";
        sqlite3_close(m_db);
        throw AccountError(message);
    }
    // Waits up to five seconds for another connection's lock before reporting the database as
    // busy.
    sqlite3_busy_timeout(m_db, 5000);
    if (path != ":memory:")
        exec("PRAGMA journal_mode=WAL");
    // SQLite sets this per connection and normally leaves it off; without it the REFERENCES and ON
    // DELETE CASCADE clauses below would have no effect.
    exec("PRAGMA foreign_keys=ON");
    // AUTOINCREMENT keeps the id of a deleted user from being reused. UNIQUE on the folded address
    // is what finally decides between two simultaneous registrations.
    exec("CREATE TABLE IF NOT EXISTS users ("
         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
         " email TEXT NOT NULL UNIQUE,"
         " name TEXT NOT NULL DEFAULT '',"
         " password_hash TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS tokens ("
         " digest TEXT PRIMARY KEY,"
         " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE)");
    // The growing position records the order of adding, and UNIQUE(user_id, symbol) is what
    // addWatchItem relies on to skip duplicates.
    exec("CREATE TABLE IF NOT EXISTS watchlist ("
         " position INTEGER PRIMARY KEY AUTOINCREMENT,"
         " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " symbol TEXT NOT NULL,"
         " added_at INTEGER NOT NULL,"
         " UNIQUE(user_id, symbol))");
    // There is no uniqueness on symbol, so a user can have several holdings of the same one.
    exec("CREATE TABLE IF NOT EXISTS holdings ("
         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
         " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
         " symbol TEXT NOT NULL,"
         " shares REAL NOT NULL,"
         " cost_basis REAL NOT NULL,"
         " purchased_at TEXT NOT NULL DEFAULT '',"
         " notes TEXT NOT NULL DEFAULT '')");
}

AccountStore::~AccountStore()
{
    // SQLite refuses to close while statements are open; each Statement is local to one method, so
    // none outlives its call.
    sqlite3_close(m_db);
}

void AccountStore::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "database error";
        sqlite3_free(error);
        throw AccountError(message);
    }
}

// Filled on first use. The caller must hold m_mutex, since this writes m_dummyHash.
const std::string &AccountStore::dummyHash()
{
    if (m_dummyHash.empty())
        m_dummyHash = hashPassword("no account has this password");
    return m_dummyHash;
}

User AccountStore::createUser(const std::string &email, const std::string &password, const std::string &name)
{
    const std::string folded = foldCase(email);
    {
        // This early look spares the slow hash for a known address. The lock ends with the block,
        // so the insert below still has to handle a conflict.
        std::lock_guard lock(m_mutex);
        Statement check(m_db, "SELECT 1 FROM users WHERE email = ?1");
        if (check.bind(1, folded).step())
            throw EmailTaken();
    }
    const std::string hash = hashPassword(password); // slow: outside the lock
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO users(email, name, password_hash) VALUES (?1, ?2, ?3)");
    try {
        insert.bind(1, folded).bind(2, name).bind(3, hash).step();
    } catch (const ConstraintViolated &) {
        throw EmailTaken(); // a registration that raced this one took the address
    }
    // The last row id belongs to the shared connection, so it is read under the same lock as the
    // insert; otherwise another thread's insert could replace it.
    return User{sqlite3_last_insert_rowid(m_db), folded, name};
}

// Copies the hash out under the lock and verifies after releasing it, so a slow check does not
// hold up other store calls. An unknown address gets the dummy hash and so goes through a
// verification too.
std::optional<User> AccountStore::checkPassword(const std::string &email, const std::string &password)
{
    std::optional<User> user;
    std::string hash;
    {
        std::lock_guard lock(m_mutex);
        Statement find(m_db, "SELECT id, email, name, password_hash FROM users WHERE email = ?1");
        if (find.bind(1, foldCase(email)).step()) {
            user = User{find.integer(0), find.text(1), find.text(2)};
            hash = find.text(3);
        } else {
            hash = dummyHash();
        }
    }
    const bool ok = verifyPassword(hash, password);
    // The user is tested as well: for an unknown address it stays empty, so even the dummy
    // password signs nobody in.
    return ok && user ? user : std::nullopt;
}

// Returns 64 hex digits made from 32 random bytes. Only the digest is stored, so the token cannot
// be read back later. An unknown userId breaks the foreign key and throws.
std::string AccountStore::issueToken(std::int64_t userId)
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char text[sizeof bytes * 2 + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    const std::string token = text;
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO tokens(digest, user_id) VALUES (?1, ?2)");
    insert.bind(1, tokenDigest(token)).bind(2, userId).step();
    return token;
}

std::optional<User> AccountStore::userForToken(const std::string &token)
{
    std::lock_guard lock(m_mutex);
    Statement find(m_db,
                   "SELECT u.id, u.email, u.name FROM tokens t JOIN users u ON u.id = t.user_id "
                   "WHERE t.digest = ?1");
    if (!find.bind(1, tokenDigest(token)).step())
        return std::nullopt;
    return User{find.integer(0), find.text(1), find.text(2)};
}

std::vector<WatchItem> AccountStore::watchlist(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    // A symbol removed and added again gets a new position and moves to the end.
    Statement list(m_db, "SELECT symbol, added_at FROM watchlist WHERE user_id = ?1 ORDER BY position");
    list.bind(1, userId);
    std::vector<WatchItem> items;
    while (list.step())
        items.push_back({list.text(0), list.integer(1)});
    return items;
}

void AccountStore::addWatchItem(std::int64_t userId, const std::string &symbol, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    // A symbol already listed keeps its position and added_at. IGNORE does not cover foreign keys,
    // so an unknown user still throws.
    Statement insert(m_db, "INSERT OR IGNORE INTO watchlist(user_id, symbol, added_at) VALUES (?1, ?2, ?3)");
    insert.bind(1, userId).bind(2, symbol).bind(3, now).step();
}

void AccountStore::removeWatchItem(std::int64_t userId, const std::string &symbol)
{
    std::lock_guard lock(m_mutex);
    Statement remove(m_db, "DELETE FROM watchlist WHERE user_id = ?1 AND symbol = ?2");
    // Removing a symbol that is not listed changes nothing and raises no error.
    remove.bind(1, userId).bind(2, symbol).step();
}

std::vector<HoldingRecord> AccountStore::holdings(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    Statement list(m_db,
                   "SELECT id, symbol, shares, cost_basis, purchased_at, notes FROM holdings "
                   "WHERE user_id = ?1 ORDER BY id");
    list.bind(1, userId);
    std::vector<HoldingRecord> items;
    while (list.step())
        items.push_back({list.integer(0), list.text(1), list.real(2), list.real(3), list.text(4), list.text(5)});
    return items;
}

// Any id in the argument is ignored; the returned copy carries the one the database assigned.
// SQLite stores NaN as NULL, so NaN shares or cost basis fail the NOT NULL rule and throw.
HoldingRecord AccountStore::addHolding(std::int64_t userId, const HoldingRecord &h)
{
    std::lock_guard lock(m_mutex);
    Statement insert(m_db,
                     "INSERT INTO holdings(user_id, symbol, shares, cost_basis, purchased_at, notes) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, userId)
        .bind(2, h.symbol)
        .bind(3, h.shares)
        .bind(4, h.costBasis)
        .bind(5, h.purchasedAt)
        .bind(6, h.notes)
        .step();
    HoldingRecord stored = h;
    stored.id = sqlite3_last_insert_rowid(m_db);
    return stored;
}

bool AccountStore::removeHolding(std::int64_t userId, std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    // Matching user_id too means another user's holding id deletes nothing and gives false.
    Statement remove(m_db, "DELETE FROM holdings WHERE user_id = ?1 AND id = ?2");
    remove.bind(1, userId).bind(2, id).step();
    // The change count is also per connection, so it is read before the lock is released.
    return sqlite3_changes(m_db) > 0;
}

} // namespace veltroa::devservice
