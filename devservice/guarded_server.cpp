// SPDX-License-Identifier: Apache-2.0
#include "guarded_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace veltroa::devservice {

namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower has undefined behaviour for a
    // negative value, which a plain char above 127 can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, so the result is valid only as long as those bytes are.
// Trailing "\r" is removed as well as blanks, leading "\r" is not.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// What the bytes received so far on a connection amount to.
struct Examined
{
    // Incomplete means wait for more bytes, Complete that at least one whole request is in,
    // Refused that `refusal` holds the status to answer with.
    enum class Verdict { Incomplete, Complete, Refused };
    Verdict verdict = Verdict::Incomplete;
    std::size_t size = 0; // of the whole request, once the head is in
    int refusal = 0; // the status for a refused request
    // Also filled in for a 413, where `size` stays 0: decide needs it to work out how much of the
    // body is still on its way.
    std::size_t bodyLength = 0;
    bool headComplete = false;
    bool expectsContinue = false;
};

// Keeps nothing between calls: each call reads the buffer again from its first byte, so it can be
// run after every arrival and on bytes left over from an earlier request. Bytes past the first
// request are ignored here and stay in the buffer.
Examined examine(std::string_view received, const GuardedServer::Limits &limits)
{
    Examined result;
    const std::size_t headEnd = received.find("\r\n\r\n");
    // The head limit counts the closing blank line. With a limit of 65536, a head without its end
    // is still Incomplete at 65536 received bytes and refused with 431 at 65537; a finished head
    // is refused as soon as its end lies past the limit.
    if (headEnd == std::string_view::npos || headEnd + 4 > limits.maxHeadBytes) {
        if (received.size() > limits.maxHeadBytes || headEnd != std::string_view::npos) {
            result.verdict = Examined::Verdict::Refused;
            result.refusal = 431;
        }
        return result;
    }
    result.headComplete = true;
    std::optional<std::size_t> length;
    // Keeps the "\r\n" of the last header line but not the blank line, so every line in the loop
    // below has a terminator to find and the view runs empty after the last one.
    std::string_view head = received.substr(0, headEnd + 2);
    head.remove_prefix(std::min(head.size(), head.find("\r\n") + 2)); // the request line
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(std::min(head.size(), end + 2));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = lower(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            std::size_t parsed = 0;
            // Digits only, so signs, blanks inside the value and lists are refused. Eighteen
            // digits at most stay below 10^18, which fits 64 bits: std::stoull cannot overflow,
            // and neither can the sum with the head's length below.
            const bool digits = !value.empty() && value.size() <= 18
                && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits)
                parsed = std::stoull(std::string(value));
            // A repeated Content-Length is accepted when it says the same number, since differing
            // ones would leave the end of the request ambiguous: "5" and "5" pass, "5" and "6"
            // give 400.
            if (!digits || (length && *length != parsed)) {
                result.verdict = Examined::Verdict::Refused;
                result.refusal = 400;
                return result;
            }
            length = parsed;
        } else if (name == "transfer-encoding" && lower(value) != "identity") {
            // Requests here are small; a chunked one would need reading before it is whole.
            result.verdict = Examined::Verdict::Refused;
            result.refusal = 411;
            return result;
        } else if (name == "expect") {
            result.expectsContinue = lower(value) == "100-continue";
        }
    }
    // Without a Content-Length the request ends at the blank line.
    result.bodyLength = length.value_or(0);
    if (result.bodyLength > limits.maxBodyBytes) {
        result.verdict = Examined::Verdict::Refused;
        result.refusal = 413;
        return result;
    }
    // A head of 200 bytes including its blank line and a Content-Length of 50 give 250; with 300
    // bytes received the verdict is Complete and 50 bytes belong to the next request.
    result.size = headEnd + 4 + result.bodyLength;
    if (received.size() >= result.size)
        result.verdict = Examined::Verdict::Complete;
    return result;
}

