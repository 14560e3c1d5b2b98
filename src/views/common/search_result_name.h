// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QString>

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

} // namespace veltroa::views
