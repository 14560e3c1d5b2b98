// SPDX-License-Identifier: Apache-2.0
// NetworkHttpClient against real HTTP servers on loopback, well-behaved and hostile.
#include "host/http_client.h"
#include "loopback_server.h"
#include "support/manual_clock.h"
#include "support/qt_wait.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace veltroa;
using host::HttpFailure;
using host::HttpResponse;
using host::HttpResult;
using test::LoopbackServer;

namespace {

HttpResult exchange(host::HttpClient &client, const QString &url, host::HttpHeaders headers = {})
{
    QObject context;
    std::optional<HttpResult> result;
    client.send({QByteArrayLiteral("GET"), url, std::move(headers), std::nullopt, std::nullopt}, &context,
                [&](HttpResult r) { result = std::move(r); });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
    return result.value_or(HttpFailure{QStringLiteral("no answer")});
}

QString failureText(const HttpResult &result)
{
    const auto *failure = std::get_if<HttpFailure>(&result);
    return failure ? failure->text : QStringLiteral("(an answer)");
}

const host::HttpHeaders kAuth{{QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer secret")}};
constexpr qint64 kCap = 4096;

QByteArray redirect(int status, const QByteArray &location)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Two loopback origins: `a` is addressed as localhost, `b` as 127.0.0.1, so redirects can cross
// origins without leaving the machine. /echo answers with the authorization it received.
class NetworkHttpClientTest : public ::testing::Test
{
protected:
    NetworkHttpClientTest()
    {
        for (LoopbackServer *server : {&a, &b}) {
            server->handler = [this](const LoopbackServer::Request &request) { return route(request); };
        }
    }

    QString originA() const { return a.origin(); }
    QString originB() const { return QStringLiteral("http://127.0.0.1:%1").arg(b.port()); }

    QByteArray route(const LoopbackServer::Request &request)
    {
        const QByteArray path = request.target;
        if (path.endsWith("/echo"))
            return LoopbackServer::answer(200, "OK", request.header("authorization"), "text/plain");
        if (path == "/to-self")
            return redirect(307, originA().toUtf8() + "/echo");
        if (path == "/to-other")
            return redirect(302, originB().toUtf8() + "/echo");
        if (path == "/to-outside")
            return redirect(302, "http://localhost:1/echo");
        if (path.startsWith("/dir/relative?to="))
            return redirect(302, QByteArray::fromPercentEncoding(path.mid(17)));
        if (path == "/closed") // promises more than it sends, then closes
            return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":";
        return LoopbackServer::answer(404, "Not Found", "{}");
    }

    LoopbackServer a, b;
    test::ManualClock clock;
    host::NetworkHttpClient client{host::HttpAllowList({originA(), originB()}), {host::kHttpDeadline, kCap}, &clock};
};

TEST_F(NetworkHttpClientTest, RedirectWithinTheOriginKeepsTheAuthorization)
{
    const HttpResult result = exchange(client, originA() + u"/to-self", kAuth);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result)) << failureText(result).toStdString();
    const auto &response = std::get<HttpResponse>(result);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusText, u"OK");
    EXPECT_EQ(response.body, "Bearer secret");
}

TEST_F(NetworkHttpClientTest, RedirectToAnotherOriginDropsTheAuthorization)
{
    const HttpResult result = exchange(client, originA() + u"/to-other", kAuth);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result)) << failureText(result).toStdString();
    EXPECT_EQ(std::get<HttpResponse>(result).body, "");
    EXPECT_EQ(std::get<HttpResponse>(result).finalUrl.port(), b.port());
}

TEST_F(NetworkHttpClientTest, RedirectOutsideTheListFailsLikeARefusedUrl)
{
    const HttpResult result = exchange(client, originA() + u"/to-outside", kAuth);
    EXPECT_EQ(failureText(result), u"url not allowed on the configured scope: http://localhost:1/echo");
}

// A relative Location is resolved against the URL that answered, then meets the same rules as
// an absolute one.
TEST_F(NetworkHttpClientTest, RelativeRedirectsAreResolvedAndChecked)
{
    struct Case
    {
        QString location; // sent by /dir/relative
        QString finalUrl; // empty: refused
        QByteArray authorization;
    };
    const Case cases[] = {
        {QStringLiteral("/echo"), originA() + u"/echo", "Bearer secret"},
        {QStringLiteral("echo"), originA() + u"/dir/echo", "Bearer secret"},
        {QStringLiteral("../x/echo"), originA() + u"/x/echo", "Bearer secret"},
        {QStringLiteral("//") + originB().mid(7) + u"/echo", originB() + u"/echo", ""},
        {QStringLiteral("//localhost:1/echo"), QString(), ""},
    };
    for (const Case &c : cases) {
        const QString to = QString::fromLatin1(QUrl::toPercentEncoding(c.location));
        const HttpResult result = exchange(client, originA() + u"/dir/relative?to=" + to, kAuth);
        if (c.finalUrl.isEmpty()) {
            EXPECT_EQ(failureText(result), u"url not allowed on the configured scope: http://localhost:1/echo");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(result))
            << c.location.toStdString() << ": " << failureText(result).toStdString();
        const auto &response = std::get<HttpResponse>(result);
        EXPECT_EQ(response.status, 200) << c.location.toStdString();
        EXPECT_EQ(response.finalUrl.toString(), c.finalUrl);
        EXPECT_EQ(response.body, c.authorization) << c.location.toStdString();
    }
}

