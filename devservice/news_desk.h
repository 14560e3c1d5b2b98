// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "market.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltroa::devservice {

// Simulated headlines and articles. Stories are dated back from the moment the service
// started, so a story keeps its time for the whole run while ages range from minutes to days.
class NewsDesk final
{
public:
    NewsDesk(std::uint64_t seed, std::int64_t startTime);

    // "stock market" (or an empty query) gives the market headlines, a known symbol gives that
    // instrument's stories, any other text the stories whose title contains it; newest first.
    Json news(std::string_view query, std::size_t limit) const;
    // None for an unknown identifier. Pictures in the body are addressed under `origin` (the
    // service as the client reached it, such as http://localhost:3000).
    std::optional<Json> article(std::string_view uuid, std::string_view origin) const;
    // A picture of the articles as PNG bytes, by name (the last part of /media/news/<name>.png);
    // none for a name the desk never hands out.
    std::optional<std::string> picture(std::string_view name) const;

private:
    enum class Body { Readable, FetchFailed, NotReadable, Showcase, Hostile, Large, Deep };
    struct Story
    {
        std::string uuid;
        std::string title;
        std::string publisher; // empty: member left out
        std::string link;
        std::int64_t publishTime = 0;
        std::string symbol; // empty: a market story
        Body body = Body::Readable;
    };

    Json itemJson(const Story &story) const;
    std::string articleHtml(const Story &story, std::string_view origin) const;

    std::vector<Story> m_stories; // newest first
};

} // namespace veltroa::devservice
