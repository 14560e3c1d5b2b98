// SPDX-License-Identifier: Apache-2.0
// The stand-in service's articles and their pictures, against the real program on a loopback port.
#include "service_process.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

using namespace veltroa::devservice::testing;

namespace {

// Checks the news answers of a running service over HTTP: the markup in the article bodies, the
// pictures they point to, and how large and deep they get. One service process is started before
// the first test and shared by the whole suite through a static pointer. A test names a story by
// the start of its title; the helpers fetch the story list, take the uuid from it and fetch that
// article, and the test searches the HTML as plain text. Failures inside the helpers are recorded
// without ending the test.
class NewsContract : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_service = new ServiceProcess(); }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    static Json get(const std::string &path)
    {
        // The checks below are EXPECT because the ASSERT macros return without a value, which does
        // not compile in a function returning Json. With no response the status counts as 0 and
        // parse gives a discarded value.
        const auto result = s_service->client()->Get(path);
        EXPECT_TRUE(result) << path;
        EXPECT_EQ(result ? result->status : 0, 200) << path;
        return parse(result);
    }

    // The market stories by title.
    static std::map<std::string, Json> stories()
    {
        std::map<std::string, Json> byTitle;
        const Json answer = get("/api/news?limit=20");
        for (const Json &item : answer["items"])
            byTitle[item["title"].get<std::string>()] = item;
        return byTitle;
    }

    static Json article(const std::string &titleStart, httplib::Headers headers = {})
    {
        // The map is sorted, so if several titles share the prefix, the first in byte order is
        // taken. The headers go with the article request only, not with the list request.
        for (const auto &[title, item] : stories()) {
            if (title.starts_with(titleStart)) {
                const auto result =
                    s_service->client()->Get("/api/news/article/" + item["uuid"].get<std::string>(), headers);
                EXPECT_TRUE(result && result->status == 200);
                return parse(result);
            }
        }
        ADD_FAILURE() << "no story " << titleStart;
        // Has the fields the tests read, so a test that runs on after this failure finds an empty
        // uuid and body instead of missing keys.
        return Json{{"item", {{"uuid", ""}}}, {"article", {{"ok", false}, {"contentHtml", ""}, {"length", 0}}}};
    }

    static std::string origin() { return "http://127.0.0.1:" + std::to_string(s_service->port()); }

    // Width and height from a PNG's header, or {0, 0} when it is not a PNG.
    static std::pair<unsigned, unsigned> pngSize(const std::string &bytes)
    {
        // A PNG opens with an 8-byte signature, then the IHDR chunk: 4 bytes of length, the name
        // at 12, width at 16 and height at 20. Requiring 24 bytes keeps the reads below in range.
        if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
            return {0, 0};
        const auto big = [&](std::size_t at) {
            unsigned v = 0;
            // Most significant byte first. The cast keeps bytes of 0x80 and above from being
            // sign-extended: 00 00 02 80 gives 2 * 256 + 128 = 640.
            for (std::size_t i = 0; i < 4; ++i)
                v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
            return v;
        };
        return {big(16), big(20)};
    }

    static ServiceProcess *s_service;
};

ServiceProcess *NewsContract::s_service = nullptr;

