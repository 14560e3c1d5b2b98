// SPDX-License-Identifier: Apache-2.0
#include "host/http_client.h"

#include "host/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <algorithm>

namespace veltroa::host {

namespace {

// Sends HTTP requests through Qt, keeping one Exchange per request under its id until it ends.
// send checks the address, arms the timers and calls issue; the reply's signals then run
// onHeaders, onReadyRead and onFinished, which either issues the next redirect hop or ends the
// exchange. Outside the destructor an exchange ends in finish, which takes it out of the map
// before calling back, so later signals and timers for that id find nothing. When an answer head
// is late, new requests move to a fresh manager, and the retired one is destroyed on another
// thread once no exchange uses it.
int defaultPort(const QString &scheme)
{
    if (scheme == u"https")
        return 443;
    if (scheme == u"http")
        return 80;
    // The same value QUrl uses for "no port", so a scheme without a default here simply stays
    // without one.
    return -1;
}

// The service speaks bearer tokens only; a cookie must never ride along unasked.
class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // The empty list keeps cookies out of requests; the false below tells Qt that nothing was
    // stored.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Default ports are filled in before comparing, so https with no port and https with port 443 are
// one origin, while http and https on the same host are two.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

// Qt reports HTTP error statuses as reply errors too. This tells them from failures of the
// connection itself, so that a 404 reaches the caller as an HttpResponse. Any code not listed
// counts as a network failure.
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

// Methods whose request may be sent twice without changing the outcome.
bool safeToRepeat(const QByteArray &method)
{
    // The comparison is case-sensitive: a method given as "get" is not resent.
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

QString tooLarge(qint64 limit)
{
    return QStringLiteral("answer larger than %1 bytes").arg(limit);
}

} // namespace

HttpAllowList::HttpAllowList(const QStringList &origins)
{
    for (const QString &text : origins) {
        const QUrl url(text, QUrl::StrictMode);
        // A port left out is stored as the scheme's default, and allows fills it in the same way,
        // so both spellings of an origin match.
        m_origins.append({url.scheme(), url.host(), url.port(defaultPort(url.scheme()))});
    }
}

// Scheme, host and port must all match exactly: an entry for a host does not cover its subdomains,
// and an empty list allows nothing.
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
    // Checked in this order so that the text names the most basic problem first: a malformed or
    // relative url, then its scheme, then its origin.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("invalid url: ") + text;
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("scheme ") + scheme + QStringLiteral(" not supported");
    if (!allows(url))
        return QStringLiteral("url not allowed on the configured scope: ") + text;
    return std::nullopt;
}

// Works from the code alone and ignores any phrase the server sent, so the text is the same under
// HTTP/2, which carries none. A code without an entry, such as 299, gives an empty string.
QString standardReasonPhrase(int status)
{
    switch (status) {
    case 100:
        return QStringLiteral("Continue");
    case 101:
        return QStringLiteral("Switching Protocols");
    case 102:
        return QStringLiteral("Processing");
    case 103:
        return QStringLiteral("Early Hints");
    case 200:
        return QStringLiteral("OK");
    case 201:
        return QStringLiteral("Created");
    case 202:
        return QStringLiteral("Accepted");
    case 203:
        return QStringLiteral("Non-Authoritative Information");
    case 204:
        return QStringLiteral("No Content");
    case 205:
        return QStringLiteral("Reset Content");
    case 206:
        return QStringLiteral("Partial Content");
    case 207:
        return QStringLiteral("Multi-Status");
    case 208:
        return QStringLiteral("Already Reported");
    case 226:
        return QStringLiteral("IM Used");
    case 300:
        return QStringLiteral("Multiple Choices");
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 304:
        return QStringLiteral("Not Modified");
    case 305:
        return QStringLiteral("Use Proxy");
    case 307:
        return QStringLiteral("Temporary Redirect");
    case 308:
        return QStringLiteral("Permanent Redirect");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 402:
        return QStringLiteral("Payment Required");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 406:
        return QStringLiteral("Not Acceptable");
    case 407:
        return QStringLiteral("Proxy Authentication Required");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 411:
        return QStringLiteral("Length Required");
    case 412:
        return QStringLiteral("Precondition Failed");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 414:
        return QStringLiteral("URI Too Long");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 416:
        return QStringLiteral("Range Not Satisfiable");
    case 417:
        return QStringLiteral("Expectation Failed");
    case 418:
        return QStringLiteral("I'm a Teapot");
    case 421:
        return QStringLiteral("Misdirected Request");
    case 422:
        return QStringLiteral("Unprocessable Entity");
    case 423:
        return QStringLiteral("Locked");
    case 424:
        return QStringLiteral("Failed Dependency");
    case 425:
        return QStringLiteral("Too Early");
    case 426:
        return QStringLiteral("Upgrade Required");
    case 428:
        return QStringLiteral("Precondition Required");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 431:
        return QStringLiteral("Request Header Fields Too Large");
    case 451:
        return QStringLiteral("Unavailable For Legal Reasons");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    case 505:
        return QStringLiteral("HTTP Version Not Supported");
    case 506:
        return QStringLiteral("Variant Also Negotiates");
    case 507:
        return QStringLiteral("Insufficient Storage");
    case 508:
        return QStringLiteral("Loop Detected");
    case 510:
        return QStringLiteral("Not Extended");
    case 511:
        return QStringLiteral("Network Authentication Required");
    default:
        return {};
    }
}

// The state of one request across all its hops. The map holds it by unique_ptr, so a reference to
// it stays valid while other entries come and go.
struct NetworkHttpClient::Exchange
{
    ~Exchange()
    {
        // The exchange may be destroyed from within the timeout signal of one of these timers,
        // hence deleteLater rather than delete. Stopping first keeps a timer from firing in
        // between.
        for (Timer *timer : {deadline.data(), headDeadline.data()}) {
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        }
    }

