#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace veltroa::host {

enum class NotificationPermission { Default, Granted, Denied };

QString permissionText(NotificationPermission permission); // "default", "granted", "denied"

// What the desktop can do for notifications. Each answer arrives later on the main thread.
class NotificationBackend
{
public:
    virtual ~NotificationBackend() = default;
    // yes, no, or no answer (nullopt).
    virtual void queryPermission(QObject *context, std::function<void(std::optional<bool>)> done) = 0;
    // "granted", "denied", "prompt" or "prompt-with-rationale".
    virtual void requestPermission(QObject *context, std::function<void(QString)> done) = 0;
    virtual void show(const QString &title, const QString &body) = 0;
};

// The permission state the user interface sees, and the only way to raise a notification.
class NotificationService final : public QObject
{
    Q_OBJECT
public:
    explicit NotificationService(NotificationBackend &backend, QObject *parent = nullptr);

    NotificationPermission permission() const { return m_permission; }

    // Asked once straight after the user interface loads.
    void refreshPermission();
    void isPermissionGranted(QObject *context, std::function<void(std::optional<bool>)> done);
    void requestPermission(QObject *context, std::function<void(QString)> done);
    void notify(const QString &title, const QString &body);

Q_SIGNALS:
    void permissionChanged(veltroa::host::NotificationPermission permission);

private:
    void setPermission(NotificationPermission permission);

    NotificationBackend &m_backend;
    NotificationPermission m_permission = NotificationPermission::Default;
};

// org.freedesktop.Notifications on the session bus: permission is granted when a notification
// server owns that name, refused when none does, unanswered when there is no session bus.
class DBusNotificationBackend final : public QObject, public NotificationBackend
{
    Q_OBJECT
public:
    explicit DBusNotificationBackend(QString appName, QObject *parent = nullptr);

    void queryPermission(QObject *context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject *context, std::function<void(QString)> done) override;
    void show(const QString &title, const QString &body) override;

private:
    QString m_appName;
};

} // namespace veltroa::host
