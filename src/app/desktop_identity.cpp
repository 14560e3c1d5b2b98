// SPDX-License-Identifier: Apache-2.0
#include "app/desktop_identity.h"

#include <QGuiApplication>
#include <QIcon>

namespace veltroa::app {

// Sets the application-wide names the desktop sees, and builds the window icon separately so that
// a caller can put it off.
void setDesktopIdentity(QGuiApplication &app)
{
    app.setApplicationName(QStringLiteral("Veltroa"));
    app.setApplicationVersion(QStringLiteral("0.2.0"));
    app.setOrganizationDomain(QStringLiteral("veltroa.app"));
    app.setDesktopFileName(QStringLiteral("com.veltroa.app"));
}

QIcon applicationIcon()
{
    QIcon icon;
    // Size 32 adds :/icons/32.png, declared as 32 by 32 pixels.
    for (const int size : {32, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace veltroa::app