    HttpRequest request;
    // The address of the current hop; request.url keeps the first one.
    QUrl url;
    QPointer<QObject> context;
    HttpCallback done;
    QNetworkAccessManager *manager = nullptr;
    QPointer<QNetworkReply> reply;
    bool headersSeen = false;
    // Started once in send and never restarted, so redirects and a resend all share it.
    QPointer<Timer> deadline;
    // Null when the limits leave it no time to fire before the deadline.
    QPointer<Timer> headDeadline; // per hop
    bool resent = false; // moved off a manager suspected stuck
    QByteArray body;
    int redirects = 0;
    HttpLimits limits;
    int maxRedirects = kHttpMaxRedirects;
};

// m_ownClock is declared before m_clock and so is set first, which m_clock needs when it refers to
// the client's own clock. A clock passed in is not owned and must outlive the client.
NetworkHttpClient::NetworkHttpClient(HttpAllowList allowList, HttpLimits limits, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_allowList(std::move(allowList))
    , m_limits(limits)
    , m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? *clock : *m_ownClock)
    , m_manager(newManager())
{
}

NetworkHttpClient::~NetworkHttpClient()
{
    for (auto &[id, exchange] : m_exchanges) {
        if (exchange->reply) {
            // abort emits finished; without this disconnect onFinished would take entries out of
            // the map while this loop walks it.
            exchange->reply->disconnect(this);
            exchange->reply->abort();
        }
    }
    // The callbacks of these exchanges do not run. With the map empty, no retired manager counts
    // as in use, so the call below hands over all of them.
    m_exchanges.clear();
    delete m_manager;
    destroyIdleRetiredManagers();
    // No manager may still be under destruction when the client is gone, so this can block for as
    // long as the slowest takes. Threads that have already deleted themselves read as null.
    for (const QPointer<QThread> &thread : std::as_const(m_destroyers)) {
        if (thread)
            thread->wait();
    }
}

// Parentless, so that a retired one can be moved to a thread of its own to be destroyed.
QNetworkAccessManager *NetworkHttpClient::newManager()
{
    auto *manager = new QNetworkAccessManager;
    // With Qt's own following off, a redirect arrives in onFinished like any other answer and can
    // be checked there.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // As a child of the manager, the jar moves with it to the destroying thread.
    manager->setCookieJar(new NoCookies(manager));
    return manager;
}

void NetworkHttpClient::destroyIdleRetiredManagers()
{
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype i = m_retired.size() - 1; i >= 0; --i) {
        QNetworkAccessManager *manager = m_retired[i];
        // Each issue records its manager anew, so an exchange redirected or resent since then no
        // longer holds the old one.
        const bool inUse = std::any_of(m_exchanges.begin(), m_exchanges.end(),
                                       [manager](const auto &entry) { return entry.second->manager == manager; });
        if (inUse)
            continue;
        m_retired.removeAt(i);
        // Destroying a manager waits up to 5 s for its network thread, which may still be stuck
        // in a head that never ends: that wait happens on a thread of its own.
        QThread *destroyer = QThread::create([manager] { delete manager; });
        // Must happen before the thread starts, and from the thread the manager lives in now. The
        // manager is not touched here again.
        manager->moveToThread(destroyer);
        connect(destroyer, &QThread::finished, destroyer, &QObject::deleteLater);
        // Forgets threads that have since deleted themselves, so the list does not grow with each
        // retirement.
        m_destroyers.removeAll(nullptr);
        m_destroyers.append(destroyer);
        destroyer->start();
    }
}

