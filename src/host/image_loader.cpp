// SPDX-License-Identifier: Apache-2.0
#include "host/image_loader.h"

#include "host/pool.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace veltroa::host {

bool imageUrlAllowed(const QUrl &url, const HttpAllowList &plainHttpOrigins)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && plainHttpOrigins.allows(url);
}

ImageResult decodeImage(const QByteArray &bytes, QSize maxSize, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    static const QList<QByteArray> allowed = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (!allowed.contains(format))
        return ImageFailure{QStringLiteral("not a picture")};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return ImageFailure{QStringLiteral("picture without a size")};
    if (qint64(size.width()) * size.height() > maxPixels)
        return ImageFailure{QStringLiteral("picture too large")};
    if (maxSize.isValid() && (size.width() > maxSize.width() || size.height() > maxSize.height()))
        reader.setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return ImageFailure{QStringLiteral("picture unreadable")};
    return image;
}

struct NetworkImageLoader::Job
{
    QUrl url;
    QSize maxSize;
    QPointer<QObject> context;
    ImageCallback done;
    quint64 id = 0;
    bool over = false;
    QMetaObject::Connection contextGone;
};

NetworkImageLoader::NetworkImageLoader(HttpClient &http, HttpAllowList plainHttpOrigins, ImageLimits limits,
                                       QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_plainHttpOrigins(std::move(plainHttpOrigins))
    , m_limits(limits)
{
}

NetworkImageLoader::~NetworkImageLoader()
{
    // Downloads still out are of no use to anybody now.
    for (const auto &job : std::exchange(m_started, {})) {
        if (!job->over)
            m_http.cancel(job->id);
    }
}

void NetworkImageLoader::load(const QUrl &url, QSize maxSize, QObject *context, ImageCallback done)
{
    if (!imageUrlAllowed(url, m_plainHttpOrigins)) {
        postBack(context, [done = std::move(done), text = QString(u"picture address not allowed: " + url.toString())] {
            done(ImageFailure{text});
        });
        return;
    }
    auto job = std::make_shared<Job>();
    job->url = url;
    job->maxSize = maxSize;
    job->context = context;
    job->done = std::move(done);
    m_queue.push_back(std::move(job));
    // Started from the event loop, so a view can queue all its pictures before the first goes.
    QMetaObject::invokeMethod(this, &NetworkImageLoader::pump, Qt::QueuedConnection);
}

void NetworkImageLoader::pump()
{
    while (m_active < m_limits.maxConcurrent && !m_queue.empty()) {
        std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        if (job->context)
            start(job);
    }
}

void NetworkImageLoader::start(const std::shared_ptr<Job> &job)
{
    HttpRequest request;
    request.url = job->url.toString(QUrl::FullyEncoded);
    request.headers.append(qMakePair(QByteArrayLiteral("Accept"),
                                     QByteArrayLiteral("image/png,image/jpeg,image/gif,image/webp,image/bmp;q=0.9")));
    HttpRequestPolicy policy;
    policy.limits = {m_limits.timeout, m_limits.maxBytes};
    policy.maxRedirects = m_limits.maxRedirects;
    // Every hop must pass the same rule as the first address.
    policy.allows = [origins = m_plainHttpOrigins](const QUrl &url) { return imageUrlAllowed(url, origins); };
    request.policy = std::move(policy);

    ++m_active;
    m_started.push_back(job);
    job->id = m_http.send(std::move(request), this, [this, job](HttpResult result) { finish(job, std::move(result)); });
    if (job->over)
        return;
    // A widget says destroyed from its own destructor, while the guard still points at it and its
    // members are gone: the answer is dropped here, not left to the guard, and the download ends
    // at once so that its slot goes to the next picture.
    job->contextGone = connect(job->context, &QObject::destroyed, this, [this, job] {
        job->done = {};
        m_http.cancel(job->id);
    });
}

void NetworkImageLoader::finish(const std::shared_ptr<Job> &job, HttpResult result)
{
    if (std::exchange(job->over, true))
        return;
    --m_active;
    disconnect(job->contextGone);
    std::erase(m_started, job);
    // Not now: a widget that is going may be what brought us here, and it must not get a picture.
    QMetaObject::invokeMethod(this, &NetworkImageLoader::pump, Qt::QueuedConnection);
    if (!job->done)
        return;

    QString failure;
    if (const auto *failed = std::get_if<HttpFailure>(&result)) {
        switch (failed->reason) {
        case HttpFailure::Reason::Cancelled:
            return;
        case HttpFailure::Reason::Deadline:
            failure = QStringLiteral("picture timed out");
            break;
        case HttpFailure::Reason::TooLarge:
            failure = QStringLiteral("picture too large");
            break;
        case HttpFailure::Reason::Refused:
        case HttpFailure::Reason::Transport:
            failure = failed->text;
            break;
        }
    } else if (const int status = std::get<HttpResponse>(result).status; status < 200 || status > 299) {
        failure = u"picture not found (status " + QString::number(status) + u')';
    }
    if (!failure.isEmpty()) {
        if (job->context)
            job->done(ImageFailure{failure});
        return;
    }
    // Decoding is the costly part and never runs on the UI thread.
    runOnPool(
        job->context,
        [bytes = std::move(std::get<HttpResponse>(result).body), maxSize = job->maxSize,
         maxPixels = m_limits.maxPixels] { return decodeImage(bytes, maxSize, maxPixels); },
        std::move(job->done));
}

} // namespace veltroa::host
