// SPDX-License-Identifier: Apache-2.0
#include "host/disk_cache.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>

// Lets GoogleTest print strings readably in failure messages. It stands outside the namespace
// because the lookup goes by the argument's type, and QString is a global type.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace veltroa::host {
namespace {

using namespace std::chrono_literals;

// An in-memory folder whose clock of uses is a counter, so that the order of uses is exact, and
// whose writes can be held back to stand for a slow disk.
struct FakeDisk
{
    struct File
    {
        QByteArray bytes;
        qint64 lastUsed = 0;
    };

    // Guards the fields below, which the test and the cache's worker both touch. The condition
    // variable is signalled when a write starts and when the hold is released.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, File> files;
    qint64 clock = 0;
    // Every use at the same time, as when they all fall into one tick of a coarse clock.
    bool stoppedClock = false;
    // While this is set, a write has started but stores nothing yet, so a test can look at the
    // cache in between.
    bool held = false;
    // Every write fails, as on a full disk.
    bool failWrites = false;
    // Goes up before a write can be held; writesFinished follows only once the bytes are stored. A
    // failed write therefore counts as started but never as finished.
    int writesStarted = 0;
    int writesFinished = 0;
    // Successful writes in the order they landed, including those later overwritten, which the map
    // of files cannot show.
    std::vector<std::pair<QString, QByteArray>> written;
    // The threads that wrote, removed, listed or marked files.
    std::set<std::thread::id> workThreads;

    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    // To be called with the mutex held, as the clock is not guarded by itself. With the clock
    // stopped, each use gets time 0 and the times say nothing about order.
    qint64 now() { return stoppedClock ? 0 : ++clock; }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // A guard against a hang, not a measure: the first write starts at once on a worker.
    bool waitForWritesStarted(int count)
    {
        // The count runs from the creation of the disk, not from this call. The result is false if
        // 30 seconds pass first.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return writesStarted >= count; });
    }
};

// The cache owns its FakeFiles, but the disk is shared. A test can destroy one cache and open
// another on the same files, as after a restart.
class FakeFiles final : public CacheFiles
{
public:
    explicit FakeFiles(std::shared_ptr<FakeDisk> disk)
        : m_disk(std::move(disk))
    {
    }

    // An absent file gives nullopt and one above maxBytes gives an empty array, so the caller can
    // tell them apart. Reads do not record their thread, because the tests let them happen on the
    // calling one.
    std::optional<QByteArray> read(const QString &name, qint64 maxBytes) override
    {
        std::lock_guard lock(m_disk->mutex);
        const auto file = m_disk->files.find(name);
        if (file == m_disk->files.end())
            return std::nullopt;
        if (file->second.bytes.size() > maxBytes)
            return QByteArray();
        return file->second.bytes;
    }

    bool write(const QString &name, const QByteArray &bytes) override
    {
        // A unique_lock, because the wait below must let go of the mutex: reads and further puts
        // have to get through while this write is held.
        std::unique_lock lock(m_disk->mutex);
        m_disk->workThreads.insert(std::this_thread::get_id());
        ++m_disk->writesStarted;
        m_disk->changed.notify_all();
        // Bounded, so that a put that waited for its write fails the test instead of hanging it.
        m_disk->changed.wait_for(lock, 10s, [&] { return !m_disk->held; });
        // Leaves an older file under the same name in place, so getting rid of it is up to the
        // cache.
        if (m_disk->failWrites)
            return false;
        m_disk->files[name] = {bytes, m_disk->now()};
        m_disk->written.emplace_back(name, bytes);
        ++m_disk->writesFinished;
        return true;
    }

    void remove(const QString &name) override
    {
        std::lock_guard lock(m_disk->mutex);
        m_disk->workThreads.insert(std::this_thread::get_id());
        m_disk->files.erase(name);
    }

    QList<CacheFileInfo> list() override
    {
        std::lock_guard lock(m_disk->mutex);
        m_disk->workThreads.insert(std::this_thread::get_id());
        QList<CacheFileInfo> all;
        for (const auto &[name, file] : m_disk->files)
            all.push_back({name, file.bytes.size(), file.lastUsed});
        return all;
    }

