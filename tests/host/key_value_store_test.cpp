// SPDX-License-Identifier: Apache-2.0
#include "host/key_value_store.h"
#include "support/manual_clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using veltroa::host::SqliteKeyValueStore;
using veltroa::host::StoreError;
using veltroa::test::ManualClock;

namespace {

// The key used wherever a test needs just one value. Tests can share it freely because each one
// keeps its store in a temporary folder of its own.
const QString kSettings = QStringLiteral("tarvane:settings");

// A file that cannot be opened gives the same empty result as an empty file, so comparing with
// non-empty bytes also checks that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper: it marks the test as failed, but the caller carries on
// with its next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Makes a file or folder refuse writes for as long as it lives. Root passes permission bits, so
// for root the immutable flag is set instead; `ok` is false where that is not allowed.
class WriteProtection
{
public:
    explicit WriteProtection(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            struct stat info
            {
            };
            // Clearing 0222 takes the write bit from owner, group and others, so 0644 becomes 0444
            // and 0755 becomes 0555. Read and search bits stay, so the store can still be found
            // and read.
            ok = ::stat(m_path.constData(), &info) == 0 && ::chmod(m_path.constData(), info.st_mode & ~0222) == 0;
            m_mode = info.st_mode;
            return;
        }
        ok = setImmutable(true);
    }
    // Declare the guard after the temporary folder it works in. Locals are destroyed in reverse
    // order, so write access is back before the folder tries to delete its contents.
    ~WriteProtection()
    {
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), m_mode);
        else if (ok)
            setImmutable(false);
    }
    // A second owner would lift the protection when it died, while the first one still counted on
    // it.
    WriteProtection(const WriteProtection &) = delete;
    WriteProtection &operator=(const WriteProtection &) = delete;

    bool ok = false;

private:
    bool setImmutable(bool on)
    {
        // Reading the descriptor is enough for the flag calls, and a folder can only be opened
        // this way, never for writing.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // Changes one bit and hands the others back as they were read, since the set call replaces
        // the whole flag word.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The short circuit matters: if the flags could not be read, `flags` started from 0, and
        // writing it would wipe the real ones.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    mode_t m_mode = 0;
};

