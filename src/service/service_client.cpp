// SPDX-License-Identifier: Apache-2.0
#include "service/service_client.h"

#include "host/clock.h"
#include "host/disk_cache.h"
#include "service/answer_decoder.h"

#include <QMetaObject>

namespace veltroa::service {

namespace {

// Turns calls for market data, news and account records into HTTP requests, and their answers into
// typed results. An operation builds a path, sends it through serviceRequest or serviceRequestAs,
// and wraps the caller's callback in an adapter that either flattens failure to none or an empty
// list, or passes it on. Charts, summaries, movers and news also go through kept(), which stores
// the raw body under base URL plus path; the lastKnown readers rebuild the same path and decode
// the body with the same helpers. That needs setAnswerCache to be called before the fetch, since
// without a cache nothing is stored.
const Json kMissing;

const Json &answerMember(const Json &answer, const char *name)
{
    const auto it = answer.find(name);
    // Both branches give a reference, into `answer` or to kMissing, so nothing is copied and
    // `answer` must outlive the use. kMissing lives at namespace scope because a local null value
    // would leave the reference dangling.
    return it == answer.end() ? kMissing : *it;
}

// For the operations that never fail: the named member of the answer, or a missing value for
// any failure (the readers turn a missing value into none or an empty list).
const Json &answerMember(const ServiceResult<Json> &result, const char *name)
{
    return result && result.value().is_object() ? answerMember(result.value(), name) : kMissing;
}

MalformedAnswer notAnObject()
{
    return MalformedAnswer{QStringLiteral("answer is not a JSON object")};
}

// For account operations: reads the answer object with `read`, or passes the failure on.
template <typename T, typename Read>
RequestCallback passing(std::function<void(ServiceResult<T>)> done, Read read)
{
    // `read` may return a plain value or a ServiceResult<T>, as `done` accepts both. That lets a
    // reader turn down an object that lacks what it needs, as confirmCurrentUser does for an
    // answer without a user.
    return [done = std::move(done), read = std::move(read)](ServiceResult<Json> result) {
        if (!result)
            return done(result.failure());
        if (!result.value().is_object())
            return done(notAnObject());
        done(read(result.value()));
    };
}

// For add and remove: any valid JSON answer is success; it is not read.
RequestCallback discarding(std::function<void(ServiceResult<Done>)> done)
{
    // decodeAnswer has already parsed the body by now, so a 2xx answer that is not valid JSON
    // arrives here as a failure, not as Done.
    return [done = std::move(done)](ServiceResult<Json> result) {
        if (!result)
            return done(result.failure());
        done(Done{});
    };
}

// Posts `done` to the event loop of the thread `context` lives in, for operations that have their
// result without a request. Calling `done` directly would run it inside the caller's own call;
// queued on `context`, it runs later and is dropped if `context` is destroyed first.
template <typename T>
void deliverLater(QObject *context, std::function<void(T)> done, T value)
{
    QMetaObject::invokeMethod(
        context, [done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); },
        Qt::QueuedConnection);
}

Json credentials(const QString &email, const QString &password)
{
    Json body = Json::object();
    body["email"] = toUtf8String(email);
    body["password"] = toUtf8String(password);
    return body;
}

RequestOptions authenticated(const char *method = "GET", std::optional<Json> body = std::nullopt)
{
    // The last value asks for authentication: the request waits until the environment's token is
    // ready, and a 401 or 403 is reported to the refusal listeners. If there is still no usable
    // token, the request goes out without an authorization header.
    return RequestOptions{QByteArray(method), std::move(body), true};
}

// How each kept operation reads its answer, whether it comes now or from the cache.
QList<ChartPoint> chartOf(ServiceResult<ChartAnswer> result)
{
    return result ? std::move(result.value().value) : QList<ChartPoint>();
}

std::optional<QuoteSummary> summaryOf(const ServiceResult<Json> &result)
{
    const Json &summary = answerMember(result, "summary");
    // A summary that is not an object becomes none, not a summary with blank fields, so that
    // lastKnown() can tell there is nothing to show.
    return summary.is_object() ? std::optional(readQuoteSummary(summary)) : std::nullopt;
}

QList<Quote> moversOf(ServiceResult<QuotesAnswer> result)
{
    return result ? std::move(result.value().value) : QList<Quote>();
}

QList<NewsItem> newsOf(const ServiceResult<Json> &result)
{
    return readNewsItems(answerMember(result, "items"));
}

// Shared by the fetch and its lastKnown reader, as are the three path helpers below. The text is
// also part of the cache key, so building it differently in one place would make kept answers
// impossible to find. Each range has its own entry.
QString chartPath(const QString &symbol, ChartRange range)
{
    return u"/api/quote/" + encodeUriComponent(symbol) + u"/chart?range=" + chartRangeToken(range);
}

QString summaryPath(const QString &symbol)
{
    return u"/api/quote/" + encodeUriComponent(symbol) + u"/summary";
}

QString moversPath(const QString &type, int count)
{
    // `type` is inserted unencoded, so it must already be valid in a query. "day_gainers" and 10
    // give /api/movers?type=day_gainers&count=10.
    return u"/api/movers?type=" + type + u"&count=" + QString::number(count);
}

QString newsPath(const QString &query, int limit)
{
    return u"/api/news?q=" + encodeUriComponent(query) + u"&limit=" + QString::number(limit);
}

// Chosen at compile time: lists are judged by isEmpty(), optionals by has_value(). A summary that
// is present therefore counts even if its fields are blank.
template <typename T>
bool holdsSomething(const T &value)
{
    if constexpr (requires { value.isEmpty(); })
        return !value.isEmpty();
    else
        return value.has_value();
}

} // namespace