    // Marking a name that is not there does nothing and creates no file.
    void markUsed(const QString &name) override
    {
        std::lock_guard lock(m_disk->mutex);
        m_disk->workThreads.insert(std::this_thread::get_id());
        const auto file = m_disk->files.find(name);
        if (file != m_disk->files.end())
            file->second.lastUsed = m_disk->now();
    }

private:
    std::shared_ptr<FakeDisk> m_disk;
};

// Where a test's cache lives: the fake folder, or a real one on disk. Either way the test looks
// at the files through a CacheFiles of its own on the same folder.
class Folder
{
public:
    enum class Kind { Fake, FakeStoppedClock, Directory };

    explicit Folder(Kind kind)
        : m_kind(kind)
    {
        m_disk->stoppedClock = kind == Kind::FakeStoppedClock;
    }

    // Makes a new object on the same folder with each call, since a cache takes ownership of the
    // one it is given.
    std::unique_ptr<CacheFiles> files() const
    {
        if (m_kind != Kind::Directory)
            return std::make_unique<FakeFiles>(m_disk);
        return directoryFiles(m_dir.path());
    }

    QSet<QString> names() const
    {
        QSet<QString> names;
        for (const CacheFileInfo &file : files()->list())
            names.insert(file.name);
        return names;
    }

    qint64 bytes() const
    {
        qint64 total = 0;
        for (const CacheFileInfo &file : files()->list())
            total += file.size;
        return total;
    }

    // The limit of 1 GiB is far above what the tests store, so the file comes back whole. An
    // absent file reads as empty.
    QByteArray contents(const QString &key) const
    {
        return files()->read(DiskCache::fileNameFor(key), 1 << 30).value_or(QByteArray());
    }

