// SPDX-License-Identifier: Apache-2.0
// How long the price chart takes to take a new series and fit it, and to repaint at 1280 × 360,
// for 15,000 and 1,000,000 points, alone and with three averages and three comparisons of as many
// points: the median of repeated runs. When built with Qt Charts, the
// same data goes through QLineSeries::replace, an axis fit and a repaint in the same run, and the
// ratios are printed.
//
// Then, in the quote view of the real frame, the time from the chart answer arriving to the line
// painted, for the whole history of the stand-in's longest index (the decode included), and the
// decode on its own beside the reference way of reading the same answer.
//
// The targets for 1,000,000 points with all seven lines, printed beside the figures: set+fit
// within one 60 Hz frame and at most kSetFitRatio times the plain series', and a repaint after a
// new view at most kRepaintRatio times the plain series'. The ratios are taken in the same run,
// so they hold on a loaded machine too.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/chart_bench [answer | lines] [--repetitions=N]
// "lines" measures only 1,000,000 points with all seven lines (for a profiler); each figure is the
// median of N repetitions (3 by default) of the median of its runs.
#include "ui/chart/price_chart.h"

#ifdef VELTROA_BENCH_DEVSERVICE
#include "frame/app_frame.h"
#include "host/http_client.h"
#include "service/answer_decoder.h"
#include "service/json_text.h"
#include "service/records.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/controls.h"
#include "views/quote/quote_view.h"

#include <QTest>
#endif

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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

namespace {

using veltroa::ui::PriceChart;
using veltroa::ui::SeriesPoint;

constexpr QSize kSize(1280, 360);
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kSetFitRatio = 4;
constexpr double kRepaintRatio = 5;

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
double medianMs(
    int runs, const std::function<void()> &work, const std::function<void()> &prepare = [] {})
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

// With `lines`, the series also carries the three averages and three comparisons as long as itself.
Figures measureOurs(const std::vector<SeriesPoint> &points, int runs, bool lines = false)
{
    PriceChart chart;
    chart.resize(kSize);
    chart.setValueFormatter([](double v) { return QString::number(v, 'f', 2); });
    if (lines) {
        chart.setAverages({20, 50, 200});
        std::vector<PriceChart::Comparison> comparisons;
        for (int i = 0; i < 3; ++i) {
            std::vector<SeriesPoint> other = points;
            for (SeriesPoint &p : other)
                p.value *= 1 + 0.1 * (i + 1) * std::sin(p.time / 86400);
            comparisons.push_back({QStringLiteral("CMP%1").arg(i), std::move(other)});
        }
        chart.setComparisons(std::move(comparisons));
    }
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    Figures figures;
    figures.setAndFit = medianMs(runs, [&] { chart.setData(points); });
    // A full repaint: the line rebuilt from the reduction for a new view, then everything drawn.
    figures.repaint = medianMs(
        runs, [&] { chart.render(&image); }, [&] { chart.fitContent(); });
    // A repaint as the crosshair moves: the line for this view is already built.
    figures.hoverRepaint = medianMs(runs, [&] { chart.render(&image); });
    return figures;
}

#ifdef VELTROA_BENCH_QT_CHARTS
Figures measureQtCharts(const std::vector<SeriesPoint> &points, int runs)
{
    QList<QPointF> data;
    data.reserve(qsizetype(points.size()));
    for (const SeriesPoint &p : points)
        data.append({p.time * 1000, p.value});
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
    // The same work as ours: take the points, find their extremes, fit both axes to them.
    const auto setAndFit = [&] {
        series->replace(data);
        double low = INFINITY, high = -INFINITY;
        for (const QPointF &p : std::as_const(data)) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(data.first().x())),
                           QDateTime::fromMSecsSinceEpoch(qint64(data.last().x())));
        valueAxis->setRange(low, high);
    };
    Figures figures;
    figures.setAndFit = medianMs(runs, setAndFit);
    // The first paint after new data, as ours is measured after a new view.
    figures.repaint = medianMs(
        runs, [&] { static_cast<QWidget &>(view).render(&image); }, setAndFit);
    figures.hoverRepaint = medianMs(runs, [&] { static_cast<QWidget &>(view).render(&image); });
    return figures;
}
#endif