// Both references are borrowed and must outlive the client. The base URL is not copied but asked
// of the environment for each request, so a change there takes effect from the next one.
ServiceClient::ServiceClient(host::HttpClient &http, RequestEnvironment &environment)
    : m_http(http)
    , m_environment(environment)
{
}

void ServiceClient::setAnswerCache(host::DiskCache *cache, host::Clock &clock)
{
    // Neither object is owned. Requests still under way read both members when their answer
    // arrives, so cache and clock must last until then.
    m_cache = cache;
    m_clock = &clock;
}

// sendNow() calls `answered` for 2xx responses only, before decoding, so the raw body is stored
// whatever it holds; lastKnown() does the checking when it reads. The clock is read on arrival,
// which makes the stored time that of the answer, not of the request.
RequestOptions ServiceClient::kept(const QString &path)
{
    RequestOptions options;
    // The key is captured now, so a base URL that changes while the request is under way cannot
    // file the answer under another service.
    if (m_cache) {
        // Keyed by the whole address: answers of one service are not another's.
        options.answered = [this, key = QString(m_environment.baseUrl() + path)](const QByteArray &body) {
            m_cache->put(key, body, m_clock->nowMs());
        };
    }
    return options;
}

// Answers at once, without a request. `read` must yield a T or an optional of T.
template <typename T, typename Read>
std::optional<LastKnown<T>> ServiceClient::lastKnown(const QString &path, Read read)
{
    if (!m_cache)
        return std::nullopt;
    // The key must match the one built in kept(). The base URL is the current one, so after a
    // switch of service the former service's answers are not found.
    const std::optional<host::CachedAnswer> cached = m_cache->get(m_environment.baseUrl() + path);
    if (!cached)
        return std::nullopt;
    auto value = read(cached->data);
    // A body that decodes to nothing, such as an empty list, is reported like a missing entry.
    if (!holdsSomething(value))
        return std::nullopt;
    // Unwraps a reader's optional, which the check above has shown to be filled; lists go in as
    // they are.
    if constexpr (requires { value.has_value(); })
        return LastKnown<T>{std::move(*value), cached->storedAtMs};
    else
        return LastKnown<T>{std::move(value), cached->storedAtMs};
}

std::optional<LastKnown<QList<ChartPoint>>> ServiceClient::lastKnownChart(const QString &symbol, ChartRange range)
{
    return lastKnown<QList<ChartPoint>>(chartPath(symbol, range),
                                        [](const QByteArray &body) { return chartOf(decodeChartAnswer(body)); });
}

