// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

class QWidget;

namespace veltroa::views {

// Fills a view whose contents do not exist in this build yet with its title and a plain note,
// so nobody mistakes it for a working page.
void buildUnbuiltPage(QWidget *view, const QString &title);

} // namespace veltroa::views
