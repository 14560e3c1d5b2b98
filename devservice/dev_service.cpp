// SPDX-License-Identifier: Apache-2.0
#include "dev_service.h"

#include "account_store.h"
#include "catalogue.h"
#include "downloads.h"
#include "fault_rules.h"
#include "guarded_server.h"
#include "market.h"
#include "news_desk.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace veltroa::devservice {

namespace {

using httplib::Request;
using httplib::Response;

// Serves a JSON interface over HTTP to simulated market data, news and stored user accounts, and
// can spoil its own answers on request for testing. Most routes are wrapped by handle(), which
// looks for a matching fault rule, runs the route through perform() and then applies the damage
// the rule asks for. Route code reads its input through small helpers that throw ApiError, and
// perform() turns what is thrown into a status and an error text. Pictures, downloads and the
// fault controls go round that wrapper. A caller binds first, then runs, and stop() releases held
// requests before it ends the server.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr std::size_t kWorkerThreads = 64; // a hung request holds one
// Sign-ins and registrations waiting for a password hash; more are refused at once.
constexpr std::size_t kHashingQueue = 8;
// Counts every entry that is not blank, unknown and repeated symbols included, so a list of 201
// times AAPL is refused although it would yield a single quote.
constexpr std::size_t kMaxBatchSymbols = 200;
constexpr std::size_t kSearchResults = 10;

// A refusal: the status and the text of the answer's `error` member.
struct ApiError
{
    int status;
    std::string message;
};

// What a route returns before anything is sent. Routes do not touch the Response themselves, which
// is what allows handle() to replace or damage any result in one place.
struct Answer
{
    int status = 200;
    Json body;
};

std::string trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    // Covers empty and all-blank text. Without it, substr() would be given npos as its start and
    // throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    // last is the index of the final character kept, hence the 1: for AAPL with a blank on each
    // side, first is 1 and last is 4, so 4 characters are taken.
    return std::string(s.substr(first, last - first + 1));
}

// Works on the address as text. It accepts the whole 127 block, the IPv6 loopback, and IPv4
// loopback as an IPv6 socket reports it, such as ::ffff:127.0.0.1. The fault controls depend on
// it.
bool isLoopback(const std::string &address)
{
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// The fallback is returned without a range check. The route that deletes a holding relies on this:
// it passes -1 with a lower bound of 1, so a missing id cannot be mistaken for a given one.
std::int64_t integerParam(const Request &request, const char *name, std::int64_t fallback, std::int64_t low,
                          std::int64_t high)
{
    if (!request.has_param(name))
        return fallback;
    const std::string text = request.get_param_value(name);
    std::int64_t value = 0;
    // from_chars() skips no blanks, takes no plus sign and reports overflow through ec. Requiring
    // end to be the end of the text refuses trailing characters, so 10 is accepted while 10x, +10
    // and an empty value are not.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw ApiError{400,
                       std::string(name) + " must be a whole number from " + std::to_string(low) + " to "
                           + std::to_string(high)};
    return value;
}

// Only absence is refused. A parameter that is present but empty comes back as an empty text, and
// the route decides what that means: search answers with no results, while normaliseSymbol()
// refuses it.
std::string requiredParam(const Request &request, const char *name)
{
    if (!request.has_param(name))
        throw ApiError{400, std::string("missing query parameter: ") + name};
    return request.get_param_value(name);
}

Json objectBody(const Request &request)
{
    // The false switches exceptions off, so broken or empty input gives a discarded value, which
    // is tested first to get its own message.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded())
        throw ApiError{400, "malformed JSON body"};
    // An array or a bare number is valid JSON too. Refusing it here lets textMember() and
    // numberMember() count on having an object to look into.
    if (!body.is_object())
        throw ApiError{400, "the body must be a JSON object"};
    return body;
}

// A text member; none when missing or null, a refusal when of another kind.
std::optional<std::string> textMember(const Json &object, const char *name)
{
    // Uses find() because operator[] on a const object requires the key to be there.
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ApiError{400, std::string(name) + " must be a text"};
    return it->get<std::string>();
}

