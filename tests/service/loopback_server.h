#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace veltroa::test {

// A bare HTTP/1.1 server on a loopback port, run by the test's own event loop. It records every
// request as it came off the wire and answers with whatever raw bytes the handler gives, then
// closes the connection.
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

    QList<Request> requests;
    Handler handler = [](const Request &) { return answer(200, "OK", "{}"); };

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
};

// A loopback port on which nothing listens.
quint16 closedLoopbackPort();

} // namespace veltroa::test
