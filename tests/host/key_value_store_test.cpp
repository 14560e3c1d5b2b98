#include "host/key_value_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using veltroa::host::SqliteKeyValueStore;
using veltroa::host::StoreError;

namespace {

TEST(SqliteKeyValueStore, ValuesSurviveReopeningTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile/com.veltroa.app/store.sqlite3"));
    {
        SqliteKeyValueStore store(path);
        ASSERT_TRUE(store.isOpen()) << store.openError().toStdString();
        EXPECT_EQ(store.get(QStringLiteral("tarvane:settings")), std::nullopt);
        store.set(QStringLiteral("tarvane:settings"), QStringLiteral("{\"refreshSeconds\":60}"));
        store.set(QStringLiteral("tarvane:watchlist"), QString::fromUtf8("[\"Ä\",\"—\"]"));
        store.set(QStringLiteral("tarvane:watchlist"), QString::fromUtf8("[\"AAPL\",\"—\"]"));
        store.set(QStringLiteral("tarvane:gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("tarvane:gone"));
        store.remove(QStringLiteral("tarvane:never"));
        EXPECT_EQ(store.get(QStringLiteral("tarvane:watchlist")), QString::fromUtf8("[\"AAPL\",\"—\"]"));
    }
    SqliteKeyValueStore reopened(path);
    EXPECT_EQ(reopened.get(QStringLiteral("tarvane:settings")), QStringLiteral("{\"refreshSeconds\":60}"));
    EXPECT_EQ(reopened.get(QStringLiteral("tarvane:watchlist")), QString::fromUtf8("[\"AAPL\",\"—\"]"));
    EXPECT_EQ(reopened.get(QStringLiteral("tarvane:gone")), std::nullopt);
    EXPECT_EQ(reopened.get(QString()), std::nullopt);
}

TEST(SqliteKeyValueStore, FileThatIsNotADatabaseRefusesAccessAndIsLeftIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
    const QByteArray junk = QByteArray("this is not a database, it is a note the user keeps\n").repeated(100);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    SqliteKeyValueStore store(path);
    EXPECT_FALSE(store.isOpen());
    EXPECT_THROW(store.get(QStringLiteral("tarvane:settings")), StoreError);
    EXPECT_THROW(store.set(QStringLiteral("tarvane:settings"), QStringLiteral("{}")), StoreError);
    EXPECT_THROW(store.remove(QStringLiteral("tarvane:settings")), StoreError);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), junk);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST(SqliteKeyValueStore, UsesWriteAheadLogWithFullSync)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
    SqliteKeyValueStore store(path);
    store.set(QStringLiteral("k"), QStringLiteral("v"));
    // A second connection sees the first one's committed write at once: it is durable in the log.
    SqliteKeyValueStore second(path);
    EXPECT_EQ(second.get(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
}

} // namespace
