// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for everything that reads an answer body: the JSON decoding, every record
// reader, the fast decoders against them, and the failure message built from a refusal's body.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELTROA_FUZZ=ON
//   cmake --build build-fuzz --target service_answer_fuzzer
//   build-fuzz/bin/service_answer_fuzzer -max_total_time=60

#include "service/answer_decoder.h"
#include "service/records.h"
#include "service/service_request.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace veltroa::service;
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    serviceErrorMessage(404, QStringLiteral("Not Found"), body);

    // The fast decoders read every body as the reference way does, failures and their text included.
    const auto same = [](const auto &fast, const auto &reference) {
        if (fast.ok() != reference.ok())
            return false;
        if (!fast)
            return displayMessage(fast.failure()) == displayMessage(reference.failure());
        return fast.value() == reference.value();
    };
    if (!same(decodeChartAnswer(body), *readChartAnswer(body, AnswerPath::Reference))
        || !same(decodeQuoteAnswer(body), *readQuoteAnswer(body, AnswerPath::Reference))
        || !same(decodeQuotesAnswer(body), *readQuotesAnswer(body, "quotes", AnswerPath::Reference))
        || !same(decodeMoversAnswer(body), *readQuotesAnswer(body, "items", AnswerPath::Reference)))
        std::abort();
    const auto answer = parseJson(body);
    if (!answer)
        return 0;

    readQuote(*answer);
    readQuotes(*answer);
    readChartPoints(*answer);
    readQuoteSummary(*answer);
    readSearchResults(*answer);
    readNewsItems(*answer);
    readNewsArticle(*answer);
    readTokenResponse(*answer);
    readWatchlistEntries(*answer);
    readHoldings(*answer);
    readSummaryNumber(*answer);
    if (answer->is_object()) {
        for (const auto &[name, member] : answer->items()) {
            readQuotes(member);
            readChartPoints(member);
            readQuoteSummary(member);
            readHoldings(member);
            readUserAccount(member);
        }
    }

    // What is stored is read back as the same kind of value.
    const std::string text = compactJson(*answer);
    const auto again = parseJson(QByteArray::fromStdString(text));
    // 45.0 is written as 45 and read back as an integer: only the kind of value must survive; a
    // number beyond double range (read as an infinity) is written as null.
    const auto kind = [](const Json &value) {
        if (value.is_number_float() && !std::isfinite(value.get<double>()))
            return Json::value_t::null;
        return value.is_number() ? Json::value_t::number_float : value.type();
    };
    if (!again || kind(*again) != kind(*answer))
        std::abort();
    return 0;
}
