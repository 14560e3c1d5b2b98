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
    // None for an unknown identifier.
    std::optional<Json> article(std::string_view uuid) const;

private:
    enum class Body { Readable, FetchFailed, NotReadable };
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
    std::string articleHtml(const Story &story) const;

    std::vector<Story> m_stories; // newest first
};

} // namespace veltroa::devservice
