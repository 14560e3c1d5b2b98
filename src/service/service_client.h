// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "service/service_request.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltroa::host {
class Clock;
class DiskCache;
class HttpClient;
}

namespace veltroa::service {

// The service's operations. Every callback runs on the calling thread, later (never inside the
// call), and only while `context` exists; `context` must not be null.
//
// An answer kept from an earlier exchange, and when it came.
template <typename T>
struct LastKnown
{
    T value;
    qint64 atMs = 0;
};

// Market data, search, news and fetchCurrentUser never fail: any failure yields none or an
// empty list. Account operations deliver their failure unchanged.
//
// With a cache, the answers views show at once on their next visit (charts, summaries, movers,
// headlines) are kept there, by service and request, and lastKnown… reads them back the same way.
class ServiceClient final
{
public:
    ServiceClient(host::HttpClient &http, RequestEnvironment &environment);

    void setAnswerCache(host::DiskCache *cache, host::Clock &clock);

    // Runs `refused` while `context` exists whenever the service refuses (401 or 403) one of the
    // authenticated operations, with the token it carried (empty when none), before that
    // operation's caller hears of it.
    void onRefusal(QObject *context, std::function<void(const QString &token)> refused);
    // What every request path is appended to now.
    QString baseUrl() const { return m_environment.baseUrl(); }

    template <typename T>
    using Callback = std::function<void(T)>;

    void fetchQuote(const QString &symbol, QObject *context, Callback<std::optional<Quote>> done);
    void fetchQuotes(const QStringList &symbols, QObject *context, Callback<QList<Quote>> done);
    // The same request, with its failure delivered, so that a symbol the service does not know (an
    // answer without its quote) can be told from a service that could not answer. An answer whose
    // quotes are not a list is a malformed answer.
    void lookUpQuotes(const QStringList &symbols, QObject *context, Callback<ServiceResult<QList<Quote>>> done);
    void fetchChart(const QString &symbol, ChartRange range, QObject *context, Callback<QList<ChartPoint>> done);
    void fetchSummary(const QString &symbol, QObject *context, Callback<std::optional<QuoteSummary>> done);
    void searchSymbols(const QString &query, QObject *context, Callback<QList<SearchResult>> done);
    // The same search, with its failure delivered, so that "nothing matches" can be told from a
    // service that could not answer. An answer whose results are not a list is a malformed answer.
    void lookUpSymbols(const QString &query, QObject *context, Callback<ServiceResult<QList<SearchResult>>> done);
    // Mover items carry the Quote members symbol, shortName, regularMarketPrice and
    // regularMarketChangePercent.
    void fetchMovers(const QString &type, int count, QObject *context, Callback<QList<Quote>> done);
    void fetchMovers(QObject *context, Callback<QList<Quote>> done);
    void fetchNews(const QString &query, int limit, QObject *context, Callback<QList<NewsItem>> done);
    void fetchNews(QObject *context, Callback<QList<NewsItem>> done);
    void fetchArticle(const QString &uuid, QObject *context, Callback<std::optional<NewsArticle>> done);

    // The last answers of those operations kept in the cache; nothing without one, or for an
    // answer that held nothing to show.
    std::optional<LastKnown<QList<ChartPoint>>> lastKnownChart(const QString &symbol, ChartRange range);
    std::optional<LastKnown<QuoteSummary>> lastKnownSummary(const QString &symbol);
    std::optional<LastKnown<QList<Quote>>> lastKnownMovers(const QString &type, int count);
    std::optional<LastKnown<QList<NewsItem>>> lastKnownNews(const QString &query, int limit);

    void requestToken(const QString &email, const QString &password, QObject *context,
                      Callback<ServiceResult<TokenResponse>> done);
    void registerAccount(const QString &email, const QString &password, const std::optional<QString> &name,
                         QObject *context, Callback<ServiceResult<TokenResponse>> done);
    void fetchCurrentUser(QObject *context, Callback<std::optional<UserAccount>> done);
    // The same request, with its failure delivered, so that a refusal of the token (a
    // ServiceError with status 401 or 403) can be told from a service that could not answer. An
    // answer without a user object is a malformed answer.
    void confirmCurrentUser(QObject *context, Callback<ServiceResult<UserAccount>> done);

    void fetchWatchlist(QObject *context, Callback<ServiceResult<QList<WatchlistEntry>>> done);
    void addWatchlistItem(const QString &symbol, QObject *context, Callback<ServiceResult<Done>> done);
    void removeWatchlistItem(const QString &symbol, QObject *context, Callback<ServiceResult<Done>> done);

    void fetchHoldings(QObject *context, Callback<ServiceResult<QList<Holding>>> done);
    void addHolding(const NewHolding &holding, QObject *context, Callback<ServiceResult<Done>> done);
    void removeHolding(const QString &id, QObject *context, Callback<ServiceResult<Done>> done);

private:
    void request(const QString &path, const RequestOptions &options, QObject *context, RequestCallback done);
    // A GET whose answer body is kept in the cache under path, for lastKnown().
    RequestOptions kept(const QString &path);
    template <typename T, typename Read>
    std::optional<LastKnown<T>> lastKnown(const QString &path, Read read);

    host::HttpClient &m_http;
    RequestEnvironment &m_environment;
    host::DiskCache *m_cache = nullptr;
    host::Clock *m_clock = nullptr;
};

} // namespace veltroa::service