// The exchange is registered before its address is checked, so a refused request has a valid id
// too. If it is cancelled before the queued refusal runs, the later finish finds no entry and does
// nothing.
quint64 NetworkHttpClient::send(HttpRequest request, QObject *context, HttpCallback done)
{
    const quint64 id = m_nextId++;
    auto exchange = std::make_unique<Exchange>();
    // Must come before the next line, which moves request away.
    exchange->url = QUrl(request.url, QUrl::StrictMode);
    exchange->request = std::move(request);
    exchange->context = context;
    exchange->done = std::move(done);
    // A policy replaces the client's limits as a whole: a field it leaves alone takes the
    // HttpLimits default, not the client's value.
    if (const auto &policy = exchange->request.policy) {
        exchange->limits = policy->limits;
        exchange->maxRedirects = policy->maxRedirects;
    } else {
        exchange->limits = m_limits;
    }
    Exchange &ref = *exchange;
    m_exchanges.emplace(id, std::move(exchange));

    if (auto refused = refusal(ref, ref.request.url, QStringLiteral("url not allowed: "))) {
        // Reported on the next turn of the event loop, like any other answer.
        QMetaObject::invokeMethod(
            this,
            [this, id, text = *refused] {
                finish(id, HttpFailure{text, HttpFailure::Reason::Refused});
            },
            Qt::QueuedConnection);
        return id;
    }
    ref.deadline = m_clock.createTimer(this);
    ref.deadline->setSingleShot(true);
    connect(ref.deadline, &Timer::timeout, this, [this, id] { onDeadline(id); });
    ref.deadline->start(ref.limits.deadline);
    // A head timer due at or after the deadline would add nothing, so none is made. With the
    // defaults, 5 s against 30 s, there is one; issue starts it for each hop.
    if (ref.limits.headDeadline < ref.limits.deadline) {
        ref.headDeadline = m_clock.createTimer(this);
        ref.headDeadline->setSingleShot(true);
        connect(ref.headDeadline, &Timer::timeout, this, [this, id] { onHeadLate(id); });
    }
    issue(id, ref);
    return id;
}

void NetworkHttpClient::issue(quint64 id, Exchange &exchange)
{
    QNetworkRequest request(exchange.url);
    // These attributes keep Qt from answering out of a cache, storing the answer, or adding
    // cookies or remembered credentials of its own.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : std::as_const(exchange.request.headers))
        request.setRawHeader(name, value);
    // The client may change managers between hops. The timers' handlers and the clean-up compare
    // this field to learn which manager a request really went to.
    exchange.manager = m_manager;
    // A body that is present but empty is still sent as a body; only nullopt takes the other
    // overload.
    QNetworkReply *reply = exchange.request.body
        ? m_manager->sendCustomRequest(request, exchange.request.method, *exchange.request.body)
        : m_manager->sendCustomRequest(request, exchange.request.method);
    // Qt then holds at most this much of the body before it is read out, so the body cap
    // bounds what an answer costs.
    reply->setReadBufferSize(256 * 1024);
    exchange.reply = reply;
    exchange.headersSeen = false;
    // Drops what an earlier hop, or a reply given up for a resend, had already delivered.
    exchange.body.clear();
    if (exchange.headDeadline)
        exchange.headDeadline->start(exchange.limits.headDeadline);
    // The handlers are given the reply as well as the id, so that find can tell a signal of an
    // earlier hop from one of the current hop.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] { onHeaders(id, reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id, reply] { onReadyRead(id, reply); });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { onFinished(id, reply); });
}

// Gives null when the exchange has ended, or when reply was replaced by a redirect or a resend.
// Handlers must then leave the exchange alone.
NetworkHttpClient::Exchange *NetworkHttpClient::find(quint64 id, const QNetworkReply *reply)
{
    auto it = m_exchanges.find(id);
    if (it == m_exchanges.end() || it->second->reply != reply)
        return nullptr;
    return it->second.get();
}