std::optional<LastKnown<QuoteSummary>> ServiceClient::lastKnownSummary(const QString &symbol)
{
    return lastKnown<QuoteSummary>(summaryPath(symbol),
                                   [](const QByteArray &body) { return summaryOf(decodeAnswer(body)); });
}

std::optional<LastKnown<QList<Quote>>> ServiceClient::lastKnownMovers(const QString &type, int count)
{
    return lastKnown<QList<Quote>>(moversPath(type, count),
                                   [](const QByteArray &body) { return moversOf(decodeMoversAnswer(body)); });
}

std::optional<LastKnown<QList<NewsItem>>> ServiceClient::lastKnownNews(const QString &query, int limit)
{
    return lastKnown<QList<NewsItem>>(newsPath(query, limit),
                                      [](const QByteArray &body) { return newsOf(decodeAnswer(body)); });
}

// Each call adds a listener and replaces none. The list belongs to the environment, so clients
// that share an environment share its listeners.
void ServiceClient::onRefusal(QObject *context, std::function<void(const QString &token)> refused)
{
    m_environment.onRefusal(context, std::move(refused));
}

// The route for operations that read a general JSON tree. Quotes, charts and movers call
// serviceRequestAs with decoders of their own.
void ServiceClient::request(const QString &path, const RequestOptions &options, QObject *context, RequestCallback done)
{
    serviceRequest(m_http, m_environment, path, options, context, std::move(done));
}

void ServiceClient::fetchQuote(const QString &symbol, QObject *context, Callback<std::optional<Quote>> done)
{
    serviceRequestAs<QuoteAnswer>(m_http, m_environment, u"/api/quote/" + encodeUriComponent(symbol), {}, context,
                                  decodeQuoteAnswer, [done = std::move(done)](ServiceResult<QuoteAnswer> result) {
                                      // None stands for either a failed request or an answer
                                      // without a quote; `found` may be looked at only once the
                                      // result is known to hold an answer.
                                      done(result && result->found ? std::optional(std::move(result.value().value))
                                                                   : std::nullopt);
                                  });
}

void ServiceClient::fetchQuotes(const QStringList &symbols, QObject *context, Callback<QList<Quote>> done)
{
    // No symbols means no request; the empty list still arrives later, as a real answer would.
    if (symbols.isEmpty())
        return deliverLater(context, std::move(done), QList<Quote>());
    QStringList encoded;
    encoded.reserve(symbols.size());
    for (const QString &symbol : symbols)
        encoded.append(encodeUriComponent(symbol));
    // Symbols are encoded one by one before joining, which leaves the commas between them as plain
    // separators: AAPL and MSFT give symbols=AAPL,MSFT.
    serviceRequestAs<QuotesAnswer>(m_http, m_environment, u"/api/quote/batch?symbols=" + encoded.join(u','), {},
                                   context, decodeQuotesAnswer,
                                   [done = std::move(done)](ServiceResult<QuotesAnswer> result) {
                                       done(result ? std::move(result.value().value) : QList<Quote>());
                                   });
}

void ServiceClient::lookUpQuotes(const QStringList &symbols, QObject *context,
                                 Callback<ServiceResult<QList<Quote>>> done)
{
    if (symbols.isEmpty())
        return deliverLater(context, std::move(done), ServiceResult<QList<Quote>>(QList<Quote>()));
    QStringList encoded;
    encoded.reserve(symbols.size());
    for (const QString &symbol : symbols)
        encoded.append(encodeUriComponent(symbol));
    serviceRequestAs<QuotesAnswer>(
        m_http, m_environment, u"/api/quote/batch?symbols=" + encoded.join(u','), {}, context, decodeQuotesAnswer,
        [done = std::move(done)](ServiceResult<QuotesAnswer> result) {
            if (!result)
                return done(result.failure());
            // The body was valid JSON if this point is reached. The two checks separate an answer
            // of the wrong shape from an object without a list of quotes, where fetchQuotes
            // reports no failure.
            if (!result->answerIsObject)
                return done(notAnObject());
            if (!result->found)
                return done(MalformedAnswer{QStringLiteral("answer holds no list of quotes")});
            done(std::move(result.value().value));
        });
}

