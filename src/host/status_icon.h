// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

namespace veltroa::host {

// The application's icon in the desktop's status area (a freedesktop StatusNotifierItem, where a
// host for one runs), with a menu that opens the window or quits. Nothing shows until asked.
class StatusIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the desktop shows status icons now.
    virtual bool isAvailable() const = 0;
    virtual bool isShown() const = 0;
    virtual void setShown(bool shown) = 0;

Q_SIGNALS:
    // The icon was activated, or "Open" chosen in its menu.
    void openRequested();
    void quitRequested();
};

} // namespace veltroa::host
