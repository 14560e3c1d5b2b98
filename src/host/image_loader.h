// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/http_client.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace veltroa::host {

// Why a picture could not be shown.
struct ImageFailure
{
    QString text;
};

using ImageResult = std::variant<QImage, ImageFailure>;
using ImageCallback = std::function<void(ImageResult)>;

// Fetches the pictures of article bodies. A picture is third-party content: it travels under
// rules of its own (any https origin, no credentials, a bounded download and a bounded decode).
class ImageLoader
{
public:
    virtual ~ImageLoader() = default;

    // Fetches url and decodes it, scaled down (aspect kept) to fit maxSize when it is larger.
    // done runs later on the calling thread, and only while context exists.
    virtual void load(const QUrl &url, QSize maxSize, QObject *context, ImageCallback done) = 0;
};

struct ImageLimits
{
    int maxConcurrent = 4;
    qint64 maxBytes = qint64(8) << 20;
    std::chrono::milliseconds timeout{20'000};
    // Pixels of the picture as stored, checked from its header before anything is decoded.
    qint64 maxPixels = 32'000'000;
    int maxRedirects = 5;
};

// Whether a picture may be fetched from url: https from anywhere, plain http only from the
// origins given (the local stand-in service), and never with a user name or password in it.
bool imageUrlAllowed(const QUrl &url, const HttpAllowList &plainHttpOrigins);

// Decodes a picture's bytes: PNG, JPEG, GIF, WebP or BMP only (no SVG, which could reach for
// other files), refused unread when its header announces more than maxPixels.
ImageResult decodeImage(const QByteArray &bytes, QSize maxSize, qint64 maxPixels);

// An ImageLoader that fetches through the application's HttpClient, each request carrying the
// pictures' own rules, and decodes on the thread pool.
class NetworkImageLoader final : public QObject, public ImageLoader
{
    Q_OBJECT
public:
    NetworkImageLoader(HttpClient &http, HttpAllowList plainHttpOrigins, ImageLimits limits = {},
                       QObject *parent = nullptr);
    ~NetworkImageLoader() override;

    void load(const QUrl &url, QSize maxSize, QObject *context, ImageCallback done) override;

    int activeCount() const { return m_active; }
    int queuedCount() const { return int(m_queue.size()); }

private:
    struct Job;
    void pump();
    void start(const std::shared_ptr<Job> &job);
    void finish(const std::shared_ptr<Job> &job, HttpResult result);

    HttpClient &m_http;
    HttpAllowList m_plainHttpOrigins;
    ImageLimits m_limits;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::shared_ptr<Job>> m_started;
    int m_active = 0;
};

} // namespace veltroa::host
