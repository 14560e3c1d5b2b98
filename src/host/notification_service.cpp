// SPDX-License-Identifier: Apache-2.0
#include "host/notification_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace veltroa::host {

namespace {

// Shows desktop notifications over the session bus and keeps the last definite answer on whether
// they are permitted. The service object holds that answer and hands the work to a backend; the
// D-Bus backend derives permission from whether the notification name has an owner. Showing takes
// two round trips when it starts: the server's capabilities are asked for first, and the message
// is then built to suit them. When an action is offered, its callback is remembered under the id
// the server returns, until it is chosen, closed or pushed out by newer ones.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Notifications with an action that are remembered at most; older ones can no longer be chosen.
constexpr qsizetype kRememberedActions = 64;

// Queues fn on the context's event loop, so a caller never sees its callback run inside the call
// that asked for it. Qt drops the queued call if context is destroyed first.
template <typename Fn>
void later(QObject *context, Fn fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

} // namespace

QString permissionText(NotificationPermission permission)
{
    switch (permission) {
    case NotificationPermission::Granted:
        return QStringLiteral("granted");
    case NotificationPermission::Denied:
        return QStringLiteral("denied");
    case NotificationPermission::Default:
        break;
    }
    return QStringLiteral("default");
}

NotificationService::NotificationService(NotificationBackend &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{
}

void NotificationService::refreshPermission()
{
    // The callback is empty because only the side effect is wanted: a definite answer is stored
    // through setPermission().
    isPermissionGranted(this, [](std::optional<bool>) {});
}

void NotificationService::isPermissionGranted(QObject *context, std::function<void(std::optional<bool>)> done)
{
    // A decided permission is answered from memory without asking the backend. The call is queued
    // on this object rather than on the caller's context, so the guard has to be checked when it
    // runs.
    if (m_permission != NotificationPermission::Default) {
        const bool granted = m_permission == NotificationPermission::Granted;
        QPointer<QObject> guard(context);
        later(this, [guard, done = std::move(done), granted] {
            if (guard)
                done(granted);
        });
        return;
    }
    QPointer<QObject> guard(context);
    // An empty answer means the question could not be settled; it leaves the permission at
    // Default, so the next call asks the backend again.
    m_backend.queryPermission(this, [this, guard, done = std::move(done)](std::optional<bool> answer) {
        if (answer)
            setPermission(*answer ? NotificationPermission::Granted : NotificationPermission::Denied);
        if (guard)
            done(answer);
    });
}

void NotificationService::requestPermission(QObject *context, std::function<void(QString)> done)
{
    QPointer<QObject> guard(context);
    m_backend.requestPermission(this, [this, guard, done = std::move(done)](const QString &answer) {
        if (answer == u"granted")
            setPermission(NotificationPermission::Granted);
        else if (answer == u"denied")
            setPermission(NotificationPermission::Denied);
        else
            setPermission(NotificationPermission::Default);
        // The caller receives the backend's own word: "prompt" is stored as Default but still
        // handed on as "prompt".
        if (guard)
            done(answer);
    });
}

void NotificationService::notify(const QString &title, const QString &body)
{
    // The empty callback makes the D-Bus backend leave out the action.
    m_backend.show(title, body, QString(), {});
}

void NotificationService::notify(const QString &title, const QString &body, const QString &actionLabel,
                                 QObject *context, std::function<void()> activated)
{
    QPointer<QObject> guard(context);
    m_backend.show(title, body, actionLabel, [guard, activated = std::move(activated)] {
        if (guard)
            activated();
    });
}

void NotificationService::setPermission(NotificationPermission permission)
{
    if (permission == m_permission)
        return;
    // Stored before the signal, so a slot that asks again already gets the new answer.
    m_permission = permission;
    Q_EMIT permissionChanged(permission);
}

DBusNotificationBackend::DBusNotificationBackend(QString appName, QObject *parent)
    : QObject(parent)
    , m_appName(std::move(appName))
{
}

void DBusNotificationBackend::queryPermission(QObject *context, std::function<void(std::optional<bool>)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        later(context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    // NameHasOwner reports only a current owner and does not start a service, so a server that is
    // not running yields false.
    call << kService;
    // As a child of context the watcher goes away with it, and done is then never called.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        // Deleted later because the watcher is still emitting this signal.
        watcher->deleteLater();
        QDBusPendingReply<bool> reply = *watcher;
        if (reply.isError())
            done(std::nullopt);
        else
            done(reply.value());
    });
}

void DBusNotificationBackend::requestPermission(QObject *context, std::function<void(QString)> done)
{
    // The freedesktop interface has no prompt: a running server is the user's consent.
    queryPermission(context, [done = std::move(done)](std::optional<bool> granted) {
        // No answer becomes "prompt", an owned name "granted", an unowned one "denied".
        if (!granted)
            done(QStringLiteral("prompt"));
        else
            done(*granted ? QStringLiteral("granted") : QStringLiteral("denied"));
    });
}

void DBusNotificationBackend::show(const QString &title, const QString &body, const QString &actionLabel,
                                   std::function<void()> activated)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The body is plain text from the service. A server that reads markup in bodies must get
    // it escaped, one that does not must get it as it is, so ask which kind this one is.
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, body, actionLabel, activated = std::move(activated)]() mutable {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                // A failed query counts as no capabilities: the body goes out unescaped and
                // without an action.
                const QStringList offered = reply.isError() ? QStringList() : reply.value();
                const bool markup = offered.contains(QStringLiteral("body-markup"));
                const bool withAction = activated && offered.contains(QStringLiteral("actions"));
                QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
                // The casts fix the D-Bus types the method expects, unsigned for the first number
                // and signed for the last. 0 replaces no earlier notification, and -1 leaves the
                // display time to the server. Actions travel as pairs of key and label.
                call << m_appName << quint32(0) << QString() << title << (markup ? body.toHtmlEscaped() : body)
                     << (withAction ? QStringList{kDefaultAction, actionLabel} : QStringList()) << QVariantMap()
                     << qint32(-1);
                QDBusConnection session = QDBusConnection::sessionBus();
                if (!withAction) {
                    // Fire and forget: the caller neither waits nor learns whether it was shown.
                    session.asyncCall(call);
                    return;
                }
                // Subscribed before sending, so that a quick click is not missed for want of a
                // listener.
                listenForActions();
                auto *sent = new QDBusPendingCallWatcher(session.asyncCall(call), this);
                connect(sent, &QDBusPendingCallWatcher::finished, this,
                        [this, sent, activated = std::move(activated)]() mutable {
                            sent->deleteLater();
                            const QDBusPendingReply<uint> id = *sent;
                            // The id exists only once the server has replied; if sending failed,
                            // the callback is dropped with this lambda.
                            if (!id.isError())
                                remember(id.value(), std::move(activated));
                        });
            });
}

