// SPDX-License-Identifier: Apache-2.0
#include "account_store.h"
#include "dev_service.h"
#include "downloads.h"
#include "options.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

using namespace veltroa::devservice;

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &e) {
        std::fprintf(stderr, "veltroa-devservice: %s\nTry 'veltroa-devservice --help'.\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("veltroa-devservice " VELTROA_VERSION);
        return 0;
    }
    if (options.packages.empty())
        options.packages = defaultPackagesFolder().string();

    // Signals are taken by one waiting thread rather than an asynchronous handler, so stopping
    // can do everything it needs (wake hung requests, close the listener) safely. Every thread
    // started later inherits the mask.
    // Each waiting connection costs a descriptor and nothing else: allow as many as the system does.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        DevService service(options);
        const int port = service.bind();
        if (port <= 0) {
            std::fprintf(stderr, "veltroa-devservice: cannot listen on %s:%d\n", options.host.c_str(), options.port);
            return 1;
        }
        std::atomic<bool> stopping = false;
        std::atomic<bool> finished = false;
        std::thread waiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            stopping = true;
            // A stop that lands before the accept loop has started would be lost: repeat until it ends.
            while (!finished) {
                service.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::cout << "listening on http://" << options.host << ':' << port << std::endl;
        const bool served = service.run();
        finished = true;
        if (!stopping)
            pthread_kill(waiter.native_handle(), SIGTERM); // wakes the waiter so that it can be joined
        waiter.join();
        return served || stopping ? 0 : 1;
    } catch (const AccountError &e) {
        std::fprintf(stderr, "veltroa-devservice: %s: %s\n", options.database.c_str(), e.what());
        return 1;
    }
}
