/*
 * Checks the tick and label functions of the chart axes against fixed tables: time ticks for spans
 * from hours to a century, price steps with their decimals, and the label of a single point. The
 * expected texts are written out in full, so a change of spacing or format shows directly in the
 * failure.
 */
#include "ui/chart/chart_axes.h"

#include <QDateTime>
#include <QStringList>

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
