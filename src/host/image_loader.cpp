#include "host/image_loader.h"

#include "host/clock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

namespace veltroa::host {

namespace {

// A picture's server never gets to keep or read a cookie.
class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Delivers on the UI thread through the application object, which outlives every caller; the
// context is only looked at there.
void deliver(QPointer<QObject> context, ImageCallback done, ImageResult result)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [context = std::move(context), done = std::move(done), result = std::move(result)]() mutable {
            if (context)
                done(std::move(result));
        },
        Qt::QueuedConnection);
}

class DecodeTask final : public QRunnable
{
public:
    DecodeTask(QByteArray bytes, QSize maxSize, qint64 maxPixels, QPointer<QObject> context, ImageCallback done)
        : m_bytes(std::move(bytes))
        , m_maxSize(maxSize)
        , m_maxPixels(maxPixels)
        , m_context(std::move(context))
        , m_done(std::move(done))
    {
    }

    void run() override
    {
        ImageResult result = decodeImage(m_bytes, m_maxSize, m_maxPixels);
        m_bytes.clear();
        deliver(std::move(m_context), std::move(m_done), std::move(result));
    }

private:
    QByteArray m_bytes;
    QSize m_maxSize;
    qint64 m_maxPixels;
    QPointer<QObject> m_context;
    ImageCallback m_done;
};

} // namespace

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
    QPointer<QNetworkReply> reply;
    QByteArray body;
    QString failure; // set before an abort of ours, so the reason survives it
};

NetworkImageLoader::NetworkImageLoader(HttpAllowList plainHttpOrigins, Clock &clock, ImageLimits limits,
                                       QObject *parent)
    : QObject(parent)
    , m_plainHttpOrigins(std::move(plainHttpOrigins))
    , m_clock(clock)
    , m_limits(limits)
    , m_manager(new QNetworkAccessManager(this))
{
    // No cookie jar to speak of and no cache; a request asking for credentials simply fails, as
    // nobody answers authenticationRequired.
    m_manager->setCookieJar(new NoCookies(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

NetworkImageLoader::~NetworkImageLoader() = default;

void NetworkImageLoader::load(const QUrl &url, QSize maxSize, QObject *context, ImageCallback done)
{
    auto job = std::make_shared<Job>();
    job->url = url;
    job->maxSize = maxSize;
    job->context = context;
    job->done = std::move(done);
    if (!imageUrlAllowed(url, m_plainHttpOrigins)) {
        deliver(job->context, std::move(job->done), ImageFailure{u"picture address not allowed: " + url.toString()});
        return;
    }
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
            start(std::move(job));
    }
}

void NetworkImageLoader::start(std::shared_ptr<Job> job)
{
    QNetworkRequest request(job->url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    request.setRawHeader("Accept", "image/png,image/jpeg,image/gif,image/webp,image/bmp;q=0.9");

    QNetworkReply *reply = m_manager->get(request);
    // Without a bound Qt keeps reading from a fast server into memory of its own, ahead of
    // readyRead, and the size cap below would come too late.
    reply->setReadBufferSize(256 << 10);
    job->reply = reply;
    ++m_active;

    const auto abortWith = [job](const QString &text) {
        if (job->reply && job->failure.isEmpty()) {
            job->failure = text;
            job->reply->abort();
        }
    };
    // Every hop must pass the same rule as the first address.
    connect(reply, &QNetworkReply::redirected, this, [this, reply, abortWith](const QUrl &target) {
        if (imageUrlAllowed(target, m_plainHttpOrigins))
            Q_EMIT reply->redirectAllowed();
        else
            abortWith(u"redirect not allowed: " + target.toString());
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, abortWith] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_limits.maxBytes)
            abortWith(QStringLiteral("picture too large"));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, job, abortWith] {
        job->body.append(reply->readAll());
        if (job->body.size() > m_limits.maxBytes)
            abortWith(QStringLiteral("picture too large"));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, job] { finish(job, reply); });
    singleShot(m_clock, m_limits.timeout, reply, [abortWith] { abortWith(QStringLiteral("picture timed out")); });
    if (job->context) {
        // A widget says destroyed from its own destructor, while the guard still points at it and
        // its members are gone: the answer is dropped here, not left to the guard.
        connect(job->context, &QObject::destroyed, reply, [job, abortWith] {
            job->done = {};
            abortWith(QStringLiteral("not wanted"));
        });
    }
}

void NetworkImageLoader::finish(const std::shared_ptr<Job> &job, QNetworkReply *reply)
{
    --m_active;
    reply->deleteLater();
    job->reply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!job->failure.isEmpty()) {
        // Ours: the reason was set before the abort.
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        job->failure = u"picture not found (status " + QString::number(status.toInt()) + u')';
    } else if (reply->error() != QNetworkReply::NoError) {
        job->failure = reply->errorString();
    } else {
        job->body.append(reply->readAll());
        if (job->body.size() > m_limits.maxBytes)
            job->failure = QStringLiteral("picture too large");
    }
    if (!job->failure.isEmpty()) {
        fail(job, job->failure);
    } else if (job->context) {
        // Decoding is the costly part and never runs on the UI thread.
        QThreadPool::globalInstance()->start(new DecodeTask(std::exchange(job->body, {}), job->maxSize,
                                                            m_limits.maxPixels, job->context, std::move(job->done)));
    }
    pump();
}

void NetworkImageLoader::fail(const std::shared_ptr<Job> &job, const QString &text)
{
    job->body.clear();
    if (job->context && job->done)
        job->done(ImageFailure{text});
}

} // namespace veltroa::host