// Stricter than textMember(): a missing or null member is refused as well, and so is a number
// written in quotes. Range checks are left to the caller.
double numberMember(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        throw ApiError{400, std::string(name) + " must be a number"};
    return it->get<double>();
}

// Upper-cased and checked: letters, digits and the punctuation that symbols use.
std::string normaliseSymbol(std::string_view text)
{
    std::string symbol = trim(text);
    std::transform(symbol.begin(), symbol.end(), symbol.begin(), [](unsigned char c) { return std::toupper(c); });
    // Checks the form only, not whether the catalogue has the symbol, so a watchlist or holding
    // may name one that has no quote. For example, brk-b becomes BRK-B, while a blank inside is
    // refused. Routes pass an empty text for a missing member and count on the refusal here.
    const bool ok = !symbol.empty() && symbol.size() <= 32 && std::all_of(symbol.begin(), symbol.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c))
            || std::string_view(".-^=_").find(c) != std::string_view::npos;
    });
    if (!ok)
        throw ApiError{400, "invalid symbol"};
    return symbol;
}

// A rough check of shape, not proof that the address exists: one @ with something on both sides,
// and no blanks or control characters. a@b passes; a@, @b and a@b@c do not.
bool plausibleEmail(const std::string &email)
{
    const auto at = email.find('@');
    // The test against npos has to stand before the uses of at + 1, which would wrap round to 0 if
    // there were no @.
    return email.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < email.size()
        && email.find('@', at + 1) == std::string::npos
        && std::none_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || c < 0x20; });
}

Json userJson(const User &user)
{
    Json j = Json::object();
    j["id"] = user.id;
    j["email"] = user.email;
    if (!user.name.empty())
        j["name"] = user.name;
    return j;
}

// Shapes both the list and the answer to a newly added holding, so clients see the same members in
// each. Empty dates and notes are left out, not sent as empty texts.
Json holdingJson(const HoldingRecord &h)
{
    Json j = Json::object();
    j["id"] = h.id;
    j["symbol"] = h.symbol;
    j["shares"] = h.shares;
    j["costBasis"] = h.costBasis;
    if (!h.purchasedAt.empty())
        j["purchasedAt"] = h.purchasedAt;
    if (!h.notes.empty())
        j["notes"] = h.notes;
    return j;
}

// Echoed request text may hold bytes that are not UTF-8; they go out replaced, never as an exception.
std::string serialise(const Json &value)
{
    // The arguments ahead of the error handler equal the library's defaults and are spelled out
    // only to reach it: one line without indentation, and non-ASCII characters left unescaped.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Supplies the text for error answers that reach the error handler without a body, such as those
// the HTTP library produces before any route has run.
std::string errorText(int status)
{
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "no such endpoint";
    case 405:
        return "method not allowed";
    case 413:
        return "request body too large";
    case 414:
        return "request line too long";
    default:
        return status >= 500 ? "internal error" : "request refused";
    }
}

// A password hash (Argon2id) takes tens of milliseconds of a core and 64 MiB: only so many run at
// once and only so many wait, so a flood of sign-ins or registrations is refused quickly instead
// of taking every worker and all memory.
class HashingGate final
{
public:
    // slots is how many callers may hash at once, queue how many may wait. With 4 slots and a
    // queue of 8, twelve callers are taken and the thirteenth is refused. There must be at least
    // one slot, or waiters would stay until shutdown().
    HashingGate(std::size_t slots, std::size_t queue)
        : m_slots(slots)
        , m_queue(queue)
    {
    }

    // Waits for a free slot; false at once when too many are waiting already.
    bool enter()
    {
        std::unique_lock lock(m_mutex);
        // Every caller passes through the waiting count, even one that finds a slot free, so a
        // queue of 0 would refuse everybody.
        if (m_stopping || m_waiting >= m_queue)
            return false;
        ++m_waiting;
        // The mutex is released during the wait, and the condition is tested again after each
        // wake-up, which covers spurious ones and a slot taken by a newcomer in between. Testing
        // m_stopping here is what lets shutdown() free the waiters.
        m_freed.wait(lock, [this] { return m_stopping || m_running < m_slots; });
        --m_waiting;
        // Woken by the shutdown and not by a slot. m_running was not raised, so the caller must
        // not call leave().
        if (m_stopping)
            return false;
        ++m_running;
        return true;
    }

