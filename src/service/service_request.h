// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/json_text.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace veltroa::host {
class HttpClient;
}

namespace veltroa::service {

// What a request reads afresh each time it is made: the origin and the bearer token.
class RequestEnvironment
{
public:
    virtual ~RequestEnvironment() = default;
    // The text every request path is appended to.
    virtual QString baseUrl() = 0;
    // The bearer token for baseUrl(), or nothing when there is none.
    virtual std::optional<QString> token() = 0;
    // Runs `ready` once token() can answer without waiting: at once when it already can (the
    // default), otherwise later, and only while `context` exists. Authenticated requests wait
    // for it, so a request made while the stored token is still being looked up carries it.
    virtual void whenTokenReady(QObject *context, std::function<void()> ready)
    {
        Q_UNUSED(context);
        ready();
    }

    // Runs `refused` while `context` exists each time the service refuses (401 or 403) an
    // authenticated request, with the token that request carried (empty when it carried none).
    // It runs before the request's own caller hears of the refusal, so whoever ends the session
    // on it has done so by then.
    void onRefusal(QObject *context, std::function<void(const QString &token)> refused);
    // Called by the request layer.
    void reportRefusal(const QString &token);

private:
    struct RefusalListener
    {
        QPointer<QObject> context;
        std::function<void(const QString &token)> refused;
    };
    QList<RefusalListener> m_refusalListeners;
};

// The service answered with a status outside 200 to 299.
struct ServiceError
{
    QString message;
    int status = 0;
};

// A 2xx answer whose body is empty or not JSON (or not the shape the operation reads).
struct MalformedAnswer
{
    QString message;
};

// The exchange could not be completed. The description is the HTTP client's own and is not
// meant for display.
struct TransportFailure
{
    QString description;
};

using RequestFailure = std::variant<ServiceError, MalformedAnswer, TransportFailure>;

// The text a view shows for a failure, or nothing for a transport failure (the view then
// shows its own fallback text).
std::optional<QString> displayMessage(const RequestFailure &failure);

// Either a value or one of the three failures.
template <typename T>
class ServiceResult
{
public:
    ServiceResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    ServiceResult(RequestFailure failure)
        : m_state(std::in_place_index<1>, std::move(failure))
    {
    }
    ServiceResult(ServiceError failure)
        : ServiceResult(RequestFailure(std::move(failure)))
    {
    }
    ServiceResult(MalformedAnswer failure)
        : ServiceResult(RequestFailure(std::move(failure)))
    {
    }
    ServiceResult(TransportFailure failure)
        : ServiceResult(RequestFailure(std::move(failure)))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const { return std::get<0>(m_state); }
    T &value() { return std::get<0>(m_state); }
    const T *operator->() const { return &value(); }
    const RequestFailure &failure() const { return std::get<1>(m_state); }

    const ServiceError *serviceError() const { return ok() ? nullptr : std::get_if<ServiceError>(&failure()); }
    const MalformedAnswer *malformed() const { return ok() ? nullptr : std::get_if<MalformedAnswer>(&failure()); }
    const TransportFailure *transport() const { return ok() ? nullptr : std::get_if<TransportFailure>(&failure()); }

private:
    std::variant<T, RequestFailure> m_state;
};

// Result of an operation that yields nothing but success.
using Done = std::monostate;

struct RequestOptions
{
    QByteArray method = QByteArrayLiteral("GET");
    // Sent as compact JSON when present and not null.
    std::optional<Json> body;
    // Attach the stored bearer token, when there is one.
    bool auth = false;
    // Given every 2xx answer body, on the main thread, before it is decoded (a last-known copy).
    std::function<void(const QByteArray &body)> answered = {};
};

// An answer body as a JSON tree, or the malformed answer it is.
ServiceResult<Json> decodeAnswer(const QByteArray &body);

using RequestCallback = std::function<void(ServiceResult<Json>)>;

// Answer bodies from this size on are decoded away from the main thread.
inline constexpr qsizetype kOffThreadAnswerBytes = 256 * 1024;

// Sends one request to baseUrl() + path (path begins with "/" and already holds its encoded
// query) and delivers the parsed answer, or the failure, on the main thread, and only while
// `context` exists. A body of kOffThreadAnswerBytes or more is decoded on a pool thread, so
// its answer arrives a turn of the event loop after the HTTP client delivered it. A refusal (401
// or 403) of an authenticated request is reported to the environment's refusal listeners first.
void serviceRequest(host::HttpClient &http, RequestEnvironment &environment, const QString &path,
                    const RequestOptions &options, QObject *context, RequestCallback done);

namespace request_detail {
// The decoded answer, of whatever type the caller reads, between the decoding (on a pool thread
// for a long body) and the delivery on the main thread.
using Decoded = std::shared_ptr<void>;
void send(host::HttpClient &http, RequestEnvironment &environment, const QString &path, const RequestOptions &options,
          QObject *context, std::function<Decoded(const QByteArray &body)> decode, std::function<void(Decoded)> deliver,
          std::function<void(RequestFailure)> fail);
} // namespace request_detail

// As serviceRequest, but the answer body is read by `decode` (bytes in, result out; it may run
// on a pool thread, so it must not touch anything the main thread owns) straight into the
// operation's records, without a JSON tree in between.
template <typename T, typename Decode>
void serviceRequestAs(host::HttpClient &http, RequestEnvironment &environment, const QString &path,
                      const RequestOptions &options, QObject *context, Decode decode,
                      std::function<void(ServiceResult<T>)> done)
{
    auto deliver = [done](request_detail::Decoded decoded) {
        done(std::move(*std::static_pointer_cast<ServiceResult<T>>(decoded)));
    };
    request_detail::send(
        http, environment, path, options, context,
        [decode = std::move(decode)](const QByteArray &body) -> request_detail::Decoded {
            return std::make_shared<ServiceResult<T>>(decode(body));
        },
        std::move(deliver), [done](RequestFailure failure) { done(ServiceResult<T>(std::move(failure))); });
}

// "404 Not Found — no such symbol": status, status text and the service's error text.
QString serviceErrorMessage(int status, const QString &statusText, const QByteArray &body);

} // namespace veltroa::service
