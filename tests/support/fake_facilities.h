// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/facilities.h"
#include "host/file_chooser.h"
#include "host/http_client.h"
#include "host/image_loader.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "host/url_opener.h"
#include "support/manual_clock.h"
#include "support/memory_store.h"

#include <QList>
#include <QPointer>

namespace veltroa::test {

// Records every request; the test answers them (or not) in any order.
class FakeHttpClient final : public host::HttpClient
{
public:
    struct Pending
    {
        quint64 id;
        host::HttpRequest request;
        QPointer<QObject> context;
        host::HttpCallback done;
        bool answered = false;
    };

    quint64 send(host::HttpRequest request, QObject *context, host::HttpCallback done) override;
    void cancel(quint64 id) override;

    // Answers request `index` (in the order sent) with a status and body, or a failure.
    void respond(int index, int status, const QByteArray &body);
    void fail(int index, const QString &text);
    // The requests not answered yet whose URL contains `part`.
    QList<int> pendingMatching(const QString &part) const;

    QList<Pending> requests;

private:
    quint64 m_nextId = 1;
};

class FakeNotificationBackend final : public host::NotificationBackend
{
public:
    void queryPermission(QObject *context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject *context, std::function<void(QString)> done) override;
    void show(const QString &title, const QString &body, const QString &actionLabel,
              std::function<void()> activated) override;
    // Chooses the default action of notification `index`, as the desktop would. False when it has none.
    bool activate(int index);

    struct Shown
    {
        QString title;
        QString body;
        QString actionLabel;
        std::function<void()> activated;
    };

    std::optional<bool> grantedAnswer = true;
    QString requestAnswer = QStringLiteral("granted");
    int queries = 0;
    int requests = 0;
    QList<Shown> shown;
};

class FakeUrlOpener final : public host::UrlOpener
{
public:
    void openUrl(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> done) override;
    QList<QUrl> opened;
};

// Records every picture asked for; the test answers them (or not) in any order.
class FakeImageLoader final : public host::ImageLoader
{
public:
    struct Pending
    {
        QUrl url;
        QSize maxSize;
        QPointer<QObject> context;
        host::ImageCallback done;
        bool answered = false;
    };

    void load(const QUrl &url, QSize maxSize, QObject *context, host::ImageCallback done) override;
    void finish(int index, const QImage &image);
    void fail(int index, const QString &text = QStringLiteral("picture not found"));

    QList<Pending> requests;
};

// Answers each choice with the next path queued (none: the user cancelled), after the call returns.
class FakeFileChooser final : public host::FileChooser
{
public:
    void chooseToOpen(const host::FileChoice &choice, QObject *context, Done done) override;
    void chooseToSave(const host::FileChoice &choice, QObject *context, Done done) override;

    QList<std::optional<QString>> answers;
    // What was asked, with "open " or "save " before the title.
    QStringList asked;
    QList<host::FileChoice> choices;

private:
    void answer(QObject *context, Done done);
};

// A complete set of facilities for headless tests.
struct FakeFacilities
{
    FakeUrlOpener opener;
    FakeHttpClient http;
    FakeNotificationBackend notificationBackend;
    host::NotificationService notifications{notificationBackend};
    MemoryStore store;
    host::MemorySecretStore secrets;
    ManualClock clock;
    FakeImageLoader images;
    FakeFileChooser files;
    host::Facilities facilities{opener, http, notifications, store, secrets, clock, &images, nullptr, &files};

    // ann@example.com, signed in on an earlier run: her token (issued by the default service) and
    // her stored user, as a frame made next finds them.
    void restoreSignedInUser(const QString &token = QStringLiteral("t"));
};

} // namespace veltroa::test