void NetworkHttpClient::onHeaders(quint64 id, QNetworkReply *reply)
{
    Exchange *exchange = find(id, reply);
    if (!exchange)
        return;
    exchange->headersSeen = true;
    if (exchange->headDeadline)
        exchange->headDeadline->stop();
    bool known = false;
    // A missing or unreadable length leaves known false; the size is then checked as the body
    // arrives.
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (known && length > exchange->limits.maxBodyBytes)
        abandon(id, tooLarge(exchange->limits.maxBodyBytes), HttpFailure::Reason::TooLarge);
}

void NetworkHttpClient::onReadyRead(quint64 id, QNetworkReply *reply)
{
    Exchange *exchange = find(id, reply);
    if (!exchange)
        return;
    // Counts the waiting bytes before reading them, so the stored body never passes the cap. With
    // the default of 16,777,216 bytes, 16,700,000 held and 100,000 waiting make 16,800,000, and
    // the exchange is abandoned.
    if (exchange->body.size() + reply->bytesAvailable() > exchange->limits.maxBodyBytes) {
        abandon(id, tooLarge(exchange->limits.maxBodyBytes), HttpFailure::Reason::TooLarge);
        // abandon has destroyed the exchange, so the pointer must not be used below.
        return;
    }
    exchange->body += reply->readAll();
}

