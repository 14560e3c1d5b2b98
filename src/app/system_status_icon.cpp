// SPDX-License-Identifier: Apache-2.0
#include "app/system_status_icon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace veltroa::app {

// Shows and hides a tray icon that is made when first shown and then kept. The first
// setShown(true) builds the menu and the icon; later calls only change visibility. Menu choices
// and clicks on the icon come out as the openRequested and quitRequested signals.
SystemStatusIcon::SystemStatusIcon(QObject *parent)
    : host::StatusIcon(parent)
{
}

SystemStatusIcon::~SystemStatusIcon() = default;

bool SystemStatusIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SystemStatusIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}

void SystemStatusIcon::setShown(bool shown)
{
    if (!shown) {
        if (m_icon)
            m_icon->hide();
        return;
    }
    if (!m_icon) {
        m_menu = std::make_unique<QMenu>();
        m_menu->addAction(QStringLiteral("Open Veltroa"), this, &StatusIcon::openRequested);
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Quit"), this, &StatusIcon::quitRequested);
        m_icon = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_icon->setToolTip(QStringLiteral("Veltroa \u2014 checking alerts"));
        // The tray icon does not take ownership of its menu, so m_menu keeps it alive; the icon
        // itself is a child of this object.
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT openRequested();
        });
    }
    m_icon->show();
}

} // namespace veltroa::app
