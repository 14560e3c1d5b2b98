// SPDX-License-Identifier: Apache-2.0
#include "loopback_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace veltroa::test {

// Serves HTTP on a port picked by the system, driven by socket signals in the event loop. Each
// readyRead leads to serve, which peeks until head and body are complete, records the request, and
// then stays silent, hands over to stream, or writes the handler's answer and closes. Header names
// are lower-cased while parsing and compared exactly, so lookups must pass lower-case names.
bool LoopbackServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name)
            return true;
    }
    return false;
}

QByteArray LoopbackServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name)
            return value;
    }
    // An absent header and an empty one look the same here; hasHeader tells them apart.
    return {};
}

LoopbackServer::LoopbackServer()
{
    m_server.listen(QHostAddress::Any, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            ++m_open;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --m_open;
                // Deletion has to wait for the event loop, because this runs inside the socket's
                // own signal.
                socket->deleteLater();
            });
        }
    });
}

QString LoopbackServer::origin() const
{
    return QStringLiteral("http://localhost:") + QString::number(port());
}

QByteArray LoopbackServer::answer(int status, const QByteArray &reason, const QByteArray &body,
                                  const QByteArray &contentType)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        text += "Content-Type: " + contentType + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return text;
}

void LoopbackServer::serve(QTcpSocket *socket)
{
    // The whole request is kept in the socket's buffer until it is complete.
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
    // Nothing has been consumed, so the next readyRead sees the same bytes again with more behind
    // them.
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffered.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length")
            length = value.toLongLong();
    }
    // The 4 is the blank line that ends the head: with headEnd 50 and a length of 10, 64 bytes
    // must be there.
    if (buffered.size() < headEnd + 4 + length)
        return;
    request.body = buffered.mid(headEnd + 4, length);
    // Takes out what was only peeked at; otherwise the next readyRead would serve this request
    // again.
    socket->read(headEnd + 4 + length);
    // Recorded before the silent check, so a test can see requests that get no answer.
    requests.append(request);
    if (silent)
        return;
    if (streamer) {
        stream(socket, request, 0);
        return;
    }
    socket->write(handler(request));
    socket->disconnectFromHost();
}

void LoopbackServer::stream(QTcpSocket *socket, const Request &request, qint64 sent)
{
    // The streamer is looked up again for each piece, so clearing it midway ends the answer.
    const QByteArray piece = streamer ? streamer(request, sent) : QByteArray();
    if (piece.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(piece);
    // The next piece once this one has left the socket, so that a fast stream never piles up here.
    auto next = std::make_shared<QMetaObject::Connection>();
    *next =
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, request, next, total = sent + piece.size()] {
            // bytesWritten may report just part of the piece; wait until the socket's buffer is
            // empty.
            if (socket->bytesToWrite() > 0)
                return;
            // Makes the connection one-shot. Left in place, it would start a second chain of
            // pieces when the next piece is written.
            disconnect(*next);
            QTimer::singleShot(pause, socket, [this, socket, request, total] {
                // The client may have closed during the pause.
                if (socket->state() == QAbstractSocket::ConnectedState)
                    stream(socket, request, total);
            });
        });
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Must be read before close, after which serverPort gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace veltroa::test
