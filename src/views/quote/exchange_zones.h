// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace veltroa::views {

// The time zone of the exchange a quote names by its code (NMS, NYQ, LSE, JPX…); none for a code
// not in the table, or for markets without one place, such as crypto and currencies.
std::optional<QTimeZone> exchangeTimeZone(QStringView exchange);

// "New York time" for America/New_York: how a zone is named beside a chart's times.
QString zoneCityName(const QTimeZone &zone);

} // namespace veltroa::views
