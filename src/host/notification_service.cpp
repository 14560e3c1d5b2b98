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

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

template<typename Fn>
void later(QObject *context, Fn fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

} // namespace

QString permissionText(NotificationPermission permission)
{
    switch (permission) {
    case NotificationPermission::Granted: return QStringLiteral("granted");
    case NotificationPermission::Denied: return QStringLiteral("denied");
    case NotificationPermission::Default: break;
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
    isPermissionGranted(this, [](std::optional<bool>) {});
}

void NotificationService::isPermissionGranted(QObject *context, std::function<void(std::optional<bool>)> done)
{
    if (m_permission != NotificationPermission::Default) {
        const bool granted = m_permission == NotificationPermission::Granted;
        QPointer<QObject> guard(context);
        later(this, [guard, done = std::move(done), granted] { if (guard) done(granted); });
        return;
    }
    QPointer<QObject> guard(context);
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
        if (guard)
            done(answer);
    });
}

void NotificationService::notify(const QString &title, const QString &body)
{
    m_backend.show(title, body);
}

void NotificationService::setPermission(NotificationPermission permission)
{
    if (permission == m_permission)
        return;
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
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    call << kService;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
            [watcher, done = std::move(done)] {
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
        if (!granted)
            done(QStringLiteral("prompt"));
        else
            done(*granted ? QStringLiteral("granted") : QStringLiteral("denied"));
    });
}

void DBusNotificationBackend::show(const QString &title, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The body is plain text from the service. A server that reads markup in bodies must get
    // it escaped, one that does not must get it as it is, so ask which kind this one is.
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        const bool markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        call << m_appName << quint32(0) << QString() << title << (markup ? body.toHtmlEscaped() : body)
             << QStringList() << QVariantMap() << qint32(-1);
        // Fire and forget: the caller neither waits nor learns whether it was shown.
        QDBusConnection::sessionBus().asyncCall(call);
    });
}

} // namespace veltroa::host
