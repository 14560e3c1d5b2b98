// SPDX-License-Identifier: Apache-2.0
// What the application's HTTP client and request layer do against a hostile service: a server
// of our own (a child process on a loopback port) that never answers, drips, sends an endless
// header or a huge body, redirects relatively, or puts one number out of double range. Each
// mode prints its figures; none is a test.
//
//   build/bin/network_fault_figures silent [seconds=180] [interval=30]
//   build/bin/network_fault_figures drip [seconds=180]
//   build/bin/network_fault_figures header [megabytes=64] [seconds=300]
//   build/bin/network_fault_figures body [megabytes=300] [length|close]
//   build/bin/network_fault_figures redirect
//   build/bin/network_fault_figures range
//
// Add "unbounded" to any mode to run it with no deadline and no body cap, "nohead" to run it
// without the head deadline.

#include "host/http_client.h"
#include "service/records.h"
#include "service/service_client.h"
#include "service/service_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace veltroa;

// ---- the hostile server, run in a child process so that it neither shares the client's event
// loop nor counts towards its resident memory.

bool sendAll(int fd, const char *data, std::size_t size)
{
    // One send may take only part of the data, so the loop moves on by what was accepted until
    // nothing is left.
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the whole server process. With it the call fails, and false tells the handler to
        // stop.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendAll(int fd, const std::string &text)
{
    return sendAll(fd, text.data(), text.size());
}

// Reads up to the end of the request head; the target, or empty when the peer went away.
std::string readTarget(int fd)
{
    std::string head;
    char buffer[4096];
    // The head can arrive in several pieces. The search covers all the text so far, so a blank
    // line split between two reads is still found.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return {};
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // The target lies between the first two spaces: "GET /body?mb=3 HTTP/1.1" gives "/body?mb=3".
    const auto first = head.find(' ');
    const auto second = head.find(' ', first + 1);
    return head.substr(first + 1, second - first - 1);
}

long parameter(const std::string &target, const std::string &name, long fallback)
{
    // This is a plain text search, and atol stops at the first character that is not a digit. For
    // "mb" in "/body?mb=300&length=1&" it returns 300.
    const auto at = target.find(name + "=");
    return at == std::string::npos ? fallback : std::atol(target.c_str() + at + name.size() + 1);
}

// The text depends on nothing but the index, and the body mode relies on that: it measures each
// quote in one pass and sends it in another. The price repeats every 900 quotes, so index 905 gets
// 105.25.
std::string quoteText(long i)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  R"({"symbol":"S%ld","shortName":"Company %ld","currency":"USD","regularMarketPrice":%ld.25,)"
                  R"("regularMarketChange":1.5,"regularMarketChangePercent":0.75})",
                  i, i, 100 + i % 900);
    return text;
}

