// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace veltroa::devservice::testing {

using Json = nlohmann::ordered_json;

// Path of the program under test, from the environment CTest sets.
std::string servicePath();

// The built veltroa-devservice (or a copy at `program`), started on a free port and stopped with SIGTERM.
class ServiceProcess final
{
public:
    explicit ServiceProcess(std::vector<std::string> arguments = {}, std::string program = servicePath());
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    int port() const { return m_port; }
    const std::string &firstLine() const { return m_firstLine; }
    std::unique_ptr<httplib::Client> client() const;

    // Sends SIGTERM and waits up to `seconds`; the exit status, or -1 when it did not stop.
    int terminate(int seconds = 10);

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_firstLine;
};

// Parses an answer body; a discarded value when it is not JSON.
Json parse(const httplib::Result &result);

std::string bearer(const std::string &token);

} // namespace veltroa::devservice::testing
