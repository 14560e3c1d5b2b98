// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace veltroa::devservice {

struct User
{
    std::int64_t id = 0;
    std::string email;
    std::string name;
};

struct WatchItem
{
    std::string symbol;
    std::int64_t addedAt = 0;
};

struct HoldingRecord
{
    std::int64_t id = 0;
    std::string symbol;
    double shares = 0;
    double costBasis = 0;
    std::string purchasedAt; // empty: not given
    std::string notes; // empty: not given
};

class AccountError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An e-mail address that already has an account.
class EmailTaken final : public AccountError
{
public:
    EmailTaken()
        : AccountError("email already registered")
    {
    }
};

// Accounts, bearer tokens, watchlists and holdings in SQLite (a file, or memory). Passwords are
// kept only as Argon2id hashes and tokens only as their BLAKE2b digests, so the file holds no
// secret that would let its reader sign in.
class AccountStore final
{
public:
    // ":memory:" for a store that ends with the process. Throws AccountError.
    explicit AccountStore(const std::string &path);
    ~AccountStore();
    AccountStore(const AccountStore &) = delete;
    AccountStore &operator=(const AccountStore &) = delete;

    // Throws EmailTaken. The e-mail address is compared without regard to letter case.
    User createUser(const std::string &email, const std::string &password, const std::string &name);
    // None for an unknown address or a wrong password; both take about as long.
    std::optional<User> checkPassword(const std::string &email, const std::string &password);
    // A fresh random token for the user.
    std::string issueToken(std::int64_t userId);
    std::optional<User> userForToken(const std::string &token);

    std::vector<WatchItem> watchlist(std::int64_t userId);
    void addWatchItem(std::int64_t userId, const std::string &symbol, std::int64_t now);
    void removeWatchItem(std::int64_t userId, const std::string &symbol);

    std::vector<HoldingRecord> holdings(std::int64_t userId);
    HoldingRecord addHolding(std::int64_t userId, const HoldingRecord &holding);
    // False when the user holds no holding with this id.
    bool removeHolding(std::int64_t userId, std::int64_t id);

private:
    class Statement;
    void exec(const char *sql);
    const std::string &dummyHash();

    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
    std::string m_dummyHash;
};

} // namespace veltroa::devservice