// Blocks the connection's thread until the client closes or the connection fails, and throws away
// whatever arrives.
void waitForClose(int fd)
{
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

// Handles one request on its own thread and owns the descriptor, which is closed on both ways out.
// The start of the target picks the behaviour, so anything after the prefix, such as an API path
// appended to a query, does not change the choice.
void serveConnection(int fd)
{
    const std::string target = readTarget(fd);
    if (target.empty()) {
        ::close(fd);
        return;
    }
    if (target.starts_with("/silent")) {
        waitForClose(fd);
    } else if (target.starts_with("/drip")) {
        // The head promises 100000 bytes and the loop sends one space a second, so the body would
        // take more than 27 hours while the connection is never idle for long. The loop ends when
        // a send fails.
        if (sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n")) {
            while (sendAll(fd, " "))
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    } else if (target.starts_with("/header")) {
        // Many ordinary header lines of 1 KiB each, as fast as the client takes them.
        const long megabytes = parameter(target, "mb", 64);
        // The name and separator take 10 bytes, the filler 1012 and the line end 2, which makes
        // 1024. The line counter below can therefore be read as KiB.
        std::string line = "X-Filler: " + std::string(1012, 'a') + "\r\n";
        const auto start = std::chrono::steady_clock::now();
        bool ok = sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
        long i = 0;
        for (; ok && i < megabytes * 1024; ++i)
            ok = sendAll(fd, line);
        if (ok)
            ok = sendAll(fd, "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
        // The time runs until the last line was handed to the socket. Some of that data may still
        // sit in socket buffers, so the KiB printed are what was sent, not what the client parsed.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr,
                     ok ? "server: the whole header was taken in %.1f s\n"
                        : "server: the client closed the connection after %.1f s, %ld KiB of header\n",
                     seconds, i);
        waitForClose(fd);
    } else if (target.starts_with("/body")) {
        // {"quotes":[…]} of about mb megabytes, with or without Content-Length.
        const long bytes = parameter(target, "mb", 300) * 1024 * 1024;
        const bool withLength = parameter(target, "length", 1) != 0;
        std::string quote = quoteText(0);
        // The count is worked out from the shortest quote, index 0, plus its comma. Later indexes
        // have more digits, so the finished body comes out somewhat larger than the megabytes
        // asked for.
        const long count = std::max(1L, bytes / static_cast<long>(quote.size() + 1));
        // The fixed text is 13 bytes and there is one comma fewer than there are quotes, so three
        // quotes give 13 + 2 plus their own sizes.
        long total = static_cast<long>(std::strlen("{\"quotes\":[]}")) + count - 1;
        // Content-Length goes out before the body, so each quote is built once here just to be
        // measured. A change to the separators or the quote text has to keep this sum equal to
        // what the second pass sends.
        for (long i = 0; i < count; ++i)
            total += static_cast<long>(quoteText(i).size());
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (withLength)
            head += "Content-Length: " + std::to_string(total) + "\r\n";
        bool ok = sendAll(fd, head + "\r\n{\"quotes\":[");
        std::string chunk;
        for (long i = 0; ok && i < count; ++i) {
            if (i > 0)
                chunk += ',';
            chunk += quoteText(i);
            // Sending in pieces of a little over 64 KiB keeps the server from holding the whole
            // body, while avoiding a system call for each quote.
            if (chunk.size() > 64 * 1024) {
                ok = sendAll(fd, chunk);
                chunk.clear();
            }
        }
        if (ok)
            sendAll(fd, chunk + "]}");
        ::shutdown(fd, SHUT_WR);
        // The half-close above marks the end of a body sent without Content-Length. Waiting for
        // the client to close before closing fully avoids a reset that could destroy data it has
        // not read yet.
        waitForClose(fd);
    } else if (target.starts_with("/redirect")) {
        // The target /normal falls through to the last branch, so a client that follows the
        // redirect ends with status 200 and one quote.
        sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /normal\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (target.starts_with("/range")) {
        std::string body = "{\"quotes\":[";
        for (int i = 0; i < 39; ++i) {
            if (i > 0)
                body += ',';
            // 1e999 is well-formed JSON but far above the largest double, about 1.8e308. It sits
            // in one quote of 39, so the figures show whether one bad number costs the other 38.
            body += i == 7 ? R"({"symbol":"S7","regularMarketPrice":1e999})" : quoteText(i);
        }
        body += "]}";
        sendAll(fd,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\n\r\n" + body);
    } else {
        const std::string body = R"({"quotes":[)" + quoteText(1) + "]}";
        sendAll(fd,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    ::close(fd);
}

struct ChildServer
{
    pid_t pid = -1;
    int port = 0;
};

ChildServer startServer()
{
    // An IPv6 socket with IPV6_V6ONLY switched off takes IPv4 connections as well. The client
    // connects to "localhost", which can resolve to either family.
    const int listener = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int no = 0;
    const int yes = 1;
    ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 128);
    // The address was bound with port zero, so the kernel picked a free port, and getsockname
    // reads it back. The length goes in as the buffer size and must be set before the call.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    ChildServer server;
    server.port = ntohs(address.sin6_port);
    // The socket is already listening at the fork, so the parent may connect at once: a connection
    // waits in the backlog until the child accepts it. The parent then closes its own copy of the
    // listener.
    server.pid = ::fork();
    if (server.pid == 0) {
        // The child never leaves this loop and so never runs the client code after the fork. It
        // lives until main kills it.
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            // Each connection gets a detached thread, so a handler that stalls on purpose does not
            // keep the others from being served.
            if (fd >= 0)
                std::thread(serveConnection, fd).detach();
        }
    }
    ::close(listener);
    return server;
}

// ---- measurements on the client side

// Server-side sockets of port still established: connections the client holds open.
int openConnections(int port)
{
    // Both ends of a loopback connection appear in these tables. Matching the local port picks the
    // server's end, since the client's end has that port as its remote one. Both files are read
    // because the socket serves both address families.
    int count = 0;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first line holds the column titles.
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray local = fields[1];
            // The address is written as hexadecimal IP:port, so a local field ending in ":1F90"
            // means port 8080.
            const int localPort = local.mid(local.lastIndexOf(':') + 1).toInt(nullptr, 16);
            // State 01 is ESTABLISHED. Once the client closes its end, the server's socket leaves
            // that state and is no longer counted, even if its handler has not closed it yet.
            if (localPort == port && fields[3] == "01")
                ++count;
        }
    }
    return count;
}

long residentKiB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    // The second field of statm is the resident size in pages; with 4096-byte pages, 1000 pages
    // give 4000 KiB. A missing field reads as 0.
    return fields.value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

long peakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives this figure in KiB. It is the highest value since the process started and never
    // falls, so it also covers whatever ran before the measured step.
    return usage.ru_maxrss;
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are added over all threads of this process. The server child is not
    // included, so the figure is the client's cost alone.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Environment final : public service::RequestEnvironment
{
public:
    explicit Environment(QString base)
        : m_base(std::move(base))
    {
    }
    QString baseUrl() override { return m_base; }
    // No token is supplied, so the requests made through this environment are those of a
    // signed-out user.
    std::optional<QString> token() override { return std::nullopt; }

private:
    QString m_base;
};

QString describe(const host::HttpResult &result)
{
    if (const auto *failure = std::get_if<host::HttpFailure>(&result))
        return QStringLiteral("failure \"") + failure->text + u'"';
    const auto &response = std::get<host::HttpResponse>(result);
    return QStringLiteral("status %1, %2 body bytes").arg(response.status).arg(response.body.size());
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe or file is block-buffered, so without the flush the progress lines of a run
    // lasting minutes would show up only near its end.
    std::fflush(stdout);
}

struct Run
{
    Run(QString o, host::NetworkHttpClient &h)
        : origin(std::move(o))
        , http(h)
    {
        // The times a mode prints count from here, so a Run is built right before its mode starts.
        // It keeps only a reference to the HTTP client, which has to outlive it.
        clock.start();
    }

    QString origin;
    host::NetworkHttpClient &http;
    QObject context;
    QElapsedTimer clock;

    double seconds() const { return static_cast<double>(clock.elapsed()) / 1000.0; }
    void get(const QString &path, std::function<void(host::HttpResult)> done)
    {
        http.send({QByteArrayLiteral("GET"), origin + path, {}, std::nullopt, std::nullopt}, &context, std::move(done));
    }
};

int silent(Run &run, int seconds, int interval)
{
    int sent = 0;
    int ended = 0;
    QString lastEnd;
    auto tick = [&] {
        ++sent;
        run.get(QStringLiteral("/silent"), [&](host::HttpResult result) {
            ++ended;
            lastEnd = QStringLiteral("%1 s: ").arg(run.seconds(), 0, 'f', 1) + describe(result);
        });
    };
    // A repeating timer first fires after a full interval, so this call puts the first request at
    // 0 s instead of 30 s.
    tick();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, tick);
    ticks.start(interval * 1000);
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        print(QStringLiteral("%1 s: %2 requests sent, %3 ended, %4 connections open at the server")
                  .arg(run.seconds(), 0, 'f', 0)
                  .arg(sent)
                  .arg(ended)
                  .arg(openConnections(QUrl(run.origin).port())));
    });
    // The report comes every 30 seconds whatever interval was chosen for the requests.
    report.start(30000);
    QElapsedTimer waited;
    bool answered = false;
    QTimer::singleShot(seconds * 1000, [&] {
        // No more silent requests are added from here on, so the normal request competes only with
        // those still open.
        ticks.stop();
        // Then a request that a user would make (a sign-in, a search) to the same origin.
        waited.start();
        run.get(QStringLiteral("/normal"), [&](host::HttpResult result) {
            answered = true;
            print(QStringLiteral("a normal request after %1 s: %2 after %3 ms")
                      .arg(seconds)
                      .arg(describe(result))
                      .arg(waited.elapsed()));
            QCoreApplication::quit();
        });
        // Gives the normal request ten seconds. Whichever comes first, the answer or this timer,
        // ends the event loop, and the flag keeps the timer from reporting a request that was
        // answered.
        QTimer::singleShot(10000, [&] {
            if (!answered) {
                print(QStringLiteral("a normal request after %1 s: still unanswered after 10 s").arg(seconds));
                QCoreApplication::quit();
            }
        });
    });
    QCoreApplication::exec();
    print(QStringLiteral("after %1 s: %2 requests sent, %3 ended, %4 connections open at the server; last end: %5")
              .arg(seconds)
              .arg(sent)
              .arg(ended)
              .arg(openConnections(QUrl(run.origin).port()))
              .arg(lastEnd.isEmpty() ? QStringLiteral("none") : lastEnd));
    return 0;
}

