// SPDX-License-Identifier: Apache-2.0
#include "app/tls_ready_http_client.h"

#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

namespace veltroa::app {

// Holds https requests back until TLS has been loaded on a worker thread and passes other requests
// straight on. send gives out ids of its own: waiting requests sit in m_waiting, while m_sent maps
// the ids of forwarded ones to those of the next client. When the loader finishes, becomeReady
// forwards the queue in order, so https requests wait until loadTls has been called.
TlsReadyHttpClient::TlsReadyHttpClient(host::HttpClient &next, QObject *parent)
    : QObject(parent)
    , m_next(next)
    , m_loader(QThread::create([] {
        // Loads the TLS backend, its library and the default configuration; later calls on any
        // thread find them ready.
        (void)QSslConfiguration::defaultConfiguration();
    }))
{
    m_loader->setObjectName(QStringLiteral("tls-load"));
    connect(m_loader, &QThread::finished, this, &TlsReadyHttpClient::becomeReady);
}

void TlsReadyHttpClient::loadTls()
{
    // A finished QThread could be started again, so both states are checked and repeated calls do
    // nothing.
    if (!m_loader->isRunning() && !m_loader->isFinished())
        m_loader->start(QThread::LowPriority);
}

TlsReadyHttpClient::~TlsReadyHttpClient()
{
    // Qt aborts the process if a QThread is destroyed while it is still running.
    if (m_loader->isRunning())
        m_loader->wait();
    delete m_loader;
}

quint64 TlsReadyHttpClient::send(host::HttpRequest request, QObject *context, host::HttpCallback done)
{
    const quint64 id = m_nextId++;
    if (!m_ready && request.url.startsWith(u"https:", Qt::CaseInsensitive))
        m_waiting.push_back({id, std::move(request), context, std::move(done)});
    else
        forward(id, std::move(request), context, std::move(done));
    return id;
}

void TlsReadyHttpClient::cancel(quint64 id)
{
    if (const auto sent = m_sent.find(id); sent != m_sent.end()) {
        m_next.cancel(sent->second);
        return;
    }
    const auto waiting =
        std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Waiting &w) { return w.id == id; });
    if (waiting == m_waiting.end())
        return;
    // As the client would answer it: asynchronously, and only while the caller is there.
    QTimer::singleShot(0, this, [context = waiting->context, done = std::move(waiting->done)] {
        if (context)
            done(host::HttpFailure{QStringLiteral("Request cancelled"), host::HttpFailure::Reason::Cancelled});
    });
    // Erased last, because the cancelled answer takes its context and callback out of this entry.
    m_waiting.erase(waiting);
}

void TlsReadyHttpClient::becomeReady()
{
    m_ready = true;
    std::vector<Waiting> waiting;
    // Emptying the queue first lets the loop run over a local vector that later calls to send
    // cannot change.
    waiting.swap(m_waiting);
    for (Waiting &request : waiting)
        forward(request.id, std::move(request.request), request.context, std::move(request.done));
}

void TlsReadyHttpClient::forward(quint64 id, host::HttpRequest request, QPointer<QObject> context,
                                 host::HttpCallback done)
{
    // Answered here, and handed on while the caller is there.
    m_sent[id] = 0;
    const quint64 sent =
        m_next.send(std::move(request), this, [this, id, context, done = std::move(done)](host::HttpResult result) {
            m_sent.erase(id);
            if (context)
                done(std::move(result));
        });
    // The entry is looked up again because the callback may have run inside send and erased it;
    // writing through m_sent[id] would bring back an entry that nothing removes.
    if (const auto open = m_sent.find(id); open != m_sent.end())
        open->second = sent;
}

} // namespace veltroa::app
