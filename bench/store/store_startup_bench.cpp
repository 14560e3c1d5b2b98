// How long the main thread waits on the key-value store and the Secret Service before the first
// frame can be painted: opening a fresh and an existing store, learning the stored token at start,
// and one per-request token read. Each figure is the median of N runs, each in a fresh profile on
// the disk. bench/store/run.sh runs it inside a private session bus with an unlocked keyring.
#include "host/key_value_store.h"
#include "host/secret_store.h"
#include "state/persisted_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    using namespace veltroa;
    std::vector<double> openFresh, openExisting, tokenAtStart, tokenPerRequest;
    // The first Secret Service call of the process also connects to the bus, as at a real start.
    double firstCall = 0;
    {
        host::SystemSecretStore secrets(QStringLiteral("/store-bench/cold"));
        const auto start = Clock::now();
        state::loadToken(secrets);
        firstCall = msSince(start);
    }
    for (int run = 0; run < runs; ++run) {
        // On the disk (the build folder), not on a memory file system, so fsync costs what it costs.
        QTemporaryDir profile(QDir::currentPath() + QStringLiteral("/store-bench-XXXXXX"));
        const QString path = profile.filePath(QStringLiteral("com.veltroa.app/store.sqlite3"));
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

        host::SystemSecretStore secrets(profile.path());
        state::storeToken(secrets, QStringLiteral("bench-token"));
        {
            host::SystemSecretStore restarted(profile.path());
            const auto lookup = Clock::now();
            const auto token = state::loadToken(restarted);
            tokenAtStart.push_back(msSince(lookup));
            if (!token || restarted.usesMemory()) {
                std::fprintf(stderr, "no Secret Service answered\n");
                return 1;
            }
            state::StoredRequestEnvironment environment(store, restarted);
            const auto request = Clock::now();
            environment.token();
            tokenPerRequest.push_back(msSince(request));
        }
        state::storeToken(secrets, std::nullopt);
    }
    std::printf("main thread waits, median of %d runs (ms)\n", runs);
    std::printf("  open a fresh store        %8.2f\n", median(openFresh));
    std::printf("  open an existing store    %8.2f\n", median(openExisting));
    std::printf("  token at start, cold      %8.2f   (first Secret Service call of the process, one run)\n", firstCall);
    std::printf("  token at start            %8.2f\n", median(tokenAtStart));
    std::printf("  token for one request     %8.2f\n", median(tokenPerRequest));
    return 0;
}