    // Must be called exactly once for each enter() that returned true. m_running is unsigned, so
    // one call too many at zero would wrap it to a huge number and block everyone after that.
    void leave()
    {
        {
            // Changing the count under the mutex keeps a waiter from missing it between its test
            // and its sleep. The inner block ends before the notification, so the woken thread
            // does not run straight into a held lock.
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_freed.notify_one();
    }

    // Final, as nothing resets m_stopping: waiters give up and later calls to enter() are refused.
    // Hashes already running finish and leave as usual.
    void shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        // Every waiter has to wake and give up, whereas leave() frees one slot and so wakes only
        // one.
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    const std::size_t m_slots;
    const std::size_t m_queue;
    // Both counts and the flag below are read and written only with m_mutex held.
    std::size_t m_running = 0;
    std::size_t m_waiting = 0;
    bool m_stopping = false;
};

// A slot of the hashing gate for one request; a refusal when none is to be had.
class HashingSlot final
{
public:
    explicit HashingSlot(HashingGate &gate)
        : m_gate(gate)
    {
        // A throw from here means the object never came into being, so its destructor does not run
        // and no slot is given back that was not taken.
        if (!m_gate.enter())
            throw ApiError{503, "too many sign-ins and registrations at once; try again shortly"};
    }
    // Runs on every way out of the route, thrown refusals included, so a failed sign-in frees its
    // slot too.
    ~HashingSlot() { m_gate.leave(); }
    // A copy would call leave() a second time for a single enter().
    HashingSlot(const HashingSlot &) = delete;
    HashingSlot &operator=(const HashingSlot &) = delete;

private:
    HashingGate &m_gate;
};

GuardedServer::Limits serverLimits(const Options &options)
{
    GuardedServer::Limits limits;
    limits.requestTimeout = options.requestTimeout;
    limits.maxWaiting = options.maxWaiting;
    limits.workers = kWorkerThreads;
    limits.maxBodyBytes = kMaxBodyBytes;
    return limits;
}

} // namespace

// Owns every part of the service. The registered handlers capture its address, so it must not move
// while the server runs; DevService holds it through a pointer, which keeps that address fixed.
class DevService::Impl
{
public:
    using Route = std::function<Answer(const Request &)>;

