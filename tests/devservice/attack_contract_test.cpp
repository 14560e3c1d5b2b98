// SPDX-License-Identifier: Apache-2.0
// The stand-in service under attack, against the real program on a loopback port: connections
// that say nothing or trickle their request, more connections than it keeps waiting, and a
// flood of registrations leave a normal client its answers.
#include "service_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltroa::devservice::testing {
namespace {

using std::chrono::milliseconds;

// A raw loopback connection; closed with the object.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_connected; }
    bool send(const std::string &text)
    {
        return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }

    // Everything the service sends until it closes the connection; nothing when it has not
    // closed it within `patience`.
    std::optional<std::string> readUntilClosed(milliseconds patience)
    {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
            pollfd entry{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return text;
            text.append(buffer, std::size_t(n));
        }
    }

    // True while the service keeps the connection open and silent.
    bool stillOpen()
    {
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

const std::string kTrickledHead = "GET /api/quote/AAPL HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";

// Runs `step` every `interval` on a thread of its own until the object goes (also when an
// assertion leaves the test early).
class Repeat
{
public:
    Repeat(milliseconds interval, std::function<bool()> step)
        : m_thread([this, interval, step = std::move(step)] {
            while (!m_stop && step())
                std::this_thread::sleep_for(interval);
        })
    {
    }
    ~Repeat()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// More connections than the service has workers, half of them silent and half sending a
// request head one byte at a time, for longer than a normal client waits: a worker per
// connection would leave the normal client unanswered.
TEST(Attacks, IdleAndTricklingConnectionsLeaveNormalRequestsAnswered)
{
    ServiceProcess service({"--request-timeout", "60000"});
    std::vector<std::unique_ptr<RawConnection>> attackers;
    for (int i = 0; i < 300; ++i) {
        attackers.push_back(std::make_unique<RawConnection>(service.port()));
        ASSERT_TRUE(attackers.back()->connected());
        if (i % 2)
            attackers.back()->send(kTrickledHead);
    }
    const Repeat trickle(milliseconds(100), [&] {
        for (std::size_t i = 1; i < attackers.size(); i += 2)
            attackers[i]->send("a");
        return true;
    });
    auto client = service.client();
    for (int i = 0; i < 5; ++i) {
        const auto r = client->Get("/api/quote/AAPL");
        ASSERT_TRUE(r) << "request " << i << " unanswered: " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(parse(r)["quote"]["symbol"], "AAPL");
    }
}

// A request head still arriving when the time to send it is up gets 408 and the connection is
// closed; a connection that has sent nothing is closed without a word.
TEST(Attacks, ARequestNotSentInTimeIsRefusedAndItsConnectionClosed)
{
    ServiceProcess service({"--request-timeout", "300"});
    RawConnection silent(service.port());
    RawConnection trickling(service.port());
    ASSERT_TRUE(trickling.send(kTrickledHead));
    std::optional<std::string> refused;
    {
        const Repeat trickle(milliseconds(20), [&] { return trickling.send("a"); });
        refused = trickling.readUntilClosed(milliseconds(10000));
    }
    ASSERT_TRUE(refused) << "the trickling request was never cut off";
    EXPECT_TRUE(refused->starts_with("HTTP/1.1 408 ")) << *refused;
    EXPECT_NE(refused->find(R"({"error":)"), std::string::npos) << *refused;

    const auto nothing = silent.readUntilClosed(milliseconds(10000));
    ASSERT_TRUE(nothing) << "the silent connection was never closed";
    EXPECT_EQ(*nothing, "");

    // And a request sent in time on a kept-alive connection still works after an idle spell.
    RawConnection normal(service.port());
    ASSERT_TRUE(normal.send("GET /api/quote/MSFT HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    const auto answer = normal.readUntilClosed(milliseconds(10000));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 ")) << *answer;
}

// Past the bound on waiting connections, the ones that have waited longest are closed to make
// room, and a newcomer is served.
TEST(Attacks, TheLongestWaitingConnectionsMakeRoomForNewcomers)
{
    ServiceProcess service({"--max-waiting", "20", "--request-timeout", "60000"});
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<RawConnection>(service.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    const auto r = service.client()->Get("/api/quote/AAPL");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(idle[i]->readUntilClosed(milliseconds(10000))) << "connection " << i << " still open";
    int open = 0;
    for (int i = 30; i < 40; ++i)
        open += idle[i]->stillOpen();
    EXPECT_EQ(open, 10) << "the newest connections keep their place";
}

// Password hashing is slow by design; a flood of registrations gets quick refusals beyond what
// can be hashed and waited for, and everything else goes on.
TEST(Attacks, AFloodOfRegistrationsIsRefusedBeyondWhatCanBeHashed)
{
    ServiceProcess service;
    constexpr int kFlood = 40;
    std::vector<int> statuses(kFlood, 0);
    std::vector<std::string> errors(kFlood);
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.emplace_back([&, i] {
            const std::string body =
                R"({"email":"flood)" + std::to_string(i) + R"(@example.test","password":"correct horse battery"})";
            const auto r = service.client()->Post("/api/register", body, "application/json");
            if (r) {
                statuses[i] = r->status;
                errors[i] = parse(r).value("error", "");
            }
        });
    }
    auto client = service.client();
    for (int i = 0; i < 5; ++i) {
        const auto r = client->Get("/api/quote/AAPL");
        EXPECT_TRUE(r && r->status == 200) << "request " << i;
    }
    for (std::thread &thread : flood)
        thread.join();

    int created = 0;
    int refused = 0;
    for (int i = 0; i < kFlood; ++i) {
        if (statuses[i] == 201)
            ++created;
        if (statuses[i] == 503) {
            ++refused;
            EXPECT_EQ(errors[i], "too many sign-ins and registrations at once; try again shortly");
        }
    }
    EXPECT_EQ(created + refused, kFlood) << "every registration is either made or refused";
    EXPECT_GT(created, 0);
    EXPECT_GT(refused, 0);
    // A refused address was not taken: it can register once the flood is over.
    for (int i = 0; i < kFlood; ++i) {
        if (statuses[i] == 503) {
            const std::string body =
                R"({"email":"flood)" + std::to_string(i) + R"(@example.test","password":"correct horse battery"})";
            EXPECT_EQ(client->Post("/api/register", body, "application/json")->status, 201);
            break;
        }
    }
}

} // namespace
} // namespace veltroa::devservice::testing
