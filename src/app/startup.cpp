// SPDX-License-Identifier: Apache-2.0
#include "app/startup.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace veltroa::app {

// Ends the process on fatal errors and builds the host configuration on a thread of its own.
// buildConfigOrDie waits for that thread before it reads the results, so they need no lock, and it
// sends its failures to fatal. That function leaves through _Exit, which runs no destructors or
// exit handlers.
void fatal(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

host::HostConfig buildConfigOrDie(const std::function<host::HostConfig()> &build)
{
    std::optional<host::HostConfig> config;
    std::string failure;
    bool ran = false;
    QThread *thread = QThread::create([&] {
        ran = true;
        // An exception that left the thread's function would terminate the process before its
        // reason could be printed.
        try {
            config = build();
        } catch (const std::exception &error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
    });
    thread->setObjectName(QStringLiteral("build-host-config"));
    thread->setStackSize(8u * 1024u * 1024u);
    thread->start();
    thread->wait();
    const bool started = ran;
    delete thread;
    if (!started)
        fatal("unable to create thread with 8MiB stack");
    if (!config) {
        const std::string line = "the generated host configuration failed during its creation: " + failure;
        fatal(line.c_str());
    }
    return std::move(*config);
}

} // namespace veltroa::app
