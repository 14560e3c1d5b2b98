// libFuzzer target for the article sanitiser: any bytes as the article's HTML must give a
// document with nothing that runs or fetches from anywhere but the web, and with every index in
// range; and any text as an address must give an http, https or mailto link or nothing.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELTROA_FUZZ=ON
//   cmake --build build-fuzz --target article_sanitiser_fuzzer
//   build-fuzz/bin/article_sanitiser_fuzzer -max_total_time=300 -timeout=10 tests/fixtures/articles

#include "article_checks.h"
#include "views/news/article_sanitiser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
    return 0;
}
