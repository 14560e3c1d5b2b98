// SPDX-License-Identifier: Apache-2.0
// The largest import there is, 10,000 holdings rows: reading the bytes and planning the rows, writing
// an export of as many, and the preview showing every row (the symbol check left unanswered).
// Run: QT_QPA_PLATFORM=offscreen build/bin/csv_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include "state/csv.h"
#include "state/csv_import.h"
#include "support/qt_wait.h"
#include "support/view_harness.h"
#include "ui/theme.h"
#include "views/common/csv_transfer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <variant>

namespace {

using namespace veltroa;

// Takes one synthetic table through the CSV writer, the reader, the import planner and the import
// panel, with each benchmark timing a different stretch of that path. What a benchmark needs from
// earlier stretches is built before its loop and stays untimed. The fields of each row follow the
// column order of the header, so the two must change together.
QList<QList<state::csv::Field>> records()
{
    QList<QList<state::csv::Field>> out;
    for (int i = 0; i < state::csv::kMaxRecords; ++i) {
        // Shares cycle from 1 to 97 (row 96 gives 97, row 97 gives 1 again). Every fifth note
        // holds a comma, quotes and a line break, so it needs quoting and its record spans two
        // lines.
        out.append({{u"SYM" + QString::number(i)},
                    {QString::number(1 + i % 97), true},
                    {QString::number(10.25 + i * 0.01, 'g', 17), true},
                    {QStringLiteral("2024-03-15")},
                    {i % 5 == 0 ? QStringLiteral("Lot, \"quoted\"\nsecond line") : QString()}});
    }
    return out;
}

const QStringList kHeader{u"Symbol"_qs, u"Shares"_qs, u"Cost basis"_qs, u"Purchase date"_qs, u"Notes"_qs};

void BM_Write10000(benchmark::State &state)
{
    const auto rows = records();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = state::csv::write(kHeader, rows).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Write10000)->Unit(benchmark::kMillisecond);

void BM_ReadAndPlan10000(benchmark::State &state)
{
    const QByteArray bytes = state::csv::write(kHeader, records());
    for (auto _ : state) {
        auto read = state::csv::read(bytes);
        // std::get throws if the read gave anything but a table, so a failed read is never timed
        // as a plan.
        const auto plan = state::planHoldingsImport(std::get<state::csv::Table>(read), {}, QDate(2026, 3, 5));
        benchmark::DoNotOptimize(plan.rows.size());
    }
}
BENCHMARK(BM_ReadAndPlan10000)->Unit(benchmark::kMillisecond);

void BM_Preview10000(benchmark::State &state)
{
    test::ViewHarness h;
    const QByteArray bytes = state::csv::write(kHeader, records());
    const state::csv::Table table = std::get<state::csv::Table>(state::csv::read(bytes));
    const auto plan = state::planHoldingsImport(table, {}, QDate(2026, 3, 5));
    views::CsvImportPanel panel(h.context, state::ImportKind::Holdings);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.resize(1200, 600);
    for (auto _ : state) {
        // The panel is reused, so later passes also replace the previous preview. Draining inside
        // the loop counts the work left to the event loop.
        panel.start(u"big.csv"_qs, table.header, plan);
        test::drainEvents();
    }
}
BENCHMARK(BM_Preview10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the preview benchmark creates its widgets.
    QApplication app(argc, argv);
    veltroa::ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