void ServiceClient::fetchChart(const QString &symbol, ChartRange range, QObject *context,
                               Callback<QList<ChartPoint>> done)
{
    // One string serves as request path and cache key, so the two cannot drift apart.
    const QString path = chartPath(symbol, range);
    serviceRequestAs<ChartAnswer>(
        m_http, m_environment, path, kept(path), context, decodeChartAnswer,
        [done = std::move(done)](ServiceResult<ChartAnswer> result) { done(chartOf(std::move(result))); });
}

void ServiceClient::fetchSummary(const QString &symbol, QObject *context, Callback<std::optional<QuoteSummary>> done)
{
    const QString path = summaryPath(symbol);
    request(path, kept(path), context,
            [done = std::move(done)](const ServiceResult<Json> &result) { done(summaryOf(result)); });
}

void ServiceClient::searchSymbols(const QString &query, QObject *context, Callback<QList<SearchResult>> done)
{
    // Trimming is for the test only: a query of blanks sends nothing, while any other query is
    // sent with its spaces.
    if (query.trimmed().isEmpty())
        return deliverLater(context, std::move(done), QList<SearchResult>());
    request(u"/api/search?q=" + encodeUriComponent(query), {}, context,
            [done = std::move(done)](ServiceResult<Json> result) {
                done(readSearchResults(answerMember(result, "results")));
            });
}

void ServiceClient::lookUpSymbols(const QString &query, QObject *context,
                                  Callback<ServiceResult<QList<SearchResult>>> done)
{
    // A blank query is a success with no matches, not a failure.
    if (query.trimmed().isEmpty())
        return deliverLater(context, std::move(done), ServiceResult<QList<SearchResult>>(QList<SearchResult>()));
    request(u"/api/search?q=" + encodeUriComponent(query), {}, context,
            passing<QList<SearchResult>>(std::move(done), [](const Json &answer) -> ServiceResult<QList<SearchResult>> {
                const Json &results = answerMember(answer, "results");
                // An answer of {"results": []} passes as a success with no matches, while {}
                // yields kMissing, which is null and so malformed.
                if (!results.is_array())
                    return MalformedAnswer{QStringLiteral("answer holds no list of results")};
                return readSearchResults(results);
            }));
}

void ServiceClient::fetchMovers(const QString &type, int count, QObject *context, Callback<QList<Quote>> done)
{
    const QString path = moversPath(type, count);
    serviceRequestAs<QuotesAnswer>(
        m_http, m_environment, path, kept(path), context, decodeMoversAnswer,
        [done = std::move(done)](ServiceResult<QuotesAnswer> result) { done(moversOf(std::move(result))); });
}

void ServiceClient::fetchMovers(QObject *context, Callback<QList<Quote>> done)
{
    // Shares its cache entry with the longer form, so lastKnownMovers("day_gainers", 10) reads
    // back what this call kept.
    fetchMovers(QStringLiteral("day_gainers"), 10, context, std::move(done));
}

void ServiceClient::fetchNews(const QString &query, int limit, QObject *context, Callback<QList<NewsItem>> done)
{
    const QString path = newsPath(query, limit);
    request(path, kept(path), context,
            [done = std::move(done)](const ServiceResult<Json> &result) { done(newsOf(result)); });
}

void ServiceClient::fetchNews(QObject *context, Callback<QList<NewsItem>> done)
{
    // Kept likewise, under the entry that lastKnownNews("stock market", 20) reads.
    fetchNews(QStringLiteral("stock market"), 20, context, std::move(done));
}

void ServiceClient::fetchArticle(const QString &uuid, QObject *context, Callback<std::optional<NewsArticle>> done)
{
    request(u"/api/news/article/" + encodeUriComponent(uuid), {}, context,
            [done = std::move(done)](ServiceResult<Json> result) {
                if (!result || !result.value().is_object())
                    return done(std::nullopt);
                done(readNewsArticle(result.value()));
            });
}

