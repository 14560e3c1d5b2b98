// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "fault_rules.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltroa::devservice {

struct Options
{
    std::string host = "127.0.0.1";
    int port = 3000; // 0: any free port
    std::string database = ":memory:";
    std::uint64_t seed = 1;
    std::optional<std::int64_t> fixedTime; // Unix seconds; the market's clock stands still
    std::vector<FaultRule> faults;
    // How long a client has to send a whole request, and how many connections may wait (idle
    // or part-way through a request) before the longest-waiting one is closed.
    std::chrono::milliseconds requestTimeout{5'000};
    std::size_t maxWaiting = 1024;
    // Where the Debian packages served under /downloads/ are; empty: ../packages from the
    // program's folder, which main() fills in.
    std::string packages;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

class UsageError final : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Throws UsageError.
Options parseOptions(std::span<const std::string> arguments);

extern const char kUsage[];

} // namespace veltroa::devservice
