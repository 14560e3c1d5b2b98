// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veltroa::devservice {

enum class InstrumentKind { Index, Treasury, Currency, Future, Crypto, Fund, Stock };

// Trading hours decide only the reported market state; the simulated price keeps moving
// around the clock so that a demonstration at any hour shows live changes.
enum class Session { UnitedStates, Europe, London, Tokyo, HongKong, Futures, Currency, AlwaysOpen };

// Which names a search result carries; the wire allows either or both to be missing.
enum class SearchNames { Both, ShortOnly, LongOnly, None };

// Facts about a company from which every summary figure is derived.
struct Company
{
    double marketCap = 0; // currency units at the base price
    double trailingPE = 0; // 0: loss-making, no P/E
    double profitMargin = 0; // fraction
    double grossMargin = 0; // fraction
    double revenueGrowth = 0; // fraction
    double dividendYield = 0; // fraction; 0: pays none
    double beta = 1;
    double employees = 0;
    int analysts = 0; // 0: no coverage
    double recommendationMean = 0; // with no analysts: the last rating, kept with targets and a tally
    std::string_view sector; // empty: the profile has no sector
    std::string_view industry;
    std::string_view website;
};

struct Instrument
{
    std::string_view symbol;
    std::string_view shortName; // empty: member left out of the quote
    std::string_view longName; // empty: member left out of the quote
    InstrumentKind kind = InstrumentKind::Stock;
    std::string_view exchange;
    std::string_view currency; // empty: member left out of the quote
    Session session = Session::UnitedStates;
    double basePrice = 0; // level around the end of 2026
    int decimals = 2;
    double dailyVolatility = 0.015; // standard deviation of a day's log return
    double annualDrift = 0.07;
    bool meanReverting = false; // yields, currencies, volatility: hover around their level
    int firstYear = 2000; // first year of daily history
    double averageVolume = 0; // shares or contracts a day (crypto: dollars traded); 0: no volume reported
    double circulatingSupply = 0; // crypto: coins in circulation, which make its market cap
    SearchNames searchNames = SearchNames::Both;
    bool hasNews = true;
    Company company; // stocks only
};

std::span<const Instrument> instruments();

// Price units in one unit of the currency that company figures are kept in: 100 for prices quoted
// in pence (GBp, GBX), cents (ZAc) or agorot (ILA), else 1. Prices, moving averages, targets and the
// per-share figures (earnings, dividend) are in the price's unit; market cap, enterprise value,
// revenue and EBITDA are in the major currency.
double priceUnitsPerMajor(const Instrument &instrument);

// Case-insensitive; nullptr for an unknown symbol.
const Instrument *findInstrument(std::string_view symbol);

std::string_view quoteTypeOf(InstrumentKind kind);
std::string_view exchangeDisplayName(std::string_view exchangeCode);

} // namespace veltroa::devservice