    // Puts raw bytes under the key's file name, going round the cache and its entry format.
    void replace(const QString &key, const QByteArray &bytes) const
    {
        ASSERT_TRUE(files()->write(DiskCache::fileNameFor(key), bytes));
    }

private:
    Kind m_kind;
    std::shared_ptr<FakeDisk> m_disk = std::make_shared<FakeDisk>();
    // Exists for the fake kinds too, where it stays unused. The real folder is deleted with this
    // object, so a Folder has to be declared before the caches that work in it.
    QTemporaryDir m_dir;
};

const char *kindName(Folder::Kind kind)
{
    switch (kind) {
    case Folder::Kind::Fake:
        return "fake folder";
    case Folder::Kind::FakeStoppedClock:
        return "fake folder whose clock stands still";
    case Folder::Kind::Directory:
        break;
    }
    return "folder on disk";
}

// What is stored, or a text no test stores for nothing at all.
QByteArray dataOf(const std::optional<CachedAnswer> &answer)
{
    return answer ? answer->data : QByteArrayLiteral("(nothing)");
}

// File names say nothing about their keys, so expected sets are computed from keys through the
// cache's own naming.
QSet<QString> namesOf(const QStringList &keys)
{
    QSet<QString> names;
    for (const QString &key : keys)
        names.insert(DiskCache::fileNameFor(key));
    return names;
}

TEST(DiskCache, AnswersAtOnceBeforeAndAfterTheWriteLanded)
{
    auto disk = std::make_shared<FakeDisk>();
    const QByteArray chart(1 << 20, 'c');
    // Held before the cache exists, so that the write cannot land before the first look.
    disk->hold();
    {
        DiskCache cache(std::make_unique<FakeFiles>(disk));
        EXPECT_FALSE(cache.get(QStringLiteral("chart:AAPL:max")));
        cache.put(QStringLiteral("chart:AAPL:max"), chart, 1700000000123);

        // The file is not stored yet, so this answer can only come from what the cache keeps in
        // memory for its pending writes.
        const auto pending = cache.get(QStringLiteral("chart:AAPL:max"));
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->data, chart);
        EXPECT_EQ(pending->storedAtMs, 1700000000123);
        {
            std::lock_guard lock(disk->mutex);
            EXPECT_EQ(disk->writesFinished, 0) << "put waited for its write";
        }
        disk->release();
        cache.waitForWrites();
        EXPECT_EQ(disk->files.size(), 1u);
    }
    // As after a restart: read from the file.
    DiskCache restarted(std::make_unique<FakeFiles>(disk));
    const auto stored = restarted.get(QStringLiteral("chart:AAPL:max"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, chart);
    EXPECT_EQ(stored->storedAtMs, 1700000000123);
    // Only the range differs from the stored key, which must not be enough to find the entry.
    EXPECT_FALSE(restarted.get(QStringLiteral("chart:AAPL:1d")));
}

TEST(DiskCache, WritesOnItsWorkerOnlyTheLatestPendingAnswerPerKey)
{
    auto disk = std::make_shared<FakeDisk>();
    const QString quote = QStringLiteral("quote:MSFT");
    const QString news = QStringLiteral("news");
    disk->hold();
    {
        DiskCache cache(std::make_unique<FakeFiles>(disk));
        cache.put(quote, "v1", 1);
        // The first write is under way (and held); what comes meanwhile waits behind it.
        ASSERT_TRUE(disk->waitForWritesStarted(1));
        // With v1 already started, v2 has to queue. Without the wait above, v2 might replace v1
        // before its turn and the count of writes would vary from run to run.
        cache.put(quote, "v2", 2);
        cache.put(news, "n1", 3);
        cache.put(quote, "v3", 4);
        EXPECT_EQ(dataOf(cache.get(quote)), "v3");
        EXPECT_EQ(cache.get(quote).value_or(CachedAnswer{}).storedAtMs, 4);
        {
            std::lock_guard lock(disk->mutex);
            EXPECT_EQ(disk->writesFinished, 0) << "put waited for a write";
        }
        // The release comes before the cache is destroyed, because the destructor waits for the
        // queue, and a held write would stall it for ten seconds.
        disk->release();
        // The end finishes what is still queued.
    }
    DiskCache restarted(std::make_unique<FakeFiles>(disk));
    EXPECT_EQ(dataOf(restarted.get(quote)), "v3");
    EXPECT_EQ(dataOf(restarted.get(news)), "n1");

    std::vector<QString> writtenNames;
    for (const auto &write : disk->written)
        writtenNames.push_back(write.first);
    // v2 was replaced by v3 before its turn came and never written; the key kept its place.
    EXPECT_EQ(writtenNames,
              (std::vector<QString>{DiskCache::fileNameFor(quote), DiskCache::fileNameFor(quote),
                                    DiskCache::fileNameFor(news)}));
    // A file holds a header before the data, so only its end can be compared with what was put.
    EXPECT_TRUE(disk->written[0].second.endsWith("v1"));
    EXPECT_TRUE(disk->written[1].second.endsWith("v3"));
    EXPECT_FALSE(disk->workThreads.empty());
    // Puts, the listing of files and the marking of uses are all the worker's business; only reads
    // go unrecorded.
    EXPECT_FALSE(disk->workThreads.contains(std::this_thread::get_id())) << "the calling thread touched the files";
}

// The old answer had reached the disk before the failure. It must not return in place of the newer
// one that was lost, while other keys keep theirs.
TEST(DiskCache, AWriteThatFailsLeavesNoOlderAnswerBehind)
{
    auto disk = std::make_shared<FakeDisk>();
    DiskCache cache(std::make_unique<FakeFiles>(disk));
    cache.put(QStringLiteral("quote:AAPL"), "old", 1);
    cache.put(QStringLiteral("news"), "headlines", 1);
    cache.waitForWrites();
    {
        // The worker reads this flag under the same mutex.
        std::lock_guard lock(disk->mutex);
        disk->failWrites = true;
    }
    cache.put(QStringLiteral("quote:AAPL"), "new", 2);
    cache.waitForWrites();
    EXPECT_FALSE(cache.get(QStringLiteral("quote:AAPL"))) << "an answer older than the latest came back";
    EXPECT_EQ(dataOf(cache.get(QStringLiteral("news"))), "headlines");
}

// A file under a key's name that is not that key's entry: discarded, removed, and never fatal.
TEST(DiskCache, DiscardsAndRemovesDamagedOrForeignFiles)
{
    // A quarter of this, 1024 bytes, is the most one entry may take. The 300-byte answers below
    // fit, and the oversized case is one byte above the limit.
    constexpr qint64 kBound = 4096;
    const QString key = QStringLiteral("quote:AAPL");
    const QString other = QStringLiteral("quote:MSFT");
    const QString neighbour = QStringLiteral("news");
    struct Case
    {
        const char *name;
        // Makes the key's file from its good bytes and those of another key's entry.
        std::function<QByteArray(QByteArray good, const QByteArray &otherEntry)> damage;
    };
    // Some cases change the length, others only a bit, so a check of the size alone would not
    // catch them. Another key's entry is intact in itself and wrong only because it stands under
    // this name.
    const std::vector<Case> cases = {
        {"empty", [](QByteArray, const QByteArray &) { return QByteArray(); }},
        {"cut inside the header", [](QByteArray good, const QByteArray &) { return good.left(20); }},
        {"cut inside the data", [](QByteArray good, const QByteArray &) { return good.chopped(1); }},
        {"a byte too many", [](QByteArray good, const QByteArray &) { return good.append('x'); }},
        {"a bit of the data flipped",
         [](QByteArray good, const QByteArray &) {
             // The data ends the file, so the third byte from the end is part of it.
             good[good.size() - 3] = char(good[good.size() - 3] ^ 0x10);
             return good;
         }},
        {"a bit of the time flipped",
         [](QByteArray good, const QByteArray &) {
             good[33] = char(good[33] ^ 0x01);
             return good;
         }},
        {"another format version",
         [](QByteArray good, const QByteArray &) {
             good[8] = char(good[8] + 1);
             return good;
         }},
        {"not an entry at all", [](QByteArray, const QByteArray &) { return QByteArray("{\"price\": 1}"); }},
        {"another key's entry", [](QByteArray, const QByteArray &otherEntry) { return otherEntry; }},
        {"larger than any entry", [](QByteArray, const QByteArray &) { return QByteArray(kBound / 4 + 1, 'x'); }},
    };
    for (const auto kind : {Folder::Kind::Fake, Folder::Kind::Directory}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + ": " + c.name);
            Folder folder(kind);
            {
                // The inner block matters: leaving it destroys this cache, which finishes its
                // writes, so the file to be damaged exists.
                DiskCache cache(folder.files(), kBound);
                cache.put(key, QByteArray(300, 'a'), 10);
                cache.put(other, QByteArray(300, 'o'), 11);
                cache.put(neighbour, "headlines", 12);
            }
            folder.replace(key, c.damage(folder.contents(key), folder.contents(other)));

            // A new cache holds nothing in memory and has to judge the damaged file itself.
            DiskCache cache(folder.files(), kBound);
            EXPECT_FALSE(cache.get(key));
            EXPECT_FALSE(cache.get(key)) << "a second look found it again";
            // The removal is left to the worker, so the folder is looked at only after this wait.
            // Until then the second get above must miss all the same.
            cache.waitForWrites();
            EXPECT_FALSE(folder.names().contains(DiskCache::fileNameFor(key))) << "the file was left";
            EXPECT_EQ(folder.names(), namesOf({other, neighbour}));
            EXPECT_EQ(dataOf(cache.get(neighbour)), "headlines");
            EXPECT_EQ(dataOf(cache.get(other)), QByteArray(300, 'o'));
            // The key is usable again.
            cache.put(key, "fresh", 13);
            cache.waitForWrites();
            // Opened anew so that "fresh" has to come from the file and not from the first cache's
            // memory.
            DiskCache restarted(folder.files(), kBound);
            EXPECT_EQ(dataOf(restarted.get(key)), "fresh");
        }
    }
}

