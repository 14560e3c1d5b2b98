// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

class QWidget;

namespace veltroa::state {
class PriceStore;
class PriceSubscription;
}

namespace veltroa::views {

// Subscribes a view to the prices of symbols. The subscription goes with the view, and adds
// nothing to the polling while the view is hidden or its window minimised.
state::PriceSubscription *subscribePrices(state::PriceStore &prices, QWidget *view, std::chrono::milliseconds period,
                                          const QStringList &symbols = {});

// A time of day as the feed tells it: "14:32", or "Dec 17, 14:32" on another day than nowMs's.
QString clockTime(qint64 ms, qint64 nowMs);

// What the feed's state is, in words: "Live", "Connecting…", "Reconnecting…", "Offline since 14:32".
QString feedStateText(const state::PriceStore &prices, qint64 nowMs);

} // namespace veltroa::views
