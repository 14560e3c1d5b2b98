// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <unordered_map>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

namespace veltroa::host {

class Clock;
class Timer;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Every exchange, redirects included, ends within this time: a service that accepts and never
// answers, or drips a byte at a time, would otherwise hold one of Qt's six connections per host
// for good. 30 s carries the largest answer (a few MB) over a slow link, and it is the markets
// view's refresh period, so a silent service never has two of its quotes requests open.
inline constexpr std::chrono::milliseconds kHttpDeadline{30'000};

// A service's answer head comes within milliseconds of the request, a slow one's within a second
// or two. An exchange whose head has not ended after this long may have the manager's network
// thread stuck in an endless head (see NetworkHttpClient): later requests go to a new manager.
inline constexpr std::chrono::milliseconds kHttpHeadDeadline{5'000};

// No answer body may be larger. The largest real answer is a "max" chart: a century of daily
// points of an index with open, high, low, close and volume is about 25,000 × 150 bytes ≈ 4 MB
// (the stand-in's 36,000 closes are 1 MB); four times that leaves headroom.
inline constexpr qint64 kHttpMaxBodyBytes = 16 * 1024 * 1024;

struct HttpLimits
{
    std::chrono::milliseconds deadline = kHttpDeadline;
    qint64 maxBodyBytes = kHttpMaxBodyBytes;
    std::chrono::milliseconds headDeadline = kHttpHeadDeadline;
};

// Inside the allow-list every redirect may be followed up to this count.
inline constexpr int kHttpMaxRedirects = 20;

// The rules of a request that follows others than the client's own: third-party content (a
// picture) reaches other origins than the service, under tighter limits. Cookies are never
// kept nor sent, for any request, so there is nothing to choose there.
struct HttpRequestPolicy
{
    HttpLimits limits;
    int maxRedirects = kHttpMaxRedirects;
    // Whether the request, and every redirect it follows, may go to a url; in place of the
    // client's allow-list.
    std::function<bool(const QUrl &)> allows;
};

struct HttpRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    QString url; // absolute
    HttpHeaders headers;
    std::optional<QByteArray> body;
    std::optional<HttpRequestPolicy> policy;
};

struct HttpResponse
{
    int status = 0;
    QString statusText; // the standard reason phrase of status, empty when it has none
    QUrl finalUrl;
    HttpHeaders headers;
    QByteArray body;
};

// The exchange could not be completed; text says why.
struct HttpFailure
{
    enum class Reason {
        Transport, // the network or the other end failed
        Refused, // the address, or a redirect's, is not allowed
        Deadline, // no complete answer in time
        TooLarge, // the answer passed its size cap
        Cancelled,
    };
    QString text;
    Reason reason = Reason::Transport;
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;
using HttpCallback = std::function<void(HttpResult)>;

// Origins (scheme, host, port) a request may reach; path and query are free.
class HttpAllowList
{
public:
    HttpAllowList() = default;
    explicit HttpAllowList(const QStringList &origins);

    bool allows(const QUrl &url) const;
    // Why url may not be fetched, or nothing when it may.
    std::optional<QString> refusal(const QString &url) const;

private:
    struct Origin
    {
        QString scheme;
        QString host;
        int port;
    };
    QList<Origin> m_origins;
};

QString standardReasonPhrase(int status);

class HttpClient
{
public:
    virtual ~HttpClient() = default;

    // done runs on the calling thread, and only while context still exists.
    // Returns an id for cancel().
    virtual quint64 send(HttpRequest request, QObject *context, HttpCallback done) = 0;
    // A cancelled request fails with "Request cancelled".
    virtual void cancel(quint64 id) = 0;
};

// HttpClient on QNetworkAccessManager. Redirects are followed here rather than by Qt so
// that every target passes the allow-list and credentials never leave their origin. An
// exchange that outlives limits.deadline, or whose body would pass limits.maxBodyBytes, is
// aborted (its connection closed) and fails with a text saying so. The deadlines run on
// `clock`, or on the system clock when none is given.
//
// Over plain HTTP, Qt reads an answer head one byte per system call and, while more of it keeps
// coming, its network thread (one per manager) attends to nothing else: not the other requests
// of that manager, not even an abort. An exchange without a complete head at limits.headDeadline
// is therefore taken as a sign that its manager may be stuck so: new requests go to a fresh
// manager, and the requests waiting on the old one that are safe to repeat (GET, HEAD, OPTIONS)
// are sent again on the fresh one, once at most. The late exchange itself keeps waiting, up to
// limits.deadline, since a merely slow service still answers it.
class NetworkHttpClient final : public QObject, public HttpClient
{
    Q_OBJECT
public:
    explicit NetworkHttpClient(HttpAllowList allowList, HttpLimits limits = {}, Clock *clock = nullptr,
                               QObject *parent = nullptr);
    ~NetworkHttpClient() override;

    quint64 send(HttpRequest request, QObject *context, HttpCallback done) override;
    void cancel(quint64 id) override;

private:
    struct Exchange;
    void issue(quint64 id, Exchange &exchange);
    void onHeaders(quint64 id, QNetworkReply *reply);
    void onReadyRead(quint64 id, QNetworkReply *reply);
    void onFinished(quint64 id, QNetworkReply *reply);
    void onDeadline(quint64 id);
    void onHeadLate(quint64 id);
    // New requests go to a fresh manager; the current one takes none from now on.
    void retireManager();
    // Ends the exchange at once: its reply is aborted, which closes the connection.
    void abandon(quint64 id, const QString &text, HttpFailure::Reason reason);
    // Why url may not be fetched by this exchange, or nothing when it may.
    std::optional<QString> refusal(const Exchange &exchange, const QString &url, const QString &prefix) const;
    void finish(quint64 id, HttpResult result);
    Exchange *find(quint64 id, const QNetworkReply *reply);
    static QNetworkAccessManager *newManager();
    void destroyIdleRetiredManagers();

    HttpAllowList m_allowList;
    HttpLimits m_limits;
    std::unique_ptr<Clock> m_ownClock;
    Clock &m_clock;
    QNetworkAccessManager *m_manager; // takes new requests
    QList<QNetworkAccessManager *> m_retired; // take none; destroyed once their requests are over
    QList<QPointer<QThread>> m_destroyers;
    quint64 m_nextId = 1;
    std::unordered_map<quint64, std::unique_ptr<Exchange>> m_exchanges;
};

} // namespace veltroa::host
