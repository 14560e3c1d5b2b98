// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QVariantMap>
#include <QWidget>

namespace veltroa::host {
struct WindowConfig;
}

namespace veltroa::app {

// The one application window; its contents are the frame.
class MainWindow final : public QWidget
{
    Q_OBJECT
public:
    MainWindow(const host::WindowConfig &config, QWidget *content);

    // Restores the window if it was minimised, raises it and asks for the focus. A launcher's
    // "desktop-startup-id" (X11) carries the time of the user's request, which lets a window
    // manager that prevents focus stealing give the focus all the same.
    void bringToFront(const QVariantMap &platformData = {});

protected:
    // Declares a change of theme to the window manager.
    void changeEvent(QEvent *event) override;
};

} // namespace veltroa::app
