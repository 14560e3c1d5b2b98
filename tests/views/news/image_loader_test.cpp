// SPDX-License-Identifier: Apache-2.0
// NetworkImageLoader against a real HTTP server on loopback.
#include "host/image_loader.h"
#include "support/manual_clock.h"
#include "support/qt_wait.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace veltroa;
using host::ImageFailure;
using host::ImageResult;

namespace {

QByteArray picture(QSize size, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class PictureServer
{
public:
    PictureServer()
    {
        m_server.Get("/pic.png", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_header("Set-Cookie", "tracker=1; Path=/");
            response.set_content(picture({800, 400}).toStdString(), "image/png");
        });
        m_server.Get("/large.png", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_content(std::string((9 << 20), 'x'), "image/png");
        });
        m_server.Get("/drip.png", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            // No length announced; the bytes keep coming.
            response.set_chunked_content_provider("image/png", [](size_t, httplib::DataSink &sink) {
                const std::string block(64 << 10, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        m_server.Get("/drawing.svg", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                 "<image href=\"file:///etc/hostname\"/></svg>",
                                 "image/svg+xml");
        });
        m_server.Get("/missing.png", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.status = 404;
        });
        m_server.Get("/to-self", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_redirect(origin() + "/pic.png", 302);
        });
        m_server.Get("/to-elsewhere", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_redirect("http://127.0.0.1:" + std::to_string(m_port) + "/pic.png", 302);
        });
        m_server.Get(R"(/slow/(\d+).png)", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            const int now = ++m_inFlight;
            int seen = m_mostInFlight.load();
            while (now > seen && !m_mostInFlight.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            --m_inFlight;
            response.set_content(picture({4, 4}).toStdString(), "image/png");
        });
        m_server.Get("/never.png", [this](const httplib::Request &request, httplib::Response &) {
            record(request);
            while (!m_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PictureServer()
    {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    std::string origin() const { return "http://localhost:" + std::to_string(m_port); }
    QUrl url(const char *path) const { return QUrl(QString::fromStdString(origin() + path)); }
    int port() const { return m_port; }
    int mostInFlight() const { return m_mostInFlight; }

    std::vector<httplib::Request> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void record(const httplib::Request &request)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<httplib::Request> m_requests;
    std::atomic<int> m_inFlight = 0;
    std::atomic<int> m_mostInFlight = 0;
    std::atomic<bool> m_stopping = false;
};

class ImageLoaderTest : public ::testing::Test
{
protected:
    // Loads one picture and waits for its answer.
    ImageResult fetch(host::ImageLoader &images, const QUrl &url, QSize maxSize = {1000, 1000})
    {
        std::optional<ImageResult> result;
        images.load(url, maxSize, &context, [&](ImageResult answer) { result = std::move(answer); });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 10'000)) << url.toString().toStdString();
        return result.value_or(ImageFailure{QStringLiteral("no answer")});
    }

    static QString failure(const ImageResult &result)
    {
        return std::holds_alternative<ImageFailure>(result) ? std::get<ImageFailure>(result).text : QString();
    }

    PictureServer server;
    test::ManualClock clock;
    // The application's one client: its own allow-list (the service's) plays no part for pictures.
    host::NetworkHttpClient http{host::HttpAllowList({QStringLiteral("https://service.invalid")}), {}, &clock};
    QObject context;
};

TEST_F(ImageLoaderTest, LoadsAndScalesAPictureWithoutCookiesCredentialsOrReferrer)
{
    host::NetworkImageLoader images(http, host::HttpAllowList({QString::fromStdString(server.origin())}));
    const ImageResult first = fetch(images, server.url("/pic.png"), {400, 400});
    ASSERT_TRUE(std::holds_alternative<QImage>(first)) << failure(first).toStdString();
    EXPECT_EQ(std::get<QImage>(first).size(), QSize(400, 200)) << "scaled down to fit, aspect kept";

    // The cookie the server set is never sent back; a redirect to the same rule is followed.
    ASSERT_TRUE(std::holds_alternative<QImage>(fetch(images, server.url("/to-self"))));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const httplib::Request &request : requests) {
        for (const char *header : {"Cookie", "Authorization", "Referer", "Origin"})
            EXPECT_FALSE(request.has_header(header)) << header << " on " << request.path;
    }
}

TEST_F(ImageLoaderTest, RefusesAddressesAndAnswersItMustNotTake)
{
    host::ImageLimits limits;
    limits.maxPixels = 10'000;
    host::NetworkImageLoader images(http, host::HttpAllowList({QString::fromStdString(server.origin())}), limits);
    const std::string other = "http://127.0.0.1:" + std::to_string(server.port());
    const struct
    {
        QUrl url;
        QString reason;
    } cases[] = {
        {QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")), QStringLiteral("not allowed")},
        {QUrl(QStringLiteral("javascript:alert(1)")), QStringLiteral("not allowed")},
        {QUrl(QStringLiteral("file:///etc/hostname")), QStringLiteral("not allowed")},
        {QUrl(QString::fromStdString(other + "/pic.png")), QStringLiteral("not allowed")},
        {QUrl(QString::fromStdString("http://user:secret@localhost:" + std::to_string(server.port()) + "/pic.png")),
         QStringLiteral("not allowed")},
        {server.url("/to-elsewhere"), QStringLiteral("redirect not allowed")},
        {server.url("/missing.png"), QStringLiteral("not found")},
        {server.url("/large.png"), QStringLiteral("too large")},
        {server.url("/drip.png"), QStringLiteral("too large")},
        {server.url("/drawing.svg"), QStringLiteral("not a picture")},
        {server.url("/pic.png"), QStringLiteral("too large")}, // 800 × 400 pixels is over the 10,000 allowed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const QString text = failure(fetch(images, c.url));
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
    }
    for (const httplib::Request &request : server.requests()) {
        EXPECT_EQ(request.get_header_value("Host").find("127.0.0.1"), std::string::npos)
            << "a refused address never reaches the network";
    }
}

TEST_F(ImageLoaderTest, FetchesAtMostFourAtATime)
{
    host::NetworkImageLoader images(http, host::HttpAllowList({QString::fromStdString(server.origin())}));
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        const QUrl url = server.url(("/slow/" + std::to_string(i) + ".png").c_str());
        images.load(url, {10, 10}, &context, [&](ImageResult result) {
            EXPECT_TRUE(std::holds_alternative<QImage>(result));
            ++answered;
        });
    }
    ASSERT_TRUE(test::waitUntil([&] { return answered == 10; }, 20'000));
    EXPECT_LE(server.mostInFlight(), 4);
    EXPECT_GE(server.mostInFlight(), 2);
}

TEST_F(ImageLoaderTest, GivesUpAfterTwentySecondsAndNeverAnswersAContextThatHasGone)
{
    host::NetworkImageLoader images(http, host::HttpAllowList({QString::fromStdString(server.origin())}));
    std::optional<ImageResult> result;
    images.load(server.url("/never.png"), {10, 10}, &context, [&](ImageResult answer) { result = answer; });
    bool lateAnswer = false;
    auto gone = std::make_unique<QObject>();
    images.load(server.url("/pic.png"), {10, 10}, gone.get(), [&](ImageResult) { lateAnswer = true; });
    gone.reset();
    ASSERT_TRUE(test::waitUntil([&] { return images.activeCount() == 1 && !server.requests().empty(); }));

    clock.advance(19'999);
    test::drainEvents();
    EXPECT_FALSE(result.has_value());
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(failure(*result).contains(u"timed out")) << failure(*result).toStdString();
    test::drainEvents();
    EXPECT_FALSE(lateAnswer);
}

// A widget says it is going (destroyed) while its own members are already gone; the picture it
// waited for must not be handed to it then, and its slot must be freed.
TEST_F(ImageLoaderTest, AWidgetThatGoesMidDownloadIsNeverAnswered)
{
    host::NetworkImageLoader images(http, host::HttpAllowList({QString::fromStdString(server.origin())}));
    bool answered = false;
    auto widget = std::make_unique<QWidget>();
    images.load(server.url("/never.png"), {10, 10}, widget.get(), [&](ImageResult) { answered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return images.activeCount() == 1 && !server.requests().empty(); }));

    widget.reset();
    ASSERT_TRUE(test::waitUntil([&] { return images.activeCount() == 0; }));
    EXPECT_FALSE(answered);
}

} // namespace
