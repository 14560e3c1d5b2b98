// How long the price chart takes to take a new series and fit it, and to repaint at 1280 × 360,
// for 15,000 and 1,000,000 points: the median of repeated runs. When built with Qt Charts, the
// same data goes through QLineSeries::replace, an axis fit and a repaint in the same run, and the
// ratios are printed.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/chart_bench
#include "ui/chart/price_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#ifdef VELTROA_BENCH_QT_CHARTS
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using veltroa::ui::PriceChart;
using veltroa::ui::SeriesPoint;

constexpr QSize kSize(1280, 360);

std::vector<SeriesPoint> randomWalk(std::size_t count)
{
    std::mt19937_64 random(42);
    std::normal_distribution<double> step(0, 0.01);
    std::vector<SeriesPoint> points(count);
    double value = 100;
    for (std::size_t i = 0; i < count; ++i) {
        value *= std::exp(step(random));
        points[i] = {1'600'000'000.0 + double(i) * 60, value};
    }
    return points;
}

// Median milliseconds of `runs` calls of `work`, after one call to warm up; `prepare` runs untimed
// before each.
double medianMs(int runs, const std::function<void()> &work, const std::function<void()> &prepare = [] {})
{
    prepare();
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Figures
{
    double setAndFit = 0;
    double repaint = 0;
    double hoverRepaint = 0;
};

Figures measureOurs(const std::vector<SeriesPoint> &points, int runs)
{
    PriceChart chart;
    chart.resize(kSize);
    chart.setValueFormatter([](double v) { return QString::number(v, 'f', 2); });
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    Figures figures;
    figures.setAndFit = medianMs(runs, [&] { chart.setData(points); });
    // A full repaint: the line rebuilt from the reduction for a new view, then everything drawn.
    figures.repaint = medianMs(runs, [&] { chart.render(&image); }, [&] { chart.fitContent(); });
    // A repaint as the crosshair moves: the line for this view is already built.
    figures.hoverRepaint = medianMs(runs, [&] { chart.render(&image); });
    return figures;
}

#ifdef VELTROA_BENCH_QT_CHARTS
Figures measureQtCharts(const std::vector<SeriesPoint> &points, int runs)
{
    QList<QPointF> data;
    data.reserve(qsizetype(points.size()));
    double low = INFINITY, high = -INFINITY;
    for (const SeriesPoint &p : points) {
        data.append({p.time * 1000, p.value});
        low = std::min(low, p.value);
        high = std::max(high, p.value);
    }
    auto *series = new QLineSeries;
    auto *chart = new QChart;
    chart->addSeries(series);
    auto *timeAxis = new QDateTimeAxis;
    auto *valueAxis = new QValueAxis;
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignRight);
    series->attachAxis(timeAxis);
    series->attachAxis(valueAxis);
    QChartView view(chart);
    view.resize(kSize);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    Figures figures;
    figures.setAndFit = medianMs(runs, [&] {
        series->replace(data);
        timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(data.first().x())),
                           QDateTime::fromMSecsSinceEpoch(qint64(data.last().x())));
        valueAxis->setRange(low, high);
    });
    figures.repaint = medianMs(runs, [&] { view.render(&image); });
    figures.hoverRepaint = figures.repaint;
    return figures;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("price chart at %dx%d, median ms\n", kSize.width(), kSize.height());
    std::printf("%10s %12s %12s %14s\n", "points", "set+fit", "repaint", "hover repaint");
    for (const std::size_t count : {std::size_t(700), std::size_t(15000), std::size_t(1000000)}) {
        const std::vector<SeriesPoint> points = randomWalk(count);
        const int runs = count > 100'000 ? 15 : 51;
        const Figures ours = measureOurs(points, runs);
        std::printf("%10zu %12.3f %12.3f %14.3f\n", count, ours.setAndFit, ours.repaint, ours.hoverRepaint);
#ifdef VELTROA_BENCH_QT_CHARTS
        const Figures theirs = measureQtCharts(points, count > 100'000 ? 3 : 15);
        std::printf("%10s %12.3f %12.3f %14s   (Qt Charts: replace + axis fit, repaint)\n", "", theirs.setAndFit,
                    theirs.repaint, "");
        std::printf("%10s %11.1fx %11.1fx %14s   (Qt Charts time / ours)\n", "", theirs.setAndFit / ours.setAndFit,
                    theirs.repaint / ours.repaint, "");
#endif
    }
    return 0;
}
