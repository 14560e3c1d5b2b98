// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace veltroa::views {

// The name a search result shows: shortname when present, else longname, else quoteType; an empty
// shortname counts as present.
inline QString searchResultName(const service::SearchResult &result)
{
    if (result.shortname)
        return *result.shortname;
    if (result.longname)
        return *result.longname;
    return result.quoteType.value_or(QString());
}

// The match Enter takes for `query`: the result whose symbol is the query in any letter case, else
// the first one; none without results.
inline std::optional<QString> bestSearchMatch(const QList<service::SearchResult> &results, const QString &query)
{
    if (results.isEmpty())
        return std::nullopt;
    const QString wanted = query.trimmed();
    const auto exact = std::find_if(results.cbegin(), results.cend(), [&wanted](const service::SearchResult &r) {
        return r.symbol.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    return exact != results.cend() ? exact->symbol : results.first().symbol;
}

} // namespace veltroa::views
