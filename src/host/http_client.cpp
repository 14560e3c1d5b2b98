#include "host/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace veltroa::host {

namespace {

int defaultPort(const QString &scheme)
{
    if (scheme == u"https")
        return 443;
    if (scheme == u"http")
        return 80;
    return -1;
}

// The service speaks bearer tokens only; a cookie must never ride along unasked.
class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

bool isNetworkLevelError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    // These come with an HTTP status: the answer itself is complete.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return false;
    default:
        return true;
    }
}

constexpr int kMaxRedirects = 20;

} // namespace

HttpAllowList::HttpAllowList(const QStringList &origins)
{
    for (const QString &text : origins) {
        const QUrl url(text, QUrl::StrictMode);
        m_origins.append({url.scheme(), url.host(), url.port(defaultPort(url.scheme()))});
    }
}

bool HttpAllowList::allows(const QUrl &url) const
{
    const int port = url.port(defaultPort(url.scheme()));
    for (const Origin &origin : m_origins) {
        if (origin.scheme == url.scheme() && origin.host == url.host() && origin.port == port)
            return true;
    }
    return false;
}

std::optional<QString> HttpAllowList::refusal(const QString &text) const
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("invalid url: ") + text;
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("scheme ") + scheme + QStringLiteral(" not supported");
    if (!allows(url))
        return QStringLiteral("url not allowed on the configured scope: ") + text;
    return std::nullopt;
}

QString standardReasonPhrase(int status)
{
    switch (status) {
    case 100: return QStringLiteral("Continue");
    case 101: return QStringLiteral("Switching Protocols");
    case 102: return QStringLiteral("Processing");
    case 103: return QStringLiteral("Early Hints");
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 203: return QStringLiteral("Non-Authoritative Information");
    case 204: return QStringLiteral("No Content");
    case 205: return QStringLiteral("Reset Content");
    case 206: return QStringLiteral("Partial Content");
    case 207: return QStringLiteral("Multi-Status");
    case 208: return QStringLiteral("Already Reported");
    case 226: return QStringLiteral("IM Used");
    case 300: return QStringLiteral("Multiple Choices");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 303: return QStringLiteral("See Other");
    case 304: return QStringLiteral("Not Modified");
    case 305: return QStringLiteral("Use Proxy");
    case 307: return QStringLiteral("Temporary Redirect");
    case 308: return QStringLiteral("Permanent Redirect");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 410: return QStringLiteral("Gone");
    case 411: return QStringLiteral("Length Required");
    case 412: return QStringLiteral("Precondition Failed");
    case 413: return QStringLiteral("Payload Too Large");
    case 414: return QStringLiteral("URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 417: return QStringLiteral("Expectation Failed");
    case 418: return QStringLiteral("I'm a Teapot");
    case 421: return QStringLiteral("Misdirected Request");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 423: return QStringLiteral("Locked");
    case 424: return QStringLiteral("Failed Dependency");
    case 425: return QStringLiteral("Too Early");
    case 426: return QStringLiteral("Upgrade Required");
    case 428: return QStringLiteral("Precondition Required");
    case 429: return QStringLiteral("Too Many Requests");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 451: return QStringLiteral("Unavailable For Legal Reasons");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    case 506: return QStringLiteral("Variant Also Negotiates");
    case 507: return QStringLiteral("Insufficient Storage");
    case 508: return QStringLiteral("Loop Detected");
    case 510: return QStringLiteral("Not Extended");
    case 511: return QStringLiteral("Network Authentication Required");
    default: return {};
    }
}

struct NetworkHttpClient::Exchange
{
    HttpRequest request;
    QUrl url;
    QPointer<QObject> context;
    HttpCallback done;
    QPointer<QNetworkReply> reply;
    int redirects = 0;
};

NetworkHttpClient::NetworkHttpClient(HttpAllowList allowList, QObject *parent)
    : QObject(parent)
    , m_allowList(std::move(allowList))
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCookieJar(new NoCookies(m_manager));
}