TEST_F(NewsContract, TheShowcaseHasEveryElementAndPicturesFromTheServiceItself)
{
    const Json answer = article("Inside the rally");
    ASSERT_TRUE(answer.contains("article") && answer["article"]["ok"].get<bool>());
    const std::string html = answer["article"]["contentHtml"];
    for (const char *element : {"<p>",
                                "<h2>",
                                "<h3>",
                                "<a href=\"https://",
                                "<a href=\"http://",
                                "<a href=\"mailto:",
                                "<ul>",
                                "<ol>",
                                "<li>",
                                "<blockquote>",
                                "<figure>",
                                "<figcaption>",
                                "<img",
                                "<pre>",
                                "<code>",
                                "<hr>",
                                "<strong>",
                                "<em>",
                                "<b>",
                                "<i>",
                                "<u>",
                                "<s>",
                                "<sub>",
                                "<sup>",
                                "<small>",
                                "<mark>",
                                "<br>",
                                "<span>"})
        EXPECT_NE(html.find(element), std::string::npos) << element;

    const std::regex picture("src=\"(" + origin() + "/media/news/[a-z0-9-]+\\.png)\"");
    std::map<std::string, std::pair<unsigned, unsigned>> sizes;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), picture); it != std::sregex_iterator(); ++it) {
        // Group 1 is the address without the attribute around it. Cutting off the origin leaves
        // the path for the client, and the text after the last slash becomes the key in sizes.
        const std::string url = (*it)[1];
        const auto result = s_service->client()->Get(url.substr(origin().size()));
        ASSERT_TRUE(result);
        // A status other than 200 is stored as 0 by 0, the same value pngSize gives for a body
        // that is not a PNG.
        sizes[url.substr(url.rfind('/') + 1)] = result->status == 200 ? pngSize(result->body) : std::pair{0u, 0u};
        if (result->status == 200) {
            EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
        }
    }
    const std::string id = answer["item"]["uuid"].get<std::string>().substr(0, 8);
    EXPECT_EQ(sizes["chart-" + id + ".png"], (std::pair{640u, 240u}));
    EXPECT_EQ(sizes["wide-" + id + ".png"], (std::pair{1600u, 400u}));
    EXPECT_EQ(sizes["missing.png"], (std::pair{0u, 0u})) << "a picture the service does not have";
    EXPECT_EQ(sizes["huge.png"], (std::pair{40000u, 40000u})) << "a header announcing too many pixels";
    EXPECT_EQ(s_service->client()->Get("/media/news/chart-zzzzzzzz.png")->status, 404);
}

TEST_F(NewsContract, TheHostilePageHasEveryFamilyOfTrick)
{
    const std::string html = article("Markets wrap: the page that tries")["article"]["contentHtml"];
    // These are exact texts: the entry with \t holds a real tab, while character references must
    // arrive still spelled out. The service therefore has to deliver this markup unaltered.
    for (const char *trick : {"<svg><script>",
                              "<math>",
                              "<noscript>",
                              "<template>",
                              "ONMOUSEOVER=",
                              "<div/onmouseover",
                              "&#106;avascript:",
                              "&#x6A&#x61vascript:",
                              "javascript&colon;",
                              "java\tscript:",
                              "jav&#x09;a&#x0A;script:",
                              "java&#0;script:",
                              "vbscript:",
                              "data:text/html",
                              "<form action=\"https://phish.example.test/\"><form>",
                              "<iframe",
                              "<frameset>",
                              "<object",
                              "<embed",
                              "<base href",
                              "http-equiv=\"refresh\"",
                              "<!--[if IE]>",
                              "<![CDATA[",
                              "<noscript><p title=\"</noscript>",
                              "<math><mtext><table><mglyph><style>"})
        EXPECT_NE(html.find(trick), std::string::npos) << trick;
}

TEST_F(NewsContract, OneArticleIsFiveMegabytesAndOneIsTenThousandElementsDeep)
{
    const Json large = article("The longest market wrap");
    EXPECT_GE(large["article"]["contentHtml"].get<std::string>().size(), 5'000'000u);
    EXPECT_GT(large["article"]["length"].get<double>(), 1'000'000);

    const Json deep = article("Analysts go ten thousand layers deep");
    const std::string html = deep["article"]["contentHtml"];
    std::size_t depth = 0, deepest = 0;
    // Goes from one opening bracket to the next and counts only div and blockquote tags without
    // attributes. A div holding a blockquote takes depth to 1, then 2; the closing tags bring it
    // back to 0 while deepest stays 2.
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 5, "<div>") == 0 || html.compare(at, 12, "<blockquote>") == 0)
            deepest = std::max(deepest, ++depth);
        else if (html.compare(at, 6, "</div>") == 0 || html.compare(at, 13, "</blockquote>") == 0)
            --depth;
    }
    EXPECT_GE(deepest, 10'000u);
    EXPECT_FALSE(deep["item"].contains("publisher"));
}

TEST_F(NewsContract, PictureAddressesTakeOnlyAHostNameFromTheRequest)
{
    const std::string html =
        article("Inside the rally", {{"Host", "evil\"><script>alert(1)</script>"}})["article"]["contentHtml"];
    // A Host value that is not a plain host name must give way to localhost:3000 instead of being
    // copied into the picture addresses.
    EXPECT_NE(html.find("src=\"http://localhost:3000/media/news/chart-"), std::string::npos);
    EXPECT_EQ(html.find("http://evil"), std::string::npos);
}

} // namespace
