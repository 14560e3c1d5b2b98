// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>

class QTcpSocket;

namespace veltroa::test {

// A bare HTTP/1.1 server on a loopback port, run by the test's own event loop. It records every
// request as it came off the wire and answers with whatever raw bytes the handler gives, then
// closes the connection. It can also play a hostile service: one that never answers, or that
// sends its answer piece by piece (a drip, or a header or body that never ends).
class LoopbackServer final : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query, exactly as sent
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;

        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const;
    };
    using Handler = std::function<QByteArray(const Request &)>;

    LoopbackServer();

    quint16 port() const { return m_server.serverPort(); }
    // http://localhost:<port>
    QString origin() const;

    // A complete answer: status line, Content-Length and the body.
    static QByteArray answer(int status, const QByteArray &reason, const QByteArray &body,
                             const QByteArray &contentType = "application/json");

    // Given the bytes of the answer sent so far, the next piece to send; an empty piece ends the
    // answer and closes the connection.
    using Streamer = std::function<QByteArray(const Request &, qint64 sent)>;

    // Connections accepted and not yet closed by either side.
    int openConnections() const { return m_open; }

    QList<Request> requests;
    Handler handler = [](const Request &) { return answer(200, "OK", "{}"); };
    // Requests are recorded but never answered; their connections stay open.
    bool silent = false;
    // When set, takes the place of the handler: each piece goes out once the previous one has
    // left, `pause` later.
    Streamer streamer;
    std::chrono::milliseconds pause{0};

private:
    void serve(QTcpSocket *socket);
    void stream(QTcpSocket *socket, const Request &request, qint64 sent);

    QTcpServer m_server;
    int m_open = 0;
};

// A loopback port on which nothing listens.
quint16 closedLoopbackPort();

} // namespace veltroa::test
