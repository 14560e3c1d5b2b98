// SPDX-License-Identifier: Apache-2.0
#include "host/colour_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace veltroa::host {

namespace {

// Follows the desktop's light or dark setting over D-Bus. The answer to the first read and later
// change signals both pass through colourSchemeFromPortal and then setScheme, which drops repeats.
// The read is asynchronous, so the constructor returns while the scheme is still at its default.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

} // namespace

void ColourSchemeSource::setScheme(ColourScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT changed(scheme);
}

ColourScheme colourSchemeFromPortal(const QVariant &value)
{
    // At most three layers are unwrapped; a value nested deeper is still a variant afterwards.
    QVariant inner = value;
    // Read answers a variant holding the variant; ReadOne and SettingChanged one variant.
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    bool isNumber = false;
    const uint number = inner.toUInt(&isNumber);
    // toUInt would also accept text such as "1", so strings are ruled out by type.
    if (!isNumber || inner.metaType() == QMetaType::fromType<QString>())
        return ColourScheme::NoPreference;
    switch (number) {
    case 1:
        return ColourScheme::Dark;
    case 2:
        return ColourScheme::Light;
    default:
        return ColourScheme::NoPreference;
    }
}

PortalColourScheme::PortalColourScheme(const QDBusConnection &bus, QObject *parent)
    : ColourSchemeSource(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before the first read is sent, so that a change made while the answer is on its
    // way is not missed.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    // Read rather than ReadOne: every portal version has it.
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // Takes effect only once control is back in the event loop, so the call can still be read
        // below.
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A failed read leaves the scheme as it is, including one that a signal has set already.
        if (!reply.isError())
            setScheme(colourSchemeFromPortal(QVariant::fromValue(reply.value())));
    });
}

void PortalColourScheme::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal is sent for other settings too, so group and key must match. The count is tested
    // first, as the indexing relies on it.
    if (arguments.size() == 3 && arguments[0].toString() == kGroup && arguments[1].toString() == kKey)
        setScheme(colourSchemeFromPortal(arguments[2]));
}

} // namespace veltroa::host
