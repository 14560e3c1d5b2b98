// SPDX-License-Identifier: Apache-2.0
#include "service/service_request.h"

#include "host/http_client.h"
#include "host/pool.h"

#include <QPointer>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace veltroa::service {

namespace {

// The text of a usable `error` member; empty when it is missing, null, false, zero or empty.
QString errorText(const Json &error)
{
    switch (error.type()) {
    case Json::value_t::string:
        return toQString(error.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return error.get<bool>() ? QStringLiteral("true") : QString();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return error.get<double>() == 0 ? QString() : toQString(compactJson(error));
    case Json::value_t::object:
    case Json::value_t::array:
        return toQString(compactJson(error));
    default:
        return {};
    }
}

// A token with a line break or another control character could add headers of its own; such a
// token is not sent at all.
bool isHeaderSafe(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// The parsed form of a long answer is several times its size and was built on a pool thread,
// whose allocator arena keeps the freed pages: without this, a 15 MB answer leaves about 90 MB
// resident for good.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ServiceResult<Json> decodeAnswer(const QByteArray &body)
{
    QString error;
    auto parsed = parseJson(body, &error);
    if (!parsed)
        return MalformedAnswer{error};
    return std::move(*parsed);
}

void RequestEnvironment::onRefusal(QObject *context, std::function<void(const QString &token)> refused)
{
    m_refusalListeners.append({context, std::move(refused)});
}

void RequestEnvironment::reportRefusal(const QString &token)
{
    m_refusalListeners.removeIf([](const RefusalListener &listener) { return !listener.context; });
    // A listener may add another, or take its context down, while it runs.
    const QList<RefusalListener> listeners = m_refusalListeners;
    for (const RefusalListener &listener : listeners) {
        if (listener.context)
            listener.refused(token);
    }
}

std::optional<QString> displayMessage(const RequestFailure &failure)
{
    if (const auto *error = std::get_if<ServiceError>(&failure))
        return error->message;
    if (const auto *malformed = std::get_if<MalformedAnswer>(&failure))
        return malformed->message;
    return std::nullopt;
}

QString serviceErrorMessage(int status, const QString &statusText, const QByteArray &body)
{
    QString suffix;
    if (const auto parsed = parseJson(body); parsed && parsed->is_object()) {
        if (const auto it = parsed->find("error"); it != parsed->end())
            suffix = errorText(*it);
    }
    QString message = QString::number(status) + u' ' + statusText;
    if (!suffix.isEmpty())
        message += QStringLiteral(" \u2014 ") + suffix;
    return message;
}

namespace {

using request_detail::Decoded;

void sendNow(host::HttpClient &http, RequestEnvironment &environment, const QString &path,
             const RequestOptions &options, QObject *context, std::function<Decoded(const QByteArray &body)> decode,
             std::function<void(Decoded)> deliver, std::function<void(RequestFailure)> fail)
{
    host::HttpRequest request;
    request.method = options.method.isEmpty() ? QByteArrayLiteral("GET") : options.method;
    request.url = environment.baseUrl() + path;
    if (options.body && !options.body->is_null()) {
        request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
        request.body = QByteArray::fromStdString(compactJson(*options.body));
    }
    // The token this request carries, so that a refusal can be told apart from one of an older token.
    QString sentToken;
    if (options.auth) {
        if (const auto token = environment.token(); token && isHeaderSafe(*token)) {
            sentToken = *token;
            request.headers.append(
                {QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
        }
    }

    const bool auth = options.auth;
    http.send(std::move(request), context,
              [receiver = QPointer<QObject>(context), &environment, auth, sentToken, answered = options.answered,
               decode = std::move(decode), deliver = std::move(deliver),
               fail = std::move(fail)](host::HttpResult result) {
                  if (const auto *failure = std::get_if<host::HttpFailure>(&result)) {
                      fail(TransportFailure{failure->text});
                      return;
                  }
                  const auto &response = std::get<host::HttpResponse>(result);
                  if (response.status < 200 || response.status > 299) {
                      ServiceError error{serviceErrorMessage(response.status, response.statusText, response.body),
                                         response.status};
                      if (auth && (response.status == 401 || response.status == 403)) {
                          environment.reportRefusal(sentToken);
                          // Ending the session may have taken the caller down.
                          if (!receiver)
                              return;
                      }
                      fail(std::move(error));
                      return;
                  }
                  if (answered)
                      answered(response.body);
                  if (response.body.size() < kOffThreadAnswerBytes) {
                      deliver(decode(response.body));
                      return;
                  }
                  // A long answer (a chart of many points) would hold the window for more than a frame:
                  // decode it on a pool thread and come back to the main thread to deliver it.
                  host::runOnPool(
                      receiver, [decode, body = response.body] { return decode(body); },
                      [deliver](Decoded decoded) {
                          deliver(std::move(decoded));
                          releaseFreedMemory();
                      });
              });
}

} // namespace

namespace request_detail {

void send(host::HttpClient &http, RequestEnvironment &environment, const QString &path, const RequestOptions &options,
          QObject *context, std::function<Decoded(const QByteArray &body)> decode, std::function<void(Decoded)> deliver,
          std::function<void(RequestFailure)> fail)
{
    if (!options.auth)
        return sendNow(http, environment, path, options, context, std::move(decode), std::move(deliver),
                       std::move(fail));
    // The base is read when the request leaves, together with the token.
    environment.whenTokenReady(context,
                               [&http, &environment, path, options, context, decode = std::move(decode),
                                deliver = std::move(deliver), fail = std::move(fail)]() mutable {
                                   sendNow(http, environment, path, options, context, std::move(decode),
                                           std::move(deliver), std::move(fail));
                               });
}

} // namespace request_detail

void serviceRequest(host::HttpClient &http, RequestEnvironment &environment, const QString &path,
                    const RequestOptions &options, QObject *context, RequestCallback done)
{
    serviceRequestAs<Json>(http, environment, path, options, context, decodeAnswer, std::move(done));
}

} // namespace veltroa::service
