// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

class QDBusMessage;

namespace veltroa::host {

// The freedesktop appearance setting "color-scheme", with its numbers.
enum class ColourScheme { NoPreference = 0, Dark = 1, Light = 2 };

// The desktop's colour scheme, known from the start as "no preference" and told when it changes.
class ColourSchemeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    ColourScheme scheme() const { return m_scheme; }

Q_SIGNALS:
    void changed(veltroa::host::ColourScheme scheme);

protected:
    // Tells only a change.
    void setScheme(ColourScheme scheme);

private:
    ColourScheme m_scheme = ColourScheme::NoPreference;
};

// The setting as the desktop's settings portal gives it on the session bus: asked once without
// waiting for the answer, then followed through its SettingChanged signal. Without a portal (or
// without a bus) the scheme stays "no preference".
class PortalColourScheme final : public ColourSchemeSource
{
    Q_OBJECT
public:
    explicit PortalColourScheme(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

private Q_SLOTS:
    // The whole message: a slot taking the arguments as QDBusVariant is refused (silently) until
    // something has registered QtDBus's own types, which at start nothing has.
    void settingChanged(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
};

// A portal value (a number, possibly inside one or two variants, as Read wraps it) as a scheme;
// anything else is no preference.
ColourScheme colourSchemeFromPortal(const QVariant &value);

} // namespace veltroa::host
