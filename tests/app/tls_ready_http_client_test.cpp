// SPDX-License-Identifier: Apache-2.0
#include "app/tls_ready_http_client.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace veltroa;

namespace {

// Checks a client that holds https requests back until TLS is loaded, with a fake client behind it
// that records whatever is passed on. The tests send through the outer client, call loadTls and
// wait for isReady, then look at what reached the fake. Where answers matter, they are given by
// index into the fake's list, and events are drained before the callbacks' results are read.
host::HttpRequest get(const char *url)
{
    host::HttpRequest request;
    request.url = QString::fromLatin1(url);
    return request;
}

QStringList sentUrls(const test::FakeHttpClient &http)
{
    QStringList urls;
    for (const auto &request : http.requests)
        urls << request.request.url;
    return urls;
}

// Until TLS has loaded, https requests wait, then leave in the order they were made; plain http
// ones leave at once.
TEST(TlsReadyHttpClient, HttpsWaitsForTlsAndKeepsItsOrder)
{
    test::FakeHttpClient next;
    app::TlsReadyHttpClient client(next);
    QObject caller;
    QStringList answered;
    // Each callback keeps the label pointer by value, which is fine for string literals, and
    // writes to the one shared list, so the list shows the order of the answers.
    const auto remember = [&answered](const char *what) {
        return [&answered, what](host::HttpResult) { answered << QString::fromLatin1(what); };
    };
    client.send(get("https://veltroa.app/api/quote/batch"), &caller, remember("batch"));
    client.send(get("http://localhost:3000/api/news"), &caller, remember("news"));
    client.send(get("https://veltroa.app/api/movers"), &caller, remember("movers"));
    EXPECT_FALSE(client.isReady());
    EXPECT_EQ(sentUrls(next), QStringList{QStringLiteral("http://localhost:3000/api/news")});

    client.loadTls();
    ASSERT_TRUE(test::waitUntil([&] { return client.isReady(); }, 10'000));
    EXPECT_EQ(sentUrls(next),
              (QStringList{QStringLiteral("http://localhost:3000/api/news"),
                           QStringLiteral("https://veltroa.app/api/quote/batch"),
                           QStringLiteral("https://veltroa.app/api/movers")}));
    client.send(get("https://veltroa.app/api/search"), &caller, remember("search"));
    EXPECT_EQ(next.requests.size(), 4);

    // Index 0 is news, because it left before TLS was loaded; batch, movers and search follow as
    // 1, 2 and 3.
    for (int i = 0; i < 4; ++i)
        next.respond(i, 200, "{}");
    test::drainEvents();
    EXPECT_EQ(answered,
              (QStringList{QStringLiteral("news"), QStringLiteral("batch"), QStringLiteral("movers"),
                           QStringLiteral("search")}));
}

// A request made while TLS loads leaves even when its caller has gone by then; the answer is dropped.
TEST(TlsReadyHttpClient, ARequestOfACallerThatHasGoneStillLeaves)
{
    test::FakeHttpClient next;
    app::TlsReadyHttpClient client(next);
    auto caller = std::make_unique<QObject>();
    bool answered = false;
    client.send(get("https://veltroa.app/api/news"), caller.get(), [&](host::HttpResult) { answered = true; });
    // The caller goes before loadTls, so its request is still waiting at that moment.
    caller.reset();
    client.loadTls();
    ASSERT_TRUE(test::waitUntil([&] { return client.isReady(); }, 10'000));
    ASSERT_EQ(next.requests.size(), 1);
    next.respond(0, 200, "{}");
    test::drainEvents();
    EXPECT_FALSE(answered);
}

TEST(TlsReadyHttpClient, CancellingAWaitingRequestFailsItWithoutSendingIt)
{
    test::FakeHttpClient next;
    app::TlsReadyHttpClient client(next);
    QObject caller;
    std::optional<QString> failure;
    const quint64 id = client.send(get("https://veltroa.app/api/news"), &caller, [&](host::HttpResult result) {
        if (const auto *failed = std::get_if<host::HttpFailure>(&result))
            failure = failed->text;
    });
    client.cancel(id);
    client.loadTls();
    // Waits for both conditions, so the test does not depend on whether the failure or readiness
    // comes first.
    ASSERT_TRUE(test::waitUntil([&] { return client.isReady() && failure.has_value(); }, 10'000));
    EXPECT_EQ(failure, QStringLiteral("Request cancelled"));
    EXPECT_TRUE(next.requests.isEmpty());
}

} // namespace
