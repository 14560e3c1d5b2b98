// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "catalogue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltroa::devservice {

using Json = nlohmann::ordered_json;

// Unix seconds; the service reads the wall clock, tests may pin it.
using Clock = std::function<std::int64_t()>;

// The simulated market. Daily closes are a random walk (or, for yields, currencies and
// volatility, a mean-reverting walk) fixed by the seed; each day's minutes bridge from the
// open to that day's close; on top of the wall clock every quote request takes one small
// step of its own, so two refreshes a moment apart still differ.
class Market final
{
public:
    Market(std::uint64_t seed, Clock clock);

    // Members of a quote; each call counts as one request for the instrument.
    Json quote(const Instrument &instrument);
    // Points for one of "1d", "5d", "1mo", "6mo", "1y", "5y", "max"; none for another range.
    std::optional<Json> chart(const Instrument &instrument, std::string_view range);
    Json summary(const Instrument &instrument);
    // Ranked matches on symbol and names, at most `limit`.
    Json search(std::string_view query, std::size_t limit);
    // "day_gainers", "day_losers" or "most_actives"; none for another type.
    std::optional<Json> movers(std::string_view type, std::size_t count);

    std::int64_t now() const { return m_clock(); }

private:
    struct Track
    {
        std::int64_t firstDay = 0;
        std::vector<double> logLevels; // log level of each daily close from firstDay, before scaling
        std::int64_t pathDay = -1;
        std::vector<double> path; // minute prices of pathDay, 1441 values
        std::uint64_t ticks = 0;
        double tickWalk = 0; // log offset from the request-driven steps
    };

    struct Snapshot
    {
        std::int64_t time = 0;
        double price = 0;
        double previousClose = 0;
        double open = 0;
        double dayLow = 0;
        double dayHigh = 0;
        double volume = 0;
        double low52 = 0;
        double high52 = 0;
        double average50 = 0;
        double average200 = 0;
        double averageVolume3Month = 0;
        double averageVolume10Day = 0;
    };

    Track &track(const Instrument &instrument);
    double dailyClose(const Instrument &instrument, Track &track, std::int64_t day);
    std::vector<double> minutePath(const Instrument &instrument, Track &track, std::int64_t day);
    const std::vector<double> &todayPath(const Instrument &instrument, Track &track, std::int64_t day);
    double volumeFactor(const Instrument &instrument, std::int64_t day) const;
    Snapshot snapshot(const Instrument &instrument, std::int64_t now, bool advance);
    Json quoteJson(const Instrument &instrument, const Snapshot &s) const;
    Json summaryNumber(const Instrument &instrument, std::string_view member, double value, char style) const;

    std::uint64_t m_seed;
    Clock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string_view, Track> m_tracks;
};

// Days since 1970-01-01 for a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int year, unsigned month, unsigned day);

} // namespace veltroa::devservice