TEST(DiskCache, DropsTheLeastRecentlyUsedEntriesWhenAWritePassesTheBound)
{
    // Five entries of 241 bytes each; four fit under the bound, five do not.
    constexpr qint64 kBound = 1000;
    const QByteArray data(200, 'd');
    // Four files take 964 bytes and a fifth would make 1205, so each put of a new key beyond the
    // fourth drops exactly one.
    ASSERT_EQ(DiskCache::fileSizeFor(QStringLiteral("a"), data.size()), 241);
    struct Step
    {
        char op; // 'p' puts, 'g' gets
        const char *key;
        QStringList survivors; // after the step, when given
    };
    // The order of use, oldest first, explains the survivors. After a is read it is b, c, d, a, so
    // e drops b. After c and a are read it is d, e, c, a, so f drops d. Putting e again gives c,
    // a, f, e, so g drops c.
    const std::vector<Step> steps = {
        {'p', "a", {}},
        {'p', "b", {}},
        {'p', "c", {}},
        {'p', "d", {"a", "b", "c", "d"}},
        {'g', "a", {}},
        // b is now the least recently used: read a while ago, a counts as new again.
        {'p', "e", {"a", "c", "d", "e"}},
        {'g', "c", {}},
        {'g', "a", {}},
        {'p', "f", {"a", "c", "e", "f"}},
        // Writing an entry again makes it the most recent.
        {'p', "e", {}},
        {'p', "g", {"a", "e", "f", "g"}},
    };
    // With the stopped clock the file times are all equal, so the right order can come only from
    // the cache's own record of uses.
    for (const auto kind : {Folder::Kind::Fake, Folder::Kind::FakeStoppedClock, Folder::Kind::Directory}) {
        SCOPED_TRACE(kindName(kind));
        Folder folder(kind);
        DiskCache cache(folder.files(), kBound);
        int stepNumber = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(++stepNumber);
            const QString key = QString::fromLatin1(step.key);
            if (step.op == 'p') {
                cache.put(key, data, stepNumber);
            } else {
                // The entry must still be there, and this read is what makes it recent for the
                // steps that follow.
                EXPECT_TRUE(cache.get(key));
            }
            // Marking and dropping happen on the worker, so each step is finished before the
            // folder is measured and the next step begins.
            cache.waitForWrites();
            EXPECT_LE(folder.bytes(), kBound);
            if (!step.survivors.isEmpty()) {
                EXPECT_EQ(folder.names(), namesOf(step.survivors));
            }
        }
        EXPECT_FALSE(cache.get(QStringLiteral("b")));
        EXPECT_FALSE(cache.get(QStringLiteral("d")));
    }
}

