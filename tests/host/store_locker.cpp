// SPDX-License-Identifier: Apache-2.0
// Holds a lock on an SQLite store for a while, as another program would, so that tests can open
// the store meanwhile. Usage: veltroa-store-locker <path> exclusive|write <hold-ms>
// Prints "locked" once the lock is held, then commits and exits after hold-ms.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    // exclusive: nobody may even read (a program in exclusive locking mode);
    // write: an ordinary write transaction left open, which readers pass and writers wait for.
    const bool exclusive = std::strcmp(argv[2], "exclusive") == 0;
    const char *take = exclusive ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;" : "BEGIN IMMEDIATE;";
    if (sqlite3_exec(db, take, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "INSERT OR REPLACE INTO kv(key, value) VALUES('held', 'yes')", nullptr, nullptr, nullptr)
            != SQLITE_OK)
        return 1;
    std::puts("locked");
    std::fflush(stdout);
    sqlite3_sleep(std::atoi(argv[3]));
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
