// SPDX-License-Identifier: Apache-2.0
#include "app/close_to_status_icon.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/status_icon.h"
#include "state/persisted_state.h"

#include <QCloseEvent>
#include <QWidget>

namespace veltroa::app {

// Watches the main window's events and decides whether a close hides the window or goes through.
// The constructor installs this object as the window's event filter and routes the icon's open
// request and the alert engine's quote request to bringToFront. At a close from the window system,
// eventFilter asks keepsRunning, which loads the settings anew.
CloseToStatusIcon::CloseToStatusIcon(MainWindow &window, host::StatusIcon &icon, host::KeyValueStore &store,
                                     std::function<void()> quit)
    : m_window(window)
    , m_icon(icon)
    , m_store(store)
{
    window.installEventFilter(this);
    const auto open = [this] { m_window.bringToFront(); };
    connect(&icon, &host::StatusIcon::openRequested, this, open);
    connect(&icon, &host::StatusIcon::quitRequested, this, std::move(quit));
    if (auto *appFrame = window.findChild<frame::AppFrame *>())
        connect(&appFrame->alertEngine(), &alerts::AlertEngine::quoteRequested, this, open);
}

CloseToStatusIcon::~CloseToStatusIcon()
{
    m_window.removeEventFilter(this);
}

bool CloseToStatusIcon::keepsRunning() const
{
    // The setting first: with it off (the default) the bus is never asked about a status area.
    return state::loadSettings(m_store).keepsCheckingAlerts() && m_icon.isAvailable();
}

bool CloseToStatusIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window)
        return false;
    if (event->type() == QEvent::Show) {
        m_icon.setShown(false);
    } else if (event->type() == QEvent::Close && event->spontaneous() && keepsRunning()) {
        // Ignoring the event refuses the close, and returning true keeps it from the window's own
        // handler, which would accept it again.
        event->ignore();
        m_window.hide();
        m_icon.setShown(true);
        return true;
    }
    return false;
}

} // namespace veltroa::app
