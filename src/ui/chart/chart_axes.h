#pragma once

#include <QString>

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

} // namespace veltroa::ui
