// SPDX-License-Identifier: Apache-2.0
#include "views/markets/market_groups.h"

namespace veltroa::views {

namespace {

// Supplies the fixed catalogue of market instruments as six lists, plus one flat list of all their
// symbols. Each list is a function-local static: it is built on the first call and the same object
// is returned by reference from then on. The flat list is built by calling the six group
// functions, so it depends on no start-up order and picks up an edit to a group by itself.
MarketInstrument instrument(const char16_t *symbol, const char16_t *label)
{
    return {QString::fromUtf16(symbol), QString::fromUtf16(label)};
}

} // namespace

const MarketGroup &indexGroup()
{
    // The order counts beyond this list: the snapshot panel takes the first four entries, here
    // ^GSPC, ^IXIC, ^DJI and ^RUT.
    static const MarketGroup group{
        instrument(u"^GSPC", u"S&P 500"),   instrument(u"^IXIC", u"Nasdaq"),   instrument(u"^DJI", u"Dow Jones"),
        instrument(u"^RUT", u"Russell 2K"), instrument(u"^VIX", u"VIX"),       instrument(u"^FTSE", u"FTSE 100"),
        instrument(u"^N225", u"Nikkei"),    instrument(u"^HSI", u"Hang Seng"),
    };
    return group;
}

const MarketGroup &commodityGroup()
{
    static const MarketGroup group{
        instrument(u"CL=F", u"WTI Crude"), instrument(u"BZ=F", u"Brent"),  instrument(u"NG=F", u"Nat Gas"),
        instrument(u"GC=F", u"Gold"),      instrument(u"SI=F", u"Silver"), instrument(u"HG=F", u"Copper"),
    };
    return group;
}

const MarketGroup &currencyGroup()
{
    static const MarketGroup group{
        instrument(u"DX-Y.NYB", u"DXY"),     instrument(u"EURUSD=X", u"EUR/USD"), instrument(u"USDJPY=X", u"USD/JPY"),
        instrument(u"GBPUSD=X", u"GBP/USD"), instrument(u"USDCAD=X", u"USD/CAD"), instrument(u"AUDUSD=X", u"AUD/USD"),
    };
    return group;
}

const MarketGroup &treasuryGroup()
{
    static const MarketGroup group{
        instrument(u"^IRX", u"13W"),
        instrument(u"^FVX", u"5Y"),
        instrument(u"^TNX", u"10Y"),
        instrument(u"^TYX", u"30Y"),
    };
    return group;
}

const MarketGroup &cryptoGroup()
{
    static const MarketGroup group{
        instrument(u"BTC-USD", u"Bitcoin"),
        instrument(u"ETH-USD", u"Ethereum"),
        instrument(u"SOL-USD", u"Solana"),
        instrument(u"DOGE-USD", u"Doge"),
    };
    return group;
}

const MarketGroup &sectorGroup()
{
    static const MarketGroup group{
        instrument(u"XLK", u"Tech"),         instrument(u"XLF", u"Financials"), instrument(u"XLV", u"Health"),
        instrument(u"XLE", u"Energy"),       instrument(u"XLI", u"Industrial"), instrument(u"XLY", u"Cons. Disc."),
        instrument(u"XLP", u"Cons. Stap."),  instrument(u"XLU", u"Utilities"),  instrument(u"XLB", u"Materials"),
        instrument(u"XLRE", u"Real Estate"), instrument(u"XLC", u"Comm."),
    };
    return group;
}

const QStringList &marketSymbols()
{
    // Runs once and joins the groups in the order listed below: 8 + 6 + 6 + 4 + 4 + 11 = 39
    // symbols, with CL=F at index 8, right after ^HSI. Duplicates are not removed, so a symbol put
    // in two groups would be requested, and counted in the page header, twice.
    static const QStringList symbols = [] {
        QStringList all;
        for (const MarketGroup *group :
             {&indexGroup(), &commodityGroup(), &currencyGroup(), &treasuryGroup(), &cryptoGroup(), &sectorGroup()}) {
            for (const MarketInstrument &item : *group)
                all.append(item.symbol);
        }
        return all;
    }();
    return symbols;
}

} // namespace veltroa::views
