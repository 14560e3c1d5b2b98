// SPDX-License-Identifier: Apache-2.0
#include "service/service_request.h"

#include "host/http_client.h"
#include "loopback_server.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

namespace veltroa::service {
namespace {

using test::LoopbackServer;

// Hands back whatever its two fields hold when asked, so a test changes the address or token
// between requests by plain assignment. An optional without a value means no token at all, while
// one holding an empty string is a separate case that the tests also cover.
class FixedEnvironment final : public RequestEnvironment
{
public:
    QString baseUrl() override { return base; }
    std::optional<QString> token() override { return storedToken; }

    QString base;
    std::optional<QString> storedToken;
};

class ServiceRequestTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so server and closedPort must stay
    // above http, whose allow list reads both. The closed port is listed so that a request to it
    // gets as far as trying to connect instead of stopping at the list.
    ServiceRequestTest()
        : http(
            host::HttpAllowList({server.origin(), QStringLiteral("http://localhost:") + QString::number(closedPort)}))
    {
        environment.base = server.origin();
    }

    // Makes the asynchronous request look synchronous: the callback fills result while waitUntil
    // waits for it. The callback writes to a local by reference, and context, declared after
    // result, is destroyed before it. Without an answer the expectation fails, and the substitute
    // TransportFailure lets the caller go on without reading an empty optional.
    ServiceResult<Json> send(const QString &path, const RequestOptions &options = {})
    {
        std::optional<ServiceResult<Json>> result;
        QObject context;
        serviceRequest(http, environment, path, options, &context,
                       [&](ServiceResult<Json> r) { result = std::move(r); });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000)) << path.toStdString();
        return result.value_or(ServiceResult<Json>(TransportFailure{QStringLiteral("no answer")}));
    }

    LoopbackServer server;
    quint16 closedPort = test::closedLoopbackPort();
    host::NetworkHttpClient http;
    FixedEnvironment environment;
};

// The headers QNAM adds on its own; the request layer adds at most content-type and authorization.
void expectOnlyTransportHeadersBesides(const LoopbackServer::Request &request, const QList<QByteArray> &own)
{
    // The lookup compares exactly, so these names match only headers recorded in lower case.
    static const QList<QByteArray> transport = {"host",       "connection",    "accept-encoding", "accept-language",
                                                "user-agent", "content-length"};
    for (const auto &[name, value] : request.headers)
        EXPECT_TRUE(transport.contains(name) || own.contains(name)) << name.constData();
}

TEST_F(ServiceRequestTest, GetSendsNoBodyNoContentTypeAndNoAuthorizationUnlessAsked)
{
    // A token is available on purpose: its absence from the request then shows that the options
    // decide, not the lack of a token.
    environment.storedToken = QStringLiteral("tok");
    // The escape must arrive exactly as written, neither decoded to a space nor escaped again to
    // %2520.
    const auto result = send(QStringLiteral("/api/search?q=%20a"));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(server.requests.size(), 1);
    const auto &request = server.requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/search?q=%20a");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_FALSE(request.hasHeader("content-type"));
    EXPECT_FALSE(request.hasHeader("authorization"));
    expectOnlyTransportHeadersBesides(request, {});
}

TEST_F(ServiceRequestTest, BodyGoesAsCompactJsonWithTheTokenWhenAuthenticated)
{
    environment.storedToken = QStringLiteral("abc.def");
    Json body = Json::object();
    body["symbol"] = "AAPL";
    // The whole number is expected on the wire as 2, not 2.0, and the members in the order of
    // insertion, not sorted.
    body["shares"] = 2.0;
    body["nested"] = Json::array({1, Json::object()});
    ASSERT_TRUE(send(QStringLiteral("/api/portfolio/holdings"), {"POST", body, true}).ok());
    const auto &request = server.requests.at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("authorization"), "Bearer abc.def");
    EXPECT_EQ(request.body, R"({"symbol":"AAPL","shares":2,"nested":[1,{}]})");
    expectOnlyTransportHeadersBesides(request, {"content-type", "authorization"});
}

TEST_F(ServiceRequestTest, NullBodyAndUnsafeOrEmptyTokensAreNotSent)
{
    // The second token holds a line break that would end the authorization line and turn the rest
    // into a header of its own. With either token the request must still leave, just without
    // authorization.
    for (const QString &token : {QString(), QStringLiteral("a\r\nx-injected: 1")}) {
        environment.storedToken = token;
        ASSERT_TRUE(send(QStringLiteral("/api/watchlist/items"), {"DELETE", Json(), true}).ok());
        // The server keeps the requests of both rounds, so the newest one belongs to this token.
        const auto &request = server.requests.last();
        EXPECT_EQ(request.method, "DELETE");
        EXPECT_FALSE(request.hasHeader("authorization"));
        EXPECT_FALSE(request.hasHeader("x-injected"));
        EXPECT_FALSE(request.hasHeader("content-type"));
    }
}

// One row of the table below. The message and status are compared for the Service kind alone, so
// other rows leave them empty and zero.
struct FailureCase
{
    // Becomes the suffix of the test's name, so it must be unique and consist of letters and
    // digits.
    const char *name;
    QByteArray answer; // raw bytes the server writes before closing
    enum Kind { Ok, Service, Malformed, Transport } kind;
    QString message;
    int status = 0;
};