TEST_F(NetworkHttpClientTest, RefusedUrlFailsWithoutConnecting)
{
    const HttpResult result = exchange(client, QStringLiteral("http://localhost:1/x"));
    EXPECT_EQ(failureText(result), u"url not allowed on the configured scope: http://localhost:1/x");
}

// A request with rules of its own (a picture's) is held to them, and only to them, on every hop.
TEST_F(NetworkHttpClientTest, ARequestsOwnRulesReplaceTheClientsOnEveryHop)
{
    host::NetworkHttpClient onlyB{host::HttpAllowList({originB()}), {host::kHttpDeadline, kCap}, &clock};
    const auto send = [&](const QString &url, std::optional<host::HttpRequestPolicy> policy) {
        QObject context;
        std::optional<HttpResult> result;
        host::HttpRequest request;
        request.url = url;
        request.headers = kAuth;
        request.policy = std::move(policy);
        onlyB.send(std::move(request), &context, [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
        return result.value_or(HttpFailure{QStringLiteral("no answer")});
    };
    const auto localhostOnly = [](qint64 maxBytes, int maxRedirects) {
        host::HttpRequestPolicy policy;
        policy.limits = {host::kHttpDeadline, maxBytes};
        policy.maxRedirects = maxRedirects;
        policy.allows = [](const QUrl &url) { return url.host() == u"localhost"; };
        return policy;
    };
    struct Case
    {
        const char *name;
        QString url;
        std::optional<host::HttpRequestPolicy> policy;
        QString failure; // empty: answered
        HttpFailure::Reason reason = HttpFailure::Reason::Transport;
    };
    const Case cases[] = {
        {"the client's list does not apply", originA() + u"/echo", localhostOnly(kCap, 5), {}},
        {"the client's list still holds without rules", originA() + u"/echo", std::nullopt,
         u"url not allowed on the configured scope: " + originA() + u"/echo", HttpFailure::Reason::Refused},
        {"a redirect the rules refuse", originA() + u"/to-other", localhostOnly(kCap, 5),
         u"redirect not allowed: " + originB() + u"/echo", HttpFailure::Reason::Refused},
        {"one redirect more than allowed", originA() + u"/to-self", localhostOnly(kCap, 0),
         QStringLiteral("too many redirects")},
        // "Bearer secret" is 13 bytes.
        {"a body past the request's cap", originA() + u"/echo", localhostOnly(12, 5),
         QStringLiteral("answer larger than 12 bytes"), HttpFailure::Reason::TooLarge},
        {"a body at the request's cap", originA() + u"/echo", localhostOnly(13, 5), {}},
    };
    for (const Case &c : cases) {
        const HttpResult result = send(c.url, c.policy);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<HttpResponse>(result))
                << c.name << ": " << failureText(result).toStdString();
            EXPECT_EQ(std::get<HttpResponse>(result).body, "Bearer secret") << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpFailure>(result)) << c.name;
        EXPECT_EQ(std::get<HttpFailure>(result).text, c.failure) << c.name;
        EXPECT_EQ(std::get<HttpFailure>(result).reason, c.reason) << c.name;
    }
}

TEST_F(NetworkHttpClientTest, BodyCutShortIsATransportFailure)
{
    const HttpResult result = exchange(client, originA() + u"/closed");
    EXPECT_TRUE(std::holds_alternative<HttpFailure>(result));
}

TEST_F(NetworkHttpClientTest, AnswerForAGoneReceiverIsDropped)
{
    bool called = false;
    {
        QObject context;
        client.send({QByteArrayLiteral("GET"), originA() + u"/echo", {}, std::nullopt, std::nullopt}, &context,
                    [&](HttpResult) { called = true; });
    }
    // A second exchange after the first shows the first one's answer has come and gone.
    exchange(client, originA() + u"/echo");
    test::drainEvents();
    EXPECT_FALSE(called);
}