// The stray file and a take 841 bytes, which fits. With b it would be 1082, so the oldest goes,
// and that is the stray file. The two entries left take 482.
TEST(DiskCache, CountsAndDropsStrayFilesOfTheFolderToo)
{
    constexpr qint64 kBound = 1000;
    auto disk = std::make_shared<FakeDisk>();
    // Left by an interrupted write, used before anything else.
    disk->files[QStringLiteral("0123.tmp-42")] = {QByteArray(600, 'x'), 0};
    DiskCache cache(std::make_unique<FakeFiles>(disk), kBound);
    cache.put(QStringLiteral("a"), QByteArray(200, 'a'), 1);
    cache.put(QStringLiteral("b"), QByteArray(200, 'b'), 2);
    cache.waitForWrites();
    std::lock_guard lock(disk->mutex);
    EXPECT_FALSE(disk->files.contains(QStringLiteral("0123.tmp-42")));
    EXPECT_EQ(disk->files.size(), 2u);
}

// An entry's file may take a quarter of the bound at most; a larger answer is not kept, and
// what was kept for its key before (now out of date) goes.
TEST(DiskCache, KeepsNoEntryLargerThanAQuarterOfTheBound)
{
    constexpr qint64 kBound = 1000;
    const QString key = QStringLiteral("big");
    // The room left for data once the quarter, 250 bytes, has paid for the rest of the file. One
    // byte more is refused.
    const qint64 largest = kBound / 4 - DiskCache::fileSizeFor(key, 0);
    struct Case
    {
        qint64 dataBytes;
        bool kept;
    };
    for (const Case &c : {Case{largest, true}, Case{largest + 1, false}, Case{kBound, false}}) {
        SCOPED_TRACE(c.dataBytes);
        Folder folder(Folder::Kind::Fake);
        DiskCache cache(folder.files(), kBound);
        // An older entry that fits. When the larger answer is refused this one has to go as well,
        // which is why the folder ends up empty.
        cache.put(key, "small", 1);
        cache.waitForWrites();
        cache.put(key, QByteArray(c.dataBytes, 'x'), 2);
        // Asked before waiting for the worker: a refused answer must not be served from memory for
        // a while either.
        EXPECT_EQ(cache.get(key).has_value(), c.kept);
        cache.waitForWrites();
        DiskCache restarted(folder.files(), kBound);
        const auto stored = restarted.get(key);
        ASSERT_EQ(stored.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(stored->data.size(), c.dataBytes);
            EXPECT_EQ(folder.bytes(), kBound / 4);
        } else {
            EXPECT_EQ(folder.bytes(), 0);
        }
    }
}

// Permission bits only, without the file type. If stat fails the test is already marked as failed
// and the result is 0.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

