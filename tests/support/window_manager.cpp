// SPDX-License-Identifier: Apache-2.0
#include "support/window_manager.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace veltroa::test {

// Hands Qt a close event at the platform level and delivers it synchronously, so the window has
// answered before this returns. The widget needs its native window first, as windowHandle() is
// null until then.
bool closeFromWindowManager(QWidget *window)
{
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window->windowHandle());
}

} // namespace veltroa::test
