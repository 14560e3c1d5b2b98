// SPDX-License-Identifier: Apache-2.0
#pragma once

class QWidget;

namespace veltroa::test {

// Closes the window as the window manager does when the user clicks its close button: a
// spontaneous close event, as a program's own close() never sends. True when the window took it.
bool closeFromWindowManager(QWidget *window);

} // namespace veltroa::test