void ServiceClient::requestToken(const QString &email, const QString &password, QObject *context,
                                 Callback<ServiceResult<TokenResponse>> done)
{
    // The false leaves authentication off: no token is awaited or sent. A 401 for a wrong password
    // thus reaches `done` alone and does not set off the refusal listeners.
    request(QStringLiteral("/api/auth/token"), RequestOptions{"POST", credentials(email, password), false}, context,
            passing<TokenResponse>(std::move(done), readTokenResponse));
}

void ServiceClient::registerAccount(const QString &email, const QString &password, const std::optional<QString> &name,
                                    QObject *context, Callback<ServiceResult<TokenResponse>> done)
{
    Json body = credentials(email, password);
    // Without a name the member is left out altogether; an empty name that was given is still
    // sent.
    if (name)
        body["name"] = toUtf8String(*name);
    request(QStringLiteral("/api/register"), RequestOptions{"POST", std::move(body), false}, context,
            passing<TokenResponse>(std::move(done), readTokenResponse));
}

void ServiceClient::fetchCurrentUser(QObject *context, Callback<std::optional<UserAccount>> done)
{
    // None may mean a refused token or a service that could not be reached. A 401 or 403 still
    // reaches the refusal listeners first, since the request underneath is authenticated.
    confirmCurrentUser(context, [done = std::move(done)](ServiceResult<UserAccount> result) {
        done(result ? std::optional(std::move(result.value())) : std::nullopt);
    });
}

void ServiceClient::confirmCurrentUser(QObject *context, Callback<ServiceResult<UserAccount>> done)
{
    request(QStringLiteral("/api/auth/me"), authenticated(), context,
            passing<UserAccount>(std::move(done), [](const Json &answer) -> ServiceResult<UserAccount> {
                const Json &user = answerMember(answer, "user");
                if (!user.is_object())
                    return MalformedAnswer{QStringLiteral("answer holds no user")};
                return readUserAccount(user);
            }));
}

void ServiceClient::fetchWatchlist(QObject *context, Callback<ServiceResult<QList<WatchlistEntry>>> done)
{
    request(QStringLiteral("/api/watchlist/items"), authenticated(), context,
            passing<QList<WatchlistEntry>>(std::move(done), [](const Json &answer) {
                // An object without `items` counts as an empty watchlist, unlike in lookUpSymbols,
                // where a missing list is a failure.
                return readWatchlistEntries(answerMember(answer, "items"));
            }));
}

void ServiceClient::addWatchlistItem(const QString &symbol, QObject *context, Callback<ServiceResult<Done>> done)
{
    Json body = Json::object();
    body["symbol"] = toUtf8String(symbol);
    // Same address as fetchWatchlist; the method alone tells them apart. Success brings no entry
    // back, so a caller that wants the new list must fetch it again.
    request(QStringLiteral("/api/watchlist/items"), authenticated("POST", std::move(body)), context,
            discarding(std::move(done)));
}

void ServiceClient::removeWatchlistItem(const QString &symbol, QObject *context, Callback<ServiceResult<Done>> done)
{
    // The symbol travels in the query, so the request has no body and no content type.
    request(u"/api/watchlist/items?symbol=" + encodeUriComponent(symbol), authenticated("DELETE"), context,
            discarding(std::move(done)));
}

void ServiceClient::fetchHoldings(QObject *context, Callback<ServiceResult<QList<Holding>>> done)
{
    // As with the watchlist, a missing `holdings` member gives an empty list and not a failure.
    request(QStringLiteral("/api/portfolio/holdings"), authenticated(), context,
            passing<QList<Holding>>(std::move(done),
                                    [](const Json &answer) { return readHoldings(answerMember(answer, "holdings")); }));
}

void ServiceClient::addHolding(const NewHolding &holding, QObject *context, Callback<ServiceResult<Done>> done)
{
    request(QStringLiteral("/api/portfolio/holdings"), authenticated("POST", newHoldingJson(holding)), context,
            discarding(std::move(done)));
}

void ServiceClient::removeHolding(const QString &id, QObject *context, Callback<ServiceResult<Done>> done)
{
    // Holdings are removed by id, whereas watchlist entries are removed by symbol.
    request(u"/api/portfolio/holdings?id=" + encodeUriComponent(id), authenticated("DELETE"), context,
            discarding(std::move(done)));
}

} // namespace veltroa::service
