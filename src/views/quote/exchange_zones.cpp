// SPDX-License-Identifier: Apache-2.0
#include "views/quote/exchange_zones.h"

#include <algorithm>
#include <array>
#include <utility>

namespace veltroa::views {

namespace {

// Exchange codes as the service writes them, with the zone of the place they trade in.
constexpr std::array<std::pair<const char *, const char *>, 31> kZones = {{
    {"AMS", "Europe/Amsterdam"}, {"ASE", "America/New_York"}, {"ASX", "Australia/Sydney"}, {"BTS", "America/New_York"},
    {"CBT", "America/Chicago"},  {"CME", "America/Chicago"},  {"CMX", "America/New_York"}, {"CXI", "America/Chicago"},
    {"DJI", "America/New_York"}, {"ETR", "Europe/Berlin"},    {"FGI", "Europe/London"},    {"FRA", "Europe/Berlin"},
    {"GER", "Europe/Berlin"},    {"HKG", "Asia/Hong_Kong"},   {"JPX", "Asia/Tokyo"},       {"LSE", "Europe/London"},
    {"NAS", "America/New_York"}, {"NCM", "America/New_York"}, {"NGM", "America/New_York"}, {"NIM", "America/New_York"},
    {"NMS", "America/New_York"}, {"NYB", "America/New_York"}, {"NYM", "America/New_York"}, {"NYQ", "America/New_York"},
    {"NYS", "America/New_York"}, {"OSA", "Asia/Tokyo"},       {"PAR", "Europe/Paris"},     {"PCX", "America/New_York"},
    {"SNP", "America/New_York"}, {"TOR", "America/Toronto"},  {"WCB", "America/Chicago"},
}};

} // namespace

// A linear search that ignores case, so "nms" finds the entry for NMS. An empty or unknown code
// gives none.
std::optional<QTimeZone> exchangeTimeZone(QStringView exchange)
{
    const auto found = std::find_if(kZones.begin(), kZones.end(), [&](const auto &entry) {
        return exchange.compare(QLatin1StringView(entry.first), Qt::CaseInsensitive) == 0;
    });
    if (found == kZones.end())
        return std::nullopt;
    // The zone rules come from the time zone data Qt has at hand, which may lack an id. The check
    // turns that into none, so callers only ever receive a valid zone.
    QTimeZone zone(QByteArray(found->second));
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

// Takes the part after the last slash, so "America/Argentina/Buenos_Aires" gives "Buenos Aires
// time". An id without a slash is kept whole: "UTC" gives "UTC time".
QString zoneCityName(const QTimeZone &zone)
{
    const QString id = QString::fromLatin1(zone.id());
    return id.section(u'/', -1).replace(u'_', u' ') + u" time";
}

} // namespace veltroa::views
