// SPDX-License-Identifier: Apache-2.0
// Nanoseconds per call of each value formatter. The formatters reuse ICU objects built once; the
// last benchmark builds one per call, as a reference for what that reuse saves.
#include "ui/format.h"

#include "support/manual_clock.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace veltroa;

// A spread of magnitudes such as a quote view shows.
constexpr std::array<double, 8> kValues = {0.001234, 1.005, 12.3, 99.99995, 187.42, 1234.5, 1234567.891, -42.125};

// Cycles through the eight values, so a reported time is an average over their magnitudes. Taking
// the callable as a template parameter lets its body be inlined, so no indirect call is added to
// the time.
template <typename Format>
void run(benchmark::State &state, Format format)
{
    std::size_t i = 0;
    for (auto _ : state) {
        // Without this the compiler could drop a call whose result nobody reads.
        benchmark::DoNotOptimize(format(kValues[i]));
        // Index 7 wraps to (7 + 1) % 8 = 0. The step is timed too, at the same cost in every
        // benchmark that uses run.
        i = (i + 1) % kValues.size();
    }
}

void BM_formatMoneyUsd(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatMoney(v); });
}
void BM_formatMoneyEur(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatMoney(v, u"EUR"); });
}
void BM_formatMoneyUnknownCode(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatMoney(v, u"US$"); });
}
void BM_formatNumber(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatNumber(v); });
}
void BM_formatCompact(benchmark::State &state)
{
    // The factor moves the values into larger ranges: 12.3 becomes 123,000 and 1234567.891 about
    // 12.3 billion.
    run(state, [](double v) { return ui::formatCompact(v * 1e4); });
}
void BM_formatSignedPercent(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatSignedPercent(v); });
}
void BM_formatSignedNumber(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatSignedNumber(v); });
}
void BM_formatFixed4(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatFixed(v, 4); });
}
void BM_formatShortest(benchmark::State &state)
{
    run(state, [](double v) { return ui::formatShortest(v); });
}
void BM_formatRelativeTime(benchmark::State &state)
{
    // The same instant as the 1'765'000'000 seconds below, in milliseconds. An input of 187.42
    // then lies 18,742 seconds back, about 5.2 hours, and -42.125 lies in the future.
    test::ManualClock clock(1'765'000'000'000);
    run(state, [&clock](double v) { return ui::formatRelativeTime(1'765'000'000.0 - v * 100, clock); });
}
void BM_missingValue(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::formatMoney(std::nullopt));
}

// Reference: an ICU currency formatter configured and used once per call.
void BM_reference_icuFormatterBuiltPerCall(benchmark::State &state)
{
    run(state, [](double v) {
        // Fresh for each call, because ICU functions return early when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        // Two to four decimals are kept, so 12.3 gives $12.30 and 0.001234 gives $0.0012.
        const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getUS())
                                   .unit(icu::CurrencyUnit(u"USD", status))
                                   .roundingMode(UNUM_ROUND_HALFUP)
                                   .precision(icu::number::Precision::minMaxFraction(2, 4));
        return formatter.formatDouble(v, status).toString(status);
    });
}

BENCHMARK(BM_formatMoneyUsd);
BENCHMARK(BM_formatMoneyEur);
BENCHMARK(BM_formatMoneyUnknownCode);
BENCHMARK(BM_formatNumber);
BENCHMARK(BM_formatCompact);
BENCHMARK(BM_formatSignedPercent);
BENCHMARK(BM_formatSignedNumber);
BENCHMARK(BM_formatFixed4);
BENCHMARK(BM_formatShortest);
BENCHMARK(BM_formatRelativeTime);
BENCHMARK(BM_missingValue);
BENCHMARK(BM_reference_icuFormatterBuiltPerCall);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
