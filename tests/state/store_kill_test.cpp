// SPDX-License-Identifier: Apache-2.0
// The store under sudden death: a writer process (the real state functions on a real SQLite file)
// is killed with SIGKILL at random moments, a few hundred times. After every kill the store must
// open for writing, and each key must hold either the value it held before the step that was cut,
// or the value of that step: never a torn, empty or foreign one.
// VELTROA_KILL_LOOP_RUNS and VELTROA_KILL_LOOP_SEED change the number of runs and the seed.
#include "host/key_value_store.h"
#include "store_kill_values.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

extern char **environ;

namespace veltroa::test {
namespace {

int fromEnvironment(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// One writer process, its standard output on a pipe.
class Writer
{
public:
    Writer(const QString &path, qint64 firstStep)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const QByteArray file = QFile::encodeName(path);
        const std::string first = std::to_string(firstStep);
        char *argv[] = {const_cast<char *>(VELTROA_STORE_WRITER), const_cast<char *>(file.constData()),
                        const_cast<char *>(first.c_str()), nullptr};
        if (posix_spawn(&m_pid, VELTROA_STORE_WRITER, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~Writer()
    {
        kill();
        if (m_out >= 0)
            ::close(m_out);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool started() const { return m_pid > 0 && m_out >= 0; }

    // Waits until the writer has said `count` lines ("ready", then one per step); false when
    // they did not come.
    bool waitForLines(std::size_t count)
    {
        while (m_lines.size() < count) {
            pollfd wait{m_out, POLLIN, 0};
            if (::poll(&wait, 1, 20000) <= 0 || !readSome())
                return false;
        }
        return m_lines.front() == "ready";
    }

    // SIGKILL, then everything it said before dying.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        while (readSome()) {
        }
    }

    // The last step whose three writes returned, if any.
    std::optional<qint64> lastStepDone() const
    {
        for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
            if (*it != "ready")
                return std::stoll(*it);
        }
        return std::nullopt;
    }

private:
    bool readSome()
    {
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

std::string integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}

TEST(StoreUnderSuddenDeath, EveryKeyHoldsItsOldOrItsNewValueAfterEveryKill)
{
#ifdef VELTROA_SANITIZED
    // Every process starts several times slower under the sanitizers; fewer runs keep the time.
    const int runs = fromEnvironment("VELTROA_KILL_LOOP_RUNS", 100);
#else
    const int runs = fromEnvironment("VELTROA_KILL_LOOP_RUNS", 300);
#endif
    const unsigned seed = unsigned(fromEnvironment("VELTROA_KILL_LOOP_SEED", int(std::random_device()())));
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile/store.sqlite3"));
    const QStringList keys{QStringLiteral("tarvane:watchlist"), QStringLiteral("tarvane:alerts"),
                           QStringLiteral("tarvane:settings")};

    QMap<QString, std::optional<QString>> held; // what each key held after the last check
    int kills = 0, checked = 0, torn = 0, stepsWritten = 0, cutBetweenKeys = 0;
    for (int run = 0; run < runs; ++run) {
        // Now and then from a fresh file, so that kills also land while the store is being made.
        if (run % 50 == 0) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
            held.clear();
        }
        const qint64 firstStep = qint64(run) * 1'000'000;
        Writer writer(path, firstStep);
        ASSERT_TRUE(writer.started());
        // Mostly while writing, after none to two whole steps; one run in five while the writer
        // starts and opens the store.
        if (random() % 5 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 30'000));
        } else {
            ASSERT_TRUE(writer.waitForLines(1 + random() % 3)) << "run " << run;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 25'000));
        }
        writer.kill();
        ++kills;

        const std::optional<qint64> done = writer.lastStepDone();
        const qint64 cut = done ? *done + 1 : firstStep;
        stepsWritten += done ? int(*done - firstStep + 1) : 0;
        const QMap<QString, QString> before = done ? textsAt(*done) : QMap<QString, QString>();
        const QMap<QString, QString> after = textsAt(cut);

        host::SqliteKeyValueStore store(path);
        ASSERT_TRUE(store.isOpen()) << "run " << run << ": " << store.openError().toStdString();
        ASSERT_TRUE(store.status().writable) << "run " << run;
        ASSERT_EQ(integrity(path), "ok") << "run " << run;
        int movedOn = 0;
        for (const QString &key : keys) {
            const std::optional<QString> value = store.get(key);
            const std::optional<QString> old = done ? std::optional(before.value(key)) : held.value(key);
            ++checked;
            if (value == after.value(key))
                ++movedOn;
            else if (value != old) {
                ++torn;
                ADD_FAILURE() << "run " << run << ", " << key.toStdString() << " holds "
                              << (value ? value->left(80).toStdString() : std::string("nothing"));
            }
            held[key] = value;
        }
        if (movedOn > 0 && movedOn < keys.size())
            ++cutBetweenKeys;
    }
    std::printf("kill loop (seed %u): %d runs, %d kills, %d steps written, %d values checked, %d torn, "
                "%d kills between the writes of one step\n",
                seed, runs, kills, stepsWritten, checked, torn, cutBetweenKeys);
    std::fflush(stdout);
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace veltroa::test
