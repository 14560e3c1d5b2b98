/*
 * Turns a price range or a span of Unix seconds into round tick positions with English labels.
 * Both tick functions first pick the finest listed step that keeps the count near the caller's
 * limit, then walk the multiples of that step through the range. The lengths in kSteps serve just
 * to choose a step; longer time ticks are then found on the UTC calendar, so months and years have
 * their true lengths. Unusable ranges give an empty result. Nothing is kept between calls except
 * one shared locale object.
 */
#include "ui/chart/chart_axes.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <array>
#include <cmath>

namespace veltroa::ui {

namespace {

constexpr double kDay = 86400;

// Fixed to US English, so labels do not change with the system's language. The object is built on
// the first call and then reused.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The floor sends times before 1970 to the second they fall in: -0.5 becomes -1, where a plain
// cast would give 0.
QDateTime utc(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds)) * 1000, Qt::UTC);
}

qint64 utcSeconds(QDate date)
{
    // Julian day 2440588 is 1970-01-01.
    return (date.toJulianDay() - 2440588) * qint64(kDay);
}

enum class Unit { Seconds, Days, Weeks, Months, Years };

struct Step
{
    Unit unit;
    int amount;
    double approxSeconds;
};

// Ordered from finest to coarsest, because timeTicks takes the first step that fits. The amounts
// in seconds all divide a day, so midnight gets a tick at each of them, and the month amounts
// divide twelve, which keeps January in.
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

PriceTicks priceTicks(double low, double high, int maxCount)
{
    PriceTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high <= low || maxCount < 1)
        return ticks;
    // For 98.3 to 104.9 and 8 ticks, raw is 0.825 and magnitude 0.1. Even 5 times 0.1 is too
    // small, so the step stays at 1 and the ticks run from 99 to 104.
    const double raw = (high - low) / maxCount;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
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
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
            break;
    }
    // Each value is computed from k afresh, so rounding errors do not add up along the axis.
    for (double k = std::ceil(low / step); k * step <= high; k += 1) {
        const double value = k * step;
        ticks.values.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

QString priceLabel(double value, int decimals)
{
    // Negative zero is written as zero.
    return english().toString(value == 0 ? 0.0 : value, 'f', decimals);
}

std::vector<TimeTick> timeTicks(double start, double end, int maxCount)
{
    std::vector<TimeTick> ticks;
    if (!std::isfinite(start) || !std::isfinite(end) || end < start || maxCount < 1)
        return ticks;
    const double span = std::max(end - start, 1.0);
    Step step = kSteps.back();
    // For one day and a maxCount of 7, three-hour steps would give 8, so six-hour steps are taken.
    for (const Step &candidate : kSteps) {
        if (span / candidate.approxSeconds <= maxCount) {
            step = candidate;
            break;
        }
    }

    // The month loop begins on the first of a month and the day loop at midnight, either of which
    // can lie before start; such ticks are dropped here.
    const auto add = [&](double time, QString label, bool major) {
        if (time >= start && time <= end)
            ticks.push_back({time, std::move(label), major});
    };
    const QDate first = utc(start).date();
    const QDate last = utc(end).date();
    switch (step.unit) {
    case Unit::Seconds:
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
            // Counting from 1970 and not from the window keeps the ticks on the same dates while
            // the view is panned.
            const qint64 day = utcSeconds(date) / qint64(kDay);
            // Weeks start on Mondays; 1970-01-05, day 4, was one.
            const bool on = step.unit == Unit::Weeks ? (day - 4) % (7 * step.amount) == 0 : day % step.amount == 0;
            if (on)
                add(double(utcSeconds(date)), dayLabel(date), date.day() == 1);
        }
        break;
    case Unit::Months:
        for (QDate date(first.year(), first.month(), 1); date <= last; date = date.addMonths(1)) {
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
