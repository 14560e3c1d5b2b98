// SPDX-License-Identifier: Apache-2.0
#include "ui/chart/extent_pyramid.h"
#include "ui/chart/price_chart.h"
#include "ui/format.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace veltroa::ui {
namespace {

const QColor kLine(0x34, 0xd3, 0x99);

// The line's colour, also where antialiasing leaves it a shade off.
bool isLine(QRgb pixel)
{
    // The three channel differences together must stay under 24, about 7 for each channel.
    const QColor c(pixel);
    return std::abs(c.red() - kLine.red()) + std::abs(c.green() - kLine.green()) + std::abs(c.blue() - kLine.blue())
        < 24;
}

// A random walk with random gaps between the times, now and then a spike.
std::vector<SeriesPoint> randomSeries(std::size_t count, std::uint64_t seed)
{
    // Seeded by the caller, so a failing series can be made again.
    std::mt19937_64 random(seed);
    std::normal_distribution<double> step(0, 0.02);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<SeriesPoint> points(count);
    double time = 1.7e9;
    double value = 100;
    for (std::size_t i = 0; i < count; ++i) {
        // Most steps are 60 seconds; about one in fifty is a random gap of up to a day. Times
        // never go backwards.
        time += unit(random) < 0.02 ? 86400 * unit(random) : 60;
        value *= std::exp(step(random));
        // A spike halves or doubles one point in about a thousand. It is not written back to
        // value, so the walk goes on as if it had not happened.
        points[i] = {time, unit(random) < 0.001 ? value * (unit(random) < 0.5 ? 0.5 : 2) : value};
    }
    return points;
}

// Daily closes of 21 days from 2024-10-10 20:00 UTC.
std::vector<SeriesPoint> monthOfCloses()
{
    std::vector<SeriesPoint> points;
    // Tests rely on positions here: the low 398.02 is at index 3, the high 417.33 at index 10, and
    // the last close at index 20.
    const double closes[] = {402.10, 405.3, 404.9, 398.02, 401.5, 406.25, 409.0, 411.75, 410.2, 412.1, 417.33,
                             416.0,  414.5, 413.2, 412.8,  414.1, 415.0,  413.9, 414.7,  415.2, 415.87};
    for (int i = 0; i < 21; ++i)
        points.push_back({1'728'590'400.0 + i * 86400.0, closes[i]});
    return points;
}

TEST(ExtentPyramid, AnswersEveryRangeLikeAScanOfTheValues)
{
    std::mt19937_64 random(3);
    // Sizes at and next to powers of two bring both even and uneven divisions; 1 is the smallest
    // possible range.
    for (const std::size_t size : {1u, 7u, 8u, 9u, 64u, 65u, 1000u, 4097u}) {
        std::vector<double> values(size);
        std::normal_distribution<double> normal;
        for (double &v : values)
            v = normal(random);
        ExtentPyramid pyramid;
        pyramid.build(values);
        std::uniform_int_distribution<std::size_t> index(0, size - 1);
        for (int trial = 0; trial < 500; ++trial) {
            // Makes a range that is never empty and stays within the values. Begin 5 and end 3 are
            // swapped and widened by one on both sides to [2, 6). This cannot leave the bounds,
            // because before the swap begin is at most size - 1 and end at least 1.
            std::size_t begin = index(random);
            std::size_t end = index(random) + 1;
            if (begin >= end)
                std::swap(begin, end), ++end, --begin;
            begin = std::min(begin, end - 1);
            const auto [lo, hi] =
                std::minmax_element(values.begin() + std::ptrdiff_t(begin), values.begin() + std::ptrdiff_t(end));
            const ExtentPyramid::Extent extent = pyramid.extent(begin, end);
            // Compared exactly, since an extreme is one of the values and not the result of
            // arithmetic.
            ASSERT_EQ(extent.min, *lo) << size << " [" << begin << ", " << end << ")";
            ASSERT_EQ(extent.max, *hi) << size << " [" << begin << ", " << end << ")";
        }
    }
}

// Built at once or in steps as values come in, the pyramid answers as a scan does; and each block
// keeps, of equal extremes, the first from the left, as std::min and std::max through it do: here
// signed zeros and ties everywhere.
TEST(ExtentPyramid, BuiltInStepsAnswersAsAScanAndKeepsTheFirstOfEqualExtremes)
{
    std::mt19937_64 random(5);
    // The lowest is always a zero, the highest often one.
    const double choices[] = {0.0, -0.0, 0.0, -0.0, 0.5};
    for (const std::size_t size : {1u, 31u, 32u, 33u, 100u, 4097u}) {
        std::vector<double> values(size);
        for (double &v : values)
            v = choices[random() % std::size(choices)];
        ExtentPyramid whole;
        whole.build(values);
        ExtentPyramid steps;
        steps.start(values);
        for (std::size_t end = 0; end < size; end += 1 + random() % 50)
            steps.reduceUpTo(end);
        steps.finish();
        const auto scan = [&](std::size_t begin, std::size_t end) {
            ExtentPyramid::Extent extent{values[begin], values[begin]};
            for (std::size_t i = begin + 1; i < end; ++i) {
                extent.min = std::min(extent.min, values[i]);
                extent.max = std::max(extent.max, values[i]);
            }
            return extent;
        };
        std::uniform_int_distribution<std::size_t> index(0, size - 1);
        for (const ExtentPyramid *pyramid : {&whole, &steps}) {
            for (int trial = 0; trial < 300; ++trial) {
                const std::size_t a = index(random);
                const std::size_t b = index(random);
                const std::size_t begin = std::min(a, b);
                const std::size_t end = std::max(a, b) + 1;
                const ExtentPyramid::Extent extent = pyramid->extent(begin, end);
                ASSERT_EQ(extent.min, scan(begin, end).min) << size << " [" << begin << ", " << end << ")";
                ASSERT_EQ(extent.max, scan(begin, end).max) << size << " [" << begin << ", " << end << ")";
            }
            // A range of whole blocks is answered from one block of a level above.
            for (const std::size_t block : {ExtentPyramid::kFanout, ExtentPyramid::kFanout * ExtentPyramid::kFanout}) {
                for (std::size_t begin = 0; begin + block <= size; begin += block) {
                    const ExtentPyramid::Extent extent = pyramid->extent(begin, begin + block);
                    ASSERT_EQ(std::signbit(extent.min), std::signbit(scan(begin, begin + block).min)) << begin;
                    ASSERT_EQ(extent.max, scan(begin, begin + block).max) << begin;
                    ASSERT_EQ(std::signbit(extent.max), std::signbit(scan(begin, begin + block).max)) << begin;
                }
            }
        }
    }
}

class PriceChartTest : public testing::Test
{
protected:
    PriceChartTest()
    {
        // Tests use fixed pixel positions such as 300 or 500, which must lie inside the chart.
        chart.resize(1000, 360);
        // The expected texts contain money amounts such as $409.00.
        chart.setValueFormatter([](double value) { return formatMoney(value); });
    }

    QImage rendered()
    {
        // Drawn into memory, so pixels can be read without a window on screen.
        QImage image(chart.size(), QImage::Format_ARGB32);
        chart.render(&image);
        return image;
    }

    PriceChart chart;
};

// Every pixel column holds exactly the points whose time falls into it, with their true extremes,
// and the drawing reaches both: no spike is lost to the reduction.
TEST_F(PriceChartTest, ReducedDrawingKeepsTheTrueExtremesOfEveryPixelColumn)
{
    // The point count is also the seed. 50,000 points on at most 1000 columns put 50 or more into
    // a column on average, 3,000 only a few, and the zoom of 7.5 leaves many points outside the
    // view.
    for (const auto &[count, zoom] : {std::pair{50'000u, 1.0}, {200'000u, 7.5}, {3'000u, 1.0}}) {
        const std::vector<SeriesPoint> points = randomSeries(count, count);
        chart.setData(points);
        chart.zoomAt(600, zoom);
        const std::vector<PriceChart::Column> columns = chart.columns();
        const QRectF plot = chart.plotRect();
        ASSERT_EQ(columns.size(), std::size_t(plot.width()));

        // Brute force: every point into the column its x falls in.
        std::vector<double> lows(columns.size(), INFINITY), highs(columns.size(), -INFINITY);
        std::vector<int> counts(columns.size(), 0);
        for (const SeriesPoint &p : points) {
            const double x = chart.xForTime(p.time) - plot.left();
            // Left or right of the visible range after zooming, so in no column.
            if (x < 0 || x >= plot.width())
                continue;
            const auto c = std::size_t(x);
            lows[c] = std::min(lows[c], p.value);
            highs[c] = std::max(highs[c], p.value);
            ++counts[c];
        }
        const QImage image = rendered();
        // Columns hold index ranges without their end. Each must start where the one before ended,
        // also when it is empty, so no point is lost or counted twice.
        int next = columns.front().first;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const PriceChart::Column &column = columns[c];
            ASSERT_EQ(column.first, next) << "columns follow one another";
            next = column.end;
            ASSERT_EQ(column.end - column.first, counts[c]) << "column " << c;
            if (counts[c] == 0)
                continue;
            EXPECT_EQ(column.min, lows[c]) << "column " << c;
            EXPECT_EQ(column.max, highs[c]) << "column " << c;
            // A single point has no stretch from low to high to look for.
            if (counts[c] < 2)
                continue;
            const int x = int(plot.left()) + int(c);
            for (const double value : {lows[c], highs[c]}) {
                // An extreme can fall on the edge of the plot; clamping keeps the lookup on a row
                // that belongs to it.
                const int y = std::clamp(int(chart.yForValue(value)), 0, int(plot.bottom()) - 1);
                EXPECT_TRUE(isLine(image.pixel(x, y))) << "column " << c << " at " << value;
            }
        }
    }
}

TEST_F(PriceChartTest, LeavesOutPointsWithoutAFiniteValueOrTime)
{
    std::vector<SeriesPoint> points = monthOfCloses();
    points[3].value = std::numeric_limits<double>::quiet_NaN();
    points[7].value = INFINITY;
    points[9].time = std::numeric_limits<double>::quiet_NaN();
    chart.setData(points);
    // Three of the 21 points are dropped and the rest move up: the value 401.5 goes from index 4
    // to 3, and the last point from 20 to 17.
    ASSERT_EQ(chart.pointCount(), 18);
    EXPECT_EQ(chart.point(3).value, 401.5);
    EXPECT_EQ(chart.point(17).value, 415.87);
}

TEST_F(PriceChartTest, AnEmptyListDrawsOnlyTheGridAndTheNextListIsFittedAndDescribed)
{
    chart.setCaption(QStringLiteral("MSFT, 1mo"));
    chart.setData({});
    EXPECT_EQ(chart.pointCount(), 0);
    EXPECT_EQ(chart.accessibleDescription(), u"MSFT, 1mo: no data");
    const QImage empty = rendered();
    // Every third pixel in both directions is enough of a sample and keeps the scan short.
    for (int y = 0; y < empty.height(); y += 3) {
        for (int x = 0; x < empty.width(); x += 3)
            ASSERT_FALSE(isLine(empty.pixel(x, y)));
    }

    const std::vector<SeriesPoint> month = monthOfCloses();
    chart.setData(month);
    EXPECT_TRUE(chart.isFitted());
    EXPECT_EQ(chart.viewStart(), month.front().time);
    EXPECT_EQ(chart.viewEnd(), month.back().time);
    // Strictly below the low, and above the high in the next check: the fitted scale leaves room
    // around the line.
    EXPECT_LT(chart.valueLow(), 398.02);
    EXPECT_GT(chart.valueHigh(), 417.33);
    EXPECT_EQ(chart.accessibleDescription(),
              u"MSFT, 1mo: 21 points, from $402.10 to $415.87, low $398.02, high $417.33");
    EXPECT_EQ(chart.accessibleName(), u"Price chart");
    const QImage drawn = rendered();
    // Index 10 is the highest close, so this also shows that the peak is not cut off.
    EXPECT_TRUE(isLine(drawn.pixel(int(chart.xForTime(month[10].time)), int(chart.yForValue(month[10].value)))));
}

TEST_F(PriceChartTest, CtrlWheelZoomsAroundThePointerDragPansAndANewListOrADoubleClickFitsAgain)
{
    chart.setData(randomSeries(2000, 5));
    const double x = 300;
    const double plotLeft = chart.plotRect().left();
    const auto timeAt = [&](double px) {
        return chart.viewStart()
            + (px - plotLeft - 6) / (chart.plotRect().width() - 12) * (chart.viewEnd() - chart.viewStart());
    };
    const double anchor = timeAt(x);
    const double span = chart.viewEnd() - chart.viewStart();
    QWheelEvent wheel(QPointF(x, 100), chart.mapToGlobal(QPointF(x, 100)), {}, QPoint(0, 360), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_NEAR(chart.viewEnd() - chart.viewStart(), span / std::pow(1.2, 3), span * 1e-9);
    EXPECT_NEAR(timeAt(x), anchor, span * 1e-9) << "the time under the pointer stays put";
    EXPECT_FALSE(chart.isFitted());

    const double before = chart.viewStart();
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(500, 100));
    QTest::mouseMove(&chart, QPoint(400, 100));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_GT(chart.viewStart(), before) << "dragging left shows later times";

    QTest::mouseDClick(&chart, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_TRUE(chart.isFitted());

    chart.zoomAt(500, 4);
    ASSERT_FALSE(chart.isFitted());
    chart.setData(randomSeries(300, 6));
    EXPECT_TRUE(chart.isFitted()) << "every new list starts fitted";
    EXPECT_FALSE(chart.crosshairIndex());
}

// Qt hands a wheel event the widget under the pointer leaves on to its parents only when the
// event came from the platform, which a test cannot make: this walks the parents the same way.
void deliverLikeThePlatform(QWidget *widget, QWheelEvent &event)
{
    for (QWidget *at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
        const QPointF position = widget->mapTo(at, event.position());
        QWheelEvent copy(position, event.globalPosition(), event.pixelDelta(), event.angleDelta(), event.buttons(),
                         event.modifiers(), event.phase(), event.inverted());
        QApplication::sendEvent(at, &copy);
        if (copy.isAccepted())
            return;
    }
}

// The plain wheel is the page's: it passes the chart by untouched. Only Ctrl zooms; a sideways
// wheel, a trackpad's sideways swipe or Shift+wheel pans, later times for a move to the left.
TEST(PriceChartWheel, OnlyCtrlZoomsSidewaysPansAndThePlainWheelScrollsThePage)
{
    enum class Does { Scroll, ZoomIn, ZoomOut, Earlier, Later };
    const struct Case
    {
        const char *name;
        QPoint angle;
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        Does does;
    } cases[] = {
        {"wheel down", {0, -120}, {}, Qt::NoModifier, Does::Scroll},
        {"wheel up", {0, 120}, {}, Qt::NoModifier, Does::Scroll},
        {"trackpad, mostly down", {10, -60}, {5, -30}, Qt::NoModifier, Does::Scroll},
        {"ctrl+wheel up", {0, 120}, {}, Qt::ControlModifier, Does::ZoomIn},
        {"ctrl+wheel down", {0, -120}, {}, Qt::ControlModifier, Does::ZoomOut},
        {"tilt right", {-120, 0}, {}, Qt::NoModifier, Does::Later},
        {"tilt left", {120, 0}, {}, Qt::NoModifier, Does::Earlier},
        {"swipe to the left", {-80, 8}, {-40, 4}, Qt::NoModifier, Does::Later},
        {"shift+wheel down", {0, -120}, {}, Qt::ShiftModifier, Does::Later},
    };
    for (const Case &c : cases) {
        QScrollArea page;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *chart = new PriceChart;
        chart->setFixedHeight(360);
        layout->addWidget(chart);
        layout->addSpacing(2000);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(1000, 500);
        page.show();
        chart->setData(randomSeries(2000, 5));
        chart->zoomAt(500, 3);
        const double start = chart->viewStart();
        const double span = chart->viewEnd() - start;
        QScrollBar *scroll = page.verticalScrollBar();
        scroll->setValue(100);
        const QPointF at(500, 100);
        QWheelEvent wheel(at, chart->mapToGlobal(at), c.pixels, c.angle, Qt::NoButton, c.modifiers, Qt::NoScrollPhase,
                          false);
        deliverLikeThePlatform(chart, wheel);

        const double newSpan = chart->viewEnd() - chart->viewStart();
        switch (c.does) {
        case Does::Scroll:
            EXPECT_NE(scroll->value(), 100) << c.name << ": the page scrolls";
            EXPECT_EQ(chart->viewStart(), start) << c.name;
            EXPECT_EQ(newSpan, span) << c.name;
            break;
        case Does::ZoomIn:
        case Does::ZoomOut:
            EXPECT_EQ(scroll->value(), 100) << c.name;
            EXPECT_NEAR(newSpan, c.does == Does::ZoomIn ? span / 1.2 : span * 1.2, span * 1e-9) << c.name;
            break;
        case Does::Earlier:
        case Does::Later:
            EXPECT_EQ(scroll->value(), 100) << c.name;
            EXPECT_EQ(newSpan, span) << c.name << ": panning keeps the span";
            if (c.does == Does::Later)
                EXPECT_GT(chart->viewStart(), start) << c.name;
            else
                EXPECT_LT(chart->viewStart(), start) << c.name;
            break;
        }
    }
    EXPECT_TRUE(PriceChart().toolTip().contains(u"Ctrl+wheel")) << "the tooltip says how to zoom";
}

// Each average starts where its window is first full, at the window's last point, and is the mean
// of the points shown: a point left out is not counted in any window.
TEST_F(PriceChartTest, AveragesStartWhereTheirWindowIsFullAndCountOnlyThePointsShown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct Case
    {
        const char *name;
        std::vector<double> closes;
        int window;
        std::vector<double> averages;
    } cases[] = {
        {"one point short of the window", {1, 2}, 3, {}},
        {"exactly the window", {1, 2, 6}, 3, {3}},
        {"longer", {1, 2, 6, 7, 2}, 3, {3, 5, 5}},
        {"a window of one is the series", {4, 5}, 1, {4, 5}},
        {"a point without a close is skipped", {1, nan, 2, 6, 7}, 3, {3, 5}},
    };
    for (const Case &c : cases) {
        std::vector<SeriesPoint> points;
        std::vector<double> shownTimes;
        for (std::size_t i = 0; i < c.closes.size(); ++i) {
            points.push_back({1.7e9 + double(i) * 86400, c.closes[i]});
            if (std::isfinite(c.closes[i]))
                shownTimes.push_back(points.back().time);
        }
        chart.setAverages({c.window});
        chart.setData(points);
        const std::vector<SeriesPoint> average = chart.averageShown(c.window);
        ASSERT_EQ(average.size(), c.averages.size()) << c.name;
        for (std::size_t i = 0; i < average.size(); ++i) {
            EXPECT_EQ(average[i].time, shownTimes[i + std::size_t(c.window) - 1]) << c.name << " " << i;
            EXPECT_DOUBLE_EQ(average[i].value, c.averages[i]) << c.name << " " << i;
        }
    }

    // On a long walk, the sliding sum stays the mean of its window; a window longer than the series
    // draws nothing and says so.
    const std::vector<SeriesPoint> walk = randomSeries(5000, 9);
    chart.setAverages({20, 50, 200, 50});
    EXPECT_EQ(chart.averages(), (std::vector<int>{20, 50, 200})) << "sorted, once each";
    chart.setData(walk);
    const std::vector<SeriesPoint> sma200 = chart.averageShown(200);
    ASSERT_EQ(sma200.size(), walk.size() - 199);
    for (const std::size_t i : {std::size_t(0), std::size_t(1234), sma200.size() - 1}) {
        double sum = 0;
        for (std::size_t k = i; k < i + 200; ++k)
            sum += walk[k].value;
        EXPECT_NEAR(sma200[i].value, sum / 200, 1e-9 * sum) << i;
    }
    chart.setData(monthOfCloses());
    EXPECT_TRUE(chart.averageShown(200).empty());
    EXPECT_TRUE(
        chart.accessibleDescription().endsWith(u", SMA 20, SMA 50 not enough points, SMA 200 not enough points"))
        << chart.accessibleDescription().toStdString();
    chart.setAverages({});
    EXPECT_EQ(chart.accessibleDescription(), u"21 points, from $402.10 to $415.87, low $398.02, high $417.33")
        << "as without averages";
}

// The averages are computed a stretch of the series at a time: across the stretches' seams, for
// windows shorter and longer than one, each is the difference of two running sums over its window,
// exactly. Their extremes fit the scale: after a drop, the averages that lag above the series set
// its top, and nothing of a series set before, as long, is left in them.
TEST_F(PriceChartTest, AveragesAreExactAcrossTheStretchesTheyAreComputedIn)
{
    const std::size_t count = 12'000;
    std::vector<SeriesPoint> earlier = randomSeries(count, 21);
    for (SeriesPoint &point : earlier)
        point.value *= 1000;
    std::vector<SeriesPoint> walk = randomSeries(count, 22);
    // The last fifth falls to a tenth.
    for (std::size_t i = count * 4 / 5; i < count; ++i)
        walk[i].value /= 10;
    const std::vector<int> windows = {1, 7, 4095, 4096, 4097, 9000, int(count)};
    chart.setAverages(windows);
    chart.setData(earlier);
    chart.setData(walk);
    std::vector<double> sums(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        sums[i + 1] = sums[i] + walk[i].value;
    double lagging = -INFINITY;
    chart.zoomAt(chart.plotRect().right(), 8);
    for (const int window : windows) {
        const auto w = std::size_t(window);
        const std::vector<SeriesPoint> average = chart.averageShown(window);
        ASSERT_EQ(average.size(), count - w + 1) << window;
        for (std::size_t i = 0; i < average.size(); ++i) {
            ASSERT_EQ(average[i].value, (sums[i + w] - sums[i]) / double(w)) << window << " at " << i;
            if (average[i].time >= chart.viewStart() && average[i].time <= chart.viewEnd())
                lagging = std::max(lagging, average[i].value);
        }
    }
    double seriesHigh = -INFINITY;
    for (const SeriesPoint &point : walk) {
        if (point.time >= chart.viewStart() && point.time <= chart.viewEnd())
            seriesHigh = std::max(seriesHigh, point.value);
    }
    ASSERT_GT(lagging, seriesHigh) << "the case needs an average above the series";
    // The scale leaves a tenth of the range free above the highest line.
    const double top = chart.valueHigh() - (chart.valueHigh() - chart.valueLow()) / 1.2 * 0.1;
    EXPECT_NEAR(top, lagging, 1e-9 * lagging);
}

TEST_F(PriceChartTest, TheReferenceLevelIsAlwaysInViewAndRead)
{
    chart.setData(monthOfCloses());
    chart.setReferenceLevel(380, QStringLiteral("Prev close"));
    EXPECT_LT(chart.valueLow(), 380) << "the scale takes in the level below the line";
    EXPECT_GT(chart.valueHigh(), 417.33);
    EXPECT_TRUE(chart.accessibleDescription().endsWith(u", prev close $380.00"));
    const QImage image = rendered();
    const int y = int(std::round(chart.yForValue(380)));
    int dashed = 0;
    for (int x = 0; x < int(chart.plotRect().right()); ++x)
        dashed += QColor(image.pixel(x, y)) == QColor(0xa1, 0xa1, 0xaa) ? 1 : 0;
    EXPECT_GT(dashed, int(chart.plotRect().width()) / 4) << "a dashed line across the plot";
    EXPECT_LT(dashed, int(chart.plotRect().width()) * 9 / 10);
    chart.setReferenceLevel(std::nullopt);
    EXPECT_GT(chart.valueLow(), 390);
}

// With a comparison on, every line is the percent change from its own first point shown: a
// missing first close moves the base to the next, a line that starts later starts at 0 % there,
// and a line from 0 has no change to show. Removing the last comparison returns to prices.
TEST_F(PriceChartTest, ComparisonsRebaseEveryLineToItsOwnFirstPoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double t0 = 1.7e9;
    const auto day = [&](int i) { return t0 + i * 86400.0; };
    chart.setSeriesName(QStringLiteral("AAPL"));
    chart.setAverages({2});
    chart.setData(std::vector<SeriesPoint>{{day(0), 100}, {day(1), 110}, {day(2), nan}, {day(3), 90}});
    chart.setReferenceLevel(105, QStringLiteral("Prev close"));
    chart.setComparisons({{QStringLiteral("^GSPC"), {{day(0), nan}, {day(1), 50}, {day(2), 55}, {day(3), 45}}},
                          {QStringLiteral("NEW"), {{day(2), 20}, {day(3), 30}}},
                          {QStringLiteral("ZERO"), {{day(0), 0}, {day(3), 5}}}});
    ASSERT_TRUE(chart.comparing());

    const struct Expect
    {
        std::vector<double> times;
        std::vector<double> values;
    } expected[] = {
        {{day(1), day(2), day(3)}, {0, 10, -10}},
        {{day(2), day(3)}, {0, 50}},
        {{}, {}},
    };
    for (int i = 0; i < 3; ++i) {
        const std::vector<SeriesPoint> shown = chart.comparisonShown(i);
        ASSERT_EQ(shown.size(), expected[i].times.size()) << i;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            EXPECT_EQ(shown[k].time, expected[i].times[k]) << i;
            EXPECT_NEAR(shown[k].value, expected[i].values[k], 1e-12) << i;
        }
    }
    EXPECT_EQ(chart.comparisonChange(1), 50);
    EXPECT_FALSE(chart.comparisonChange(2));
    // The series and what goes with it, from the series' first point.
    EXPECT_EQ(chart.shownValue(0), 0);
    EXPECT_NEAR(chart.shownValue(2), -10, 1e-12);
    EXPECT_NEAR(*chart.seriesChange(), -10, 1e-12);
    EXPECT_NEAR(chart.averageShown(2).front().value, 5, 1e-12) << "the mean of 100 and 110, from 100";
    EXPECT_LT(chart.valueLow(), -10);
    EXPECT_GT(chart.valueHigh(), 50);

    EXPECT_EQ(chart.accessibleDescription(),
              u"3 points, change over the range: AAPL minus 10.00 percent, ^GSPC minus 10.00 percent, NEW plus "
              u"50.00 percent, ZERO percent change not available");
    // The crosshair reads every line at its time; one that has not started yet reads "—".
    chart.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&chart, Qt::Key_Home);
    EXPECT_EQ(chart.crosshairText(), u"Nov 14, 2023: AAPL +0.00%, ^GSPC \u2014, NEW \u2014, ZERO \u2014");
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(chart.crosshairText(), u"Nov 17, 2023: AAPL -10.00%, ^GSPC -10.00%, NEW +50.00%, ZERO \u2014");

    chart.setComparisons({});
    EXPECT_FALSE(chart.comparing());
    EXPECT_EQ(chart.shownValue(2), 90);
    EXPECT_EQ(chart.averageShown(2).front().value, 105);
    EXPECT_GT(chart.valueHigh(), 110);
    EXPECT_LT(chart.valueHigh(), 120);
    EXPECT_TRUE(chart.accessibleDescription().startsWith(u"3 points, from $100.00 to $90.00"));
}

// Each comparison's colour stands apart from the series' and the others' on either background,
// also to a reader who does not tell red from green: compared here as deuteranopes see them.
TEST(PriceChartColours, ComparisonsAreDistinctOnDarkAndLightAlsoWithoutRedGreen)
{
    // Machado, Oliveira and Fernandes (2009), deuteranopia at full severity, on linear RGB.
    const auto deuteranope = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
        return std::array<double, 3>{0.367322 * r + 0.860646 * g - 0.227968 * b,
                                     0.280085 * r + 0.672501 * g + 0.047413 * b,
                                     -0.011820 * r + 0.042940 * g + 0.968881 * b};
    };
    const auto distance = [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
        return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
    };
    for (const QColor background : {QColor(0x09, 0x09, 0x0b), QColor(0xff, 0xff, 0xff)}) {
        std::vector<QColor> colours{kLine};
        for (int i = 0; i < 3; ++i)
            colours.push_back(PriceChart::comparisonColour(i, background));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            for (std::size_t k = i + 1; k < colours.size(); ++k) {
                EXPECT_GT(distance(deuteranope(colours[i]), deuteranope(colours[k])), 0.15)
                    << background.name().toStdString() << " " << colours[i].name().toStdString() << " "
                    << colours[k].name().toStdString();
            }
        }
    }
}

// On trading time the night between two sessions is one step wide, like any two neighbours in a
// session; times read in the chosen zone. Off again, the axis is real time in UTC.
TEST_F(PriceChartTest, TradingTimeClosesUpTheNightAndReadsInTheChosenZone)
{
    std::vector<SeriesPoint> points;
    for (const double day : {1'795'392'000.0, 1'795'478'400.0}) { // 2026-11-23 and 24, 00:00 UTC
        for (int i = 0; i < 26; ++i)
            points.push_back({day + 52'200 + i * 900.0, 100.0 + i + (day > 1.7954e9 ? 30 : 0)});
    }
    chart.setCaption(QStringLiteral("AAPL, 5d"));
    chart.setTradingTime(true, QTimeZone("America/New_York"), QStringLiteral("New York time"));
    chart.setData(points);
    const double step = chart.xForTime(points[1].time) - chart.xForTime(points[0].time);
    EXPECT_NEAR(chart.xForTime(points[26].time) - chart.xForTime(points[25].time), step, 1e-6);
    EXPECT_EQ(chart.viewStart(), points.front().time);
    EXPECT_EQ(chart.viewEnd(), points.back().time);
    EXPECT_TRUE(chart.accessibleDescription().contains(u"Nov 23, 2026 09:30 EST to Nov 24, 2026 15:45 EST"))
        << chart.accessibleDescription().toStdString();
    QStringList labels;
    for (const PriceChart::AxisLabel &label : chart.timeLabels())
        labels << label.text;
    EXPECT_TRUE(labels.contains(u"Nov 24")) << labels.join(u' ').toStdString();
    EXPECT_FALSE(labels.filter(QStringLiteral(":")).isEmpty()) << "and times of day";
    chart.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(chart.crosshairText(), u"Nov 24, 2026 15:45 EST, $155.00");
    QAccessibleInterface *chartInterface = QAccessible::queryAccessibleInterface(&chart);
    EXPECT_EQ(chartInterface->child(1)->text(QAccessible::Name), u"Time scale, New York time");

    chart.setTradingTime(false);
    EXPECT_GT(chart.xForTime(points[26].time) - chart.xForTime(points[25].time), 20 * step) << "the night in full";
    EXPECT_EQ(chart.point(26).time, points[26].time);
    EXPECT_FALSE(chart.accessibleDescription().contains(u"EST"));
    EXPECT_EQ(chartInterface->child(1)->text(QAccessible::Name), u"Time scale, UTC");
}

TEST_F(PriceChartTest, HoverAndKeysPutTheCrosshairOnTheRightPoint)
{
    const std::vector<SeriesPoint> month = monthOfCloses();
    chart.setData(month);
    QSignalSpy moved(&chart, &PriceChart::crosshairMoved);

    // The pointer a little right of point 5 takes point 5; past the middle to point 6, point 6.
    const double x5 = chart.xForTime(month[5].time);
    const double x6 = chart.xForTime(month[6].time);
    // At 30 percent of the way point 5 is still nearer, at 70 percent point 6 is.
    QTest::mouseMove(&chart, QPoint(int(x5 + (x6 - x5) * 0.3), 50));
    EXPECT_EQ(chart.crosshairIndex(), 5);
    QTest::mouseMove(&chart, QPoint(int(x5 + (x6 - x5) * 0.7), 50));
    EXPECT_EQ(chart.crosshairIndex(), 6);
    EXPECT_EQ(chart.crosshairText(), u"Oct 16, 2024, $409.00");
    // One signal for the change to point 5 and one for the change to 6; more are allowed.
    EXPECT_GE(moved.count(), 2);

    chart.setFocus(Qt::TabFocusReason);
    // Keys go on from where the pointer left the crosshair, so 6 becomes 7.
    QTest::keyClick(&chart, Qt::Key_Right);
    EXPECT_EQ(chart.crosshairIndex(), 7);
    QTest::keyClick(&chart, Qt::Key_Home);
    EXPECT_EQ(chart.crosshairIndex(), 0);
    QTest::keyClick(&chart, Qt::Key_Left);
    EXPECT_EQ(chart.crosshairIndex(), 0) << "stays at the first point";
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(chart.crosshairIndex(), 20);
    EXPECT_EQ(chart.crosshairText(), u"Oct 30, 2024, $415.87");

    // Zoomed in on the start, End brings the last point into view.
    chart.fitContent();
    // Zooming around the left edge keeps the start in place and pushes the last point out on the
    // right, which the next line makes sure of.
    chart.zoomAt(0, 3);
    ASSERT_LT(chart.viewEnd(), month.back().time);
    QTest::keyClick(&chart, Qt::Key_End);
    // The view moves just far enough for the last point to sit at its end.
    EXPECT_EQ(chart.viewEnd(), month.back().time);

    // The point is a child of the chart's accessible interface, named with its time and value.
    QAccessibleInterface *chartInterface = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_NE(chartInterface, nullptr);
    EXPECT_EQ(chartInterface->role(), QAccessible::Chart);
    EXPECT_EQ(chartInterface->text(QAccessible::Description), chart.summaryText());
    // The price scale, the time scale and the crosshair's point, in this order. The third child
    // exists only while there is a crosshair, so Escape brings the count back to 2.
    ASSERT_EQ(chartInterface->childCount(), 3);
    EXPECT_EQ(chartInterface->child(2)->text(QAccessible::Name), u"Oct 30, 2024, $415.87");
    // The scales read what they show.
    EXPECT_EQ(chartInterface->child(0)->text(QAccessible::Name), u"Price scale");
    EXPECT_TRUE(chartInterface->child(0)->text(QAccessible::Description).contains(chart.priceLabels().front().text));
    // A list of n labels has n - 1 separators, so counting them shows that each time label is read
    // out.
    EXPECT_EQ(chartInterface->child(1)->text(QAccessible::Description).count(u", "),
              qsizetype(chart.timeLabels().size()) - 1);

    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_FALSE(chart.crosshairIndex());
    EXPECT_EQ(chartInterface->childCount(), 2);
}

} // namespace
} // namespace veltroa::ui
