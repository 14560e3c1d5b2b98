// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace veltroa::host {
class Clock;
}

namespace veltroa::ui {

// The one placeholder for a value that is missing or not finite (U+2014 EM DASH).
inline const QString MissingValue = QStringLiteral("\u2014");

// All numbers are written with United States English conventions, whatever the user's locale.
// Amounts, counts and compact figures round the shortest decimal that reads back as the value,
// halves away from zero ("locale rounding"): 1.005 → 1.01.

// Amount with its currency symbol; up to 4 fraction digits below 100 in magnitude, else 2, and at
// least the currency's own minor-unit digits. The code is matched ignoring case (GBp → "£"); a code
// that is not three letters is written before the number with a no-break space.
QString formatMoney(std::optional<double> value, QStringView currency = u"USD");
// The currency an amount is shown in: a minor-unit code stands for its major currency (GBp and
// GBX → GBP, ZAc → ZAR, ILA → ILS); any other code is upper-cased, and none or an empty one is USD.
QString majorCurrency(QStringView code);
// A value quoted in `code`, expressed in majorCurrency(code): minor units are shifted two decimal
// places on the value's shortest decimal, so no binary drift enters (1234.5 GBp → 12.345,
// 0.1 GBp → 0.001). Values in other currencies, and missing or non-finite ones, are unchanged.
std::optional<double> toMajorUnit(std::optional<double> value, QStringView code);

// A price written as what it measures. The quote record carries no instrument type, so the kind is
// told from the symbol: the treasury yields (^IRX, ^FVX, ^TNX, ^TYX) are percent points; any other
// symbol with a leading "^", and the dollar index DX-Y.NYB, is an index level; a symbol ending in
// "=X" is a currency pair's rate; everything else is an amount of money.
enum class PriceKind { Money, Index, Yield, Rate };
PriceKind priceKind(QStringView symbol);
// A price as every view shows it, by its kind: money in the major unit of the quote's currency
// (1,234 GBp → £12.34; an empty code is USD), an index level grouped with two decimals (43,871.52),
// a yield with three decimals and "%" (4.250%), a rate with four decimals and no sign (1.0835).
QString formatPrice(std::optional<double> value, QStringView symbol, QStringView currency);
// An amount quoted in `currency`, in its major unit: formatMoney(toMajorUnit(value), majorCurrency).
// Per-share figures (earnings, dividends, analyst targets) come in the unit of the price.
QString formatMajorMoney(std::optional<double> value, QStringView currency);
// A currency pair's rate: fixed-point with four decimals, no grouping and no currency sign.
QString formatRate(std::optional<double> value);
// formatCompact with the currency's symbol before the number, as formatMoney writes it: $3.45T,
// €276.4B, -£1.5M, CHF 1.23K. The digits follow formatCompact exactly. The amount is not converted:
// pass the currency the amount is in (whole-company figures are in the major unit already).
QString formatCompactMoney(std::optional<double> value, QStringView currency);

// Grouped number with at most maxFractionDigits (0–20) and no trailing zeros.
QString formatNumber(std::optional<double> value, int maxFractionDigits = 2);
// Scaled with a K/M/B/T suffix and at most two fraction digits: 1234 → 1.23K, 999,995 → 1M.
QString formatCompact(std::optional<double> value);
// A change of an amount: "+" for values ≥ 0, then formatMoney, so that its sign never rests on
// colour alone: +$12.50, -$3.00, +$0.00.
QString formatSignedMoney(std::optional<double> value, QStringView currency);
// "+" for values ≥ 0, then formatFixed, then "%": 1.234 → +1.23%, -0.001 → -0.00%.
QString formatSignedPercent(std::optional<double> value, int decimals = 2);
// As formatSignedPercent without the "%".
QString formatSignedNumber(std::optional<double> value, int decimals = 2);
// Age of a publish time (seconds since the epoch) against the clock: "just now", "5m ago", "3h ago", "2d ago".
// A missing or non-finite time gives MissingValue.
QString formatRelativeTime(std::optional<double> publishSeconds, const host::Clock &clock);

// Fixed-point rule: the exact binary value rounded to `decimals` (0–20) places, ties away from zero,
// no grouping: 1.005 → 1.00, 0.125 → 0.13, -0.001 → -0.00, -0.0 → 0.00. Magnitudes of 1e21 and
// more are written in the shortest exponent form (1e+21). Non-finite values give MissingValue.
QString formatFixed(double value, int decimals);
// Shortest decimal that reads back as the same value, as JavaScript writes numbers:
// 150 → 150, 150.5 → 150.5, 1e21 → 1e+21, 1e-7 → 1e-7. Non-finite values give MissingValue.
QString formatShortest(double value);

} // namespace veltroa::ui
