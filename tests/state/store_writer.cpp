// SPDX-License-Identifier: Apache-2.0
// Writes the watchlist, the alerts and the settings into a real store, step after step, until it
// is killed. Prints "ready" once the store is open and each step's number once its three writes
// have returned. Usage: veltroa-store-writer <store path> <first step>
#include "host/key_value_store.h"
#include "store_kill_values.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string &line)
{
    const std::string text = line + '\n';
    // Unbuffered, so that what was said before a kill is in the pipe.
    if (::write(STDOUT_FILENO, text.data(), text.size()) != ssize_t(text.size()))
        std::_Exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    veltroa::host::SqliteKeyValueStore store(QString::fromLocal8Bit(argv[1]));
    if (!store.isOpen() || !store.status().writable)
        return 1;
    say("ready");
    for (long long step = std::atoll(argv[2]);; ++step) {
        veltroa::test::writeStep(store, step);
        say(std::to_string(step));
    }
}
