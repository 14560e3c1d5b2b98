// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>

class QWidget;

namespace veltroa::frame {

// The widgets from root down that Tab stops at, in reading order: the order their layouts hold them
// (a grid row by row), then children outside any layout in the order they were added. Hidden or
// disabled widgets under root, and widgets that hand their focus to a proxy, are left out. Qt's own focus
// chain follows the order widgets were made in, so rows added when a later answer arrives would
// otherwise come after everything built before them.
QList<QWidget *> tabStops(QWidget *root);

} // namespace veltroa::frame
