// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace veltroa::host {

// The system's own service; also the default of the apiBase setting.
inline constexpr char16_t kDefaultServiceOrigin[] = u"https://veltroa.app";
// The local stand-in service, the one plain-HTTP origin the application admits.
inline constexpr char16_t kLocalServiceOrigin[] = u"http://localhost:3000";

struct Identity
{
    QString productName;
    QString identifier;
    QString version;
};

struct WindowConfig
{
    QString label;
    QString title;
    QSize initialSize;
    QSize minimumSize;
    bool resizable = true;
    bool fullScreen = false;
    bool decorations = true;
    bool visible = true;
    bool focused = true;
};

// Fixed at build time; immutable once built.
struct HostConfig
{
    Identity identity;
    WindowConfig window;
    QStringList httpOrigins;
    QStringList openerSchemes;
};

// Builds and checks the configuration. Throws std::runtime_error when it is inconsistent.
HostConfig buildHostConfig();

} // namespace veltroa::host