#ifdef VELTROA_BENCH_DEVSERVICE
// The stand-in's answer for the symbol's whole history, as the HTTP client hands it over.
QByteArray fetchAnswer(const QString &path)
{
    veltroa::test::DevServiceProcess service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "stand-in service: %s\n", qPrintable(service.error()));
        return {};
    }
    veltroa::host::NetworkHttpClient http(veltroa::host::HttpAllowList({service.origin()}));
    QByteArray body;
    QObject context;
    veltroa::host::HttpRequest request;
    request.url = service.origin() + path;
    http.send(request, &context, [&](veltroa::host::HttpResult result) {
        if (auto *response = std::get_if<veltroa::host::HttpResponse>(&result))
            body = response->body;
    });
    veltroa::test::waitUntil([&] { return !body.isEmpty(); }, 30'000);
    return body;
}

// From the answer handed to the view to the chart painted: decode, points, reduction, paint.
void measureAnswerToPaint(int runs)
{
    using namespace veltroa;
    const QString symbol = QStringLiteral("^GSPC");
    const QByteArray answer = fetchAnswer(QStringLiteral("/api/quote/%5EGSPC/chart?range=max"));
    if (answer.isEmpty())
        return;
    test::FakeFacilities fakes;
    frame::AppFrame appFrame(fakes.facilities);
    appFrame.setAttribute(Qt::WA_DontShowOnScreen);
    appFrame.resize(1280, 800);
    appFrame.show();
    appFrame.openQuote(symbol);
    test::drainEvents();
    auto *view = qobject_cast<views::QuoteView *>(appFrame.currentView());
    QTest::mouseClick(view->findChild<ui::Button *>(QStringLiteral("range:max")), Qt::LeftButton);
    ui::PriceChart *chart = view->chart();
    QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
    bool delivered = false;
    QObject::connect(chart, &ui::PriceChart::dataChanged, [&] { delivered = true; });
    int points = 0;
    const double ms = medianMs(
        runs,
        [&] {
            const QList<int> pending = fakes.http.pendingMatching(QStringLiteral("/chart?range=max"));
            delivered = false;
            // A long answer is decoded away from the main thread and delivered back to it.
            fakes.http.respond(pending.last(), 200, answer);
            while (!delivered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            chart->render(&image);
            points = chart->pointCount();
        },
        [&] {
            view->refresh();
            test::drainEvents();
        });
    std::printf("\n%s max: %d points, %.1f KiB of JSON, %dx%d\n", qPrintable(symbol), points,
                double(answer.size()) / 1024, chart->width(), chart->height());
    std::printf("answer arriving to line painted (decode included), median: %.3f ms\n", ms);
    // Of which the decode into points, on its own: as the client decodes it, and the reference
    // way (a JSON tree, then the points read from it) for comparison.
    const double decode = medianMs(runs, [&] { points = int(service::decodeChartAnswer(answer)->value.size()); });
    std::printf("  of which decoding the answer into %d points, median: %.3f ms\n", points, decode);
    const double reference = medianMs(runs, [&] {
        const std::optional<service::Json> parsed = service::parseJson(answer);
        points = int(service::readChartPoints((*parsed)["points"]).size());
    });
    std::printf("  the reference way (JSON tree, then points), median: %.3f ms (%.1fx the decode)\n", reference,
                reference / decode);
}
#endif

Figures medianOf(std::vector<Figures> all)
{
    const auto median = [&](double Figures::*member) {
        std::vector<double> values;
        for (const Figures &f : all)
            values.push_back(f.*member);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(&Figures::setAndFit), median(&Figures::repaint), median(&Figures::hoverRepaint)};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // "answer": only the answer-to-paint figures (for a profiler); "lines": only the series with all
    // its lines at 1,000,000 points.
    bool answerOnly = false;
    bool linesOnly = false;
    int repetitions = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        answerOnly = answerOnly || arg == "answer";
        linesOnly = linesOnly || arg == "lines";
        if (arg.starts_with("--repetitions="))
            repetitions = std::max(1, std::atoi(argv[i] + std::strlen("--repetitions=")));
    }
    std::printf("price chart at %dx%d, median ms of %d repetitions\n", kSize.width(), kSize.height(), repetitions);
    std::printf("%10s %12s %12s %14s\n", "points", "set+fit", "repaint", "hover repaint");
    for (const std::size_t count : {std::size_t(15'000), std::size_t(1'000'000)}) {
        if (answerOnly || (linesOnly && count < 1'000'000))
            continue;
        const std::vector<SeriesPoint> points = randomWalk(count);
        const int runs = count > 100'000 ? 15 : 51;
        // Interleaved, so that a change in the machine's load falls on both alike.
        std::vector<Figures> plainRuns;
        std::vector<Figures> linesRuns;
        for (int r = 0; r < repetitions; ++r) {
            if (!linesOnly)
                plainRuns.push_back(measureOurs(points, runs));
            linesRuns.push_back(measureOurs(points, runs, true));
        }
        const Figures lines = medianOf(linesRuns);
        if (linesOnly) {
            std::printf("%10zu %12.3f %12.3f %14.3f   with 3 averages and 3 comparisons of as many points\n", count,
                        lines.setAndFit, lines.repaint, lines.hoverRepaint);
            continue;
        }
        const Figures ours = medianOf(plainRuns);
        std::printf("%10zu %12.3f %12.3f %14.3f\n", count, ours.setAndFit, ours.repaint, ours.hoverRepaint);
        std::printf("%10s %12.3f %12.3f %14.3f   with 3 averages and 3 comparisons of as many points\n", "",
                    lines.setAndFit, lines.repaint, lines.hoverRepaint);
        std::printf("%10s %11.1fx %11.1fx %13.1fx   with them / plain\n", "", lines.setAndFit / ours.setAndFit,
                    lines.repaint / ours.repaint, lines.hoverRepaint / ours.hoverRepaint);
        if (count == 1'000'000) {
            const bool setFitMet = lines.setAndFit <= kFrameMs && lines.setAndFit <= kSetFitRatio * ours.setAndFit;
            const bool repaintMet = lines.repaint <= kRepaintRatio * ours.repaint;
            std::printf("%10s target: set+fit with them <= %.1f ms (a 60 Hz frame) and <= %.0fx plain: %s\n", "",
                        kFrameMs, kSetFitRatio, setFitMet ? "met" : "MISSED");
            std::printf("%10s target: repaint with them <= %.0fx plain: %s\n", "", kRepaintRatio,
                        repaintMet ? "met" : "MISSED");
        }
#ifdef VELTROA_BENCH_QT_CHARTS
        const Figures theirs = measureQtCharts(points, count > 100'000 ? 3 : 11);
        std::printf("%10s %12.3f %12.3f %14.3f   Qt Charts: replace + axis fit, repaint\n", "", theirs.setAndFit,
                    theirs.repaint, theirs.hoverRepaint);
        std::printf("%10s %11.0fx %11.0fx %13.0fx   Qt Charts time / ours\n", "", theirs.setAndFit / ours.setAndFit,
                    theirs.repaint / ours.repaint, theirs.hoverRepaint / ours.hoverRepaint);
        // Qt Charts leaves much of a replace to the next paint, so the two together compare best.
        std::printf("%10s %26.0fx   set+fit and first repaint together, Qt Charts / ours\n", "",
                    (theirs.setAndFit + theirs.repaint) / (ours.setAndFit + ours.repaint));
#endif
    }
#ifdef VELTROA_BENCH_DEVSERVICE
    if (!linesOnly)
        measureAnswerToPaint(15);
#endif
    return 0;
}