TEST_F(NetworkHttpClientTest, CancelledRequestFails)
{
    QObject context;
    std::optional<HttpResult> result;
    const quint64 id = client.send({QByteArrayLiteral("GET"), originA() + u"/echo", {}, std::nullopt, std::nullopt},
                                   &context, [&](HttpResult r) { result = std::move(r); });
    client.cancel(id);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(failureText(*result), u"Request cancelled");
}

// A service that accepts and never answers: every request ends at the deadline and gives its
// connection back, so more requests than Qt's six connections per host still leave room for
// the next one.
TEST_F(NetworkHttpClientTest, SilentServiceRequestsEndAtTheDeadlineAndFreeTheirConnections)
{
    a.silent = true;
    constexpr int kRequests = 8;
    QObject context;
    QList<HttpResult> results;
    for (int i = 0; i < kRequests; ++i) {
        client.send({QByteArrayLiteral("GET"), originA() + u"/quotes", {}, std::nullopt, std::nullopt}, &context,
                    [&](HttpResult r) { results.append(std::move(r)); });
    }
    ASSERT_TRUE(test::waitUntil([&] { return a.requests.size() == 6; }, 10000)) << "six connections at once";
    test::drainEvents();
    EXPECT_TRUE(results.isEmpty());

    clock.advance(host::kHttpDeadline.count());
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == kRequests; }));
    for (const HttpResult &result : results)
        EXPECT_EQ(failureText(result), u"no complete answer within 30 s");
    EXPECT_TRUE(test::waitUntil([&] { return a.openConnections() == 0; }, 10000)) << a.openConnections();

    a.silent = false;
    const HttpResult next = exchange(client, originA() + u"/echo", kAuth);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(next)) << failureText(next).toStdString();
    EXPECT_EQ(std::get<HttpResponse>(next).body, "Bearer secret");
}

// An inactivity time-out never fires on a service that sends a byte every few milliseconds;
// the deadline counts from the start of the request.
TEST_F(NetworkHttpClientTest, DrippingServiceEndsAtTheDeadline)
{
    host::NetworkHttpClient shortLived(host::HttpAllowList({originA()}), {std::chrono::milliseconds(400), kCap});
    a.pause = std::chrono::milliseconds(20);
    a.streamer = [](const LoopbackServer::Request &, qint64 sent) {
        return sent == 0 ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") : QByteArray(" ");
    };
    const HttpResult result = exchange(shortLived, originA() + u"/quotes");
    EXPECT_EQ(failureText(result), u"no complete answer within 0.4 s");
    EXPECT_TRUE(test::waitUntil([&] { return a.openConnections() == 0; }, 10000));
}

