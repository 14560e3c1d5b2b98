// SPDX-License-Identifier: Apache-2.0
#include "ui/chart/chart_axes.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace veltroa::ui {

namespace {

// A double, so that it works in std::fmod and in the fractional step lengths; integer arithmetic
// casts it to qint64 first.
constexpr double kDay = 86400;

// One fixed locale for the labels, so month names and separators do not change with the user's
// system settings.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Floored before the cast because a cast cuts toward zero: -0.5 belongs to second -1, the one that
// contains it, not to second 0.
QDateTime utc(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds)) * 1000, Qt::UTC);
}

// Midnight UTC at the start of `date`; 1970-01-05 gives 4 × 86400 = 345600. Dates before 1970 come
// out negative.
qint64 utcSeconds(QDate date)
{
    // Julian day 2440588 is 1970-01-01.
    return (date.toJulianDay() - 2440588) * qint64(kDay);
}

// Seconds steps are plain arithmetic on the time; the other units walk the calendar, since months
// and years vary in length.
enum class Unit { Seconds, Days, Weeks, Months, Years };

struct Step
{
    Unit unit;
    int amount;
    // Used to choose a step for a span, not to place ticks, so an average month or year is good
    // enough here.
    double approxSeconds;
};

// Must stay in ascending order of length: timeTicks takes the first step that fits and falls back
// on the last. Seconds steps must also divide a day evenly, or midnights would be missed and the
// date labels with them.
constexpr std::array kSteps = {
    Step{Unit::Seconds, 60, 60},         Step{Unit::Seconds, 120, 120},        Step{Unit::Seconds, 300, 300},
    Step{Unit::Seconds, 600, 600},       Step{Unit::Seconds, 900, 900},        Step{Unit::Seconds, 1800, 1800},
    Step{Unit::Seconds, 3600, 3600},     Step{Unit::Seconds, 7200, 7200},      Step{Unit::Seconds, 10800, 10800},
    Step{Unit::Seconds, 21600, 21600},   Step{Unit::Seconds, 43200, 43200},    Step{Unit::Days, 1, kDay},
    Step{Unit::Days, 2, 2 * kDay},       Step{Unit::Weeks, 1, 7 * kDay},       Step{Unit::Weeks, 2, 14 * kDay},
    Step{Unit::Months, 1, 30.44 * kDay}, Step{Unit::Months, 2, 61 * kDay},     Step{Unit::Months, 3, 91 * kDay},
    Step{Unit::Months, 6, 182 * kDay},   Step{Unit::Years, 1, 365.25 * kDay},  Step{Unit::Years, 2, 730.5 * kDay},
    Step{Unit::Years, 5, 1826 * kDay},   Step{Unit::Years, 10, 3652 * kDay},   Step{Unit::Years, 20, 7305 * kDay},
    Step{Unit::Years, 50, 18262 * kDay}, Step{Unit::Years, 100, 36525 * kDay},
};

QString dayLabel(QDate date)
{
    if (date.month() == 1 && date.day() == 1)
        return QString::number(date.year());
    return english().toString(date, u"MMM d");
}

} // namespace

