// SPDX-License-Identifier: Apache-2.0
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>

namespace veltroa::app {

namespace {

constexpr auto kApplicationInterface = "org.freedesktop.Application";
// The running copy answers at once; this only bounds a hung one.
constexpr int kActivateTimeoutMs = 3000;

QVariantMap launchPlatformData()
{
    QVariantMap data;
    if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    if (const QByteArray id = qgetenv("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(id));
    return data;
}

} // namespace

QString SingleInstance::busName(const QString &profileFolder)
{
    // The folder exists from here on (the store creates it anyway), so its canonical path is the
    // same for every copy however the folder was named to it.
    QDir().mkpath(profileFolder);
    QString path = QFileInfo(profileFolder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(profileFolder).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return u"com.veltroa.app.profile_" + QString::fromLatin1(hash.left(16));
}

QString SingleInstance::objectPath()
{
    return QStringLiteral("/com/veltroa/app");
}

SingleInstance::SingleInstance(const QString &profileFolder, QDBusConnection bus)
    : m_bus(std::move(bus))
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return;
    m_name = busName(profileFolder);
    // The object is in place before the name is ours, so an Activate that comes at once finds it.
    if (!m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = m_bus.interface()->registerService(
        m_name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_role = Role::Primary;
        return;
    }
    m_bus.unregisterObject(objectPath());
    if (!claimed.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(m_name, objectPath(), QString::fromLatin1(kApplicationInterface),
                                                       QStringLiteral("Activate"));
    call << launchPlatformData();
    // Blocks without running an event loop; nothing else happens in this copy yet.
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kActivateTimeoutMs);
    m_role = answer.type() == QDBusMessage::ReplyMessage ? Role::Forwarded : Role::Alone;
}

SingleInstance::~SingleInstance()
{
    if (m_role == Role::Primary) {
        m_bus.unregisterObject(objectPath());
        m_bus.interface()->unregisterService(m_name);
    }
}

void SingleInstance::Activate(const QVariantMap &platformData)
{
    Q_EMIT activated(platformData);
}

} // namespace veltroa::app
