// NetworkHttpClient against a real HTTP server on loopback.
#include "host/http_client.h"
#include "support/qt_wait.h"

#include <httplib.h>

#include <QObject>

#include <gtest/gtest.h>

#include <thread>

using namespace veltroa;
using host::HttpFailure;
using host::HttpResponse;
using host::HttpResult;

namespace {

// Two loopback origins: the same server answers as "localhost" and, through a second
// listener, as another origin, so redirects can cross origins without leaving the machine.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        for (httplib::Server *server : {&m_a, &m_b}) {
            server->Get("/echo", [](const httplib::Request &request, httplib::Response &response) {
                response.set_content(request.get_header_value("authorization"), "text/plain");
            });
            server->Get("/closed", [](const httplib::Request &, httplib::Response &response) {
                // Promises more than it sends, then closes.
                response.set_content_provider(100, "application/json",
                                              [](size_t, size_t, httplib::DataSink &sink) {
                                                  sink.write("{\"a\":", 5);
                                                  return false;
                                              });
            });
        }
        m_portA = m_a.bind_to_any_port("127.0.0.1");
        m_portB = m_b.bind_to_any_port("127.0.0.1");
        const std::string other = "http://127.0.0.1:" + std::to_string(m_portB);
        const std::string self = "http://localhost:" + std::to_string(m_portA);
        m_a.Get("/to-other", [other](const httplib::Request &, httplib::Response &response) {
            response.set_redirect(other + "/echo", 302);
        });
        m_a.Get("/to-self", [self](const httplib::Request &, httplib::Response &response) {
            response.set_redirect(self + "/echo", 307);
        });
        m_a.Get("/to-outside", [](const httplib::Request &, httplib::Response &response) {
            response.set_redirect("http://localhost:1/echo", 302);
        });
        m_threadA = std::thread([this] { m_a.listen_after_bind(); });
        m_threadB = std::thread([this] { m_b.listen_after_bind(); });
    }
    ~LoopbackServer()
    {
        m_a.stop();
        m_b.stop();
        m_threadA.join();
        m_threadB.join();
    }

    QString originA() const { return QStringLiteral("http://localhost:%1").arg(m_portA); }
    QString originB() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_portB); }

private:
    httplib::Server m_a, m_b;
    int m_portA = 0, m_portB = 0;
    std::thread m_threadA, m_threadB;
};

HttpResult exchange(host::HttpClient &client, const QString &url, host::HttpHeaders headers = {})
{
    QObject context;
    std::optional<HttpResult> result;
    client.send({QByteArrayLiteral("GET"), url, std::move(headers), std::nullopt}, &context,
                [&](HttpResult r) { result = std::move(r); });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10000));
    return result.value_or(HttpFailure{QStringLiteral("no answer")});
}

const host::HttpHeaders kAuth{{QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer secret")}};

class NetworkHttpClientTest : public ::testing::Test
{
protected:
    LoopbackServer server;
    host::NetworkHttpClient client{host::HttpAllowList({server.originA(), server.originB()})};
};

TEST_F(NetworkHttpClientTest, RedirectWithinTheOriginKeepsTheAuthorization)
{
    const HttpResult result = exchange(client, server.originA() + u"/to-self", kAuth);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    const auto &response = std::get<HttpResponse>(result);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusText, u"OK");
    EXPECT_EQ(response.body, "Bearer secret");
}

TEST_F(NetworkHttpClientTest, RedirectToAnotherOriginDropsTheAuthorization)
{
    const HttpResult result = exchange(client, server.originA() + u"/to-other", kAuth);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).body, "");
    EXPECT_EQ(std::get<HttpResponse>(result).finalUrl.port(), QUrl(server.originB()).port());
}

TEST_F(NetworkHttpClientTest, RedirectOutsideTheListFailsLikeARefusedUrl)
{
    const HttpResult result = exchange(client, server.originA() + u"/to-outside", kAuth);
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
    EXPECT_EQ(std::get<HttpFailure>(result).text, u"url not allowed on the configured scope: http://localhost:1/echo");
}

TEST_F(NetworkHttpClientTest, RefusedUrlFailsWithoutConnecting)
{
    const HttpResult result = exchange(client, QStringLiteral("http://localhost:1/x"));
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
    EXPECT_EQ(std::get<HttpFailure>(result).text, u"url not allowed on the configured scope: http://localhost:1/x");
}

TEST_F(NetworkHttpClientTest, BodyCutShortIsATransportFailure)
{
    const HttpResult result = exchange(client, server.originA() + u"/closed");
    EXPECT_TRUE(std::holds_alternative<HttpFailure>(result));
}

TEST_F(NetworkHttpClientTest, AnswerForAGoneReceiverIsDropped)
{
    bool called = false;
    {
        QObject context;
        client.send({QByteArrayLiteral("GET"), server.originA() + u"/echo", {}, std::nullopt}, &context,
                    [&](HttpResult) { called = true; });
    }
    // A second exchange after the first shows the first one's answer has come and gone.
    exchange(client, server.originA() + u"/echo");
    test::drainEvents();
    EXPECT_FALSE(called);
}

TEST_F(NetworkHttpClientTest, CancelledRequestFails)
{
    QObject context;
    std::optional<HttpResult> result;
    const quint64 id = client.send({QByteArrayLiteral("GET"), server.originA() + u"/echo", {}, std::nullopt}, &context,
                                   [&](HttpResult r) { result = std::move(r); });
    client.cancel(id);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(*result));
    EXPECT_EQ(std::get<HttpFailure>(*result).text, u"Request cancelled");
}

} // namespace
