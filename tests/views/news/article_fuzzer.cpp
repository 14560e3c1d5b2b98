// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the article sanitiser: any bytes as the article's HTML must give a
// document with nothing that runs or fetches from anywhere but the web, and with every index in
// range; any text as an address must give an http, https or mailto link or nothing; and any bytes
// as the text of an element a browser reads as raw text (noscript, script, …) must leave what
// follows the element as it is, and show nothing of themselves but plain text.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELTROA_FUZZ=ON
//   cmake --build build-fuzz --target article_sanitiser_fuzzer
//   build-fuzz/bin/article_sanitiser_fuzzer -max_total_time=300 -timeout=10 tests/fixtures/articles

#include "article_checks.h"
#include "views/news/article_sanitiser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

// The bytes as the text of a raw-text element, in a container, followed by a paragraph: the
// paragraph must read as it would alone, and of the element's text at most its words show, as
// preformatted text where a browser shows them (xmp).
void checkRawTextEnds(QByteArrayView data)
{
    using namespace veltroa;
    if (data.size() < 2)
        return;
    struct Kind
    {
        const char *name;
        bool shown;
    };
    static constexpr std::array<Kind, 9> kinds{{{"noscript", false},
                                                {"noembed", false},
                                                {"noframes", false},
                                                {"iframe", false},
                                                {"textarea", false},
                                                {"title", false},
                                                {"style", false},
                                                {"script", false},
                                                {"xmp", true}}};
    static constexpr std::array<std::pair<const char *, const char *>, 8> containers{
        {{"", ""},
         {"<div>", "</div>"},
         {"<p>", ""},
         {"<ul><li>", "</ul>"},
         {"<table><tr><td>", "</table>"},
         {"<table>", "</table>"},
         {"<a href=\"https://a.test/\"><b>", "</b></a>"},
         {"<blockquote>", ""}}};
    const auto choice = static_cast<unsigned char>(data[0]);
    const Kind &kind = kinds[choice % kinds.size()];
    const auto &container = containers[(choice / kinds.size()) % containers.size()];
    QByteArray name(kind.name);
    if (static_cast<unsigned char>(data[1]) & 1)
        name = name.toUpper();

    // The text ends at the first end tag of its element, so the bytes must hold none; a script
    // also must not open an escape ("<!--"), in which its end tag does not end it.
    QByteArray text = data.sliced(2).toByteArray();
    const QByteArray endTag = "</" + QByteArray(kind.name);
    for (qsizetype at = 0; (at = text.indexOf("</", at)) >= 0; ++at) {
        if (QByteArrayView(text)
                .sliced(at)
                .first(std::min(text.size() - at, endTag.size()))
                .compare(endTag, Qt::CaseInsensitive)
            == 0)
            text[at + 1] = ' ';
    }
    if (kind.name == QByteArrayView("script"))
        text.replace("<!--", "<!- -");

    const QByteArray html = QByteArray(container.first) + '<' + name + '>' + text + "</" + name + '>' + container.second
        + "<p>Paragraph after</p>";
    const views::article::ArticleDocument document = views::article::sanitise(QByteArrayView(html));
    if (const QString fault = test::articleFault(document); !fault.isEmpty())
        fail("fault", fault);
    if (document.blocks.isEmpty() || document.blocks.last().text != u"Paragraph after"
        || document.blocks.last().kind != views::article::BlockKind::Text || !document.blocks.last().spans.isEmpty())
        fail("the paragraph after a raw-text element changed", document.plainText());
    for (qsizetype i = 0; i + 1 < document.blocks.size(); ++i) {
        if (!kind.shown || document.blocks[i].kind != views::article::BlockKind::Preformatted)
            fail("raw text shown", document.plainText());
    }
    const qsizetype containerLinks = QByteArrayView(container.first).contains("href") ? 1 : 0;
    if (!document.images.isEmpty() || document.links.size() != containerLinks)
        fail("raw text read as markup", document.plainText());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace veltroa;
    const QByteArrayView html(data, qsizetype(size));
    static const QUrl story(QStringLiteral("https://news.example.test/markets/story.html"));

    const views::article::ArticleDocument document = views::article::sanitise(html, story);
    if (const QString fault = test::articleFault(document); !fault.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
        std::abort();
    }

    const QString address = QString::fromUtf8(html);
    const QUrl link = views::article::linkTarget(address, story);
    if (!link.isEmpty() && link.scheme() != u"http" && link.scheme() != u"https" && link.scheme() != u"mailto")
        std::abort();
    const QUrl image = views::article::imageSource(address);
    if (!image.isEmpty() && image.scheme() != u"http" && image.scheme() != u"https")
        std::abort();

    checkRawTextEnds(html);
    return 0;
}
