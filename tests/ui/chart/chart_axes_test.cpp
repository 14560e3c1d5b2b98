// SPDX-License-Identifier: Apache-2.0
#include "ui/chart/chart_axes.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace veltroa::ui {
namespace {

// The strings end in Z; without it Qt would read them as local time and the results would depend
// on the machine.
double utc(const char *iso)
{
    return double(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch());
}

QStringList labels(const std::vector<TimeTick> &ticks)
{
    QStringList out;
    for (const TimeTick &tick : ticks)
        out << tick.label;
    return out;
}

struct TimeCase
{
    // Becomes part of the test's name, so letters, digits and underscores only.
    const char *name;
    const char *from;
    const char *to;
    int maxCount;
    QStringList expected;
};

class TimeTicks : public testing::TestWithParam<TimeCase>
{
};

// Times of day within a day or a few, dates over weeks and months, month names over a year,
// years beyond; all in UTC, on round times.
TEST_P(TimeTicks, FallOnRoundUtcTimesWithLabelsFittingTheSpan)
{
    const TimeCase &c = GetParam();
    EXPECT_EQ(labels(timeTicks(utc(c.from), utc(c.to), c.maxCount)), c.expected);
}

// Ticks lie on round times inside the span, not at its start: fiveDays begins on Nov 4 at 14:30,
// yet its first tick is Nov 5. Midnight shows the date, and January shows the year in place of the
// month.
INSTANTIATE_TEST_SUITE_P(
    Spans, TimeTicks,
    testing::Values(
        TimeCase{"oneDay",
                 "2024-11-08T14:00:00Z",
                 "2024-11-08T21:00:00Z",
                 8,
                 {"14:00", "15:00", "16:00", "17:00", "18:00", "19:00", "20:00", "21:00"}},
        TimeCase{"fiveDays",
                 "2024-11-04T14:30:00Z",
                 "2024-11-08T21:00:00Z",
                 10,
                 {"Nov 5", "12:00", "Nov 6", "12:00", "Nov 7", "12:00", "Nov 8", "12:00"}},
        TimeCase{
            "oneMonth", "2024-10-09T00:00:00Z", "2024-11-08T00:00:00Z", 6, {"Oct 14", "Oct 21", "Oct 28", "Nov 4"}},
        TimeCase{
            "oneYear", "2023-11-08T00:00:00Z", "2024-11-08T00:00:00Z", 7, {"2024", "Mar", "May", "Jul", "Sep", "Nov"}},
        TimeCase{"century",
                 "1928-01-03T00:00:00Z",
                 "2026-06-01T00:00:00Z",
                 12,
                 {"1930", "1940", "1950", "1960", "1970", "1980", "1990", "2000", "2010", "2020"}}),
    [](const testing::TestParamInfo<TimeCase> &param) { return param.param.name; });

TEST(PriceTicks, AreRoundMultiplesOfOneTwoTwoAndAHalfOrFive)
{
    struct Case
    {
        double low, high;
        int maxCount;
        double step;
        int decimals;
    };
    // Each expected step is the smallest round one not below the range divided by maxCount. For
    // the first case 19.31 / 8 is about 2.41, so the step is 2.5, with ticks from 400 to 415 and
    // one decimal.
    for (const Case &c : {Case{398.02, 417.33, 8, 2.5, 1}, Case{0.3801, 0.4212, 5, 0.01, 2},
                          Case{5800, 6150, 6, 100, 0}, Case{-3.2, 4.9, 4, 2.5, 1}}) {
        const PriceTicks ticks = priceTicks(c.low, c.high, c.maxCount);
        EXPECT_DOUBLE_EQ(ticks.step, c.step) << c.low;
        EXPECT_EQ(ticks.decimals, c.decimals) << c.low;
        ASSERT_FALSE(ticks.values.empty());
        // A range of exactly maxCount steps that starts on a tick has one tick more than steps.
        EXPECT_LE(int(ticks.values.size()), c.maxCount + 1);
        EXPECT_GE(ticks.values.front(), c.low);
        EXPECT_LE(ticks.values.back(), c.high);
    }
    EXPECT_EQ(priceLabel(6050, 2), u"6,050.00");
    // Negative zero must not show a minus sign.
    EXPECT_EQ(priceLabel(-0.0, 1), u"0.0");
    EXPECT_TRUE(priceTicks(5, 5, 4).values.empty()) << "no range, no ticks";
}

TEST(PointTimeLabel, IsUtcWithTheTimeOfDayOnlyForIntradaySeries)
{
    // Seconds are cut off, not rounded.
    EXPECT_EQ(pointTimeLabel(utc("2024-11-08T14:30:59Z"), true), u"Nov 8, 2024 14:30 UTC");
    EXPECT_EQ(pointTimeLabel(utc("2024-11-08T23:59:00Z"), false), u"Nov 8, 2024");
    // Before 1970, so the seconds are negative.
    EXPECT_EQ(pointTimeLabel(utc("1929-10-29T20:00:00Z"), false), u"Oct 29, 1929");
}

} // namespace
} // namespace veltroa::ui

