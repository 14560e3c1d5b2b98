// SPDX-License-Identifier: Apache-2.0
#include "service/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veltroa::service {
namespace {

// Checks number and JSON text in both directions: numberText and compactJson for writing,
// parseJson for reading. A table of doubles and their exact text feeds the one parameterised test,
// while the plain tests cover member order, bad UTF-8, refused input and numbers beyond double
// range. The tests share no state, so they can run in any order.
struct NumberCase
{
    double value;
    const char *text;
};

// Empty because TEST_P just needs a class to derive from; GetParam supplies the current row.
class NumberText : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberText, IsWrittenAsJavaScriptWritesIt)
{
    EXPECT_EQ(numberText(GetParam().value), GetParam().text);
}

// The rows sit on both sides of the points where the notation changes: 1e20 is still plain digits
// and 1e21 takes an exponent, 0.000001 is plain and 1e-7 is not. The sum 0.1 + 0.2 is worked out
// in double, so it needs all 17 digits to be told from 0.3.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberText,
                         ::testing::Values(NumberCase{45.0, "45"}, NumberCase{2.5, "2.5"}, NumberCase{-0.0, "0"},
                                           NumberCase{0.1 + 0.2, "0.30000000000000004"}, NumberCase{1e21, "1e+21"},
                                           NumberCase{1e20, "100000000000000000000"},
                                           NumberCase{123456789012345680000.0, "123456789012345680000"},
                                           NumberCase{0.000001, "0.000001"}, NumberCase{1e-7, "1e-7"},
                                           NumberCase{-1.5e-7, "-1.5e-7"},
                                           NumberCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                                           NumberCase{5e-324, "5e-324"}, NumberCase{-1234.5678, "-1234.5678"}));

TEST(CompactJson, HasNoWhiteSpaceAndKeepsMemberOrderAndIntegers)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; it comes out whole only if
    // integers are not passed through double.
    const Json value = Json::parse(R"({ "z": 1, "a": [ 1.0, 2.50, 9007199254740993, -3 ], "m": { "q": null, "t": true },
        "s": "line\nbreak \"quoted\" \u0001 é" })");
    // The control character stays an escape, while é is written as its two UTF-8 bytes.
    EXPECT_EQ(compactJson(value),
              "{\"z\":1,\"a\":[1,2.5,9007199254740993,-3],\"m\":{\"q\":null,\"t\":true},"
              "\"s\":\"line\\nbreak \\\"quoted\\\" \\u0001 \xC3\xA9\"}");
}

TEST(CompactJson, RoundTripsNumbersAndWritesNonFiniteAsNull)
{
    // Compared exactly, without a tolerance: the text must carry enough digits to give back the
    // same double.
    for (const double number : {0.1, 1e-7, 123.456, 1e300, -2.2250738585072014e-308}) {
        const std::string text = compactJson(Json(number));
        EXPECT_EQ(Json::parse(text).get<double>(), number) << text;
    }
    // JSON has no notation for infinity or NaN, so null takes their place and the text stays
    // parseable.
    EXPECT_EQ(compactJson(Json::array({std::numeric_limits<double>::infinity(), std::nan("")})), "[null,null]");
}

TEST(CompactJson, ReplacesInvalidUtf8InsteadOfThrowing)
{
    // The byte 0xFF cannot occur in UTF-8, and the library's own dump throws on it by default.
    EXPECT_EQ(compactJson(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

TEST(ParseJson, DecodesMalformedUtf8WithReplacementCharacters)
{
    // The literal is split because a B right after \xfe would be read as one more hex digit of the
    // escape.
    const auto parsed = parseJson(QByteArray("{\"s\":\"A\xff\xfe"
                                             "B\"}"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(toQString((*parsed)["s"].get<std::string>()), QStringLiteral("A\uFFFD\uFFFDB"));
}

TEST(ParseJson, RefusesEmptyBrokenAndOverlyDeepText)
{
    for (const QByteArray &text : {QByteArray(), QByteArray("not json"), QByteArray("{\"a\":"), QByteArray(100000, '['),
                                   QByteArray("{\"a\":1} trailing")}) {
        QString error;
        EXPECT_FALSE(parseJson(text, &error)) << text.left(20).constData();
        EXPECT_FALSE(error.isEmpty());
    }
    // Brackets inside strings do not count towards the depth.
    EXPECT_TRUE(parseJson("[\"" + QByteArray(10000, '[') + "\"]"));
    // Exactly the limit is accepted; the range test below checks that one level more is refused.
    EXPECT_TRUE(parseJson(QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']')));
}

// A number beyond double range reads as an infinity of its sign, in its place among the other
// numbers; one too small reads as zero; the same text in a string stays text.
TEST(ParseJson, NumbersBeyondDoubleRangeReadAsInfinityAndSpoilNothingElse)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 401 digits with neither point nor exponent, so a number written as an integer has to
    // overflow to infinity too.
    const QByteArray longInteger = "1" + QByteArray(400, '0');
    struct Case
    {
        QByteArray text;
        Json expected;
    };
    // A braced Json list becomes an object when all its elements are pairs that start with a
    // string, and an array otherwise.
    const Case cases[] = {
        {R"({"a":1e999,"b":2})", Json{{"a", inf}, {"b", 2}}},
        {R"([-1e999,1.5,-2E+400,3,"1e999",4e-999,1e308])", Json{-inf, 1.5, -inf, 3, "1e999", 0.0, 1e308}},
        {"[" + longInteger + ",-" + longInteger + ",7]", Json{inf, -inf, 7}},
        {"{\"s\":\"A\xff\",\"n\":[0.5,99e999]}", Json{{"s", "A\xEF\xBF\xBD"}, {"n", {0.5, inf}}}},
    };
    for (const Case &c : cases) {
        QString error;
        const auto parsed = parseJson(c.text, &error);
        ASSERT_TRUE(parsed) << c.text.constData() << ": " << error.toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.text.constData();
    }
    // Still malformed: too deep, or broken elsewhere.
    EXPECT_FALSE(parseJson(QByteArray(kMaxJsonDepth + 1, '[') + "1e999" + QByteArray(kMaxJsonDepth + 1, ']')));
    EXPECT_FALSE(parseJson(R"({"a":1e999,})"));
}

} // namespace
} // namespace veltroa::service
