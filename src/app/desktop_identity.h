// SPDX-License-Identifier: Apache-2.0
#pragma once

class QGuiApplication;
class QIcon;

namespace veltroa::app {

// Who the application is to the desktop: its name and version, the desktop entry it belongs to
// (com.veltroa.app.desktop; also the Wayland app id). On X11 the window class is the application
// name, "Veltroa", which the entry names as its StartupWMClass. The icon of its windows is
// applicationIcon(), set apart from this.
void setDesktopIdentity(QGuiApplication &app);

// The drawn icon at 32, 128 and 256 pixels, built into the program.
QIcon applicationIcon();

} // namespace veltroa::app