namespace veltroa::ui {
namespace {

// The points of New York sessions (14:30 to 21:00 UTC in winter) every `step` seconds on the
// given days, then one more point at `after`, as a closed market's live price comes.
std::vector<double> sessions(std::initializer_list<const char *> days, double step, const char *after = nullptr)
{
    std::vector<double> times;
    for (const char *day : days) {
        const double open =
            double(QDateTime::fromString(QString::fromLatin1(day) + u"T14:30:00Z", Qt::ISODate).toSecsSinceEpoch());
        for (double t = open; t < open + 6.5 * 3600; t += step)
            times.push_back(t);
    }
    if (after)
        times.push_back(double(QDateTime::fromString(QString::fromLatin1(after), Qt::ISODate).toSecsSinceEpoch()));
    return times;
}

// Nights, weekends and the wait for the next session take one step of the axis; the points of a
// session keep their distances; a missing point or two is no closed market.
TEST(TradingAxis, ClosesUpTheHoursWithoutTradingAndKeepsTheSessions)
{
    const struct Case
    {
        const char *name;
        std::vector<double> times;
        double step;
        std::size_t sessions;
    } cases[] = {
        {"two weekdays", sessions({"2026-11-23", "2026-11-24"}, 900), 900, 2},
        {"over a weekend", sessions({"2026-11-27", "2026-11-30"}, 900), 900, 2},
        {"a day of minutes and the price the evening after", sessions({"2026-11-24"}, 60, "2026-11-25T02:00:00Z"), 60,
         2},
        {"round the clock",
         [] {
             std::vector<double> times;
             for (int i = 0; i < 96 * 3; ++i)
                 times.push_back(1.795e9 + i * 900.0);
             return times;
         }(),
         900, 1},
    };
    for (const Case &c : cases) {
        TradingAxis axis;
        axis.build(c.times);
        ASSERT_EQ(axis.sessions().size(), c.sessions) << c.name;
        for (std::size_t i = 1; i < c.times.size(); ++i) {
            const double step = axis.toAxis(c.times[i]) - axis.toAxis(c.times[i - 1]);
            EXPECT_DOUBLE_EQ(step, c.step) << c.name << " at " << i;
        }
        for (const double t : c.times)
            EXPECT_DOUBLE_EQ(axis.toTime(axis.toAxis(t)), t) << c.name;
    }

    // Two points missing from a session are a gap of three steps, not a closed market.
    std::vector<double> holey = sessions({"2026-11-24"}, 900);
    holey.erase(holey.begin() + 5, holey.begin() + 7);
    TradingAxis axis;
    axis.build(holey);
    EXPECT_EQ(axis.sessions().size(), 1u);
    EXPECT_DOUBLE_EQ(axis.toAxis(holey[5]) - axis.toAxis(holey[4]), 3 * 900.0);
}

// A date at each new day, in the middle of the closed night; times of day in the zone's own clock.
TEST(TradingAxis, TicksMarkEachNewDayAndReadInTheChosenZone)
{
    TradingAxis axis;
    const std::vector<double> times = sessions({"2026-11-23", "2026-11-24"}, 900);
    axis.build(times);
    const double start = axis.toAxis(times.front());
    const double end = axis.toAxis(times.back());
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(newYork.isValid());
    for (const auto &[zone, first, major] :
         {std::tuple{newYork, "09:30", "Nov 24"}, std::tuple{QTimeZone::utc(), "14:30", "Nov 24"},
          std::tuple{QTimeZone("Asia/Tokyo"), "23:30", "Nov 24"}}) {
        const std::vector<TimeTick> ticks = axis.ticks(start, end, 60, zone);
        ASSERT_FALSE(ticks.empty());
        const auto firstTime = std::find_if(ticks.begin(), ticks.end(), [](const TimeTick &t) { return !t.major; });
        ASSERT_NE(firstTime, ticks.end());
        EXPECT_EQ(firstTime->label, QString::fromLatin1(first)) << zone.id().toStdString();
        EXPECT_TRUE(ticks.front().major) << "the first day's date where it begins";
        const auto majors = std::count_if(ticks.begin(), ticks.end(), [](const TimeTick &t) { return t.major; });
        EXPECT_GE(majors, 2) << zone.id().toStdString();
        const auto date = std::find_if(ticks.begin(), ticks.end(), [&](const TimeTick &t) {
            return t.major && t.label == QString::fromLatin1(major);
        });
        ASSERT_NE(date, ticks.end()) << zone.id().toStdString();
        EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end(),
                                   [](const TimeTick &a, const TimeTick &b) { return a.time < b.time; }));
    }
    // In New York the new day comes with the second session, in the closed night before it.
    const std::vector<TimeTick> ny = axis.ticks(start, end, 12, newYork);
    ASSERT_EQ(ny.front().label, u"Nov 23");
    const auto date = std::find_if(ny.begin() + 1, ny.end(), [](const TimeTick &t) { return t.major; });
    EXPECT_GT(date->time, axis.toAxis(times[25]));
    EXPECT_LT(date->time, axis.toAxis(times[26]));
    EXPECT_EQ(pointTimeLabel(times[26], true, newYork), u"Nov 24, 2026 09:30 EST");
    EXPECT_EQ(pointTimeLabel(times[26], true, QTimeZone::utc()), u"Nov 24, 2026 14:30 UTC");
}

} // namespace
} // namespace veltroa::ui
