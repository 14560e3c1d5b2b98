// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "service/service_request.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace veltroa::service {

// What an operation reads from an answer: one member of the answer object, as its record.
template <typename T>
struct AnswerMember
{
    bool answerIsObject = false;
    // The member is there and of the kind the record is read from: an array for a list, an
    // object for a single record. `value` is the record's default otherwise.
    bool found = false;
    T value{};

    friend bool operator==(const AnswerMember &, const AnswerMember &) = default;
};

using ChartAnswer = AnswerMember<QList<ChartPoint>>;
using QuotesAnswer = AnswerMember<QList<Quote>>;
using QuoteAnswer = AnswerMember<Quote>;

// Decoders of answer bodies straight into records: the same result, error text included, as
// parseJson followed by the readers of records.h, at a fraction of the time. A body that the
// fast reader does not take as it is (malformed, invalid UTF-8, a number beyond double range,
// nested deeper than kMaxJsonDepth) goes the reference way, which reads it exactly.
ServiceResult<ChartAnswer> decodeChartAnswer(const QByteArray &body); // "points"
ServiceResult<QuotesAnswer> decodeQuotesAnswer(const QByteArray &body); // "quotes"
ServiceResult<QuotesAnswer> decodeMoversAnswer(const QByteArray &body); // "items"
ServiceResult<QuoteAnswer> decodeQuoteAnswer(const QByteArray &body); // "quote"

// The two ways apart, so that they can be compared. The fast way returns nothing where it
// leaves the body to the reference way.
enum class AnswerPath { Fast, Reference };
std::optional<ServiceResult<ChartAnswer>> readChartAnswer(const QByteArray &body, AnswerPath path);
std::optional<ServiceResult<QuotesAnswer>> readQuotesAnswer(const QByteArray &body, const char *member,
                                                            AnswerPath path);
std::optional<ServiceResult<QuoteAnswer>> readQuoteAnswer(const QByteArray &body, AnswerPath path);

} // namespace veltroa::service