// Rounds the ideal spacing up to a round step, then lists the multiples of it in the range. For
// 101 to 111 with maxCount 4 the spacing is 2.5 and the magnitude 1, so the step is 2.5, decimals
// is 1 and the ticks are 102.5, 105, 107.5 and 110. A range that is empty, reversed or not finite
// gives no ticks and a step of 0.
PriceTicks priceTicks(double low, double high, int maxCount)
{
    PriceTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high <= low || maxCount < 1)
        return ticks;
    const double raw = (high - low) / maxCount;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands when the spacing is above 5 magnitudes: 7 goes up to 10.
    double step = 10 * magnitude;
    for (const double nice : {1.0, 2.0, 2.5, 5.0}) {
        if (raw <= nice * magnitude) {
            step = nice * magnitude;
            break;
        }
    }
    ticks.step = step;
    // Digits after the point that a multiple of the step needs.
    for (ticks.decimals = 0; ticks.decimals < 12; ++ticks.decimals) {
        const double scaled = step * std::pow(10.0, ticks.decimals);
        // The tolerance is relative because powers of ten and their products are not exact in
        // binary. A step of 0.05 scales to 0.05, 0.5 and then 5, which gives two decimals.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
            break;
    }
    // Each tick is computed from its own multiple instead of by repeated addition, so rounding
    // errors do not build up along the scale.
    for (double k = std::ceil(low / step); k * step <= high; k += 1) {
        const double value = k * step;
        // std::ceil of a small negative number is negative zero; this turns it into plain zero.
        ticks.values.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

QString priceLabel(double value, int decimals)
{
    // Negative zero is written as zero.
    return english().toString(value == 0 ? 0.0 : value, 'f', decimals);
}

// Picks the finest step that keeps the span within maxCount intervals, then walks that unit. A
// span of 86400 s with maxCount 8 takes 10800 s steps, since 7200 s would need 12. Start and end
// may be equal, but a reversed range gives nothing.
std::vector<TimeTick> timeTicks(double start, double end, int maxCount)
{
    std::vector<TimeTick> ticks;
    if (!std::isfinite(start) || !std::isfinite(end) || end < start || maxCount < 1)
        return ticks;
    const double span = std::max(end - start, 1.0);
    Step step = kSteps.back();
    for (const Step &candidate : kSteps) {
        if (span / candidate.approxSeconds <= maxCount) {
            step = candidate;
            break;
        }
    }

    // The calendar loops below begin at the start of the day, month or year that holds `start`, so
    // their first tick can lie before the range and is dropped here.
    const auto add = [&](double time, QString label, bool major) {
        if (time >= start && time <= end)
            ticks.push_back({time, std::move(label), major});
    };
    const QDate first = utc(start).date();
    const QDate last = utc(end).date();
    switch (step.unit) {
    case Unit::Seconds:
        // Multiples are counted from the epoch, not from `start`, so ticks keep their round times
        // as the view moves.
        for (double t = std::ceil(start / step.amount) * step.amount; t <= end; t += step.amount) {
            const QDateTime at = utc(t);
            if (std::fmod(t, kDay) == 0)
                add(t, dayLabel(at.date()), true);
            else
                add(t, english().toString(at.time(), u"HH:mm"), false);
        }
        break;
    case Unit::Days:
    case Unit::Weeks:
        for (QDate date = first; date <= last; date = date.addDays(1)) {
            // Days are counted from the epoch as well, so a two-day grid does not restart with
            // each month.
            const qint64 day = utcSeconds(date) / qint64(kDay);
            // Weeks start on Mondays; 1970-01-05, day 4, was one.
            const bool on = step.unit == Unit::Weeks ? (day - 4) % (7 * step.amount) == 0 : day % step.amount == 0;
            if (on)
                add(double(utcSeconds(date)), dayLabel(date), date.day() == 1);
        }
        break;
    case Unit::Months:
        for (QDate date(first.year(), first.month(), 1); date <= last; date = date.addMonths(1)) {
            // Counted from January: a step of 3 gives January, April, July and October.
            if ((date.month() - 1) % step.amount == 0)
                add(double(utcSeconds(date)),
                    date.month() == 1 ? QString::number(date.year()) : english().toString(date, u"MMM"),
                    date.month() == 1);
        }
        break;
    case Unit::Years:
        for (int year = first.year(); year <= last.year(); ++year) {
            if (year % step.amount == 0)
                add(double(utcSeconds(QDate(year, 1, 1))), QString::number(year), false);
        }
        break;
    }
    return ticks;
}

QString pointTimeLabel(double time, bool withTime)
{
    const QDateTime at = utc(time);
    return withTime ? english().toString(at, u"MMM d, yyyy HH:mm") + u" UTC"
                    : english().toString(at.date(), u"MMM d, yyyy");
}

} // namespace veltroa::ui

namespace veltroa::ui {

namespace {

QDateTime inZone(double seconds, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds)) * 1000, zone);
}

// Piecewise-linear through the knots, at the pace of the knots' first or last piece beyond them.
double interpolate(std::span<const double> from, std::span<const double> to, double x)
{
    // Without knots the map is the identity.
    if (from.empty())
        return x;
    if (x <= from.front())
        return to.front() + (x - from.front());
    if (x >= from.back())
        return to.back() + (x - from.back());
    // x lies strictly between the first and last knot here, so the first knot above it has a
    // neighbour on each side and both indexes are valid.
    const auto after = std::size_t(std::upper_bound(from.begin(), from.end(), x) - from.begin());
    const double x0 = from[after - 1], x1 = from[after];
    const double y0 = to[after - 1], y1 = to[after];
    // Within a stretch the pace is one to one, and kept exact.
    if (y1 - y0 == x1 - x0)
        return y0 + (x - x0);
    return x1 == x0 ? y0 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

} // namespace

QString pointTimeLabel(double time, bool withTime, const QTimeZone &zone)
{
    const QDateTime at = inZone(time, zone);
    if (!withTime)
        return english().toString(at.date(), u"MMM d, yyyy");
    // The abbreviation is asked for at the point's own moment, because it changes with daylight
    // saving time.
    const QString abbreviation = zone == QTimeZone::utc() ? QStringLiteral("UTC") : zone.abbreviation(at);
    return english().toString(at, u"MMM d, yyyy HH:mm") + u' ' + abbreviation;
}