// Bodies pass the cap only at its limit, whether the size is announced, framed by the
// connection's end or chunked, and whatever the status; an endless body ends as soon as the cap
// is passed, and an announced size beyond it ends the exchange before a byte of the body.
TEST_F(NetworkHttpClientTest, AnswerBodiesAreCapped)
{
    struct Case
    {
        const char *name;
        QByteArray head;
        qint64 bodyBytes; // -1: endless
        bool chunked;
        bool passes;
        std::chrono::milliseconds pause{0}; // between pieces
    };
    const Case cases[] = {
        {"length at the cap", "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n", kCap, false, true},
        {"length past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 4097\r\n\r\n", kCap + 1, false, false},
        // Nothing follows the head for an hour: only the announced length can end it.
        {"length announced", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n", -1, false, false,
         std::chrono::hours(1)},
        {"refusal past the cap", "HTTP/1.1 500 Oops\r\nContent-Length: 100000\r\n\r\n", 100000, false, false},
        {"no length, at the cap", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kCap, false, true},
        {"no length, endless", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", -1, false, false},
        {"chunked, endless", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", -1, true, false},
    };
    for (const Case &c : cases) {
        a.pause = c.pause;
        a.streamer = [&c](const LoopbackServer::Request &, qint64 sent) -> QByteArray {
            if (sent == 0)
                return c.head;
            const qint64 body = sent - c.head.size();
            if (c.bodyBytes >= 0 && body >= c.bodyBytes)
                return c.chunked ? QByteArray("0\r\n\r\n") : QByteArray();
            const QByteArray piece(int(std::min<qint64>(1024, c.bodyBytes < 0 ? 1024 : c.bodyBytes - body)), 'x');
            return c.chunked ? "400\r\n" + piece + "\r\n" : piece;
        };
        const HttpResult result = exchange(client, originA() + u"/quotes");
        if (c.passes) {
            ASSERT_TRUE(std::holds_alternative<HttpResponse>(result))
                << c.name << ": " << failureText(result).toStdString();
            EXPECT_EQ(std::get<HttpResponse>(result).body.size(), kCap) << c.name;
        } else {
            EXPECT_EQ(failureText(result), u"answer larger than 4096 bytes") << c.name;
        }
        EXPECT_TRUE(test::waitUntil([&] { return a.openConnections() == 0; }, 10000)) << c.name;
    }
}

// Qt reads a response head whole before it looks at it, and its network thread does nothing
// else while more of it keeps coming: a head that never ends is ended by the deadline, and the
// next request goes through at once, though the endless head is still coming in. Its connection
// goes when the server stops sending.
TEST_F(NetworkHttpClientTest, EndlessHeadEndsAtTheDeadlineAndStallsNothingElse)
{
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    bool endless = true;
    a.streamer = [&](const LoopbackServer::Request &request, qint64 sent) {
        if (request.target != "/quotes")
            return LoopbackServer::answer(200, "OK", "{}").mid(sent);
        if (!endless)
            return QByteArray();
        return sent == 0 ? QByteArray("HTTP/1.1 200 OK\r\n") : line.repeated(64);
    };
    QObject context;
    std::optional<HttpResult> result;
    client.send({QByteArrayLiteral("GET"), originA() + u"/quotes", {}, std::nullopt, std::nullopt}, &context,
                [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(test::waitUntil([&] { return a.requests.size() == 1; }, 10000));
    test::waitUntil([] { return false; }, 200); // megabytes of head on the way
    clock.advance(host::kHttpDeadline.count());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(failureText(*result), u"no complete answer within 30 s");

    const HttpResult next = exchange(client, originA() + u"/echo");
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(next)) << failureText(next).toStdString();
    EXPECT_EQ(std::get<HttpResponse>(next).body, "{}");

    endless = false;
    EXPECT_TRUE(test::waitUntil([&] { return a.openConnections() == 0; }, 10000));
}

// While a head never ends, the manager that reads it is stuck: the requests queued behind it that
// may be sent twice move to a fresh manager at the head deadline, and any sent later go there at
// once, so both are answered long before the 30 s deadline. A POST stays where it was sent.
TEST_F(NetworkHttpClientTest, EndlessHeadHoldsUpOtherRequestsOnlyUntilTheHeadDeadline)
{
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    bool endless = true;
    a.streamer = [&](const LoopbackServer::Request &request, qint64 sent) {
        if (request.target != "/quotes")
            return LoopbackServer::answer(200, "OK", request.method).mid(sent);
        if (!endless)
            return QByteArray();
        return sent == 0 ? QByteArray("HTTP/1.1 200 OK\r\n") : line.repeated(64);
    };
    QObject context;
    const auto send = [&](const QByteArray &method, const char *path, std::optional<HttpResult> &result) {
        std::optional<QByteArray> body;
        if (method == "POST")
            body = QByteArrayLiteral("{}");
        client.send({method, originA() + QString::fromLatin1(path), {}, body, std::nullopt}, &context,
                    [&result](HttpResult r) { result = std::move(r); });
    };
    std::optional<HttpResult> stuck, caught, post;
    send("GET", "/quotes", stuck);
    ASSERT_TRUE(test::waitUntil([&] { return a.requests.size() == 1; }, 10000));
    test::waitUntil([] { return false; }, 200); // megabytes of head on the way
    send("GET", "/echo", caught);
    send("POST", "/echo", post);
    // Neither leaves the stuck manager, which shows it is stuck.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(a.requests.size(), 1);
    EXPECT_FALSE(caught.has_value());

    clock.advance(host::kHttpHeadDeadline.count());
    ASSERT_TRUE(test::waitUntil([&] { return caught.has_value(); }, 10000));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(*caught)) << failureText(*caught).toStdString();
    EXPECT_EQ(std::get<HttpResponse>(*caught).body, "GET");

    const HttpResult later = exchange(client, originA() + u"/echo");
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(later)) << failureText(later).toStdString();
    EXPECT_EQ(std::get<HttpResponse>(later).body, "GET");
    EXPECT_FALSE(stuck.has_value());
    EXPECT_FALSE(post.has_value());
    // The POST never reached the service: the server saw /quotes and the two GETs only.
    EXPECT_EQ(a.requests.size(), 3);

    clock.advance((host::kHttpDeadline - host::kHttpHeadDeadline).count());
    ASSERT_TRUE(test::waitUntil([&] { return stuck.has_value() && post.has_value(); }));
    EXPECT_EQ(failureText(*stuck), u"no complete answer within 30 s");
    EXPECT_EQ(failureText(*post), u"no complete answer within 30 s");

    endless = false;
    EXPECT_TRUE(test::waitUntil([&] { return a.openConnections() == 0; }, 10000));
}

} // namespace
