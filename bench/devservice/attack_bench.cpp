// SPDX-License-Identifier: Apache-2.0
// How long a normal client waits on the stand-in service while it is under attack: thousands of
// idle or trickling connections, or a flood of registrations (each an Argon2id hash). The
// service runs in this process on a loopback port; the attackers are raw sockets and threads.
// Prints the normal client's waits; not a test.
//
//   build/bin/devservice_attack_bench idle [connections=2000] [seconds=20]
//   build/bin/devservice_attack_bench trickle [connections=2000] [seconds=20]
//   build/bin/devservice_attack_bench register [clients=128] [seconds=20]

#include "dev_service.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace veltroa::devservice;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Returns a connected loopback socket that the caller must close, or -1 when the connect fails,
// with the descriptor already closed here.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "idle";
    const int count = argc > 2 ? std::atoi(argv[2]) : (mode == "register" ? 128 : 2000);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;

    // Raises the soft descriptor limit to the hard one. Both ends of each connection live in this
    // process, so 2000 connections need about 4000 descriptors.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    Options options;
    // Port 0 lets the system pick a free port; bind() returns the one to connect to.
    options.port = 0;
    DevService service(options);
    const int port = service.bind();
    std::thread serving([&] { service.run(); });
    // Gives the serving thread time to start before the first connection.
    std::this_thread::sleep_for(milliseconds(200));

    std::atomic<bool> stop = false;
    // Counts opened connections in the idle and trickle modes, but client threads in the register
    // mode.
    std::atomic<int> attackers = 0;
    std::atomic<long> registrations = 0;
    std::vector<std::thread> threads;
    std::vector<int> sockets;
    if (mode == "idle" || mode == "trickle") {
        // Fifty threads each open their share of the connections, then (trickle) send one more
        // byte of a request head on each of them every second, reopening those the service closed.
        constexpr int kOpeners = 50;
        const auto started = Clock::now();
        for (int t = 0; t < kOpeners; ++t) {
            // t is captured by value because the loop goes on changing it; the rest is captured by
            // reference and outlives the threads, which are joined before main returns.
            threads.emplace_back([&, t] {
                // The head has no closing blank line, so the request stays incomplete; each later
                // "a" only lengthens the X-Slow value.
                const char *head = "GET /api/quote/AAPL HTTP/1.1\r\nX-Slow: ";
                auto open = [&] {
                    const int fd = connectTo(port);
                    if (fd >= 0 && mode == "trickle")
                        ::send(fd, head, std::strlen(head), MSG_NOSIGNAL);
                    return fd;
                };
                std::vector<int> mine;
                // Striding by the thread count splits the connections without shared state: with
                // 120 connections, threads 0 to 19 open three each and the others two.
                for (int i = t; i < count && !stop; i += kOpeners) {
                    if (const int fd = open(); fd >= 0)
                        mine.push_back(fd);
                }
                // Added once per thread, after its opening round; failed connects are left out and
                // later reopenings do not change it.
                attackers += static_cast<int>(mine.size());
                while (!stop) {
                    for (int &fd : mine) {
                        // A slot at -1 is retried on each round. EAGAIN only means that the send
                        // buffer is full, so that connection is kept. MSG_DONTWAIT keeps one full
                        // socket from holding up the others, and MSG_NOSIGNAL turns a write to a
                        // closed connection into an error instead of a SIGPIPE that would end the
                        // process.
                        if (mode == "trickle"
                            && (fd < 0 || (::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN))) {
                            if (fd >= 0)
                                ::close(fd);
                            fd = open();
                        }
                    }
                    // The one-second pause is cut into ten sleeps so that a stop is noticed within
                    // about 100 ms.
                    for (int i = 0; i < 10 && !stop; ++i)
                        std::this_thread::sleep_for(milliseconds(100));
                }
                for (int fd : mine) {
                    if (fd >= 0)
                        ::close(fd);
                }
            });
        }
        // The limit of 60 s is needed because failed connects can keep the total below count for
        // good.
        while (attackers < count && Clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(milliseconds(10));
        std::printf("%d connections open after %.0f ms\n", attackers.load(), ms(Clock::now() - started));
    } else {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(120);
                ++attackers;
                // Each client waits for its answer before sending again, so at most count
                // registrations are in flight. The pair of i and n makes every address new, such
                // as flood3-0 and then flood3-1. The stop flag is seen only between requests.
                for (long n = 0; !stop; ++n) {
                    const std::string body = R"({"email":"flood)" + std::to_string(i) + "-" + std::to_string(n)
                        + R"(@example.com","password":"correct horse battery"})";
                    if (auto r = client.Post("/api/register", body, "application/json"); r && r->status == 201)
                        ++registrations;
                }
            });
        }
    }
    std::this_thread::sleep_for(milliseconds(1000));
    std::printf("%s attack: %d attackers on port %d\n", mode.c_str(), attackers.load(), port);

    // The normal client: a new connection per request, one request after another.
    std::vector<double> waits;
    int failed = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The end time is checked only before a request, so a slow answer can carry the run past the
    // given seconds.
    while (Clock::now() < end) {
        httplib::Client client("127.0.0.1", port);
        // Long timeouts let a long wait be measured in full rather than cut short as a failure.
        client.set_connection_timeout(120);
        client.set_read_timeout(120);
        const auto start = Clock::now();
        // The client connects on its first request, so the measured wait includes the time to get
        // a connection. Failed requests count among the waits too.
        const auto r = client.Get("/api/quote/AAPL");
        waits.push_back(ms(Clock::now() - start));
        if (!r || r->status != 200)
            ++failed;
        std::this_thread::sleep_for(milliseconds(200));
    }
    stop = true;
    // Sorts a copy, because waits.front() below must still be the first request in time order.
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    std::printf("normal client: %zu requests, %d failed; wait median %.0f ms, max %.0f ms, first %.0f ms\n",
                waits.size(), failed, sorted[sorted.size() / 2], sorted.back(), waits.front());
    if (mode == "register")
        std::printf("registrations completed during the run: %ld\n", registrations.load());
    // Puts the figures out before the joins, which may have to wait for requests in flight.
    std::fflush(stdout);

    service.stop();
    serving.join();
    for (auto &thread : threads)
        thread.join();
    return 0;
}