    // The market and the news desk are built from m_clock, so the clock must be declared ahead of
    // them. With a fixed time the clock returns the same second at each call. The news desk gets
    // the time of construction, while the market gets the clock itself. Hashing may use half of
    // the hardware threads but at least one: 16 threads give 8 slots, and an unknown count,
    // reported as 0, gives 1.
    explicit Impl(const Options &options)
        : m_options(options)
        , m_clock(options.fixedTime ? Clock([t = *options.fixedTime] { return t; }) : Clock([] {
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        }))
        , m_market(options.seed, m_clock)
        , m_news(options.seed, m_clock())
        , m_accounts(options.database)
        , m_hashing(std::max(1u, std::thread::hardware_concurrency() / 2), kHashingQueue)
        , m_server(serverLimits(options))
    {
        m_faults.replace(options.faults);
        // Not the library's default SO_REUSEPORT: a second service on a port in use must fail
        // rather than quietly share the port with the first.
        m_server.set_socket_options([](socket_t socket) {
            // Lets a restarted service take its port again while old connections are still in
            // TIME_WAIT.
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        m_server.set_payload_max_length(kMaxBodyBytes);
        m_server.set_keep_alive_max_count(1000);
        // Head and body go out in separate writes; without this each answer waits on a delayed ACK.
        m_server.set_tcp_nodelay(true);
        // Called for answers with an error status. A body set by a route is kept; only an empty
        // one is filled with a JSON text chosen by the status.
        m_server.set_error_handler([](const Request &, Response &response) {
            if (response.body.empty())
                response.set_content(serialise(Json{{"error", errorText(response.status)}}), "application/json");
        });
        if (options.verbose) {
            m_server.set_logger([](const Request &request, const Response &response) {
                // request.path does not contain the query string, so search texts and other
                // parameters stay out of the log.
                std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
            });
        }
        addRoutes();
    }

    // A chosen port, or any free one for port 0; -1 when it cannot be bound.
    int bind() { return m_server.bind(m_options.host, m_options.port); }

    // Blocks the calling thread until the server is stopped, and needs a successful bind() before
    // it.
    bool run() { return m_server.listen_after_bind(); }

    void stop()
    {
        // Requests held by a hang fault and sign-ins queued for a hash are let go before the
        // server is stopped. Otherwise run() could not return, because the server waits for its
        // worker threads to finish.
        m_faults.shutdown();
        m_hashing.shutdown();
        m_server.stop();
    }

private:
    // Turns exceptions into answers. ApiError brings its own status and text for the client; the
    // others give a fixed text and 500, so no storage or library detail is sent out. ApiError is
    // not a std::exception, so without its own handler it would escape from here.
    Answer perform(const Route &route, const Request &request)
    {
        try {
            return route(request);
        } catch (const ApiError &e) {
            return {e.status, Json{{"error", e.message}}};
        } catch (const AccountError &) {
            return {500, Json{{"error", "storage failure"}}};
        } catch (const std::exception &) {
            return {500, Json{{"error", "internal error"}}};
        }
    }

    // Every operation goes through here, so faults apply to all of them alike.
    httplib::Server::Handler handle(Route route)
    {
        // The server keeps this handler long after the call has returned, so the route is moved
        // into it instead of being referred to.
        return [this, route = std::move(route)](const Request &request, Response &response) {
            // Looked up once, and that one rule steers all the steps below in a fixed order:
            // delay, hang, status, body, connection. They combine, so a rule with a latency of 500
            // and a status of 503 waits half a second and then refuses.
            const std::optional<FaultRule> fault = m_faults.match(request.method, request.path, request.target);
            if (fault && fault->latencyMs > 0)
                m_faults.pause(fault->latencyMs);
            // A hang keeps this worker thread inside hang(). When that returns false the service
            // is stopping, and the client gets a 503; when it returns true the request carries on
            // as usual.
            if (fault && fault->hang && !m_faults.hang()) {
                response.status = 503;
                response.set_header("Connection", "close");
                response.set_content(serialise(Json{{"error", "service stopping"}}), "application/json");
                return;
            }
            // An injected status takes the place of the route, which then does not run, so a
            // faulted registration stores nothing. A rule that only delays, spoils the body or
            // drops the connection still runs the route with all its effects.
            const Answer answer = fault && fault->status > 0
                ? Answer{fault->status, Json{{"error", fault->error.empty() ? "injected fault" : fault->error}}}
                : perform(route, request);
            std::string body = serialise(answer.body);
            // Both kinds of damage leave the status and content type alone. Truncation happens
            // before the length is announced, so the transfer itself is complete and only the JSON
            // is broken: {"ok":true} has 11 bytes and shrinks to its first 5.
            if (fault && fault->body == FaultRule::Body::Malformed)
                body = "<html><body><h1>502 Bad Gateway</h1><p>upstream answered garbage</p></body></html>";
            else if (fault && fault->body == FaultRule::Body::Truncated)
                body.resize(body.size() / 2);
            response.status = answer.status;
            // HTTP expects a 401 to name the scheme to use. An injected 401 gets the header as
            // well.
            if (answer.status == 401)
                response.set_header("WWW-Authenticate", "Bearer");
            if (fault && fault->close) {
                // The provider is called after this handler has returned, when the local body is
                // gone, so it shares ownership of the text.
                auto shared = std::make_shared<const std::string>(std::move(body));
                // Promise the whole body, send half of it, then fail the write: the connection drops.
                response.set_content_provider(shared->size(), "application/json",
                                              [shared](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                                  if (offset == 0)
                                                      sink.write(shared->data(), shared->size() / 2);
                                                  return false;
                                              });
                return;
            }
            response.set_content(body, "application/json");
        };
    }

    // Routes that need an account call this before they look at body or parameters, so a caller
    // who is not signed in gets a 401 whatever else is wrong with the request.
    User requireUser(const Request &request)
    {
        const std::string header = request.get_header_value("Authorization");
        if (header.empty())
            throw ApiError{401, "missing bearer token"};
        constexpr std::string_view scheme = "bearer ";
        // substr() stops at the end of a short header, which then fails the comparison. The blank
        // belongs to the scheme, so Bearer with nothing after it is refused. Only this prefix is
        // lowered; the token keeps its case.
        std::string lowered = header.substr(0, scheme.size());
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lowered != scheme)
            throw ApiError{401, "missing bearer token"};
        const std::string token = trim(std::string_view(header).substr(scheme.size()));
        const std::optional<User> user = token.empty() ? std::nullopt : m_accounts.userForToken(token);
        if (!user)
            throw ApiError{401, "invalid or expired token"};
        return *user;
    }

    // The reference leads into the catalogue's table, which lasts until the program ends, so
    // routes can use it without a copy.
    const Instrument &requireInstrument(const std::string &symbol)
    {
        const Instrument *instrument = findInstrument(symbol);
        if (!instrument)
            throw ApiError{404, "no such symbol"};
        return *instrument;
    }

    // Issues a token without checking anything itself. Both callers have done that before: one has
    // verified the password, the other has just created the account.
    Json session(const User &user) { return Json{{"token", m_accounts.issueToken(user.id)}, {"user", userJson(user)}}; }

    // The library tries patterns in the order they are registered and takes the first that fits.
    // The batch path must therefore precede the single quote, whose pattern would take batch for a
    // symbol, and the catch-all patterns must come last.
    void addRoutes()
    {
        m_server.Get(
            "/api/quote/batch", handle([this](const Request &r) {
                const std::string list = requiredParam(r, "symbols");
                Json quotes = Json::array();
                // Holds the catalogue's own spelling, not the one requested, so aapl,AAPL gives
                // one quote. The views point into the table and stay valid.
                std::set<std::string_view> seen;
                std::size_t count = 0;
                // Splits at commas. The <= admits a last empty entry after a trailing comma, which
                // is then skipped, and min() turns the npos of the final entry into the end of the
                // list.
                for (std::size_t from = 0; from <= list.size();) {
                    const std::size_t comma = std::min(list.find(',', from), list.size());
                    const std::string symbol = trim(std::string_view(list).substr(from, comma - from));
                    from = comma + 1;
                    if (symbol.empty())
                        continue;
                    if (++count > kMaxBatchSymbols)
                        throw ApiError{400, "at most " + std::to_string(kMaxBatchSymbols) + " symbols per request"};
                    const Instrument *instrument = findInstrument(symbol);
                    if (instrument && seen.insert(instrument->symbol).second)
                        quotes.push_back(m_market.quote(*instrument)); // unknown symbols are simply left out
                }
                return Answer{200, Json{{"quotes", std::move(quotes)}}};
            }));
        // The pattern takes one path segment, already decoded by the library, so %5EGSPC arrives
        // as ^GSPC.
        m_server.Get(R"(/api/quote/([^/]+)/chart)", handle([this](const Request &r) {
                         const Instrument &instrument = requireInstrument(r.matches[1]);
                         const std::string range = requiredParam(r, "range");
                         std::optional<Json> chart = m_market.chart(instrument, range);
                         if (!chart)
                             throw ApiError{400, "unknown range " + range};
                         return Answer{200, std::move(*chart)};
                     }));
        m_server.Get(
            R"(/api/quote/([^/]+)/summary)", handle([this](const Request &r) {
                const Instrument &instrument = requireInstrument(r.matches[1]);
                return Answer{200, Json{{"symbol", instrument.symbol}, {"summary", m_market.summary(instrument)}}};
            }));
        m_server.Get(R"(/api/quote/([^/]+))", handle([this](const Request &r) {
                         return Answer{200, Json{{"quote", m_market.quote(requireInstrument(r.matches[1]))}}};
                     }));
        m_server.Get("/api/search", handle([this](const Request &r) {
                         const std::string query = trim(requiredParam(r, "q"));
                         // A blank query is a normal case with no results, while a request without
                         // q at all is refused by requiredParam().
                         if (query.empty())
                             return Answer{200, Json{{"results", Json::array()}}};
                         return Answer{200, m_market.search(query, kSearchResults)};
                     }));
        m_server.Get("/api/movers", handle([this](const Request &r) {
                         const std::string type = r.has_param("type") ? r.get_param_value("type") : "day_gainers";
                         const auto count = integerParam(r, "count", 10, 1, 100);
                         // The cast cannot turn a negative number into a huge one, since
                         // integerParam() has already held count between 1 and 100.
                         std::optional<Json> movers = m_market.movers(type, static_cast<std::size_t>(count));
                         if (!movers)
                             throw ApiError{400, "unknown movers type " + type};
                         return Answer{200, std::move(*movers)};
                     }));
        m_server.Get(R"(/api/news/article/([^/]+))", handle([this](const Request &r) {
                         // The pictures of the body are addressed as the client reached this service.
                         std::optional<Json> article =
                             m_news.article(r.matches[1].str(), "http://" + r.get_header_value("Host"));
                         if (!article)
                             throw ApiError{404, "no such article"};
                         return Answer{200, std::move(*article)};
                     }));
        m_server.Get(R"(/media/news/([a-z0-9-]+)\.png)", [this](const Request &r, Response &response) {
            std::optional<std::string> png = m_news.picture(r.matches[1].str());
            if (!png) {
                // No body is set, so the error handler from the constructor adds the JSON text.
                response.status = 404;
                return;
            }
            response.set_content(std::move(*png), "image/png");
        });
        // The installers the share view links to, as a browser fetches them: outside the
        // operations, so fault rules leave them alone.
        m_server.Get(R"(/downloads/([^/]+))", [this](const Request &r, Response &response) {
            const Download download = findDownload(m_options.packages, r.matches[1].str());
            // An empty path means there is nothing to send, and notHere then carries the
            // explanation for the reader.
            if (download.file.empty()) {
                response.status = 404;
                response.set_content(download.notHere, "text/plain; charset=utf-8");
                return;
            }
            // Opened once and shared with the provider, which runs after this handler has ended. A
            // stream cannot be copied, but the provider has to be copyable, hence the shared
            // pointer.
            auto file = std::make_shared<std::ifstream>(download.file, std::ios::binary);
            if (!*file) {
                response.status = 404;
                response.set_content("The package cannot be read.\n", "text/plain; charset=utf-8");
                return;
            }
            // Saved under its own name, whatever the link calls it.
            response.set_header("Content-Disposition", "attachment; filename=\"" + download.fileName + "\"");
            response.set_content_provider(download.size, "application/vnd.debian.binary-package",
                                          [file](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                              // Sends at most 64 KiB per call and is called again
                                              // with the next offset until the announced size is
                                              // reached: 150000 bytes go out as 65536, 65536 and
                                              // 18928.
                                              std::array<char, 64 * 1024> chunk;
                                              const auto wanted =
                                                  static_cast<std::streamsize>(std::min(length, chunk.size()));
                                              // The offset counts from the start of the file, and
                                              // a range request may begin in the middle, so the
                                              // position is set on each call.
                                              file->seekg(static_cast<std::streamoff>(offset));
                                              // A package rewritten meanwhile ends the answer short, which drops the connection.
                                              return file->read(chunk.data(), wanted).gcount() == wanted
                                                  && sink.write(chunk.data(), static_cast<std::size_t>(wanted));
                                          });
        });
        m_server.Get("/api/news", handle([this](const Request &r) {
                         const std::string query = r.has_param("q") ? r.get_param_value("q") : "stock market";
                         const auto limit = integerParam(r, "limit", 20, 1, 100);
                         return Answer{200, m_news.news(query, static_cast<std::size_t>(limit))};
                     }));

        m_server.Post("/api/auth/token", handle([this](const Request &r) {
                          const Json body = objectBody(r);
                          const std::optional<std::string> email = textMember(body, "email");
                          const std::optional<std::string> password = textMember(body, "password");
                          // The address is trimmed, but the password is not, since blanks may be
                          // part of it.
                          if (!email || !password || trim(*email).empty() || password->empty())
                              throw ApiError{400, "email and password are required"};
                          // Taken only after the cheap checks, so a malformed request never uses
                          // up a slot, and held until the route returns.
                          const HashingSlot slot(m_hashing);
                          const std::optional<User> user = m_accounts.checkPassword(trim(*email), *password);
                          if (!user)
                              throw ApiError{401, "invalid email or password"};
                          return Answer{200, session(*user)};
                      }));
        m_server.Post("/api/register", handle([this](const Request &r) {
                          const Json body = objectBody(r);
                          // A missing or null member is treated like an empty one, so both get the
                          // message that follows.
                          const std::string email = trim(textMember(body, "email").value_or(""));
                          const std::optional<std::string> password = textMember(body, "password");
                          const std::string name = trim(textMember(body, "name").value_or(""));
                          if (email.empty())
                              throw ApiError{400, "email is required"};
                          if (!plausibleEmail(email))
                              throw ApiError{400, "invalid email address"};
                          if (!password || password->size() < 8)
                              throw ApiError{400, "password must be at least 8 characters"};
                          if (password->size() > 1024)
                              throw ApiError{400, "password is too long"};
                          if (name.size() > 200)
                              throw ApiError{400, "name is too long"};
                          const HashingSlot slot(m_hashing);
                          // A taken address is the one storage outcome with its own status here;
                          // other exceptions go on to perform(). Success returns a token as well,
                          // so a new user is signed in at once.
                          try {
                              return Answer{201, session(m_accounts.createUser(email, *password, name))};
                          } catch (const EmailTaken &) {
                              throw ApiError{409, "email already registered"};
                          }
                      }));
        m_server.Get("/api/auth/me", handle([this](const Request &r) {
                         return Answer{200, Json{{"user", userJson(requireUser(r))}}};
                     }));

        m_server.Get("/api/watchlist/items", handle([this](const Request &r) {
                         const User user = requireUser(r);
                         Json items = Json::array();
                         for (const WatchItem &item : m_accounts.watchlist(user.id))
                             items.push_back(Json{{"symbol", item.symbol}, {"addedAt", item.addedAt}});
                         return Answer{200, Json{{"items", std::move(items)}}};
                     }));
        m_server.Post("/api/watchlist/items", handle([this](const Request &r) {
                          const User user = requireUser(r);
                          const std::string symbol = normaliseSymbol(textMember(objectBody(r), "symbol").value_or(""));
                          // Uses the service's clock instead of the system time, so a fixed time
                          // also governs when an item counts as added.
                          m_accounts.addWatchItem(user.id, symbol, m_clock());
                          return Answer{201, Json{{"ok", true}, {"symbol", symbol}}};
                      }));
        m_server.Delete("/api/watchlist/items", handle([this](const Request &r) {
                            const User user = requireUser(r);
                            const std::string symbol = normaliseSymbol(requiredParam(r, "symbol"));
                            // The answer is the same whether or not the symbol was on the list, so
                            // repeating the request is harmless. Deleting a holding differs: an id
                            // that is not found gives a 404.
                            m_accounts.removeWatchItem(user.id, symbol);
                            return Answer{200, Json{{"ok", true}}};
                        }));

        m_server.Get("/api/portfolio/holdings", handle([this](const Request &r) {
                         const User user = requireUser(r);
                         Json holdings = Json::array();
                         for (const HoldingRecord &h : m_accounts.holdings(user.id))
                             holdings.push_back(holdingJson(h));
                         return Answer{200, Json{{"holdings", std::move(holdings)}}};
                     }));
        m_server.Post(
            "/api/portfolio/holdings", handle([this](const Request &r) {
                const User user = requireUser(r);
                const Json body = objectBody(r);
                HoldingRecord h;
                h.symbol = normaliseSymbol(textMember(body, "symbol").value_or(""));
                h.shares = numberMember(body, "shares");
                h.costBasis = numberMember(body, "costBasis");
                // NaN compares false with everything and would slip through both range tests, so
                // finiteness is tested first. Zero shares are refused, whereas a cost of zero is
                // allowed below.
                if (!std::isfinite(h.shares) || h.shares <= 0 || h.shares > 1e12)
                    throw ApiError{400, "shares must be a positive number"};
                if (!std::isfinite(h.costBasis) || h.costBasis < 0 || h.costBasis > 1e12)
                    throw ApiError{400, "costBasis must be zero or more"};
                h.purchasedAt = textMember(body, "purchasedAt").value_or("");
                // Compiled once and reused by later requests. The pattern checks the shape, not
                // the calendar: a date alone or 2027-01-05T14:30Z passes, but a blank in place of
                // the T does not.
                static const std::regex isoTime(
                    R"(\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})?)?)");
                if (!h.purchasedAt.empty() && !std::regex_match(h.purchasedAt, isoTime))
                    throw ApiError{400, "purchasedAt must be an ISO 8601 time"};
                h.notes = trim(textMember(body, "notes").value_or(""));
                if (h.notes.size() > 2000)
                    throw ApiError{400, "notes are too long"};
                // Built from the record that addHolding() returns and not from h, which is never
                // given an id here.
                return Answer{201, Json{{"ok", true}, {"holding", holdingJson(m_accounts.addHolding(user.id, h))}}};
            }));
        m_server.Delete("/api/portfolio/holdings", handle([this](const Request &r) {
                            const User user = requireUser(r);
                            const auto id = integerParam(r, "id", -1, 1, INT64_MAX);
                            // Only the fallback can be negative, as a given id below 1 has already
                            // been refused.
                            if (id < 0)
                                throw ApiError{400, "missing query parameter: id"};
                            if (!m_accounts.removeHolding(user.id, id))
                                throw ApiError{404, "no such holding"};
                            return Answer{200, Json{{"ok", true}}};
                        }));

        // Fault control, for tests and demonstrations on this machine only.
        auto control = [this](std::function<Json(const Request &)> action) {
            // Uses perform() for error texts but not handle(), so a fault rule that matches every
            // path cannot block the request that would remove it.
            return [this, action = std::move(action)](const Request &request, Response &response) {
                Answer answer;
                // Tested before the action runs, so a refused request changes no rules.
                if (!isLoopback(request.remote_addr))
                    answer = {403, Json{{"error", "fault control is for loopback clients only"}}};
                else
                    answer = perform([&](const Request &r) { return Answer{200, action(r)}; }, request);
                response.status = answer.status;
                response.set_content(serialise(answer.body), "application/json");
            };
        };
        m_server.Get("/__faults", control([this](const Request &) { return m_faults.toJson(); }));
        m_server.Post("/__faults", control([this](const Request &r) {
                          // Parsed directly because objectBody() would refuse a list at the top
                          // level; judging the shape is left to parseFaultRules().
                          const Json body = Json::parse(r.body, nullptr, false);
                          if (body.is_discarded())
                              throw ApiError{400, "malformed JSON body"};
                          try {
                              // The rules are parsed in full before replace() is called, so an
                              // error in the new set leaves the current one in force.
                              m_faults.replace(parseFaultRules(body));
                          } catch (const FaultRuleError &e) {
                              throw ApiError{400, e.what()};
                          }
                          return m_faults.toJson();
                      }));
        m_server.Delete("/__faults", control([this](const Request &) {
                            m_faults.clear();
                            return m_faults.toJson();
                        }));

        // Wrapped by handle() like the real operations, so fault rules can match paths that do not
        // exist too.
        const Route unknown = [](const Request &) -> Answer { throw ApiError{404, "no such endpoint"}; };
        m_server.Get(".*", handle(unknown));
        m_server.Post(".*", handle(unknown));
        m_server.Delete(".*", handle(unknown));
        m_server.Put(".*", handle(unknown));
        m_server.Patch(".*", handle(unknown));
    }

    // Members are built in this order and destroyed in reverse. The server stands last so that it
    // goes first, while the stores, rules and gate that its handlers use still exist.
    Options m_options;
    Clock m_clock;
    Market m_market;
    NewsDesk m_news;
    AccountStore m_accounts;
    FaultRules m_faults;
    HashingGate m_hashing;
    GuardedServer m_server;
};

DevService::DevService(const Options &options)
    : m_impl(std::make_unique<Impl>(options))
{
}

// Defined here because deleting Impl through the unique_ptr needs its complete type.
DevService::~DevService() = default;

int DevService::bind()
{
    return m_impl->bind();
}

bool DevService::run()
{
    return m_impl->run();
}

// Intended for a thread other than the one blocked in run(), which returns once the server has
// ended.
void DevService::stop()
{
    m_impl->stop();
}

} // namespace veltroa::devservice
