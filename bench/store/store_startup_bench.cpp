// SPDX-License-Identifier: Apache-2.0
// How long the main thread waits on the key-value store and the Secret Service before the first
// frame can be painted: opening a fresh and an existing store, learning the stored token at start,
// and one per-request token read. Each figure is the median of N runs, each in a fresh profile on
// the disk. Beside each, the synchronous path the application took before (the old store set-up
// statements at open, a blocking libsecret lookup on the main thread), measured in the same run.
// bench/store/run.sh runs it inside a private session bus with an unlocked keyring.
#include "host/key_value_store.h"
#include "host/secret_store.h"
#include "state/persisted_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <libsecret/secret.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace veltroa;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The set-up the store ran at every open before: log mode, sync level and table, with fsyncs on
// a fresh file.
void openTheOldWay(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=2000;"
                 "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The blocking lookup the main thread made before, at start and for every authenticated request.
void lookUpTheOldWay(const QString &profile)
{
    static const SecretSchema schema = {
        "com.veltroa.app.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    const QByteArray name = profile.toUtf8();
    gchar *secret = secret_password_lookup_sync(&schema, nullptr, nullptr, "key", "tarvane:token", "profile",
                                                name.constData(), nullptr);
    secret_password_free(secret);
}

// Starts the token lookup as the session does; returns the main thread's time in the call, and
// the time until the answer arrived (spent waiting on the event loop, free for painting).
std::pair<double, double> lookUp(host::SecretStore &secrets, bool *found)
{
    QObject context;
    bool answered = false;
    const auto start = Clock::now();
    state::loadToken(secrets, &context, [&](std::optional<host::BoundSecret> token) {
        answered = true;
        *found = token.has_value();
    });
    const double inCall = msSince(start);
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {inCall, msSince(start)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first Secret Service call of a process also connects to the bus, as at a real start:
    // one such call per process, the main thread's time in it.
    if (argc > 1 && std::strcmp(argv[1], "cold") == 0) {
        host::SystemSecretStore secrets(QStringLiteral("/store-bench/cold"));
        bool found = false;
        const auto [inCall, answer] = lookUp(secrets, &found);
        std::printf("%.3f %.3f\n", inCall, answer);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "cold-before") == 0) {
        const auto start = Clock::now();
        lookUpTheOldWay(QStringLiteral("/store-bench/cold"));
        std::printf("%.3f\n", msSince(start));
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<double> openFresh, openFreshOld, openExisting, tokenAtStart, tokenAnswer, tokenAtStartOld,
        tokenPerRequest;
    for (int run = 0; run < runs; ++run) {
        // On the disk (the build folder), not on a memory file system, so fsync costs what it costs.
        QTemporaryDir profile(QDir::currentPath() + QStringLiteral("/store-bench-XXXXXX"));
        const QString path = profile.filePath(QStringLiteral("com.veltroa.app/store.sqlite3"));
        {
            const auto start = Clock::now();
            openTheOldWay(profile.filePath(QStringLiteral("old/store.sqlite3")));
            openFreshOld.push_back(msSince(start));
        }
        {
            const auto start = Clock::now();
            host::SqliteKeyValueStore store(path);
            openFresh.push_back(msSince(start));
            state::saveSettings(store, service::Json{{"apiBase", "http://localhost:3000"}});
            state::storeUser(store, service::readUserAccount(service::Json{{"email", "ann@example.com"}}));
        }
        const auto start = Clock::now();
        host::SqliteKeyValueStore store(path);
        openExisting.push_back(msSince(start));

        {
            host::SystemSecretStore secrets(profile.path());
            state::storeToken(secrets, QStringLiteral("bench-token"), QStringLiteral("http://localhost:3000"));
        }
        host::SystemSecretStore restarted(profile.path());
        bool found = false;
        const auto [inCall, answer] = lookUp(restarted, &found);
        if (!found || restarted.usesMemory()) {
            std::fprintf(stderr, "no Secret Service answered\n");
            return 1;
        }
        tokenAtStart.push_back(inCall);
        tokenAnswer.push_back(answer);
        const auto old = Clock::now();
        lookUpTheOldWay(profile.path());
        tokenAtStartOld.push_back(msSince(old));

        state::StoredRequestEnvironment environment(store, restarted);
        const auto request = Clock::now();
        if (!environment.token())
            return 1;
        tokenPerRequest.push_back(msSince(request));
        state::storeToken(restarted, std::nullopt, {});
    }
    std::printf("main thread waits, median of %d runs (ms)          now      before\n", runs);
    std::printf("  open a fresh store                          %8.2f  %8.2f\n", median(openFresh),
                median(openFreshOld));
    std::printf("  open an existing store                      %8.2f\n", median(openExisting));
    std::printf("  token at start                              %8.2f  %8.2f   (answer after %.2f)\n",
                median(tokenAtStart), median(tokenAtStartOld), median(tokenAnswer));
    std::printf("  token for one request                       %8.3f  %8.2f\n", median(tokenPerRequest),
                median(tokenAtStartOld));
    return 0;
}
