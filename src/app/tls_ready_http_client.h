// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/http_client.h"

#include <QObject>
#include <QPointer>

#include <unordered_map>
#include <vector>

class QThread;

namespace veltroa::app {

// Loading the TLS library and its configuration costs the UI thread about 20 ms of CPU and the
// process over 6 MiB on the first https request, right while the first frame is being built. Here
// it loads on a thread of its own once loadTls() is called (after the first frame); a request to
// an https origin made before that is done waits here and leaves, in its turn, as soon as it is.
// Plain http requests and later ones pass straight through. Every request is sent: one whose
// caller has gone by then still leaves, and its answer is dropped.
class TlsReadyHttpClient final : public QObject, public host::HttpClient
{
    Q_OBJECT
public:
    explicit TlsReadyHttpClient(host::HttpClient &next, QObject *parent = nullptr);
    ~TlsReadyHttpClient() override;

    quint64 send(host::HttpRequest request, QObject *context, host::HttpCallback done) override;
    void cancel(quint64 id) override;

    // Starts loading TLS on its own thread; later calls do nothing.
    void loadTls();
    bool isReady() const { return m_ready; }

private:
    struct Waiting
    {
        quint64 id;
        host::HttpRequest request;
        QPointer<QObject> context;
        host::HttpCallback done;
    };

    void becomeReady();
    void forward(quint64 id, host::HttpRequest request, QPointer<QObject> context, host::HttpCallback done);

    host::HttpClient &m_next;
    QThread *m_loader;
    bool m_ready = false;
    quint64 m_nextId = 1;
    std::vector<Waiting> m_waiting;
    // Our ids of requests handed on, to the next client's.
    std::unordered_map<quint64, quint64> m_sent;
};

} // namespace veltroa::app