// Builds the whole answer by hand, since a refused request never reaches httplib. A status without
// a case of its own, 400 among them, goes out with the "Bad Request" wording.
std::string refusalAnswer(int status)
{
    const char *reason = "Bad Request";
    const char *error = "bad request";
    switch (status) {
    case 408:
        reason = "Request Timeout";
        error = "the request did not arrive in time";
        break;
    case 411:
        reason = "Length Required";
        error = "a request body needs a Content-Length";
        break;
    case 413:
        reason = "Payload Too Large";
        error = "request body too large";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        error = "request header too large";
        break;
    default:
        break;
    }
    const std::string body = std::string(R"({"error":")") + error + "\"}";
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reason
        + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

// For a family other than IPv4 and IPv6 the port is left as it was and the address becomes empty.
void addressText(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace

// One request, wholly received, as httplib reads it; the answer goes to the socket within the
// write deadline.
class GuardedServer::RequestStream final : public httplib::Stream
{
public:
    // Holds a view of the request, not a copy: the buffer behind it must stay unchanged until
    // httplib is done with the stream.
    RequestStream(int fd, std::string_view request, bool continueSent, Clock::time_point writeDeadline)
        : m_fd(fd)
        , m_request(request)
        , m_continueSent(continueSent)
        , m_writeDeadline(writeDeadline)
    {
    }

    bool is_readable() const override { return m_read < m_request.size(); }
    bool is_writable() const override { return waitWritable(); }

    // Serves bytes from memory and never touches the socket. Once the request is used up it
    // returns 0, which a reader takes as the end of the stream, so httplib cannot run on into the
    // next request on the connection.
    ssize_t read(char *ptr, size_t size) override
    {
        const std::size_t n = std::min(size, m_request.size() - m_read);
        std::copy_n(m_request.data() + m_read, n, ptr);
        m_read += n;
        return ssize_t(n);
    }

    // Sends everything or returns -1. Each send is non-blocking and preceded by a wait, so a
    // client that stops reading holds the worker no longer than the write deadline.
    ssize_t write(const char *ptr, size_t size) override
    {
        // The interim answer already went out while the body was on its way.
        if (m_continueSent && std::string_view(ptr, size) == "HTTP/1.1 100 Continue\r\n\r\n")
            return ssize_t(size);
        std::size_t sent = 0;
        while (sent < size) {
            if (!waitWritable())
                return -1;
            const ssize_t n = ::send(m_fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            // The socket can turn out full, or a signal can interrupt, even after poll reported
            // room; looping returns to the wait, which also checks the deadline again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return -1;
            sent += std::size_t(n);
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressText(address, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressText(address, ip, port);
    }

    socket_t socket() const override { return m_fd; }

private:
    bool waitWritable() const
    {
        // The deadline is one fixed point for the whole answer, not a time-out per write: a client
        // taking a few bytes at a time does not extend it. Less than a millisecond left rounds
        // down to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_writeDeadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{m_fd, POLLOUT, 0};
        // An error or hang-up alone also wakes poll, hence the separate check for POLLOUT.
        return ::poll(&entry, 1, int(left.count())) > 0 && (entry.revents & POLLOUT);
    }

    int m_fd;
    std::string_view m_request;
    std::size_t m_read = 0;
    bool m_continueSent;
    Clock::time_point m_writeDeadline;
};

// The task queue httplib hands each accepted socket to. It takes the socket at once (on the
// accepting thread), waits for its request on one thread with the others, and hands whole
// requests to its workers.
class GuardedServer::Gate final : public httplib::TaskQueue
{
public:
    // One owner at a time: m_incoming, then the reactor's m_waiting, then m_jobs, then the worker
    // serving it, and back to m_incoming when it is kept alive. Whoever holds the pointer may use
    // the fields without a lock; m_mutex guards only the two lists in between.
    struct Connection
    {
        int fd = -1;
        std::string received;
        // When the reactor gives up on the connection: the request time-out from acceptance or
        // from the first byte after idling, the idle time-out between requests.
        Clock::time_point deadline;
        Clock::time_point waitingSince;
        bool idle = false; // kept alive, no byte of the next request yet
        bool continueSent = false;
        bool peerDone = false; // the client will send nothing more
        std::size_t served = 0;
        // Length of the request at the front of `received`, set by decide just before the
        // hand-over; more bytes may follow it.
        std::size_t requestSize = 0;
        int refusal = 0; // answered with this once the refused body is read away
        // Bytes of a refused body still to be read and thrown away; meaningful only while
        // `refusal` is set.
        std::size_t discard = 0;
    };

    Gate(GuardedServer &server, const Limits &limits)
        : m_server(server)
        , m_limits(limits)
        , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
        , m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_wake;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
        // The threads start in the body, after the descriptors and every member they use have been
        // built.
        m_reactor = std::thread([this] { react(); });
        for (std::size_t i = 0; i < m_limits.workers; ++i)
            m_workers.emplace_back([this] { work(); });
    }

    ~Gate() override
    {
        shutdown();
        ::close(m_epoll);
        ::close(m_wake);
    }

    // Runs the task on the calling thread. For an accepted socket that ends in
    // process_and_close_socket, which only queues the connection, so accepting is not held up by a
    // slow client.
    void enqueue(std::function<void()> fn) override { fn(); }

    // Can be called more than once: httplib calls it when listening ends and the destructor calls
    // it again, and the second call finds m_stopping set.
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
        }
        // The reactor sleeps in epoll_wait and the workers on the condition variable, so each
        // needs its own wake-up. Workers finish the request they are in; queued ones are not
        // started.
        wake();
        m_jobReady.notify_all();
        m_reactor.join();
        for (std::thread &worker : m_workers)
            worker.join();
        // With all threads joined, and hand closing late arrivals itself because m_stopping is
        // set, nothing else changes these lists, so they are walked without the lock.
        for (auto &connection : m_incoming)
            closeSocket(connection->fd);
        for (auto &connection : m_jobs)
            closeSocket(connection->fd);
        // From here on process_and_close_socket finds no gate and closes the socket itself instead
        // of using a queue that is about to be destroyed.
        m_server.m_gate = nullptr;
    }

    // A newly accepted connection: it has the request time-out to send a whole request.
    void admit(int fd)
    {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->waitingSince = Clock::now();
        connection->deadline = connection->waitingSince + m_limits.requestTimeout;
        hand(std::move(connection));
    }

private:
    // The way to the reactor for new connections, from the accepting thread, and for kept-alive
    // ones, from a worker. Neither may touch m_waiting directly, as it has no lock.
    void hand(std::unique_ptr<Connection> connection)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                closeSocket(connection->fd);
                return;
            }
            m_incoming.push_back(std::move(connection));
        }
        wake();
    }

    // Adds to the eventfd counter, which makes it readable and ends epoll_wait at once. Several
    // wake-ups before the reactor looks simply add up and are cleared by one read.
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void react()
    {
        std::vector<epoll_event> events(256);
        for (;;) {
            // The 50 ms limit is there for expire: with no traffic at all, deadlines are still
            // checked about twenty times a second.
            const int ready = ::epoll_wait(m_epoll, events.data(), int(events.size()), 50);
            std::vector<std::unique_ptr<Connection>> arrived;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                // Swapping keeps the lock short; the connections are registered and examined after
                // it is released.
                arrived.swap(m_incoming);
            }
            for (auto &connection : arrived)
                startWaiting(std::move(connection));
            for (int i = 0; i < ready; ++i) {
                if (events[i].data.fd == m_wake) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
                    continue;
                }
                // Looked up by descriptor rather than by pointer, because a connection reported in
                // this batch may already have been dropped by an earlier step, for instance to
                // make room.
                if (const auto it = m_waiting.find(events[i].data.fd); it != m_waiting.end())
                    receive(*it->second);
            }
            expire();
        }
        for (auto &[fd, connection] : m_waiting)
            closeSocket(fd);
        m_waiting.clear();
    }

    void startWaiting(std::unique_ptr<Connection> connection)
    {
        const int fd = connection->fd;
        epoll_event event{};
        // Level-triggered: bytes already in the socket before registration, or left unread by
        // receive, are reported by the next epoll_wait.
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            closeSocket(fd);
            return;
        }
        Connection &ref = *connection;
        m_waiting.emplace(fd, std::move(connection));
        // Room for the newcomer: the connection that has waited longest goes.
        while (m_waiting.size() > m_limits.maxWaiting) {
            const auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(), [](const auto &a, const auto &b) {
                return a.second->waitingSince < b.second->waitingSince;
            });
            // This can be the newcomer itself, if it has the earliest waitingSince. `ref` would
            // then dangle, which is why the map is checked before it is used again.
            drop(oldest->first);
        }
        // A kept-alive connection may already hold its next request.
        if (m_waiting.count(fd) && !ref.received.empty())
            decide(ref);
    }

    void receive(Connection &connection)
    {
        char buffer[64 * 1024];
        // More than this many bytes always settles the verdict: a head and body within their
        // limits fit into it, so the request is either whole or refused. By default that is 64 KiB
        // + 64 KiB = 131072 bytes.
        const std::size_t cap = m_limits.maxHeadBytes + m_limits.maxBodyBytes;
        for (;;) {
            const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                // The first byte of the next request ends the idle period and starts a fresh
                // request time-out. Later bytes do not move the deadline, so trickling gains no
                // time.
                if (connection.idle) {
                    connection.idle = false;
                    connection.deadline = Clock::now() + m_limits.requestTimeout;
                }
                if (connection.refusal) {
                    connection.discard -= std::min(connection.discard, std::size_t(n));
                } else {
                    connection.received.append(buffer, std::size_t(n));
                    // Stops reading so that one fast sender cannot grow the buffer without bound.
                    // The remainder stays in the kernel until the connection is read again.
                    if (connection.received.size() > cap)
                        break;
                }
                continue;
            }
            // Zero means the client closed its sending side. What it sent before may still be a
            // whole request, so this is only noted here and decide draws the conclusion.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                connection.peerDone = true;
            break;
        }
        decide(connection);
    }

    // Hands a whole request to a worker, answers a refused one, or keeps waiting.
    void decide(Connection &connection)
    {
        // Copied because refuse and drop destroy the Connection, and a worker may do so as soon as
        // the job is queued; `connection` must not be used after any of these.
        const int fd = connection.fd;
        if (connection.refusal) {
            if (connection.discard == 0 || connection.peerDone)
                refuse(fd, connection.refusal);
            return;
        }
        const Examined examined = examine(connection.received, m_limits);
        switch (examined.verdict) {
        case Examined::Verdict::Complete: {
            connection.requestSize = examined.size;
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
            // Takes the entry out of the map without destroying it. The socket is out of epoll by
            // then, so the reactor leaves it alone while a worker has it.
            auto node = m_waiting.extract(fd);
            {
                std::lock_guard lock(m_mutex);
                m_jobs.push_back(std::move(node.mapped()));
            }
            m_jobReady.notify_one();
            return;
        }
        case Examined::Verdict::Refused: {
            // Of a declared body of 100000 bytes with 20000 already here, 80000 remain to be
            // discarded. For other refusals nothing is awaited and the answer goes out at once.
            const std::size_t bodyArrived =
                examined.headComplete ? connection.received.size() - (connection.received.find("\r\n\r\n") + 4) : 0;
            connection.refusal = examined.refusal;
            // The body of a request refused for its size is read away first, so that the client,
            // still sending, gets to read the answer.
            connection.discard =
                examined.refusal == 413 ? examined.bodyLength - std::min(examined.bodyLength, bodyArrived) : 0;
            connection.received.clear();
            if (connection.discard == 0 || connection.peerDone)
                refuse(fd, connection.refusal);
            return;
        }
        case Examined::Verdict::Incomplete:
            if (connection.peerDone) {
                drop(fd);
                return;
            }
            if (examined.headComplete && examined.expectsContinue && !connection.continueSent) {
                connection.continueSent = true;
                sendQuietly(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
    }

    // Collects first and acts afterwards, because drop and refuse erase from the map being walked.
    void expire()
    {
        const auto now = Clock::now();
        std::vector<int> late;
        for (const auto &[fd, connection] : m_waiting) {
            if (connection->deadline <= now)
                late.push_back(fd);
        }
        for (const int fd : late) {
            const Connection &connection = *m_waiting.at(fd);
            // A client that has sent nothing of a request gets no answer, just a closed socket.
            // One stopped part-way gets 408, or its earlier refusal if the body was still being
            // read away.
            if (connection.idle || (connection.received.empty() && !connection.refusal))
                drop(fd);
            else
                refuse(fd, connection.refusal ? connection.refusal : 408);
        }
    }

    // One non-blocking try, with the result ignored: this runs on the reactor, where waiting for
    // one client would stall all the others.
    static void sendQuietly(int fd, std::string_view text)
    {
        [[maybe_unused]] const auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // The status comes by value because callers read it from the Connection that drop destroys.
    void refuse(int fd, int status)
    {
        sendQuietly(fd, refusalAnswer(status));
        ::shutdown(fd, SHUT_WR);
        drop(fd);
    }

    // Leaves epoll before the descriptor is closed, since the number may be given to a new
    // connection right afterwards.
    void drop(int fd)
    {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_waiting.erase(fd);
        closeSocket(fd);
    }

    void work()
    {
        for (;;) {
            std::unique_ptr<Connection> connection;
            {
                std::unique_lock lock(m_mutex);
                m_jobReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                connection = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            ++connection->served;
            // Decided before serving, so that httplib can announce the close in its answer. With a
            // maximum of 5, the fifth request is the last. A client that has closed its sending
            // side still gets this answer.
            const bool last = connection->peerDone || connection->served >= m_server.keep_alive_max_count_;
            const std::string_view request(connection->received.data(), connection->requestSize);
            const bool keep = m_server.serve(connection->fd, request, connection->continueSent, last);
            if (!keep || last) {
                closeSocket(connection->fd);
                continue;
            }
            // Only now, as `request` is a view into this buffer. What remains is the start of a
            // following request the client sent early.
            connection->received.erase(0, connection->requestSize);
            connection->continueSent = false;
            // Left-over bytes mean the next request has begun, so it gets the request time-out
            // instead of the idle one, and startWaiting examines it without waiting for the
            // socket.
            connection->idle = connection->received.empty();
            connection->waitingSince = Clock::now();
            connection->deadline =
                connection->waitingSince + (connection->idle ? m_limits.idleTimeout : m_limits.requestTimeout);
            hand(std::move(connection));
        }
    }

    GuardedServer &m_server;
    Limits m_limits;
    int m_epoll;
    int m_wake;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Connection>> m_incoming; // guarded by m_mutex
    std::deque<std::unique_ptr<Connection>> m_jobs; // guarded by m_mutex
    std::unordered_map<int, std::unique_ptr<Connection>> m_waiting; // the reactor's own
    std::thread m_reactor;
    std::vector<std::thread> m_workers;
};

GuardedServer::GuardedServer(Limits limits)
    : m_limits(limits)
{
    // httplib calls this when it starts listening and owns the queue it returns; m_gate only
    // borrows it until the gate's shutdown clears the pointer.
    new_task_queue = [this] {
        m_gate = new Gate(*this, m_limits);
        return m_gate;
    };
}

GuardedServer::~GuardedServer() = default;

int GuardedServer::bind(const std::string &host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // httplib listens with a queue of five: a burst of connections would wait on SYN retries.
    if (bound > 0)
        ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

// Replaces httplib's own reading loop. Despite the name the socket stays open here when there is a
// gate, which then has to close it.
bool GuardedServer::process_and_close_socket(socket_t sock)
{
    if (m_gate) {
        m_gate->admit(sock);
        return true;
    }
    closeSocket(sock);
    return false;
}

bool GuardedServer::serve(int fd, std::string_view request, bool continueSent, bool lastOnConnection)
{
    // The write deadline starts here, so it also covers the time the handler takes before the
    // first byte of the answer.
    RequestStream stream(fd, request, continueSent, Clock::now() + m_limits.writeTimeout);
    bool connectionClosed = false;
    const bool ok = process_request(stream, lastOnConnection, connectionClosed, nullptr);
    return ok && !connectionClosed;
}

} // namespace veltroa::devservice