void DBusNotificationBackend::listenForActions()
{
    // The signals carry the notification's id, so one subscription serves them all.
    if (m_listening)
        return;
    // Naming the service (not a unique name) makes Qt deliver only what its current owner sends.
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_listening = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString)))
        && bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                       SLOT(onNotificationClosed(uint, uint)));
}

void DBusNotificationBackend::remember(uint id, std::function<void()> activated)
{
    // A server may hand out an id again, for instance after a restart, so an older entry under it
    // is dropped first. With 64 remembered, a repeated id goes to 63 and back to 64 and evicts
    // nothing, while a new id makes 65 and the oldest goes.
    take(id);
    m_actions.append({id, std::move(activated)});
    if (m_actions.size() > kRememberedActions)
        m_actions.removeFirst();
}

// Removes the entry as it returns its callback; an unknown id gives an empty function.
std::function<void()> DBusNotificationBackend::take(uint id)
{
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].first == id)
            return m_actions.takeAt(i).second;
    }
    return {};
}

void DBusNotificationBackend::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != kDefaultAction)
        return;
    // Taken out before it runs, so a callback runs at most once and may itself change the list.
    // Ids not remembered here, such as those of other programs' notifications, give an empty
    // function and are ignored.
    if (std::function<void()> activated = take(id))
        activated();
}

void DBusNotificationBackend::onNotificationClosed(uint id, uint)
{
    // The returned callback is discarded unrun, which also frees whatever it captured.
    take(id);
}

} // namespace veltroa::host