class FailureMapping : public ServiceRequestTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailureMapping, YieldsTheRightKind)
{
    const FailureCase &c = GetParam();
    const QByteArray answer = c.answer;
    // The handler stays in the server after this function's locals are gone, so it holds its own
    // copy of the bytes.
    server.handler = [answer](const LoopbackServer::Request &) { return answer; };
    const auto result = send(QStringLiteral("/api/quote/X"));
    switch (c.kind) {
    case FailureCase::Ok:
        EXPECT_TRUE(result.ok());
        break;
    case FailureCase::Service:
        ASSERT_TRUE(result.serviceError());
        EXPECT_EQ(result.serviceError()->message, c.message);
        EXPECT_EQ(result.serviceError()->status, c.status);
        EXPECT_EQ(displayMessage(result.failure()), c.message);
        break;
    case FailureCase::Malformed:
        ASSERT_TRUE(result.malformed());
        EXPECT_FALSE(result.malformed()->message.isEmpty());
        break;
    case FailureCase::Transport:
        ASSERT_TRUE(result.transport());
        // A transport failure yields no display text, unlike a service error, whose message is
        // shown as it is.
        EXPECT_FALSE(displayMessage(result.failure()));
        break;
    }
}

QByteArray answer(int status, const QByteArray &reason, const QByteArray &body,
                  const QByteArray &type = "application/json")
{
    return LoopbackServer::answer(status, reason, body, type);
}

// The expected text is the status, a space and the reason belonging to the code, not the one the
// server sent: "Whatever" with 500 gives "Internal Server Error". An unknown code has an empty
// reason, hence the trailing space in "599 ". A dash and the error follow only when the body is an
// object whose error is neither empty nor zero, so 42 is shown and 0 is not. ClosedMidBody
// promises 100 bytes but delivers 9, which is a transport failure and not malformed JSON.
INSTANTIATE_TEST_SUITE_P(
    Answers, FailureMapping,
    ::testing::Values(
        FailureCase{"NotFoundWithError", answer(404, "Not Found", R"({"error":"no such symbol"})"),
                    FailureCase::Service, QStringLiteral("404 Not Found \u2014 no such symbol"), 404},
        FailureCase{"PlainTextBody", answer(500, "Internal Server Error", "boom", "text/plain"), FailureCase::Service,
                    QStringLiteral("500 Internal Server Error"), 500},
        FailureCase{"JsonError", answer(500, "Whatever", R"({"error":"db down"})"), FailureCase::Service,
                    QStringLiteral("500 Internal Server Error \u2014 db down"), 500},
        FailureCase{"UnknownStatus", answer(599, "", ""), FailureCase::Service, QStringLiteral("599 "), 599},
        FailureCase{"UnknownStatusWithError", answer(499, "Odd", R"({"error":"x"})"), FailureCase::Service,
                    QStringLiteral("499  \u2014 x"), 499},
        FailureCase{"EmptyError", answer(401, "Unauthorized", R"({"error":""})"), FailureCase::Service,
                    QStringLiteral("401 Unauthorized"), 401},
        FailureCase{"FalsyErrors", answer(400, "Bad Request", R"({"error":0,"x":[false,null]})"), FailureCase::Service,
                    QStringLiteral("400 Bad Request"), 400},
        FailureCase{"NumericError", answer(409, "Conflict", R"({"error":42})"), FailureCase::Service,
                    QStringLiteral("409 Conflict \u2014 42"), 409},
        FailureCase{"ErrorInAnArray", answer(403, "Forbidden", R"([{"error":"x"}])"), FailureCase::Service,
                    QStringLiteral("403 Forbidden"), 403},
        FailureCase{"NoContent", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", FailureCase::Malformed, {}, 0},
        FailureCase{"EmptyOk", answer(200, "OK", ""), FailureCase::Malformed, {}, 0},
        FailureCase{"NotJsonOk", answer(200, "OK", "<html>"), FailureCase::Malformed, {}, 0},
        FailureCase{
            "TooDeep", answer(200, "OK", QByteArray(5000, '[') + QByteArray(5000, ']')), FailureCase::Malformed, {}, 0},
        FailureCase{"JsonOk", answer(201, "Created", R"({"a":1})"), FailureCase::Ok, {}, 0},
        FailureCase{"ClosedMidBody",
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"quote\":",
                    FailureCase::Transport,
                    {},
                    0}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(ServiceRequestTest, UnreachableAndForbiddenOriginsAreTransportFailures)
{
    // The bases are an allowed address where nobody listens, an origin not on the list, text that
    // is no URL, and nothing at all.
    for (const QString &base : {QString(QStringLiteral("http://localhost:") + QString::number(closedPort)),
                                QStringLiteral("https://elsewhere.example"), QStringLiteral("not a url"), QString()}) {
        environment.base = base;
        const auto result = send(QStringLiteral("/api/quote/X"));
        ASSERT_TRUE(result.transport()) << base.toStdString();
        EXPECT_FALSE(result.transport()->description.isEmpty());
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(ServiceRequestTest, AnswerIsDroppedWhenTheContextHasGone)
{
    bool delivered = false;
    auto context = std::make_unique<QObject>();
    serviceRequest(http, environment, QStringLiteral("/api/quote/X"), {}, context.get(),
                   [&](auto) { delivered = true; });
    // The context goes before the event loop has run again, so the answer cannot have been
    // delivered earlier.
    context.reset();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests.size() == 1; }));
    // The condition is never true, so this just keeps events running for a while after the request
    // arrived. Without it the callback might merely not have had time to run.
    test::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(delivered);
}

} // namespace
} // namespace veltroa::service
