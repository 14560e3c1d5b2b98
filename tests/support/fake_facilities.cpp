// SPDX-License-Identifier: Apache-2.0
#include "support/fake_facilities.h"

#include <QTimer>

#include <utility>

namespace veltroa::test {

// Records what the application asks of the network, notifications, browser, file dialogs and image
// loader, and lets the test decide the answers. HTTP and image requests stay pending until the
// test answers them by their index in the list, and the callback then runs inside that call.
// Permission, URL and file answers come from a zero timer instead, so the test must let the event
// loop run before it looks for them.
quint64 FakeHttpClient::send(host::HttpRequest request, QObject *context, host::HttpCallback done)
{
    const quint64 id = m_nextId++;
    requests.append({id, std::move(request), context, std::move(done)});
    return id;
}

void FakeHttpClient::cancel(quint64 id)
{
    // Takes the id from send(), not an index, hence the search. The callback gets its failure
    // before cancel() returns; an unknown or already answered id does nothing.
    for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].id == id && !requests[i].answered)
            fail(i, QStringLiteral("Request cancelled"));
    }
}

void FakeHttpClient::respond(int index, int status, const QByteArray &body)
{
    Pending &pending = requests[index];
    // Set before the callback runs, so a pendingMatching() or cancel() made from inside it no
    // longer sees this request. It is set even when the context is gone and the callback is
    // dropped.
    pending.answered = true;
    if (!pending.context)
        return;
    host::HttpResponse response;
    response.status = status;
    response.statusText = host::standardReasonPhrase(status);
    response.finalUrl = QUrl(pending.request.url);
    response.body = body;
    pending.done(std::move(response));
}

void FakeHttpClient::fail(int index, const QString &text)
{
    Pending &pending = requests[index];
    pending.answered = true;
    if (pending.context)
        pending.done(host::HttpFailure{text});
}

QList<int> FakeHttpClient::pendingMatching(const QString &part) const
{
    // Holds indexes in the order sent, as a snapshot: answering requests while looping over the
    // result does not disturb the loop.
    QList<int> found;
    for (int i = 0; i < requests.size(); ++i) {
        if (!requests[i].answered && requests[i].request.url.contains(part))
            found.append(i);
    }
    return found;
}

void FakeNotificationBackend::queryPermission(QObject *context, std::function<void(std::optional<bool>)> done)
{
    ++queries;
    // The answer is copied now, so changing grantedAnswer later affects only later queries. Qt
    // drops the call if the context dies first.
    QTimer::singleShot(0, context, [answer = grantedAnswer, done = std::move(done)] { done(answer); });
}

void FakeNotificationBackend::requestPermission(QObject *context, std::function<void(QString)> done)
{
    ++requests;
    QTimer::singleShot(0, context, [answer = requestAnswer, done = std::move(done)] { done(answer); });
}

void FakeNotificationBackend::show(const QString &title, const QString &body, const QString &actionLabel,
                                   std::function<void()> activated)
{
    shown.append({title, body, actionLabel, std::move(activated)});
}

bool FakeNotificationBackend::activate(int index)
{
    // Taking the callback out makes each notification work once: a second activate() on the same
    // index returns false.
    std::function<void()> activated = std::exchange(shown[index].activated, {});
    if (!activated)
        return false;
    activated();
    return true;
}

void FakeUrlOpener::openUrl(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> done)
{
    opened.append(url);
    if (done)
        QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
}

void FakeFileChooser::chooseToOpen(const host::FileChoice &choice, QObject *context, Done done)
{
    asked.append(u"open " + choice.title);
    choices.append(choice);
    answer(context, std::move(done));
}

void FakeFileChooser::chooseToSave(const host::FileChoice &choice, QObject *context, Done done)
{
    asked.append(u"save " + choice.title);
    choices.append(choice);
    answer(context, std::move(done));
}

void FakeFileChooser::answer(QObject *context, Done done)
{
    // Open and save questions share one queue. With a single answer queued, the first question
    // gets it and the second gets nullopt.
    const std::optional<QString> path = answers.isEmpty() ? std::nullopt : answers.takeFirst();
    QTimer::singleShot(0, context, [path, done = std::move(done)] { done(path); });
}

void FakeImageLoader::load(const QUrl &url, QSize maxSize, QObject *context, host::ImageCallback done)
{
    requests.append({url, maxSize, context, std::move(done)});
}

void FakeImageLoader::finish(int index, const QImage &image)
{
    Pending &pending = requests[index];
    pending.answered = true;
    // The image is passed on as given; maxSize is only recorded, not applied.
    if (pending.context)
        pending.done(image);
}

void FakeImageLoader::fail(int index, const QString &text)
{
    Pending &pending = requests[index];
    pending.answered = true;
    if (pending.context)
        pending.done(host::ImageFailure{text});
}

void FakeFacilities::restoreSignedInUser(const QString &token)
{
    secrets.store(QStringLiteral("tarvane:token"), {token, QStringLiteral("https://veltroa.app")});
    store.values[QStringLiteral("tarvane:user")] = QStringLiteral(R"({"email":"ann@example.com"})");
}

} // namespace veltroa::test
