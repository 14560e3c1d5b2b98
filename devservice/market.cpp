// SPDX-License-Identifier: Apache-2.0
#include "market.h"

#include "sim_random.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltroa::devservice {

namespace {

// Seconds in a day. Times here are UTC seconds since 1970, and a day is their floored quotient by
// this.
constexpr std::int64_t kDay = 86400;
constexpr int kMinutes = 1440;
// Daily closes are anchored here: a trending instrument closes near its base price on this day.
const std::int64_t kAnchorDay = daysFromCivil(2026, 12, 1);
// Share of its log level a mean-reverting instrument loses each day: without new steps, a
// deviation halves in about 69 days.
constexpr double kReversion = 0.01;
// Share of the distance to its trend line that a trending instrument gives back each day, halving
// a deviation in roughly 230 days.
constexpr double kTrendPull = 0.003;

// Streams of the random coordinates.
enum Stream : std::uint64_t { DailyStep = 1, MinuteStep, OpeningGap, Tick, Volume, Missing, Shape, NullPoint, Draw };

// Rounds towards minus infinity where "/" rounds towards zero, so moments before 1970 fall on the
// right day: floorDiv(-1, 86400) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Halves round away from zero, as std::round does: 1.23456 to 2 decimals is 123.456, then 123,
// then 1.23.
double roundTo(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Whole numbers go out without a fraction, as a JavaScript service would write them.
Json num(double v)
{
    // Below 9e15, which is under 2^53, a whole double converts to an integer exactly. So 150.0 is
    // written as 150 and 150.25 stays as it is; infinities and NaN pass through as doubles.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15)
        return static_cast<std::int64_t>(v);
    return v;
}

// The format must take exactly one double. Output beyond 63 characters is cut, not overrun.
std::string printf1(const char *format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// Rounds to a whole number and puts a comma wherever a multiple of three digits remains: 1234567
// gets one before the 2 (six left) and one before the 5 (three left), giving "1,234,567".
std::string grouped(double v)
{
    const long long n = std::llround(std::fabs(v));
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

// The size is chosen by the absolute value and the sign is kept: -2500000 becomes "-2.50M". Below
// a thousand there is no suffix.
std::string compact(double v)
{
    const double a = std::fabs(v);
    if (a >= 1e12)
        return printf1("%.2fT", v / 1e12);
    if (a >= 1e9)
        return printf1("%.2fB", v / 1e9);
    if (a >= 1e6)
        return printf1("%.2fM", v / 1e6);
    if (a >= 1e3)
        return printf1("%.2fk", v / 1e3);
    return printf1("%.2f", v);
}

// Weekday of a day number: 0 Sunday … 6 Saturday.
int weekday(std::int64_t day)
{
    // Day 0 gives 4, Thursday. The remainder is negative for early days and is moved up by 7: day
    // -5 gives -1, then 6, a Saturday.
    const auto r = static_cast<int>((day + 4) % 7); // 1970-01-01 was a Thursday
    return r < 0 ? r + 7 : r;
}

// All limits are UTC minutes of the day with the end excluded, so minute 870 is 14:30. There is no
// daylight saving here. The weekend test comes before the sessions, so currencies and futures are
// closed on Saturday and Sunday too.
std::string_view marketState(Session session, std::int64_t now)
{
    if (session == Session::AlwaysOpen)
        return "REGULAR";
    const std::int64_t day = floorDiv(now, kDay);
    const int wd = weekday(day);
    const int minute = static_cast<int>((now - day * kDay) / 60);
    if (wd == 0 || wd == 6)
        return "CLOSED";
    auto within = [minute](int from, int to) { return minute >= from && minute < to; };
    switch (session) {
    case Session::UnitedStates:
        if (within(870, 1260))
            return "REGULAR";
        if (within(540, 870))
            return "PRE";
        return within(1260, 1440) ? "POST" : "CLOSED";
    case Session::Europe:
    case Session::London:
        return within(480, 990) ? "REGULAR" : "CLOSED";
    case Session::Tokyo:
        return within(0, 390) ? "REGULAR" : "CLOSED";
    case Session::HongKong:
        return within(90, 480) ? "REGULAR" : "CLOSED";
    case Session::Futures:
        // The reverse of the other cases: futures trade through a weekday except for the hour from
        // 22:00 to 23:00.
        return within(1320, 1380) ? "CLOSED" : "REGULAR";
    case Session::Currency:
    case Session::AlwaysOpen:
        return "REGULAR";
    }
    return "CLOSED";
}

// The regular session in UTC minutes of a weekday, for markets that trade only then.
std::optional<std::pair<int, int>> sessionMinutes(Session session)
{
    // These windows repeat the REGULAR ones in marketState. Change both together, or a chart would
    // hold points from hours the quote calls closed.
    switch (session) {
    case Session::UnitedStates:
        return std::pair{870, 1260};
    case Session::Europe:
    case Session::London:
        return std::pair{480, 990};
    case Session::Tokyo:
        return std::pair{0, 390};
    case Session::HongKong:
        return std::pair{90, 480};
    case Session::Futures:
    case Session::Currency:
    case Session::AlwaysOpen:
        break;
    }
    return std::nullopt;
}

} // namespace

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, so the leap day
// comes last, and grouped into eras of 400 years or 146097 days. For 1970-01-01 the year becomes
// 1969, era 4, yoe 369, doy 306, doe 135080; 584388 + 135080 - 719468 is 0.
std::int64_t daysFromCivil(int year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Market::Market(std::uint64_t seed, Clock clock)
    : m_seed(seed)
    , m_clock(std::move(clock))
{
}

// Creates the state of an instrument on first use. Callers hold m_mutex, as the map and the track
// it returns are shared between requests.
Market::Track &Market::track(const Instrument &instrument)
{
    auto [it, inserted] = m_tracks.try_emplace(instrument.symbol);
    if (inserted)
        it->second.firstDay = daysFromCivil(instrument.firstYear, 1, 2);
    return it->second;
}

// The close of a day, generated on demand and kept. Each step is drawn from a hash of seed, symbol
// and day, not from a running generator, so the series is the same whatever order days and
// instruments are asked for.
double Market::dailyClose(const Instrument &instrument, Track &t, std::int64_t day)
{
    // Days before the history starts take the first day's close, so averages and previous closes
    // need no special case near the beginning.
    day = std::max(day, t.firstDay);
    // The series has to reach the anchor day even when an earlier day is wanted, because the level
    // of a trending instrument is read from there.
    const std::int64_t last = std::max(day, kAnchorDay);
    if (t.logLevels.empty() || t.firstDay + static_cast<std::int64_t>(t.logLevels.size()) <= last) {
        // The walk is generated in log space from the first day; the level is applied below so that
        // extending the series never changes a day already served.
        const std::uint64_t sym = hashText(instrument.symbol);
        const double sigma = instrument.dailyVolatility;
        // Divided by 365 rather than by trading days, because the walk takes a step on every
        // calendar day, weekends included.
        const double drift = instrument.annualDrift / 365.0;
        std::vector<double> &logs = t.logLevels;
        double y = logs.empty() ? 0.0 : logs.back();
        // Continues after the last stored level and adds 30 days beyond the one needed, so the
        // series is not extended again each day.
        for (std::int64_t d = t.firstDay + static_cast<std::int64_t>(logs.size()); d <= last + 30; ++d) {
            const double e = normalOf(hashOf(m_seed, sym, DailyStep, static_cast<std::uint64_t>(d)));
            if (d == t.firstDay)
                y = 0;
            else if (instrument.meanReverting)
                y = (1 - kReversion) * y + sigma * e;
            else // a walk held loosely to its trend line, so that decades of history stay plausible
                y = y + drift + sigma * e - kTrendPull * (y - drift * static_cast<double>(d - t.firstDay));
            logs.push_back(y);
        }
    }
    const double y = t.logLevels[static_cast<std::size_t>(day - t.firstDay)];
    // A mean-reverting level hovers around 0, so its price hovers around basePrice without an
    // anchor.
    if (instrument.meanReverting)
        return instrument.basePrice * std::exp(y);
    const double anchor = t.logLevels[static_cast<std::size_t>(kAnchorDay - t.firstDay)];
    // On the anchor day the exponent is 0 and the close is exactly basePrice. A log level 0.1
    // lower on another day gives about 90.5 % of it.
    return instrument.basePrice * std::exp(y - anchor);
}

// Prices for each minute of one day, running from the open to the close that dailyClose gives for
// it. The day's close is thus fixed in advance, and intraday charts meet the daily series. Every
// draw is hashed, so a day can be rebuilt later with the same values.
std::vector<double> Market::minutePath(const Instrument &instrument, Track &t, std::int64_t day)
{
    const std::uint64_t sym = hashText(instrument.symbol);
    const double sigma = instrument.dailyVolatility;
    const double previous = dailyClose(instrument, t, day - 1);
    const double close = dailyClose(instrument, t, day);
    const auto d = static_cast<std::uint64_t>(day);
    // The gap overnight is a quarter of a normal day's move, up or down from the previous close.
    const double open = previous * std::exp(0.25 * sigma * normalOf(hashOf(m_seed, sym, OpeningGap, d)));

    // One entry more than there are minutes, so that snapshot can interpolate from minute 1439
    // towards the end of the day.
    std::vector<double> walk(kMinutes + 1, 0.0);
    // 1440 steps of this size add up to a variance of 1, which lets the walk be scaled by the
    // daily volatility below.
    const double step = 1.0 / std::sqrt(static_cast<double>(kMinutes));
    for (int m = 1; m <= kMinutes; ++m)
        walk[m] =
            walk[m - 1] + step * normalOf(hashOf(m_seed, sym, MinuteStep ^ (d << 8), static_cast<std::uint64_t>(m)));

    std::vector<double> path(kMinutes + 1);
    const double lo = std::log(open);
    const double lc = std::log(close);
    for (int m = 0; m <= kMinutes; ++m) {
        const double f = static_cast<double>(m) / kMinutes;
        // Taking off the walk's end value in proportion to the time passed makes it 0 at both
        // ends: path[0] is the open and path[1440] the close, with the noise only in between.
        const double bridge = walk[m] - f * walk[kMinutes];
        path[m] = std::exp(lo + f * (lc - lo) + 0.8 * sigma * bridge);
    }
    return path;
}

// Keeps a single day per instrument, enough for repeated quotes. The reference refers to the
// track's own storage and its contents change when another day is asked for, so callers pass only
// the current day.
const std::vector<double> &Market::todayPath(const Instrument &instrument, Track &t, std::int64_t day)
{
    if (t.pathDay != day) {
        t.path = minutePath(instrument, t, day);
        t.pathDay = day;
    }
    return t.path;
}

// A factor around 1 that varies by day: one standard deviation up multiplies the volume by about
// 1.35, one down by about 0.74. It depends only on seed, symbol and day.
double Market::volumeFactor(const Instrument &instrument, std::int64_t day) const
{
    return std::exp(0.3
                    * normalOf(hashOf(m_seed, hashText(instrument.symbol), Volume, static_cast<std::uint64_t>(day))));
}

// Gathers the figures that quoteJson, chart and summary share, for one moment. Needs m_mutex held.
// Only quote passes `advance`, so asking for charts, summaries or movers leaves the price where it
// is.
Market::Snapshot Market::snapshot(const Instrument &instrument, std::int64_t now, bool advance)
{
    Track &t = track(instrument);
    const std::int64_t day = floorDiv(now, kDay);
    const std::int64_t second = now - day * kDay;
    // Stays valid through the dailyClose calls below, which extend the log levels but not the
    // path.
    const std::vector<double> &path = todayPath(instrument, t, day);
    const int minute = static_cast<int>(second / 60);
    const double frac = static_cast<double>(second % 60) / 60.0;

    if (advance) {
        ++t.ticks;
        const double e = normalOf(hashOf(m_seed, hashText(instrument.symbol), Tick, t.ticks));
        // Small noise on top of the path, so that repeated quotes move even within one second. The
        // factor 0.9 pulls it back towards 0; its spread settles at about 0.09 of the daily
        // volatility instead of growing with the number of quotes.
        t.tickWalk = 0.9 * t.tickWalk + 0.04 * instrument.dailyVolatility * e;
    }

    Snapshot s;
    s.time = now;
    // Interpolates between two minutes in log space. At second 90 the minute is 1 and the fraction
    // 0.5, giving the geometric mean of path[1] and path[2], then shifted by the noise.
    s.price = std::exp((1 - frac) * std::log(path[minute]) + frac * std::log(path[minute + 1]) + t.tickWalk);
    s.open = path[0];
    s.previousClose = dailyClose(instrument, t, day - 1);
    // Looks only at minutes already begun, so the rest of the day is not given away. The price is
    // included because the noise can take it outside the path.
    s.dayLow = std::min(s.price, *std::min_element(path.begin(), path.begin() + minute + 1));
    s.dayHigh = std::max(s.price, *std::max_element(path.begin(), path.begin() + minute + 1));
    // Grows evenly through the UTC day: half of the day's total at 12:00, whatever the session.
    s.volume =
        std::round(instrument.averageVolume * volumeFactor(instrument, day) * static_cast<double>(second) / kDay);

    // Starts from today's range and adds the closes of up to 365 earlier days, so the year's range
    // always encloses the day's.
    s.low52 = s.dayLow;
    s.high52 = s.dayHigh;
    for (std::int64_t d = std::max(day - 365, t.firstDay); d < day; ++d) {
        const double c = dailyClose(instrument, t, d);
        s.low52 = std::min(s.low52, c);
        s.high52 = std::max(s.high52, c);
    }
    // Closes of the days before today; today's, which would reveal where the path is heading, is
    // left out.
    auto average = [&](int days) {
        double sum = 0;
        for (int i = 1; i <= days; ++i)
            sum += dailyClose(instrument, t, day - i);
        return sum / days;
    };
    s.average50 = average(50);
    s.average200 = average(200);
    auto averageVolume = [&](int days) {
        double sum = 0;
        for (int i = 1; i <= days; ++i)
            sum += volumeFactor(instrument, day - i);
        return std::round(instrument.averageVolume * sum / days);
    };
    s.averageVolume3Month = averageVolume(63);
    s.averageVolume10Day = averageVolume(10);
    return s;
}

Json Market::quoteJson(const Instrument &instrument, const Snapshot &s) const
{
    const int dp = instrument.decimals;
    // Rounded before the change is computed, so that the three numbers agree for a client that
    // subtracts them: 101.25 against 100 gives 1.25 and 1.25 %.
    const double price = roundTo(s.price, dp);
    const double previous = roundTo(s.previousClose, dp);
    Json q = Json::object();
    q["symbol"] = instrument.symbol;
    if (!instrument.shortName.empty())
        q["shortName"] = instrument.shortName;
    if (!instrument.longName.empty())
        q["longName"] = instrument.longName;
    q["quoteType"] = quoteTypeOf(instrument.kind);
    if (!instrument.currency.empty())
        q["currency"] = instrument.currency;
    q["exchange"] = instrument.exchange;
    q["fullExchangeName"] = exchangeDisplayName(instrument.exchange);
    q["marketState"] = marketState(instrument.session, s.time);
    q["regularMarketTime"] = s.time;
    q["regularMarketPrice"] = num(price);
    // Two more decimals than the price are enough to remove the binary residue of the subtraction.
    q["regularMarketChange"] = num(roundTo(price - previous, dp + 2));
    q["regularMarketChangePercent"] = num(roundTo((price - previous) / previous * 100.0, 4));
    q["regularMarketOpen"] = num(roundTo(s.open, dp));
    q["regularMarketPreviousClose"] = num(previous);
    q["regularMarketDayLow"] = num(roundTo(s.dayLow, dp));
    q["regularMarketDayHigh"] = num(roundTo(s.dayHigh, dp));
    // Instruments with no volume, such as those where it has no meaning, lack these members
    // instead of showing 0.
    if (instrument.averageVolume > 0) {
        q["regularMarketVolume"] = num(s.volume);
        q["averageDailyVolume3Month"] = num(s.averageVolume3Month);
    }
    q["fiftyTwoWeekLow"] = num(roundTo(s.low52, dp));
    q["fiftyTwoWeekHigh"] = num(roundTo(s.high52, dp));

    const Company &c = instrument.company;
    if (instrument.kind == InstrumentKind::Stock) {
        const double unit = priceUnitsPerMajor(instrument);
        // The configured market cap belongs to basePrice, so the share count follows from the two.
        // With a cap of 1 billion, a base of 500 and 100 price units to the major one, that is 200
        // million shares; at a price of 550 the cap becomes 1.1 billion.
        const double shares = c.marketCap / (instrument.basePrice / unit);
        q["marketCap"] = num(std::round(shares * s.price / unit));
        // Earnings are held fixed and the ratio follows the price: base 200 at a ratio of 25 means
        // 8 per share, and a price of 210 shows 26.25. Without a positive trailingPE both ratios
        // are left out.
        const double eps = c.trailingPE > 0 ? instrument.basePrice / c.trailingPE : 0;
        if (eps > 0) {
            q["trailingPE"] = num(roundTo(s.price / eps, 2));
            if (instrument.symbol == "TSLA")
                q["forwardPE"] = nullptr; // the wire may carry null as well as leave a member out
            else
                q["forwardPE"] = num(roundTo(s.price / (eps * (1 + std::max(-0.5, c.revenueGrowth))), 2));
        }
        // The payout is fixed too, so the yield falls as the price rises: 2 % at a base of 200
        // shows as 0.019 at 210.
        if (c.dividendYield > 0)
            q["dividendYield"] = num(roundTo(c.dividendYield * instrument.basePrice / s.price, 4));
    } else if (instrument.kind == InstrumentKind::Crypto) {
        q["marketCap"] = num(std::round(s.price * instrument.circulatingSupply));
    } else if (instrument.kind == InstrumentKind::Fund) {
        q["dividendYield"] = c.dividendYield;
    }
    return q;
}

// The one call that moves the price: each quote advances the instrument's tick noise by a step.
Json Market::quote(const Instrument &instrument)
{
    const std::int64_t now = m_clock();
    std::lock_guard lock(m_mutex);
    return quoteJson(instrument, snapshot(instrument, now, true));
}

// The points of a range in time order, ending with one at the current moment that carries the
// snapshot's price. An unknown range gives nullopt. Holds the lock throughout, as it works on the
// shared track.
std::optional<Json> Market::chart(const Instrument &instrument, std::string_view range)
{
    enum class Spacing { Minutes, Daily };
    struct RangeSpec
    {
        std::string_view token;
        Spacing spacing;
        int days; // days back, today included (daily: 0 means the whole history)
        int minutesApart; // intraday only
    };
    static constexpr RangeSpec specs[] = {
        {"1d", Spacing::Minutes, 1, 1},  {"5d", Spacing::Minutes, 5, 15}, {"1mo", Spacing::Minutes, 30, 60},
        {"6mo", Spacing::Daily, 183, 0}, {"1y", Spacing::Daily, 366, 0},  {"5y", Spacing::Daily, 1827, 0},
        {"max", Spacing::Daily, 0, 0},
    };
    const auto spec =
        std::find_if(std::begin(specs), std::end(specs), [&](const RangeSpec &s) { return s.token == range; });
    if (spec == std::end(specs))
        return std::nullopt;

    const std::int64_t now = m_clock();
    const std::int64_t today = floorDiv(now, kDay);
    const std::uint64_t sym = hashText(instrument.symbol);
    const int dp = instrument.decimals;

    std::lock_guard lock(m_mutex);
    Track &t = track(instrument);
    // Taken without advancing, so the last point matches the noise of the latest quote.
    const Snapshot current = snapshot(instrument, now, false);
    Json points = Json::array();
    auto add = [&](std::int64_t time, double close, double nullChance) {
        Json p = Json::object();
        p["t"] = time;
        // Drawn from the point's time, so the same point is missing on every request instead of
        // flickering.
        if (unitOf(hashOf(m_seed, sym, NullPoint, static_cast<std::uint64_t>(time))) < nullChance)
            p["c"] = nullptr; // an occasional gap, as the upstream source has them
        else
            p["c"] = num(roundTo(close, dp));
        points.push_back(std::move(p));
    };

    // Stocks and indices trade only in their session: their day charts hold the points of the last
    // sessions that have begun, as a real service sends them; the rest trade round the clock.
    const auto session = sessionMinutes(instrument.session);
    // The limit of 5 days leaves out "1mo", which runs round the clock and through weekends for
    // stocks as well.
    const bool sessionsOnly = session && spec->days <= 5
        && (instrument.kind == InstrumentKind::Stock || instrument.kind == InstrumentKind::Index);
    if (spec->spacing == Spacing::Minutes && sessionsOnly) {
        std::vector<std::int64_t> days;
        // Walks back from today until enough sessions are found. Weekends do not count, and today
        // counts only once its session has begun: on a Monday at 10:00 UTC the "1d" chart of a
        // United States stock shows Friday.
        for (std::int64_t d = today; static_cast<int>(days.size()) < spec->days && d > t.firstDay; --d) {
            const int wd = weekday(d);
            if (wd != 0 && wd != 6 && d * kDay + session->first * 60 <= now)
                days.push_back(d);
        }
        // Collected newest first, sent oldest first.
        std::reverse(days.begin(), days.end());
        for (const std::int64_t d : days) {
            const std::vector<double> path = d == today ? todayPath(instrument, t, d) : minutePath(instrument, t, d);
            for (int m = session->first; m < session->second; m += spec->minutesApart) {
                const std::int64_t time = d * kDay + m * 60;
                // Points lie strictly before now, so the closing point added at the end is later
                // than all of them. A full session of 870 to 1260 has 390 points at one minute
                // apart, or 26 at fifteen.
                if (time >= now)
                    break;
                add(time, path[m], 0.004);
            }
        }
    } else if (spec->spacing == Spacing::Minutes) {
        // Starts a day after the history does, because a day's path needs the close before it.
        // Today is one of the days counted: 30 days at an hour apart are at most 720 points.
        const std::int64_t firstDay = std::max(today - spec->days + 1, t.firstDay + 1);
        for (std::int64_t d = firstDay; d <= today; ++d) {
            const std::vector<double> path = d == today ? todayPath(instrument, t, d) : minutePath(instrument, t, d);
            for (int m = 0; m < kMinutes; m += spec->minutesApart) {
                const std::int64_t time = d * kDay + m * 60;
                if (time >= now)
                    break;
                add(time, path[m], 0.004);
            }
        }
    } else {
        const std::int64_t firstDay = spec->days == 0 ? t.firstDay : std::max(today - spec->days + 1, t.firstDay);
        // One point per finished day, stamped 20:00 UTC (72000 seconds). Today is left to the
        // closing point, whose price is current.
        for (std::int64_t d = firstDay; d < today; ++d)
            add(d * kDay + 72000, dailyClose(instrument, t, d), 0.001);
    }
    Json last = Json::object();
    last["t"] = now;
    last["c"] = num(roundTo(current.price, dp));
    points.push_back(std::move(last));

    Json answer = Json::object();
    answer["symbol"] = instrument.symbol;
    answer["range"] = range;
    answer["points"] = std::move(points);
    return answer;
}

// Writes a number in one of two forms, so that clients have to cope with both: about 35 % as a
// bare number, the others as an object with `raw` and a formatted text. The choice hangs on symbol
// and member name, so it is the same on every request.
Json Market::summaryNumber(const Instrument &instrument, std::string_view member, double value, char style) const
{
    const double u = unitOf(hashOf(m_seed, hashText(instrument.symbol), Shape, hashText(member)));
    if (u < 0.35)
        return num(value);
    std::string fmt;
    switch (style) {
    case '%':
        // Only the text is in percent: 0.253 is shown as "25.30%" while `raw` stays 0.253.
        fmt = printf1("%.2f%%", value * 100);
        break;
    case 'B':
        fmt = compact(value);
        break;
    case 'n':
    case 'i':
        fmt = grouped(value);
        break;
    // Serves 'p' and 'r', which callers use for prices and ratios.
    default:
        fmt = printf1("%.2f", value);
        break;
    }
    Json o = Json::object();
    o["raw"] = num(value);
    o["fmt"] = fmt;
    if (style == 'B' || style == 'n')
        o["longFmt"] = grouped(value);
    return o;
}

// Builds the company modules from a few configured figures, deriving the others so that they stay
// consistent with each other. Only kinds other than currency get an answer; stocks get all
// modules, the rest little more than summaryDetail.
Json Market::summary(const Instrument &instrument)
{
    const std::int64_t now = m_clock();
    std::lock_guard lock(m_mutex);
    const Snapshot s = snapshot(instrument, now, false);
    const std::uint64_t sym = hashText(instrument.symbol);
    const Company &c = instrument.company;
    // Each draw has its own label, so adding or removing one does not change the others. The
    // values are fixed per instrument and seed.
    auto draw = [&](std::string_view what) { return unitOf(hashOf(m_seed, sym, Draw, hashText(what))); };
    // Put a number, or now and then leave it out, or send an object without `raw` that reads as missing.
    auto put = [&](Json &module, std::string_view member, double value, char style, bool always = false) {
        // Takes care of divisions by zero further down: a ratio that came out infinite or NaN is
        // simply left out.
        if (!std::isfinite(value))
            return;
        // Drawn from the member name without the module. A member sent in two modules, such as
        // beta, is therefore missing from both or from neither, and has the same form in both.
        const double u = unitOf(hashOf(m_seed, sym, Missing, hashText(member)));
        if (!always && u < 0.04)
            return;
        // Draws below 0.04 have already returned, so this catches 2 % of members.
        if (!always && u < 0.06) {
            module[std::string(member)] = Json{{"fmt", "N/A"}};
            return;
        }
        module[std::string(member)] = summaryNumber(instrument, member, value, style);
    };

    Json detail = Json::object();
    put(detail, "fiftyDayAverage", roundTo(s.average50, instrument.decimals), 'p');
    put(detail, "twoHundredDayAverage", roundTo(s.average200, instrument.decimals), 'p');
    if (instrument.averageVolume > 0) {
        put(detail, "averageVolume", s.averageVolume3Month, 'n');
        put(detail, "averageVolume10days", s.averageVolume10Day, 'n');
    }

    // Currency pairs have no summary at all: the answer's member is null.
    if (instrument.kind == InstrumentKind::Currency)
        return nullptr;

    Json answer = Json::object();
    if (instrument.kind != InstrumentKind::Stock) {
        if (instrument.kind == InstrumentKind::Fund) {
            put(detail, "dividendYield", c.dividendYield, '%');
            put(detail, "beta", c.beta, 'r');
            Json stats = Json::object();
            put(stats, "beta", c.beta, 'r');
            answer["defaultKeyStatistics"] = std::move(stats);
        }
        answer["summaryDetail"] = std::move(detail);
        return answer;
    }

    // Company figures in the major currency; per-share ones in the price's unit (pence for GBp).
    const double unit = priceUnitsPerMajor(instrument);
    // As in quoteJson, shares follow from the cap at basePrice. Only marketCap then moves with the
    // current price.
    const double shares = c.marketCap / (instrument.basePrice / unit);
    const double marketCap = shares * s.price / unit;
    // Without a price-earnings ratio, income is derived so that revenue comes out at a sixth of
    // the market cap; a negative margin makes it a loss. A cap of 300 billion at a ratio of 30
    // gives 10 billion, and a margin of 0.25 then gives revenue of 40 billion.
    const double netIncome = c.trailingPE > 0 ? c.marketCap / c.trailingPE : c.marketCap * c.profitMargin / 6;
    const double revenue = std::fabs(netIncome / (c.profitMargin != 0 ? c.profitMargin : 0.05));
    // Back in the price's unit. For a positive trailingPE this reduces to basePrice / trailingPE,
    // the same earnings quoteJson uses.
    const double eps = netIncome / shares * unit;
    // Growth is held to -50 % to +100 %, and the added 5 % also lifts a loss towards zero.
    // Earnings of 8 with growth of 0.1 give 8.8 + 0.4 = 9.2. Positive earnings keep at least 55 %
    // of their value, so dividing by this below is sound.
    const double forwardEps = eps * (1 + std::clamp(c.revenueGrowth, -0.5, 1.0)) + std::fabs(eps) * 0.05;
    const double operatingMargin = c.profitMargin + 0.04 + 0.06 * draw("op");
    const double ebitda = revenue * (operatingMargin + 0.05);
    const double enterpriseValue = marketCap * (1.02 + 0.15 * draw("ev"));
    // Held where price to book stays within what listed companies show (at most about 60).
    const double equityCap = c.trailingPE > 0 ? std::min(0.6, 60 / c.trailingPE) : 0.6;
    const double returnOnEquity = std::clamp(c.profitMargin * (1.2 + 2.5 * draw("roe")), -0.6, equityCap);
    const double book = netIncome / (returnOnEquity != 0 ? returnOnEquity : 0.1);

    // A company that analysts followed once (it has a mean rating) but whose count now reads 0 still
    // carries the last targets and tally: the client must show no coverage all the same.
    const bool rated = c.analysts > 0 || c.recommendationMean > 0;
    const int tallied = c.analysts > 0 ? c.analysts : 12;
    Json financial = Json::object();
    if (rated) {
        // Based on the 50-day average, not the current price, so targets hold still during the
        // day. The factors below, 1.18 to 1.38 and 0.62 to 0.82, keep low, mean and high in order.
        const double target = s.average50 * (1.04 + 0.22 * draw("target"));
        put(financial, "targetMeanPrice", roundTo(target, 2), 'p', true);
        put(financial, "targetHighPrice", roundTo(target * (1.18 + 0.2 * draw("high")), 2), 'p', true);
        put(financial, "targetLowPrice", roundTo(target * (0.62 + 0.2 * draw("low")), 2), 'p', true);
        put(financial, "recommendationMean", c.recommendationMean, 'r', true);
    }
    put(financial, "numberOfAnalystOpinions", c.analysts, 'i', true);
    put(financial, "totalRevenue", std::round(revenue), 'B');
    put(financial, "ebitda", std::round(ebitda), 'B');
    if (c.grossMargin != 0)
        put(financial, "grossMargins", c.grossMargin, '%');
    put(financial, "operatingMargins", roundTo(operatingMargin, 4), '%');
    if (instrument.symbol != "JPM") // leaves the key statistics to supply the profit margin
        put(financial, "profitMargins", c.profitMargin, '%');
    put(financial, "returnOnAssets", roundTo(returnOnEquity * (0.2 + 0.3 * draw("roa")), 4), '%');
    put(financial, "returnOnEquity", roundTo(returnOnEquity, 4), '%');
    put(financial, "revenueGrowth", c.revenueGrowth, '%');
    put(financial, "earningsGrowth", roundTo(c.revenueGrowth * (0.5 + 2 * draw("eg")) - 0.05, 3), '%');

    Json profile = Json::object();
    if (!c.sector.empty()) // a profile may lack its sector
        profile["sector"] = c.sector;
    profile["industry"] = c.industry;
    put(profile, "fullTimeEmployees", c.employees, 'n', true);
    profile["website"] = c.website;
    profile["longBusinessSummary"] = std::string(instrument.longName) + " operates in the " + std::string(c.industry)
        + " industry" + (c.sector.empty() ? std::string() : " within the " + std::string(c.sector) + " sector")
        + ". The company designs, builds and sells products and services to consumers, "
          "businesses and governments worldwide, and reports its results in "
        + std::string(instrument.currency.empty() ? "USD" : instrument.currency)
        + ". It sells through direct channels, partners and online marketplaces, and invests steadily in research and "
          "development. Its shares trade on "
        + std::string(exchangeDisplayName(instrument.exchange))
        + ". This profile, like every figure here, is simulated by the local stand-in service.";

    put(detail, "marketCap", std::round(marketCap), 'B');
    if (eps > 0) {
        put(detail, "trailingPE", roundTo(s.price / eps, 2), 'r');
        put(detail, "forwardPE", roundTo(s.price / forwardEps, 2), 'r');
    }
    put(detail, "priceToSalesTrailing12Months", roundTo(marketCap / revenue, 2), 'r');
    if (c.dividendYield > 0) {
        // The rate is fixed by the base price and the yield follows the current one. A yield of
        // 0.02 on a base of 200 is a rate of 4; with earnings of 8 the payout ratio is 0.5.
        const double rate = roundTo(c.dividendYield * instrument.basePrice, 2);
        put(detail, "dividendYield", roundTo(rate / s.price, 4), '%');
        put(detail, "dividendRate", rate, 'p');
        put(detail, "payoutRatio", eps > 0 ? roundTo(rate / eps, 4) : 0.0, '%');
        // In percent, unlike dividendYield, which is a fraction: 2 % appears here as about 2 and
        // there as about 0.02.
        put(detail, "fiveYearAvgDividendYield", roundTo(c.dividendYield * 100 * (0.8 + 0.4 * draw("5y")), 2), 'r');
        // Seconds for some instruments, milliseconds for others: the wire carries both.
        const std::int64_t exDay = floorDiv(now, kDay) - 10 - static_cast<std::int64_t>(80 * draw("exdiv"));
        const bool millis = (sym & 1) != 0;
        const double exDate = static_cast<double>(exDay * kDay) * (millis ? 1000.0 : 1.0);
        detail["exDividendDate"] =
            draw("exshape") < 0.5 ? num(exDate) : Json{{"raw", num(exDate)}, {"fmt", "simulated"}};
    }
    put(detail, "beta", c.beta, 'r');

    Json stats = Json::object();
    put(stats, "enterpriseValue", std::round(enterpriseValue), 'B');
    // The 8 keeps slow growth from producing huge ratios: a price-earnings ratio of 25 with growth
    // of 0.12 gives 25 / 20 = 1.25.
    if (eps > 0 && c.revenueGrowth > 0)
        put(stats, "pegRatio", roundTo((s.price / eps) / (c.revenueGrowth * 100 + 8), 2), 'r');
    // A loss makes the book value's sign depend on two negatives or a default, so its absolute
    // value is used and the ratio stays positive.
    put(stats, "priceToBook", roundTo(marketCap / std::fabs(book), 2), 'r');
    put(stats, "enterpriseToRevenue", roundTo(enterpriseValue / revenue, 3), 'r');
    if (ebitda > 0)
        put(stats, "enterpriseToEbitda", roundTo(enterpriseValue / ebitda, 3), 'r');
    put(stats, "profitMargins", c.profitMargin, '%');
    put(stats, "trailingEps", roundTo(eps, 2), 'p');
    put(stats, "forwardEps", roundTo(forwardEps, 2), 'p');
    put(stats, "floatShares", std::round(shares * (0.9 + 0.09 * draw("float"))), 'n');
    put(stats, "sharesOutstanding", std::round(shares), 'n');
    put(stats, "heldPercentInsiders", roundTo(0.001 + 0.08 * draw("insiders"), 5), '%');
    put(stats, "heldPercentInstitutions", roundTo(0.45 + 0.4 * draw("institutions"), 5), '%');
    put(stats, "shortPercentOfFloat", roundTo(0.005 + 0.04 * draw("short"), 4), '%');
    put(stats, "shortRatio", roundTo(0.8 + 4 * draw("ratio"), 2), 'r');
    put(stats, "beta", c.beta, 'r');

    answer["financialData"] = std::move(financial);
    if (instrument.symbol != "9984.T") // one profile left out entirely
        answer["assetProfile"] = std::move(profile);
    answer["summaryDetail"] = std::move(detail);
    answer["defaultKeyStatistics"] = std::move(stats);
    if (rated) {
        // Split the analysts into five tallies around the mean rating.
        Json trend = Json::array();
        if (instrument.symbol != "BRK-B") { // covered, but without a breakdown
            for (int month = 0; month < 4; ++month) {
                std::array<double, 5> weight{};
                double sum = 0;
                for (int k = 0; k < 5; ++k) {
                    const double distance = (k + 1) - c.recommendationMean;
                    // Bell-shaped weights for the ratings 1 (strong buy) to 5 (strong sell),
                    // highest at the one nearest the mean. A mean of 2 gives about 0.40, 1, 0.40,
                    // 0.03 and nearly 0.
                    weight[k] = std::exp(-distance * distance / 1.1);
                    sum += weight[k];
                }
                Json tally = Json::object();
                tally["period"] = month == 0 ? std::string("0m") : "-" + std::to_string(month) + "m";
                static constexpr const char *names[] = {"strongBuy", "buy", "hold", "sell", "strongSell"};
                // Older months have one analyst fewer each, so that the tallies differ.
                int left = tallied - month;
                for (int k = 0; k < 5; ++k) {
                    // Rounded shares need not add up, so the last rating takes what is left. For
                    // 20 analysts and a mean of 2, this month gives 4, 11, 4 and 0, and the
                    // remaining 1 goes to strongSell.
                    const int n = k == 4 ? std::max(0, left)
                                         : std::min(left, static_cast<int>(std::lround(weight[k] / sum * tallied)));
                    tally[names[k]] = n;
                    left -= n;
                }
                trend.push_back(std::move(tally));
            }
        }
        answer["recommendationTrend"] = Json{{"trend", std::move(trend)}};
    }
    return answer;
}

// Needs no lock, since it reads the instrument table and none of the tracks. Matching ignores
// case.
Json Market::search(std::string_view query, std::size_t limit)
{
    const std::string q = lower(query);
    struct Hit
    {
        int rank;
        std::size_t order;
        const Instrument *instrument;
    };
    std::vector<Hit> hits;
    const auto all = instruments();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Instrument &in = all[i];
        const std::string symbol = lower(in.symbol);
        // Joined so that one search covers both names. The separator ends in a space, so the start
        // of the long name is found as the start of a word, like any later word.
        const std::string names = lower(in.shortName) + " | " + lower(in.longName);
        int rank = -1;
        // The first test that fits decides, from best to weakest: whole symbol, start of symbol,
        // start of a word in a name, inside a name, inside the symbol. An empty query passes the
        // second test for every instrument.
        if (symbol == q)
            rank = 0;
        else if (symbol.starts_with(q))
            rank = 1;
        else if (names.starts_with(q) || names.find(" " + q) != std::string::npos)
            rank = 2;
        else if (names.find(q) != std::string::npos)
            rank = 3;
        else if (symbol.find(q) != std::string::npos)
            rank = 4;
        if (rank >= 0)
            hits.push_back({rank, i, &in});
    }
    // Stable, so instruments of equal rank stay in table order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.rank < b.rank; });
    if (hits.size() > limit)
        hits.resize(limit);

    Json results = Json::array();
    for (const Hit &h : hits) {
        const Instrument &in = *h.instrument;
        Json r = Json::object();
        r["symbol"] = in.symbol;
        // Each name stands in for the other when it is empty; searchNames then decides which of
        // the two are sent.
        const std::string_view shortName = in.shortName.empty() ? in.longName : in.shortName;
        const std::string_view longName = in.longName.empty() ? in.shortName : in.longName;
        if (in.searchNames == SearchNames::Both || in.searchNames == SearchNames::ShortOnly)
            r["shortname"] = shortName;
        if (in.searchNames == SearchNames::Both || in.searchNames == SearchNames::LongOnly)
            r["longname"] = longName;
        r["quoteType"] = quoteTypeOf(in.kind);
        r["exchange"] = in.exchange;
        r["exchDisp"] = exchangeDisplayName(in.exchange);
        results.push_back(std::move(r));
    }
    return Json{{"results", std::move(results)}};
}

// Ranks quotes made at one moment. The lock is held across all of them, and none advances its
// price. An unknown type gives nullopt.
std::optional<Json> Market::movers(std::string_view type, std::size_t count)
{
    enum class Order { Gainers, Losers, Actives };
    Order order;
    if (type == "day_gainers")
        order = Order::Gainers;
    else if (type == "day_losers")
        order = Order::Losers;
    else if (type == "most_actives")
        order = Order::Actives;
    else
        return std::nullopt;

    const std::int64_t now = m_clock();
    std::lock_guard lock(m_mutex);
    std::vector<Json> quotes;
    for (const Instrument &in : instruments()) {
        // Movers are a United States list: their prices are shown in dollars.
        if (in.kind == InstrumentKind::Stock && in.session == Session::UnitedStates)
            quotes.push_back(quoteJson(in, snapshot(in, now, false)));
    }
    // Reads the rounded value from the finished quote, so the order agrees with what the client
    // sees. num may have stored it as an integer; get<double> converts either form.
    auto change = [](const Json &q) { return q["regularMarketChangePercent"].get<double>(); };
    // quoteJson writes this member only for a positive averageVolume, so the stocks listed here
    // need one.
    auto volume = [](const Json &q) { return q["regularMarketVolume"].get<double>(); };
    if (order == Order::Gainers) {
        // An unchanged stock belongs to neither gainers nor losers. On a weak day the list can
        // therefore be shorter than `count`, or empty.
        std::erase_if(quotes, [&](const Json &q) { return change(q) <= 0; });
        std::stable_sort(quotes.begin(), quotes.end(),
                         [&](const Json &a, const Json &b) { return change(a) > change(b); });
    } else if (order == Order::Losers) {
        std::erase_if(quotes, [&](const Json &q) { return change(q) >= 0; });
        std::stable_sort(quotes.begin(), quotes.end(),
                         [&](const Json &a, const Json &b) { return change(a) < change(b); });
    } else {
        std::stable_sort(quotes.begin(), quotes.end(),
                         [&](const Json &a, const Json &b) { return volume(a) > volume(b); });
    }
    if (quotes.size() > count)
        quotes.resize(count);
    Json items = Json::array();
    for (Json &q : quotes)
        items.push_back(std::move(q));
    return Json{{"type", type}, {"items", std::move(items)}};
}

} // namespace veltroa::devservice
