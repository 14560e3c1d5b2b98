// SPDX-License-Identifier: Apache-2.0
// How long an article body takes from its HTML to a laid-out reader: a typical 20 KB story read
// on the UI thread, and a 5 MB one read on a worker as the reader does, with the longest time the
// UI thread was kept from its events while the big one was prepared and laid out.
// Run: QT_QPA_PLATFORM=offscreen build/bin/news_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include "frame/app_frame.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"
#include "views/news/article_body.h"
#include "views/news/article_sanitiser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace veltroa;

// About 20 KB of an ordinary market story: paragraphs with links and emphasis, headings, a list,
// a quote and a figure.
QByteArray typicalArticle()
{
    const QByteArray paragraph =
        "<p>Stocks closed higher on Thursday as investors weighed <a href=\"https://example.test/cpi\">fresh "
        "inflation data</a> against a run of <strong>strong earnings</strong> from the largest technology "
        "companies. The S&amp;P 500 rose 0.8%, the Nasdaq Composite added 1.2% and the Dow Jones Industrial "
        "Average gained 0.4%, while the yield on the ten-year Treasury note slipped to 4.21%. <em>Analysts</em> "
        "said the move reflected relief that price pressures were easing without a sharp slowdown in hiring, "
        "and traders added to bets that the central bank would cut rates before the end of the year.</p>\n";
    QByteArray html;
    for (int section = 0; html.size() < 19'000; ++section) {
        html += "<h2>Section " + QByteArray::number(section + 1) + "</h2>\n";
        html += paragraph + paragraph;
        html += "<ul><li>Revenue rose 12% from a year earlier.</li><li>Margins held up despite higher costs."
                "</li><li>Buybacks continued at the announced pace.</li></ul>\n";
        html += "<blockquote><p>&ldquo;We see room for further upside, but the easy gains are behind us."
                "&rdquo;</p></blockquote>\n";
        html += paragraph;
        html += "<figure><img src=\"https://media.example.test/chart.png\" alt=\"Intraday price line\" "
                "width=\"640\" height=\"240\"><figcaption>Intraday moves. Chart: simulated data.</figcaption>"
                "</figure>\n";
    }
    return html;
}

QByteArray largeArticle()
{
    const QByteArray typical = typicalArticle();
    QByteArray html;
    html.reserve(5 * 1024 * 1024 + typical.size());
    while (html.size() < 5 * 1024 * 1024)
        html += typical;
    return html;
}

const QUrl kStory(QStringLiteral("https://publisher.example.test/markets/story.html"));

// A reader's body at its usual width in a shown (offscreen) window, over fake facilities.
struct Reader
{
    Reader()
    {
        body.setAttribute(Qt::WA_DontShowOnScreen);
        body.resize(720, 800);
        body.show();
        test::drainEvents();
    }
    test::FakeFacilities fakes;
    frame::AppFrame frame{fakes.facilities};
    views::ArticleBody body{frame.viewContext()};
};

void BM_TypicalArticle(benchmark::State &state)
{
    const QByteArray html = typicalArticle();
    Reader reader;
    for (auto _ : state) {
        auto document = std::make_shared<const views::article::ArticleDocument>(
            views::article::sanitise(QByteArrayView(html), kStory));
        reader.body.setDocument(std::move(document));
        reader.body.finishLayout();
        benchmark::DoNotOptimize(reader.body.blockCount());
    }
    state.SetLabel(std::to_string(html.size() / 1024) + " KB, sanitised and laid out on the UI thread");
}
BENCHMARK(BM_TypicalArticle)->Unit(benchmark::kMillisecond);

// As the reader does it: sanitised on a worker (its first screens first), then handed to the
// body, which lays itself out a slice at a time between events. Reports the whole time (until
// every block is laid out), the time until the first screen is laid out and can be drawn, the
// time until the whole document is sanitised, and the longest slice the UI thread spent inside
// its event processing.
void BM_LargeArticle(benchmark::State &state)
{
    const QString html = QString::fromUtf8(largeArticle());
    Reader reader;
    qint64 longestNs = 0;
    qint64 firstScreenNs = 0;
    qint64 sanitisedNs = 0;
    for (auto _ : state) {
        bool ready = false;
        QElapsedTimer whole;
        whole.start();
        views::article::sanitiseInBackground(
            html, kStory, &reader.body,
            [&](std::shared_ptr<const views::article::ArticleDocument> document) {
                reader.body.completeDocument(std::move(document));
                ready = true;
                sanitisedNs += whole.nsecsElapsed();
            },
            [&](std::shared_ptr<const views::article::ArticleDocument> beginning) {
                reader.body.setDocument(std::move(beginning));
                reader.body.repaint();
                firstScreenNs += whole.nsecsElapsed();
            });
        QElapsedTimer slice;
        while (!ready || !reader.body.isLayoutComplete()) {
            slice.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestNs = std::max(longestNs, slice.nsecsElapsed());
            if (!ready)
                QThread::usleep(200);
        }
        benchmark::DoNotOptimize(reader.body.blockCount());
    }
    state.counters["longest_ui_slice_ms"] = double(longestNs) / 1e6;
    state.counters["first_screen_ms"] = double(firstScreenNs) / 1e6 / double(state.iterations());
    state.counters["sanitised_ms"] = double(sanitisedNs) / 1e6 / double(state.iterations());
    state.counters["blocks"] = reader.body.blockCount();
    state.SetLabel(std::to_string(html.size() / (1024 * 1024))
                   + " M characters, sanitised on a worker, laid out in slices");
}
BENCHMARK(BM_LargeArticle)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    veltroa::ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