void NetworkHttpClient::onFinished(quint64 id, QNetworkReply *reply)
{
    // Done even for a stale reply, and deferred because the reply is still emitting its signal.
    reply->deleteLater();
    Exchange *found = find(id, reply);
    if (!found)
        return;
    Exchange &exchange = *found;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no head came. A connection lost midway through the body has a status
    // but also a network error, so the partial body is not passed off as an answer.
    if (!statusAttribute.isValid() || isNetworkLevelError(reply->error())) {
        finish(id, HttpFailure{reply->errorString()});
        return;
    }
    const int status = statusAttribute.toInt();
    // Qt's LocationHeader admits only absolute URLs; a relative reference is resolved here.
    const QByteArray location = reply->rawHeader("Location").trimmed();
    // A redirect status without a Location, and a 300 or 304, go to the caller as ordinary
    // answers.
    const bool redirect =
        (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.isEmpty();
    if (redirect) {
        // Resolved against the current hop, not the first address: a Location of "/b" keeps this
        // hop's scheme, host and port.
        const QUrl target = exchange.url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        if (auto refused =
                refusal(exchange, target.toString(QUrl::FullyEncoded), QStringLiteral("redirect not allowed: "))) {
            finish(id, HttpFailure{*refused, HttpFailure::Reason::Refused});
            return;
        }
        // The count goes up before the comparison: with a limit of 20, the 21st redirect fails,
        // and with 0 the first does.
        if (++exchange.redirects > exchange.maxRedirects) {
            finish(id, HttpFailure{QStringLiteral("too many redirects")});
            return;
        }
        // The header is removed from the stored request, so it does not come back even if a later
        // hop returns to the first origin.
        if (!sameOrigin(target, exchange.url)) {
            exchange.request.headers.removeIf(
                [](const auto &header) { return header.first.compare("authorization", Qt::CaseInsensitive) == 0; });
        }
        const bool keepsMethod = status == 307 || status == 308;
        // A 303 turns any method into GET, while 301 and 302 do so only for POST. A PUT answered
        // with 302 is therefore sent on as a PUT with its body.
        if (!keepsMethod && (status == 303 || exchange.request.method == "POST")) {
            exchange.request.method = QByteArrayLiteral("GET");
            exchange.request.body.reset();
            // Without a body there is nothing left for a Content-Type to describe.
            exchange.request.headers.removeIf(
                [](const auto &header) { return header.first.compare("content-type", Qt::CaseInsensitive) == 0; });
        }
        exchange.url = target;
        issue(id, exchange);
        return;
    }

    // Bytes may still be waiting in the reply that onReadyRead has not counted, and the read below
    // would add them.
    if (exchange.body.size() + reply->bytesAvailable() > exchange.limits.maxBodyBytes) {
        finish(id, HttpFailure{tooLarge(exchange.limits.maxBodyBytes), HttpFailure::Reason::TooLarge});
        return;
    }
    HttpResponse response;
    response.status = status;
    response.statusText = standardReasonPhrase(status);
    response.finalUrl = exchange.url;
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    // These statuses get an empty body in the response, whatever was received.
    const bool bodiless = status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
    if (!bodiless)
        response.body = std::move(exchange.body) + reply->readAll();
    finish(id, std::move(response));
}

void NetworkHttpClient::onDeadline(quint64 id)
{
    auto it = m_exchanges.find(id);
    if (it == m_exchanges.end())
        return;
    // Qt reads a response head whole, one byte per system call, and while more of it keeps
    // coming its network thread attends to nothing else, not even this abort. A manager whose
    // request ran out of time before its head came may be stuck that way: later requests go to
    // a new one.
    if (!it->second->headersSeen && it->second->manager == m_manager)
        retireManager();
    // Divided as a double so that 1500 ms reads as 1.5 s and not 1 s.
    const double seconds = double(it->second->limits.deadline.count()) / 1000;
    abandon(id, QStringLiteral("no complete answer within %1 s").arg(seconds), HttpFailure::Reason::Deadline);
}

void NetworkHttpClient::onHeadLate(quint64 id)
{
    auto it = m_exchanges.find(id);
    // The manager check makes one replacement serve for all the late requests of one manager: once
    // the first has retired it, the others no longer match.
    if (it == m_exchanges.end() || it->second->headersSeen || it->second->manager != m_manager)
        return;
    // The late exchange itself is left to its deadline: a silent or slow service looks the same
    // from here as an endless head, since Qt tells nothing of a head until it has ended. Nor can
    // anything here bound what an endless head costs: a stuck thread reads it until the server
    // stops. Over HTTPS Qt reads through a buffer, and its thread stays free for an abort.
    QNetworkAccessManager *suspect = m_manager;
    // Must come before the loop, since issue sends through m_manager.
    retireManager();
    // The requests queued behind the late one would wait for its deadline if the suspect is stuck.
    // Their old replies may never end (an abort cannot reach a stuck thread): they are dropped.
    for (auto &[otherId, other] : m_exchanges) {
        // An exchange whose head has come shows that its answer is getting through, so it stays. A
        // POST stays too, as the server may already have acted on it.
        if (otherId == id || other->manager != suspect || other->headersSeen || other->resent
            || !safeToRepeat(other->request.method))
            continue;
        if (QNetworkReply *reply = other->reply) {
            // Disconnected first, because the finished signal of abort would otherwise end the
            // exchange and change the map under this loop.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        // Stays set for good, so a second late head does not send the request a third time.
        other->resent = true;
        // Restarts the head timer but not the deadline, and neither adds nor removes map entries,
        // so the loop may go on.
        issue(otherId, *other);
    }
}

void NetworkHttpClient::retireManager()
{
    // Exchanges already on the old manager carry on there; it is only kept in the list until the
    // last of them has ended.
    m_retired.append(m_manager);
    m_manager = newManager();
}

std::optional<QString> NetworkHttpClient::refusal(const Exchange &exchange, const QString &url,
                                                  const QString &prefix) const
{
    const auto &policy = exchange.request.policy;
    // A policy that brings only limits, with no allows function, still falls under the client's
    // allow-list.
    if (!policy || !policy->allows)
        return m_allowList.refusal(url);
    if (!policy->allows(QUrl(url, QUrl::StrictMode)))
        return prefix + url;
    return std::nullopt;
}

void NetworkHttpClient::abandon(quint64 id, const QString &text, HttpFailure::Reason reason)
{
    auto it = m_exchanges.find(id);
    if (it == m_exchanges.end())
        return;
    // Null for a refused request, which never had a reply; there is then nothing to abort.
    if (QNetworkReply *reply = it->second->reply) {
        // abort emits finished at once. Still connected, onFinished would end the exchange first,
        // with Qt's error text instead of the reason given here.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    finish(id, HttpFailure{text, reason});
}

void NetworkHttpClient::finish(quint64 id, HttpResult result)
{
    // Taken out before the callback runs, so the callback may itself call send or cancel, and a
    // repeated finish for the same id does nothing.
    auto node = m_exchanges.extract(id);
    if (node.empty())
        return;
    // Keeps the exchange alive until this function returns, callback included.
    std::unique_ptr<Exchange> exchange = std::move(node.mapped());
    if (!m_retired.isEmpty()) {
        // Not now: the reply whose signal brought us here belongs to a manager that may go.
        QMetaObject::invokeMethod(this, &NetworkHttpClient::destroyIdleRetiredManagers, Qt::QueuedConnection);
    }
    // If the context is gone, the result is dropped without a word.
    if (exchange->context && exchange->done)
        exchange->done(std::move(result));
}

void NetworkHttpClient::cancel(quint64 id)
{
    // The callback runs before cancel returns. An id that is unknown or already over is ignored.
    abandon(id, QStringLiteral("Request cancelled"), HttpFailure::Reason::Cancelled);
}

} // namespace veltroa::host
