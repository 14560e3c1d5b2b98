// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace veltroa::views {

struct MarketInstrument
{
    QString symbol; // sent to the service and handed to the quote view exactly as written
    QString label;
};

using MarketGroup = QList<MarketInstrument>;

const MarketGroup &indexGroup();
const MarketGroup &commodityGroup();
const MarketGroup &currencyGroup();
const MarketGroup &treasuryGroup();
const MarketGroup &cryptoGroup();
const MarketGroup &sectorGroup();

// Every symbol of the six groups, in the order the batch request carries them.
const QStringList &marketSymbols();

} // namespace veltroa::views