TEST(SqliteKeyValueStore, ValuesSurviveReopeningTheFile)
{
    QTemporaryDir dir;
    // Neither parent folder exists yet, so opening the store has to create both.
    const QString path = dir.filePath(QStringLiteral("profile/com.veltroa.app/store.sqlite3"));
    {
        // The inner scope closes this store, so the values checked below come from the file and
        // not from a live object.
        SqliteKeyValueStore store(path);
        ASSERT_TRUE(store.isOpen()) << store.openError().toStdString();
        EXPECT_EQ(store.get(kSettings), std::nullopt);
        store.set(kSettings, QStringLiteral("{\"refreshSeconds\":60}"));
        store.set(QStringLiteral("tarvane:watchlist"), QString::fromUtf8("[\"Ä\",\"—\"]"));
        // The second write to the same key replaces the first. Both hold non-ASCII text, which has
        // to come back unchanged.
        store.set(QStringLiteral("tarvane:watchlist"), QString::fromUtf8("[\"AAPL\",\"—\"]"));
        store.set(QStringLiteral("tarvane:gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("tarvane:gone"));
        // Removing a key that was never stored must pass quietly.
        store.remove(QStringLiteral("tarvane:never"));
        EXPECT_EQ(store.get(QStringLiteral("tarvane:watchlist")), QString::fromUtf8("[\"AAPL\",\"—\"]"));
    }
    SqliteKeyValueStore reopened(path);
    EXPECT_EQ(reopened.get(kSettings), QStringLiteral("{\"refreshSeconds\":60}"));
    EXPECT_EQ(reopened.get(QStringLiteral("tarvane:watchlist")), QString::fromUtf8("[\"AAPL\",\"—\"]"));
    EXPECT_EQ(reopened.get(QStringLiteral("tarvane:gone")), std::nullopt);
    // A null key reads as absent; it is not an error.
    EXPECT_EQ(reopened.get(QString()), std::nullopt);
    EXPECT_TRUE(reopened.status().writable);
    EXPECT_TRUE(reopened.status().setAsidePath.isEmpty());
}

// Opening a fresh store must not wait for the disk before the first frame: nothing is written
// until the first value is.
TEST(SqliteKeyValueStore, OpeningWritesNothingAndTheFirstWriteMakesAWriteAheadLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
    SqliteKeyValueStore store(path);
    EXPECT_EQ(store.get(QStringLiteral("k")), std::nullopt);
    store.remove(QStringLiteral("k"));
    // QFileInfo gives size 0 for a missing file as well as an empty one, so either state passes
    // here.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    // A second connection made before the first write still sees what the first one writes.
    SqliteKeyValueStore second(path);
    store.set(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(second.get(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    // Now the other way round: the first connection must see what the second one commits, not a
    // value it remembered.
    second.set(QStringLiteral("k"), QStringLiteral("w"));
    EXPECT_EQ(store.get(QStringLiteral("k")), QStringLiteral("w"));
}

TEST(SqliteKeyValueStore, DamagedFileIsKeptAsideWithATimestampAndAFreshStoreStarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
    const QByteArray junk = QByteArray("this is not a database, it is a note the user keeps\n").repeated(100);
    ManualClock clock; // 2025-12-06 05:46:40 UTC
    const QString first = path + QStringLiteral(".damaged-20251206-054640");
    // Both passes use the same folder and a clock that stands still, so the second one meets a
    // name already taken and must add "-2" instead of overwriting the first kept file.
    for (const QString &expected : QStringList{first, first + QStringLiteral("-2")}) {
        SCOPED_TRACE(expected.toStdString());
        // On the second pass this truncates and replaces the healthy store the first pass left,
        // which was closed at the end of that pass.
        writeFile(path, junk);
        // The log has to move together with its database: left behind, it would sit beside the
        // fresh store under the name SQLite looks for.
        writeFile(path + QStringLiteral("-wal"), "a log of the damaged file");
        SqliteKeyValueStore store(path, clock);
        ASSERT_TRUE(store.isOpen()) << store.openError().toStdString();
        EXPECT_TRUE(store.status().writable);
        EXPECT_EQ(store.status().setAsidePath, expected);
        EXPECT_EQ(readFile(expected), junk);
        EXPECT_EQ(readFile(expected + QStringLiteral("-wal")), "a log of the damaged file");
        EXPECT_EQ(store.get(kSettings), std::nullopt);
        store.set(kSettings, QStringLiteral("{}"));
        // Reads through a second connection while `store` is still open, so the value must already
        // be committed.
        EXPECT_EQ(SqliteKeyValueStore(path).get(kSettings), QStringLiteral("{}"));
    }
    // Nothing else is left beside the store: every damaged file was kept, none was deleted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("damaged")).size(), 4);
}

// A read-only file or folder still opens, so saved settings apply; writes fail and say so.
TEST(SqliteKeyValueStore, StoreThatCannotBeWrittenIsOpenedReadOnly)
{
    for (const bool protectFolder : {false, true}) {
        SCOPED_TRACE(protectFolder ? "read-only folder" : "read-only file");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("profile"));
        const QString path = folder + QStringLiteral("/store.sqlite3");
        {
            // Written and closed before the protection begins, so the next store finds a complete
            // file that it did not create itself.
            SqliteKeyValueStore store(path);
            store.set(kSettings, QStringLiteral("{\"apiBase\":\"http://localhost:3000\"}"));
        }
        // With the folder protected the file keeps its own write permission, but no log can be
        // created next to it. That must count as read-only too.
        WriteProtection protection(protectFolder ? folder : path);
        if (!protection.ok)
            GTEST_SKIP() << "cannot make a file read-only here";
        SqliteKeyValueStore store(path);
        ASSERT_TRUE(store.isOpen()) << store.openError().toStdString();
        EXPECT_FALSE(store.status().writable);
        EXPECT_EQ(store.get(kSettings), QStringLiteral("{\"apiBase\":\"http://localhost:3000\"}"));
        EXPECT_EQ(store.get(QStringLiteral("tarvane:user")), std::nullopt);
        EXPECT_THROW(store.set(kSettings, QStringLiteral("{}")), StoreError);
        EXPECT_THROW(store.remove(kSettings), StoreError);
        // The refused write and the refused removal must both leave the saved value in place.
        EXPECT_EQ(store.get(kSettings), QStringLiteral("{\"apiBase\":\"http://localhost:3000\"}"));
    }
}

// Another program holding a lock for a few seconds delays opening or the next write; it does not
// make the store unusable.
TEST(SqliteKeyValueStore, StoreLockedByAnotherProgramForSecondsStillOpensAndWrites)
{
    const struct
    {
        const char *mode;
        int holdMs;
    } cases[] = {{"exclusive", 3000}, {"write", 2000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        // This temporary store closes at the end of the statement, so the locker finds an existing
        // database that no one else holds.
        SqliteKeyValueStore(path).set(kSettings, QStringLiteral("{\"refreshSeconds\":60}"));

        QProcess locker;
        locker.start(QStringLiteral(VELTROA_STORE_LOCKER),
                     {path, QString::fromUtf8(c.mode), QString::number(c.holdMs)});
        // The locker reports only once it holds the lock. Without this wait the store could open
        // first and the test would pass without any contention.
        ASSERT_TRUE(locker.waitForReadyRead(10000)) << "the locker did not take its lock";
        ASSERT_EQ(locker.readAll().trimmed(), "locked");

        SqliteKeyValueStore store(path);
        ASSERT_TRUE(store.isOpen()) << store.openError().toStdString();
        EXPECT_TRUE(store.status().writable);
        EXPECT_EQ(store.get(kSettings), QStringLiteral("{\"refreshSeconds\":60}"));
        store.set(kSettings, QStringLiteral("{\"refreshSeconds\":45}"));
        // The writer waited for the other program's commit rather than failing.
        EXPECT_EQ(store.get(QStringLiteral("held")), QStringLiteral("yes"));
        // The exit code means something only after the process has ended.
        ASSERT_TRUE(locker.waitForFinished(10000));
        EXPECT_EQ(locker.exitCode(), 0);
        // A fresh connection, opened once the locker is gone, shows that the delayed write reached
        // the file.
        EXPECT_EQ(SqliteKeyValueStore(path).get(kSettings), QStringLiteral("{\"refreshSeconds\":45}"));
    }
}

} // namespace
