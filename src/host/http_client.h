#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <memory>
#include <unordered_map>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace veltroa::host {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    QString url; // absolute
    HttpHeaders headers;
    std::optional<QByteArray> body;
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
    QString text;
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
// that every target passes the allow-list and credentials never leave their origin.
class NetworkHttpClient final : public QObject, public HttpClient
{
    Q_OBJECT
public:
    explicit NetworkHttpClient(HttpAllowList allowList, QObject *parent = nullptr);
    ~NetworkHttpClient() override;

    quint64 send(HttpRequest request, QObject *context, HttpCallback done) override;
    void cancel(quint64 id) override;

private:
    struct Exchange;
    void issue(Exchange &exchange);
    void onFinished(quint64 id, QNetworkReply *reply);
    void finish(quint64 id, HttpResult result);

    HttpAllowList m_allowList;
    QNetworkAccessManager *m_manager;
    quint64 m_nextId = 1;
    std::unordered_map<quint64, std::unique_ptr<Exchange>> m_exchanges;
};

} // namespace veltroa::host
