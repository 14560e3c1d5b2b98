// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

#include <functional>

namespace veltroa::host {
class KeyValueStore;
class StatusIcon;
}

namespace veltroa::app {

class MainWindow;

// What closing the window does. While the setting to keep checking alerts is on and the desktop
// shows status icons, the user's closing of the window (from its decorations, as the window
// manager tells it) hides the window and shows the status icon: the application runs
// on, the alert engine with it (the views pause their prices while hidden). The icon opens the
// window again or quits; showing the window in any way takes the icon away. A close the
// application itself asks for (quitting) is never held back. Otherwise closing the window ends
// the application, as it always has. A notification chosen while the window is closed opens it on
// the quote.
class CloseToStatusIcon final : public QObject
{
public:
    CloseToStatusIcon(MainWindow &window, host::StatusIcon &icon, host::KeyValueStore &store,
                      std::function<void()> quit);
    ~CloseToStatusIcon() override;

    // Whether a close now would leave the application running.
    bool keepsRunning() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MainWindow &m_window;
    host::StatusIcon &m_icon;
    host::KeyValueStore &m_store;
};

} // namespace veltroa::app