TEST(DiskCache, KeysFullOfPathCharactersStayInsideTheFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("cache"));
    // Besides paths that climb out or start at the root, these cover an empty key, a line break,
    // letters outside ASCII and a key much longer than a file name may be.
    const QStringList keys = {QStringLiteral("../../x"),
                              QStringLiteral("/etc/passwd"),
                              QStringLiteral(".."),
                              QStringLiteral("."),
                              QString(),
                              QStringLiteral("a/b/c"),
                              QStringLiteral("C:\\Windows\\x"),
                              QStringLiteral("~/x"),
                              QStringLiteral("x\ny"),
                              QStringLiteral("Ærøskøbing ∑"),
                              QString(4000, u'/')};
    {
        DiskCache cache(directoryFiles(folder));
        for (int i = 0; i < keys.size(); ++i)
            cache.put(keys[i], QByteArray::number(i), i);
    }
    // The root held nothing before, so the cache's folder must be the only thing in it. Hidden
    // entries are listed too.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("cache")});
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // As many files as keys means that no two keys share a name and that the empty key has a file
    // of its own.
    EXPECT_EQ(names.size(), keys.size());
    const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-f]{64}$"));
    for (const QString &name : names)
        EXPECT_TRUE(sha256Hex.match(name).hasMatch()) << name.toStdString();

    DiskCache restarted(directoryFiles(folder));
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const auto stored = restarted.get(keys[i]);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->data, QByteArray::number(i));
        EXPECT_EQ(stored->storedAtMs, i);
    }
}

TEST(DiskCache, TheFolderOnDiskKeepsEntriesForTheUserOnly)
{
    QTemporaryDir root;
    // Neither of the two levels exists yet, so the cache has to create both.
    const QString folder = root.filePath(QStringLiteral("nested/cache"));
    QByteArray chart(1 << 20, Qt::Uninitialized);
    // Fills the chart with changing bytes, so that a block cut off or out of place would show in
    // the comparison.
    for (qsizetype i = 0; i < chart.size(); ++i)
        chart[i] = char(i * 7919 >> 3);
    {
        DiskCache cache(directoryFiles(folder));
        cache.put(QStringLiteral("chart"), chart, 42);
        for (int i = 0; i < 20; ++i)
            cache.put(QStringLiteral("quote:%1").arg(i), QByteArray::number(i), i);
        // The same chart with a later time. It replaces the first file, which leaves 21 in all:
        // the chart and twenty quotes.
        cache.put(QStringLiteral("chart"), chart, 43);
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names.size(), 21) << "a temporary file was left";
    for (const QString &name : names)
        EXPECT_EQ(modeOf(folder + u'/' + name), 0600u) << name.toStdString();

    // Reads back through a new cache, so the large chart has to come from its file complete and
    // with the later of its two times.
    DiskCache restarted(directoryFiles(folder));
    const auto stored = restarted.get(QStringLiteral("chart"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, chart);
    EXPECT_EQ(stored->storedAtMs, 43);
    EXPECT_EQ(dataOf(restarted.get(QStringLiteral("quote:19"))), "19");
}

// Sets an environment variable for the length of a scope and puts the former state back at its
// end. The name is kept as a pointer, so it must outlive the object, as a literal does.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // An unset variable and an empty one both read as an empty array, so the flag decides
        // whether to restore a value or remove the variable.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(DiskCache, TheDefaultCacheFollowsXdgCacheHome)
{
    QTemporaryDir root;
    // Declared before the first use of the default directory and kept to the end of the test,
    // because openDefault is called again below.
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", QFile::encodeName(root.path()));
    const QString folder = root.filePath(QStringLiteral("com.veltroa.app"));
    EXPECT_EQ(DiskCache::defaultDirectory(), folder);
    {
        auto cache = DiskCache::openDefault();
        // The folder is there, closed to other users, as soon as the cache is open and before
        // anything is put into it.
        EXPECT_EQ(modeOf(folder), 0700u);
        cache->put(QStringLiteral("movers"), "gainers", 7);
    }
    EXPECT_TRUE(QFile::exists(folder + u'/' + DiskCache::fileNameFor(QStringLiteral("movers"))));
    EXPECT_EQ(dataOf(DiskCache::openDefault()->get(QStringLiteral("movers"))), "gainers");
}

TEST(DiskCache, ACacheWhoseFolderCannotBeMadeKeepsNothing)
{
    QTemporaryDir root;
    // A file where the folder's parent should be.
    QFile blocker(root.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The cache home is now a plain file. No folder can be made beneath it whatever rights the
    // user has, so the test also works for root.
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", QFile::encodeName(blocker.fileName()));
    {
        auto cache = DiskCache::openDefault();
        cache->put(QStringLiteral("movers"), "gainers", 7);
        cache->waitForWrites();
        // The failed write must not leave the answer in memory either: once the worker is done,
        // the cache has nothing for this key.
        EXPECT_FALSE(cache->get(QStringLiteral("movers")));
    }
    EXPECT_FALSE(DiskCache::openDefault()->get(QStringLiteral("movers")));
}

} // namespace
} // namespace veltroa::host
