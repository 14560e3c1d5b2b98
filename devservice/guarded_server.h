// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltroa::devservice {

// httplib::Server with the reading of requests taken off its workers. One thread waits on every
// connection at once and hands a worker only a request that has wholly arrived, so clients that
// connect and say nothing, or trickle their request a byte at a time, cost a socket each and
// never a worker. A client has `requestTimeout` to send a whole request; at most `maxWaiting`
// connections wait (idle or part-way through a request), and the one that has waited longest
// makes room for a newcomer.
class GuardedServer final : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::milliseconds requestTimeout{5'000};
        std::chrono::milliseconds idleTimeout{5'000}; // a kept-alive connection between requests
        std::chrono::milliseconds writeTimeout{10'000}; // to take a whole answer
        std::size_t maxWaiting = 1024;
        std::size_t workers = 64;
        std::size_t maxHeadBytes = 64 * 1024;
        std::size_t maxBodyBytes = 64 * 1024;
    };

    explicit GuardedServer(Limits limits);
    ~GuardedServer() override;

    // Binds like bind_to_port (port 0: any free port) with a listen queue long enough for a burst
    // of connections; the port, or -1.
    int bind(const std::string &host, int port);

private:
    class Gate;
    class RequestStream;

    bool process_and_close_socket(socket_t sock) override;
    // Runs one wholly received request on a worker; false when the connection is to be closed.
    bool serve(int fd, std::string_view request, bool continueSent, bool lastOnConnection);

    Limits m_limits;
    Gate *m_gate = nullptr; // the task queue httplib owns while it listens
};

} // namespace veltroa::devservice
