// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/host_config.h"

#include <functional>
#include <optional>

namespace veltroa::app {

inline constexpr int kFatalExitStatus = 101;

// Builds the host configuration on its own thread with an 8 MiB stack and waits for it.
// On failure prints the reason to standard error and ends the process with status 101.
host::HostConfig buildConfigOrDie(const std::function<host::HostConfig()> &build = host::buildHostConfig);

// Prints message to standard error and ends the process with status 101.
[[noreturn]] void fatal(const char *message);

} // namespace veltroa::app
