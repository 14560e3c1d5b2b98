#pragma once

#include "service/records.h"

#include <QString>

#include <optional>

namespace veltroa::views {

// "Strong Buy" … "Strong Sell" for a mean rating taken to the nearest whole number, halves upwards
// (2.5 is "Hold"); "—" when missing or outside 1 to 5.
QString ratingName(std::optional<double> mean);

// A summary date (seconds, or milliseconds above 10^12) as "Nov 8, 2024" in the local time zone;
// "—" when missing or beyond the dates a calendar can show.
QString formatSummaryDate(service::SummaryNumber value);

// How far the analysts' mean target lies above the price, in percent; none unless both are known
// and neither is zero.
std::optional<double> upsidePercent(std::optional<double> price, std::optional<double> targetMean);

// A fraction as a signed percent: 0.0044 → "+0.44%" with 2 decimals; "—" when missing.
QString fractionAsPercent(std::optional<double> fraction, int decimals);

} // namespace veltroa::views