NetworkHttpClient::~NetworkHttpClient()
{
    for (auto &[id, exchange] : m_exchanges) {
        if (exchange->reply) {
            exchange->reply->disconnect(this);
            exchange->reply->abort();
        }
    }
}

quint64 NetworkHttpClient::send(HttpRequest request, QObject *context, HttpCallback done)
{
    const quint64 id = m_nextId++;
    auto exchange = std::make_unique<Exchange>();
    exchange->url = QUrl(request.url, QUrl::StrictMode);
    exchange->request = std::move(request);
    exchange->context = context;
    exchange->done = std::move(done);
    Exchange &ref = *exchange;
    m_exchanges.emplace(id, std::move(exchange));

    if (auto refused = m_allowList.refusal(ref.request.url)) {
        // Reported on the next turn of the event loop, like any other answer.
        QMetaObject::invokeMethod(this, [this, id, text = *refused] { finish(id, HttpFailure{text}); },
                                  Qt::QueuedConnection);
        return id;
    }
    issue(ref);
    QNetworkReply *reply = ref.reply;
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { onFinished(id, reply); });
    return id;
}

void NetworkHttpClient::issue(Exchange &exchange)
{
    QNetworkRequest request(exchange.url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : std::as_const(exchange.request.headers))
        request.setRawHeader(name, value);
    if (exchange.request.body)
        exchange.reply = m_manager->sendCustomRequest(request, exchange.request.method, *exchange.request.body);
    else
        exchange.reply = m_manager->sendCustomRequest(request, exchange.request.method);
}

void NetworkHttpClient::onFinished(quint64 id, QNetworkReply *reply)
{
    reply->deleteLater();
    auto it = m_exchanges.find(id);
    if (it == m_exchanges.end() || it->second->reply != reply)
        return;
    Exchange &exchange = *it->second;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() || isNetworkLevelError(reply->error())) {
        finish(id, HttpFailure{reply->errorString()});
        return;
    }
    const int status = statusAttribute.toInt();
    const QVariant location = reply->header(QNetworkRequest::LocationHeader);
    const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        && location.isValid();
    if (redirect) {
        const QUrl target = exchange.url.resolved(location.toUrl());
        const QString targetText = target.toString(QUrl::FullyEncoded);
        if (auto refused = m_allowList.refusal(targetText)) {
            finish(id, HttpFailure{*refused});
            return;
        }
        if (++exchange.redirects > kMaxRedirects) {
            finish(id, HttpFailure{QStringLiteral("too many redirects")});
            return;
        }
        if (!sameOrigin(target, exchange.url)) {
            exchange.request.headers.removeIf(
                [](const auto &header) { return header.first.compare("authorization", Qt::CaseInsensitive) == 0; });
        }
        const bool keepsMethod = status == 307 || status == 308;
        if (!keepsMethod && (status == 303 || exchange.request.method == "POST")) {
            exchange.request.method = QByteArrayLiteral("GET");
            exchange.request.body.reset();
            exchange.request.headers.removeIf(
                [](const auto &header) { return header.first.compare("content-type", Qt::CaseInsensitive) == 0; });
        }
        exchange.url = target;
        issue(exchange);
        QNetworkReply *next = exchange.reply;
        connect(next, &QNetworkReply::finished, this, [this, id, next] { onFinished(id, next); });
        return;
    }

    HttpResponse response;
    response.status = status;
    response.statusText = standardReasonPhrase(status);
    response.finalUrl = exchange.url;
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    const bool bodiless = status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
    if (!bodiless)
        response.body = reply->readAll();
    finish(id, std::move(response));
}

void NetworkHttpClient::finish(quint64 id, HttpResult result)
{
    auto node = m_exchanges.extract(id);
    if (node.empty())
        return;
    std::unique_ptr<Exchange> exchange = std::move(node.mapped());
    if (exchange->context && exchange->done)
        exchange->done(std::move(result));
}

void NetworkHttpClient::cancel(quint64 id)
{
    auto it = m_exchanges.find(id);
    if (it == m_exchanges.end())
        return;
    if (QNetworkReply *reply = it->second->reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    finish(id, HttpFailure{QStringLiteral("Request cancelled")});
}

} // namespace veltroa::host
