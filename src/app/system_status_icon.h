// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/status_icon.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace veltroa::app {

// The status icon through Qt's QSystemTrayIcon, which speaks StatusNotifierItem over D-Bus to
// the desktop's status area. Nothing is made, and the bus is not asked, until it is needed.
class SystemStatusIcon final : public host::StatusIcon
{
    Q_OBJECT
public:
    explicit SystemStatusIcon(QObject *parent = nullptr);
    ~SystemStatusIcon() override;

    bool isAvailable() const override;
    bool isShown() const override;
    void setShown(bool shown) override;

private:
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace veltroa::app
