// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "state/local_lists.h"

#include <QByteArray>
#include <QList>

namespace veltroa::views {

// The alerts as CSV in stored order: symbol, direction, target price, when each was created and
// when it last fired (UTC; empty while armed).
QByteArray alertsCsv(const QList<state::PriceAlert> &alerts);

} // namespace veltroa::views
