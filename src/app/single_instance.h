// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace veltroa::app {

// One window per profile. The first copy started for a profile (its store folder, which follows
// XDG_DATA_HOME) owns a session-bus name made from a hash of that folder and serves
// org.freedesktop.Application.Activate on it; a later copy for the same profile calls Activate,
// which brings the first copy's window to the front, and then ends. A copy for another profile
// owns another name and runs beside it. Without a session bus every copy simply runs.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    enum class Role {
        Primary, // owns the name and will be asked to come forward
        Forwarded, // another copy owns it and has been asked to come forward: end this one
        Alone, // no session bus, or the owner did not answer: run without the name
    };

    explicit SingleInstance(const QString &profileFolder, QDBusConnection bus = QDBusConnection::sessionBus());
    ~SingleInstance() override;

    Role role() const { return m_role; }

    // "com.veltroa.app.profile_" and the first 16 hex digits of the SHA-256 of the folder's
    // canonical path.
    static QString busName(const QString &profileFolder);
    static QString objectPath();

public Q_SLOTS:
    // platformData may carry "activation-token" (Wayland) or "desktop-startup-id" (X11).
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);

Q_SIGNALS:
    void activated(const QVariantMap &platformData);

private:
    QDBusConnection m_bus;
    QString m_name;
    Role m_role = Role::Alone;
};

} // namespace veltroa::app