int drip(Run &run, int seconds)
{
    run.get(QStringLiteral("/drip"), [&](host::HttpResult result) {
        print(QStringLiteral("the dripped request ended after %1 s: ").arg(run.seconds(), 0, 'f', 1)
              + describe(result));
        QCoreApplication::quit();
    });
    // Ends the run if the client has not given up by then. The two callbacks print different
    // lines, so the output tells which came first.
    QTimer::singleShot(seconds * 1000, [&] {
        print(QStringLiteral("the dripped request is still open after %1 s").arg(seconds));
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return 0;
}

int header(Run &run, int megabytes, int seconds)
{
    // CPU time used before this point is subtracted from every figure below, which keeps start-up
    // out of them.
    const double cpuBefore = cpuSeconds();
    bool ended = false;
    run.get(QStringLiteral("/header?mb=%1").arg(megabytes), [&](host::HttpResult result) {
        ended = true;
        print(QStringLiteral("the %1 MB header ended after %2 s, %3 s CPU: ")
                  .arg(megabytes)
                  .arg(run.seconds(), 0, 'f', 1)
                  .arg(cpuSeconds() - cpuBefore, 0, 'f', 1)
              + describe(result));
    });
    // Meanwhile a small request every second, one at a time, to the same origin.
    qint64 worst = 0;
    int answered = 0;
    QElapsedTimer waited;
    // The function schedules itself again, which a plain lambda cannot do by name, hence the
    // std::function captured by reference. The next request is set up only after the last one
    // ended, so a stalled request holds back those after it.
    std::function<void()> next = [&] {
        waited.start();
        run.get(QStringLiteral("/normal"), [&](host::HttpResult result) {
            worst = std::max(worst, waited.elapsed());
            if (waited.elapsed() > 1000)
                print(QStringLiteral("a small request ended at %1 s after %2 ms: ")
                          .arg(run.seconds(), 0, 'f', 1)
                          .arg(waited.elapsed())
                      + describe(result));
            ++answered;
            QTimer::singleShot(1000, next);
        });
    };
    next();
    // The run lasts the full time even when the header request ends early, so the small requests
    // also show how the client behaves afterwards.
    QTimer::singleShot(seconds * 1000, [&] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    if (!ended)
        print(QStringLiteral("the %1 MB header is still open after %2 s, %3 s CPU")
                  .arg(megabytes)
                  .arg(seconds)
                  .arg(cpuSeconds() - cpuBefore, 0, 'f', 1));
    print(QStringLiteral("meanwhile: %1 small requests ended, the slowest after %2 ms%3; %4 s CPU in %5 s")
              .arg(answered)
              .arg(std::max(worst, waited.isValid() ? waited.elapsed() : 0))
              .arg(answered == 0 ? QStringLiteral(" (none ended)") : QString())
              .arg(cpuSeconds() - cpuBefore, 0, 'f', 1)
              .arg(seconds));
    print(QStringLiteral("resident: %1 MiB, peak %2 MiB").arg(residentKiB() / 1024).arg(peakResidentKiB() / 1024));
    return 0;
}

int body(Run &run, int megabytes, bool withLength)
{
    Environment environment(run.origin);
    service::ServiceClient client(run.http, environment);
    // Taken before the request is sent, as the baseline for the peak and final figures.
    const long before = residentKiB();
    client.fetchQuotes({QStringLiteral("S1")}, &run.context, [&](QList<service::Quote> quotes) {
        print(QStringLiteral("a %1 MB answer %2 Content-Length: %3 quotes after %4 s")
                  .arg(megabytes)
                  .arg(withLength ? QStringLiteral("with") : QStringLiteral("without"))
                  .arg(quotes.size())
                  .arg(run.seconds(), 0, 'f', 1));
        // The records are released before the final memory reading, and the half second that
        // follows lets the event loop handle pending work, so that reading shows what stays
        // behind.
        quotes.clear();
        QTimer::singleShot(500, [] { QCoreApplication::quit(); });
    });
    // The request goes to /api/quote/batch; the server answers every unknown path with the body
    // asked for in the origin's query, so the origin carries it.
    QCoreApplication::exec();
    print(QStringLiteral("resident: %1 MiB before, peak %2 MiB, %3 MiB after")
              .arg(before / 1024)
              .arg(peakResidentKiB() / 1024)
              .arg(residentKiB() / 1024));
    return 0;
}

int redirect(Run &run)
{
    run.get(QStringLiteral("/redirect"), [&](host::HttpResult result) {
        print(QStringLiteral("a 302 to the relative Location /normal: ") + describe(result));
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return 0;
}

int range(Run &run)
{
    // The API path the service client appends lands behind the question mark, so the server still
    // sees a target starting with /range.
    Environment environment(run.origin + QStringLiteral("/range?"));
    service::ServiceClient client(run.http, environment);
    client.fetchQuotes({QStringLiteral("S1")}, &run.context, [&](QList<service::Quote> quotes) {
        int finite = 0;
        // The presence check comes first, so value() is read only where a price exists. If only
        // the faulty price is lost, the line shows 39 quotes and 38 finite prices.
        for (const auto &quote : quotes)
            finite += quote.regularMarketPrice.hasValue() && std::isfinite(quote.regularMarketPrice.value());
        print(QStringLiteral("39 quotes, one price 1e999: %1 quotes read, %2 with a finite price")
                  .arg(quotes.size())
                  .arg(finite));
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The fork comes before the application object exists. A forked child keeps only the calling
    // thread, so forking after Qt had started threads of its own could leave it with locks nobody
    // releases.
    const ChildServer server = startServer();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // "unbounded" anywhere: no deadline and no body cap, to show what the faults did without them.
    const bool unbounded = args.removeAll(QStringLiteral("unbounded")) > 0;
    // "nohead" anywhere: no head deadline, so a late head moves no request to a fresh manager.
    const bool noHead = args.removeAll(QStringLiteral("nohead")) > 0;
    // The two switches are already out of the list, so positions hold wherever they were typed:
    // "unbounded silent 60" leaves silent at 0 and 60 at 1.
    const QString mode = args.value(0);
    // A missing argument gives the fallback, but one that is not a number gives 0.
    auto number = [&](int index, int fallback) { return args.size() > index ? args[index].toInt() : fallback; };

    QString origin = QStringLiteral("http://localhost:") + QString::number(server.port);
    host::HttpLimits limits;
    if (unbounded)
        limits = {std::chrono::hours(24), std::numeric_limits<qint64>::max()};
    // This has to come after the unbounded override. With both words given, the head deadline then
    // takes the value the override left in the deadline.
    if (noHead)
        limits.headDeadline = limits.deadline;
    host::NetworkHttpClient http(host::HttpAllowList({origin}), limits);
    if (mode == u"body") {
        const int megabytes = number(1, 300);
        const bool withLength = args.value(2) != u"close";
        // The closing ampersand turns the API path added later into one more query item, so the
        // target becomes "/body?mb=300&length=1&/api/..." and still selects the body mode. The
        // allow list above was built from the bare origin.
        origin += QStringLiteral("/body?mb=%1&length=%2&").arg(megabytes).arg(withLength ? 1 : 0);
        Run run(origin, http);
        body(run, megabytes, withLength);
    } else {
        Run run(origin, http);
        if (mode == u"silent")
            silent(run, number(1, 180), number(2, 30));
        else if (mode == u"drip")
            drip(run, number(1, 180));
        else if (mode == u"header")
            header(run, number(1, 64), number(2, 300));
        else if (mode == u"redirect")
            redirect(run);
        else if (mode == u"range")
            range(run);
        else
            std::fprintf(stderr, "usage: network_fault_figures silent|drip|header|body|redirect|range [...]\n");
    }
    ::kill(server.pid, SIGKILL);
    ::waitpid(server.pid, nullptr, 0);
    // The child loops forever, so it is killed and then reaped above, whichever mode ran. The exit
    // status is 0 even for an unknown mode, which only prints the usage.
    return 0;
}