// Times 0, 60, 120, 60000, 60060 have a typical gap of 60 and a closing limit of 1800. The knots
// become 0→0, 120→120, 60000→180 and 60060→240: the long gap shrinks to 60.
void TradingAxis::build(std::span<const double> times)
{
    m_times.clear();
    m_axis.clear();
    if (times.empty())
        return;
    std::vector<double> gaps;
    gaps.reserve(times.size());
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1])
            gaps.push_back(times[i] - times[i - 1]);
    }
    // Stands when there is no positive gap, as with a single point or equal times.
    double typical = 60;
    if (!gaps.empty()) {
        // The median, so that a few long nights or weekends do not stretch the typical spacing.
        std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
        typical = gaps[gaps.size() / 2];
    }
    const double closed = std::max(kClosedFactor * typical, kShortestClosed);
    double axis = 0;
    m_times.push_back(times.front());
    m_axis.push_back(0);
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        if (gap <= closed)
            continue;
        // The stretch ends at the time before the gap, the next begins one typical step on.
        axis += times[i - 1] - m_times.back();
        // A stretch of a single time already has its knot; a second one would repeat it.
        if (times[i - 1] > m_times.back()) {
            m_times.push_back(times[i - 1]);
            m_axis.push_back(axis);
        }
        axis += typical;
        m_times.push_back(times[i]);
        m_axis.push_back(axis);
    }
    if (times.back() > m_times.back()) {
        // The axis knot goes first, because it is computed from the last time knot before the next
        // line adds another.
        m_axis.push_back(axis + times.back() - m_times.back());
        m_times.push_back(times.back());
    }
}

double TradingAxis::toAxis(double time) const
{
    return interpolate(m_times, m_axis, time);
}

// The same map with the knot lists swapped, which works because both ascend strictly.
double TradingAxis::toTime(double axis) const
{
    return interpolate(m_axis, m_times, axis);
}

std::vector<std::pair<double, double>> TradingAxis::sessions() const
{
    // A knot pair whose axis distance equals its time distance is a stretch; any other is a gap.
    std::vector<std::pair<double, double>> result;
    if (m_times.empty())
        return result;
    double start = m_times.front();
    for (std::size_t i = 1; i < m_times.size(); ++i) {
        const double dt = m_times[i] - m_times[i - 1];
        const double da = m_axis[i] - m_axis[i - 1];
        // A closed gap differs by at least two typical spacings, so the small tolerance absorbs
        // rounding only.
        if (std::fabs(dt - da) > 1e-6 * std::max(1.0, dt)) {
            result.emplace_back(start, m_times[i - 1]);
            start = m_times[i];
        }
    }
    result.emplace_back(start, m_times.back());
    return result;
}

// `start` and `end` are axis positions, while the stretches are walked in real time and converted
// by `add`.
std::vector<TimeTick> TradingAxis::ticks(double start, double end, int maxCount, const QTimeZone &zone) const
{
    std::vector<TimeTick> ticks;
    if (m_times.empty() || !(end > start) || maxCount < 1)
        return ticks;
    static constexpr int kStepsMinutes[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720};
    int step = kStepsMinutes[std::size(kStepsMinutes) - 1] * 60;
    for (const int minutes : kStepsMinutes) {
        if ((end - start) / (minutes * 60) <= maxCount) {
            step = minutes * 60;
            break;
        }
    }
    const auto add = [&](double time, QString label, bool major, std::optional<double> at = std::nullopt) {
        // `at` places a tick directly on the axis, for a date in the middle of a closed gap.
        const double axis = at ? *at : toAxis(time);
        if (axis >= start && axis <= end)
            ticks.push_back({axis, std::move(label), major});
    };
    const auto sessionsShown = sessions();
    std::optional<QDate> dayBefore;
    double endBefore = 0;
    for (const auto &[first, last] : sessionsShown) {
        const QDate firstDay = inZone(first, zone).date();
        // The first day's date where it begins; a new day after a closed gap, in the middle of the gap.
        if (!dayBefore)
            add(first, dayLabel(firstDay), true);
        else if (firstDay != *dayBefore)
            add(first, dayLabel(firstDay), true, (toAxis(endBefore) + toAxis(first)) / 2);
        // Midnights within the stretch, and round times of day in the zone's own clock.
        for (QDate day = firstDay.addDays(1);; day = day.addDays(1)) {
            // Built from the calendar date instead of by adding 86400, since a day with a clock
            // change lasts 23 or 25 hours.
            const double midnight = double(QDateTime(day, QTime(0, 0), zone).toSecsSinceEpoch());
            if (midnight > last)
                break;
            add(midnight, dayLabel(day), true);
        }
        const double offset = inZone(first, zone).offsetFromUtc();
        // Rounds up in local time, then shifts back. With an offset of -18000 and a step of 1800,
        // a stretch from 52800 (09:40 local) gets its first tick at 54000 (10:00 local).
        for (double t = std::ceil((first + offset) / step) * step - offset; t <= last; t += step) {
            const QDateTime at = inZone(t, zone);
            if (at.time() != QTime(0, 0))
                add(t, english().toString(at.time(), u"HH:mm"), false);
        }
        // The day on which the stretch ends, so that a second stretch on the same day, as after a
        // midday break, gets no new date.
        dayBefore = inZone(last, zone).date();
        endBefore = last;
    }
    // A date before a time of day at the same place.
    std::sort(ticks.begin(), ticks.end(), [](const TimeTick &a, const TimeTick &b) {
        // Sorting is needed because each stretch adds its midnights before its times of day.
        return a.time < b.time || (a.time == b.time && a.major && !b.major);
    });
    return ticks;
}

} // namespace veltroa::ui
