// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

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
    // Shows one notification. When `activated` is set and the desktop can, the notification offers
    // a default action named `actionLabel`, and choosing it runs `activated` later, at most once.
    virtual void show(const QString &title, const QString &body, const QString &actionLabel,
                      std::function<void()> activated) = 0;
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
    // As above, with a default action: choosing it runs `activated`, only while `context` exists.
    // Where the desktop offers no actions the notification is shown all the same.
    void notify(const QString &title, const QString &body, const QString &actionLabel, QObject *context,
                std::function<void()> activated);

Q_SIGNALS:
    void permissionChanged(veltroa::host::NotificationPermission permission);

private:
    void setPermission(NotificationPermission permission);

    NotificationBackend &m_backend;
    NotificationPermission m_permission = NotificationPermission::Default;
};

// org.freedesktop.Notifications on the session bus: permission is granted when a notification
// server owns that name, refused when none does, unanswered when there is no session bus.
// A default action is offered only where the server lists the "actions" capability; its
// ActionInvoked signal counts only from the current owner of the server's name and only for a
// notification this backend raised and still remembers.
class DBusNotificationBackend final : public QObject, public NotificationBackend
{
    Q_OBJECT
public:
    explicit DBusNotificationBackend(QString appName, QObject *parent = nullptr);

    void queryPermission(QObject *context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject *context, std::function<void(QString)> done) override;
    void show(const QString &title, const QString &body, const QString &actionLabel,
              std::function<void()> activated) override;

    // How many notifications with an action are still remembered; bounded.
    qsizetype pendingActions() const { return m_actions.size(); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void listenForActions();
    void remember(uint id, std::function<void()> activated);
    std::function<void()> take(uint id);

    QString m_appName;
    bool m_listening = false;
    // Oldest first. A server that never reports closing cannot make this grow without bound.
    QList<std::pair<uint, std::function<void()>>> m_actions;
};

} // namespace veltroa::host
