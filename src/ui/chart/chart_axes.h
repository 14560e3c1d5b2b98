// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QTimeZone>

#include <span>
#include <vector>

namespace veltroa::ui {

// Round-number price ticks: a step of 1, 2, 2.5 or 5 times a power of ten, at most `maxCount` ticks
// over [low, high], each a whole multiple of the step.
struct PriceTicks
{
    double step = 0;
    // Fraction digits that every tick needs (2.5 needs one, 0.05 two).
    int decimals = 0;
    std::vector<double> values;
};
PriceTicks priceTicks(double low, double high, int maxCount);
// Grouped with "," and exactly `decimals` fraction digits: 6,050.00.
QString priceLabel(double value, int decimals);

// Ticks of a UTC time axis over [start, end] (Unix seconds), at most about `maxCount` of them, on
// round times: minutes and hours within a day (labelled 14:30, with the date at midnight), days and
// weeks (Nov 8), months (Nov, with the year in January) or years (2024).
struct TimeTick
{
    double time = 0;
    QString label;
    // A day, month or year boundary on an axis of finer steps: drawn in preference to its neighbours.
    bool major = false;
};
std::vector<TimeTick> timeTicks(double start, double end, int maxCount);

// A point's time as the crosshair and the screen reader give it, in UTC: "Nov 8, 2024 14:30 UTC"
// when `withTime`, else "Nov 8, 2024".
QString pointTimeLabel(double time, bool withTime);

// The same in `zone`, ending in its abbreviation: "Nov 8, 2024 09:30 EST".
QString pointTimeLabel(double time, bool withTime, const QTimeZone &zone);

// A time axis that closes up the hours without points, as nights and weekends on a day chart:
// a gap between neighbouring times of more than kClosedFactor typical spacings (and of more than
// half an hour) takes one typical spacing on the axis. Times within a stretch of trading keep
// their distances. Axis positions are in seconds too, from the first time.
class TradingAxis
{
public:
    static constexpr double kClosedFactor = 3;
    static constexpr double kShortestClosed = 1800;

    // From ascending times.
    void build(std::span<const double> times);
    bool isEmpty() const { return m_times.empty(); }
    // The axis position of any time (beyond the ends at the pace of real time), and back.
    double toAxis(double time) const;
    double toTime(double axis) const;
    // The stretches of trading as [first time, last time] pairs.
    std::vector<std::pair<double, double>> sessions() const;

    // Ticks over axis positions [start, end], at most about `maxCount`: the first day and each new
    // day in `zone` as a major tick labelled with its date (where the first begins, in the closed
    // gap before a new one, or at midnight within a stretch), and round times of day between them
    // labelled 09:30.
    std::vector<TimeTick> ticks(double start, double end, int maxCount, const QTimeZone &zone) const;

private:
    // Knots of a piecewise-linear map: both ascending, a stretch's ends and the gaps between.
    std::vector<double> m_times;
    std::vector<double> m_axis;
};

} // namespace veltroa::ui
