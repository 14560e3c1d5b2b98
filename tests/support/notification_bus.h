// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace veltroa::test {

// A private D-Bus session bus with a notification server on it (python3-dbusmock's
// notification daemon template), both child processes of the test. The bus becomes this
// process's session bus, so it is made at most once per process, before anything uses the
// session bus; both processes end with the test program (and with it, should it die).
class NotificationBus
{
public:
    struct Notification
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        // The id the server answered with: servers of this kind count from 1.
        uint id = 0;
    };

    // Starts bus and server on first use; the server offers these capabilities.
    static NotificationBus &instance();

    bool isRunning() const { return m_error.isEmpty(); }
    // Why it does not run.
    QString error() const { return m_error; }

    // What GetCapabilities answers from now on.
    void setCapabilities(const QStringList &capabilities);
    // Every notification received since the server started, oldest first.
    QList<Notification> notifications() const;
    // The server reports that the user chose `actionKey` on notification `id`.
    void invokeAction(uint id, const QString &actionKey);

    ~NotificationBus();
    NotificationBus(const NotificationBus &) = delete;
    NotificationBus &operator=(const NotificationBus &) = delete;

private:
    NotificationBus();
    void stop();

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_server;
    QString m_error;
};

} // namespace veltroa::test
