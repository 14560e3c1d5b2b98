// SPDX-License-Identifier: Apache-2.0
// What the disk cache costs the main thread: reading the largest entry (a "max" chart, ~1 MB)
// against reading the same file plainly with QFile, and handing over a write against writing the
// file right there. Also how long the worker takes to settle a burst of writes that keeps the
// folder at its bound. Each figure is the median of N runs in a folder on the disk (the page cache
// warm, as for an entry written or read earlier in the run).
// Usage: veltroa-disk-cache-bench [runs]
#include "host/disk_cache.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace veltroa::host;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray chartLike(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = "0123456789.,[]{}\"t"[(i * 7919) % 18];
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString key = QStringLiteral("chart:AAPL:max");
    const QByteArray chart = chartLike(1 << 20);
    const QString path = dir.filePath(DiskCache::fileNameFor(key));
    {
        DiskCache cache(directoryFiles(dir.path()));
        cache.put(key, chart, 1);
    }

    std::vector<double> cachedGet, plainRead, put, directWrite, burst;
    for (int run = 0; run < runs; ++run) {
        DiskCache cache(directoryFiles(dir.path()));
        auto start = Clock::now();
        const auto answer = cache.get(key);
        cachedGet.push_back(msSince(start));
        if (!answer || answer->data != chart) {
            std::fprintf(stderr, "the entry did not read back\n");
            return 1;
        }
        cache.waitForWrites();

        start = Clock::now();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            plainRead.push_back(msSince(start));
        }

        start = Clock::now();
        cache.put(key, chart, run);
        put.push_back(msSince(start));
        cache.waitForWrites();

        auto files = directoryFiles(dir.path());
        start = Clock::now();
        files->write(QStringLiteral("direct"), chart);
        directWrite.push_back(msSince(start));
        files->remove(QStringLiteral("direct"));
    }
    for (int run = 0; run < std::max(3, runs / 3); ++run) {
        QTemporaryDir burstDir;
        // 400 answers of 10 KB into a 1 MiB cache: trimmed on most writes.
        DiskCache cache(directoryFiles(burstDir.path()), 1 << 20);
        const QByteArray answer = chartLike(10 * 1024);
        const auto start = Clock::now();
        for (int i = 0; i < 400; ++i)
            cache.put(QStringLiteral("quote:%1").arg(i), answer, i);
        cache.waitForWrites();
        burst.push_back(msSince(start));
    }

    std::printf("median of %d runs, ms                      cache   reference\n", runs);
    std::printf("  get of a 1 MB entry / plain QFile read  %8.3f  %8.3f  (x%.2f)\n", median(cachedGet),
                median(plainRead), median(cachedGet) / median(plainRead));
    std::printf("  put of a 1 MB entry / write it at once  %8.3f  %8.3f\n", median(put), median(directWrite));
    std::printf("  400 puts of 10 KB over a 1 MiB bound, until written  %8.2f\n", median(burst));
    return 0;
}
