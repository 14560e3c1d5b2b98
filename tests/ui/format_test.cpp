// SPDX-License-Identifier: Apache-2.0
#include "ui/format.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

namespace veltroa::ui {
namespace {

// Tables of inputs and expected strings pin down how numbers, money, prices, percentages and ages
// are written for display. The parameterised groups share a pattern: a case struct, a PrintTo that
// describes a failing case, a fixture with one test body, and lists of values run through it. Two
// rounding rules are kept apart throughout: one rounds the shortest decimal that stands for a
// double, the other its exact binary value. A reference implementation checks the second rule
// against thousands of generated values. Absent and non-finite values must give a dash.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case
{
    std::optional<double> value;
    const char16_t *expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages;
// without it a case would be printed as raw bytes. It has to stay in the same namespace as the
// struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << (c.value ? std::to_string(*c.value) : std::string("absent"));
}

// --- formatMoney -------------------------------------------------------------------------------

struct MoneyCase
{
    double value;
    const char16_t *currency;
    const char16_t *expected;
};

void PrintTo(const MoneyCase &c, std::ostream *os)
{
    *os << c.value << ' ' << QString::fromUtf16(c.currency).toStdString();
}

// One fixture serves three lists of values: general examples, the change of rule at 100, and the
// currency symbols.
class FormatMoney : public testing::TestWithParam<MoneyCase>
{
};

TEST_P(FormatMoney, WritesAmountWithSymbol)
{
    const MoneyCase &c = GetParam();
    EXPECT_EQ(formatMoney(c.value, QStringView(c.currency)), QString::fromUtf16(c.expected));
}

// Below 100 an amount keeps two to four decimals: 1.23456 gives 1.2346 and 12.3 gives 12.30. From
// 100 up it has two, as in 1,234,567.89. 99.99995 rounds at the fourth decimal to 100.0000 and
// loses the zeros beyond the second. JPY has no minimum number of decimals, so 1234.5 stays
// 1,234.5 instead of gaining a zero.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatMoney,
    testing::Values(MoneyCase{0, u"USD", u"$0.00"}, MoneyCase{0.5, u"USD", u"$0.50"},
                    MoneyCase{0.001, u"USD", u"$0.001"}, MoneyCase{0.00004, u"USD", u"$0.00"},
                    MoneyCase{1.23456, u"USD", u"$1.2346"}, MoneyCase{12.3, u"USD", u"$12.30"},
                    MoneyCase{99.99995, u"USD", u"$100.00"}, MoneyCase{100.005, u"USD", u"$100.01"},
                    MoneyCase{1234.5, u"USD", u"$1,234.50"}, MoneyCase{1234567.891, u"USD", u"$1,234,567.89"},
                    MoneyCase{-12.3, u"USD", u"-$12.30"}, MoneyCase{1234.5, u"EUR", u"\u20AC1,234.50"},
                    MoneyCase{1234.5, u"JPY", u"\u00A51,234.5"}));

// The size without the sign chooses the decimals: -99.12345 still keeps four and gives -$99.1235.
// An amount that rounds to nothing keeps its minus, so -0.00004 is -$0.00.
INSTANTIATE_TEST_SUITE_P(HundredThreshold, FormatMoney,
                         testing::Values(MoneyCase{99.5, u"USD", u"$99.50"}, MoneyCase{100, u"USD", u"$100.00"},
                                         MoneyCase{-100, u"USD", u"-$100.00"},
                                         MoneyCase{-99.12345, u"USD", u"-$99.1235"},
                                         MoneyCase{-0.00004, u"USD", u"-$0.00"}));

// The symbol is looked up without regard to case, and no amount is converted here: 12.3 in GBp is
// written £12.30, not a hundredth of it. Dividing by 100 is the separate step of toMajorUnit. The
// minus stands before the symbol or code, and an empty code leaves the number alone.
INSTANTIATE_TEST_SUITE_P(
    Currencies, FormatMoney,
    testing::Values(MoneyCase{1000, u"JPY", u"\u00A51,000"}, MoneyCase{1000, u"KRW", u"\u20A91,000"},
                    MoneyCase{12.3, u"GBp", u"\u00A312.30"}, MoneyCase{12.3, u"gbp", u"\u00A312.30"},
                    MoneyCase{1234.5, u"CAD", u"CA$1,234.50"}, MoneyCase{1234.5, u"AUD", u"A$1,234.50"},
                    MoneyCase{1234.5, u"HKD", u"HK$1,234.50"}, MoneyCase{1234.5, u"CNY", u"CN\u00A51,234.50"},
                    MoneyCase{1234.5, u"TWD", u"NT$1,234.50"}, MoneyCase{1234.5, u"MXN", u"MX$1,234.50"},
                    MoneyCase{1234.5, u"BRL", u"R$1,234.50"}, MoneyCase{1234.5, u"INR", u"\u20B91,234.50"},
                    MoneyCase{1234.5, u"CHF", u"CHF\u00A01,234.50"}, MoneyCase{1234.5, u"SEK", u"SEK\u00A01,234.50"},
                    MoneyCase{-1234.5, u"CHF", u"-CHF\u00A01,234.50"},
                    // Codes that no currency has must not fail: the code, a no-break space, the number.
                    MoneyCase{1234.5, u"XYZ", u"XYZ\u00A01,234.50"}, MoneyCase{12.3, u"US", u"US\u00A012.30"},
                    MoneyCase{-1234.5, u"US$D", u"-US$D\u00A01,234.50"},
                    MoneyCase{1.23456, u"\u20AC\u20AC\u20AC", u"\u20AC\u20AC\u20AC\u00A01.2346"},
                    MoneyCase{5, u"", u"5.00"}));

// --- formatNumber and formatCompact -------------------------------------------------------------

struct DigitsCase
{
    double value;
    // Used by two fixtures with different meanings. For formatNumber it is an upper limit, so 12
    // with 2 is "12"; for formatFixed it is the exact count, so 150 with 4 is "150.0000".
    int digits;
    const char16_t *expected;
};

void PrintTo(const DigitsCase &c, std::ostream *os)
{
    *os << c.value << " with " << c.digits;
}

class FormatNumber : public testing::TestWithParam<DigitsCase>
{
};

TEST_P(FormatNumber, RoundsTheShortestDecimalHalfAwayFromZero)
{
    const DigitsCase &c = GetParam();
    EXPECT_EQ(formatNumber(c.value, c.digits), QString::fromUtf16(c.expected));
}

// Thousands are grouped and trailing zeros dropped, so 1234.5 with 2 is 1,234.5. The double
// nearest 1.005 lies slightly below it, but its shortest decimal reads 1.005, a tie that goes away
// from zero to 1.01. 0.125 is a tie in binary too and gives 0.13.
INSTANTIATE_TEST_SUITE_P(Examples, FormatNumber,
                         testing::Values(DigitsCase{1234.567, 2, u"1,234.57"}, DigitsCase{1234.5, 2, u"1,234.5"},
                                         DigitsCase{12, 2, u"12"}, DigitsCase{-1234.5, 2, u"-1,234.5"},
                                         DigitsCase{0.125, 2, u"0.13"}, DigitsCase{1.23456, 4, u"1.2346"},
                                         DigitsCase{10, 4, u"10"},
                                         // Locale rounding works on the shortest decimal, unlike the fixed-point rule.
                                         DigitsCase{1.005, 2, u"1.01"}, DigitsCase{2.675, 2, u"2.68"},
                                         DigitsCase{-0.125, 2, u"-0.13"}, DigitsCase{1234567.5, 0, u"1,234,568"}));

class FormatCompact : public testing::TestWithParam<Case>
{
};

TEST_P(FormatCompact, ScalesAndCarries)
{
    EXPECT_EQ(formatCompact(GetParam().value), QString::fromUtf16(GetParam().expected));
}

// The value is divided by 1000 until it fits its unit, then rounded to at most two decimals
// without trailing zeros. 999499 is 999.499 thousand, which rounds to 999.50 and is written
// 999.5K; 9999 is 9.999 thousand and becomes 10K.
INSTANTIATE_TEST_SUITE_P(Examples, FormatCompact,
                         testing::Values(Case{999, u"999"}, Case{123.456, u"123.46"}, Case{1234, u"1.23K"},
                                         Case{1500, u"1.5K"}, Case{9999, u"10K"}, Case{999499, u"999.5K"},
                                         Case{1234567, u"1.23M"}, Case{12345678, u"12.35M"}, Case{1.5e9, u"1.5B"},
                                         Case{2.5e12, u"2.5T"}, Case{-1234, u"-1.23K"}, Case{0, u"0"}));

// Rounding can push a value into the next unit: 999995 is 999.995 thousand, rounds to 1000 and so
// becomes 1M, while 999994 stays at 999.99K. T is the last unit, so 1e15 is 1000T. Grouping starts
// only at five digits there: 1234T, but 10,000T.
INSTANTIATE_TEST_SUITE_P(CarryAndCeiling, FormatCompact,
                         testing::Values(Case{999.995, u"1K"}, Case{999995, u"1M"}, Case{999999999, u"1B"},
                                         Case{999994, u"999.99K"}, Case{999.995e9, u"1T"}, Case{1e15, u"1000T"},
                                         Case{1.234e15, u"1234T"}, Case{1e16, u"10,000T"}, Case{-999995, u"-1M"}));

// --- the fixed-point rule -----------------------------------------------------------------------

class FormatFixed : public testing::TestWithParam<DigitsCase>
{
};

TEST_P(FormatFixed, RoundsTheExactBinaryValueTiesAwayFromZero)
{
    const DigitsCase &c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.digits), QString::fromUtf16(c.expected));
}

// The double nearest 1.005 is a little less than 1.005, so two digits give 1.00, and 2.675 gives
// 2.67 for the same reason. Values held exactly, such as 0.125, 2.5 and -1.125, are true ties and
// go away from zero. A negative value that rounds to zero keeps its minus, but negative zero has
// none. From 1e21 on the exponent form is used and the digit count no longer applies. There is no
// grouping: 1234567.89.
INSTANTIATE_TEST_SUITE_P(
    Rule, FormatFixed,
    testing::Values(DigitsCase{0.125, 2, u"0.13"}, DigitsCase{-0.125, 2, u"-0.13"}, DigitsCase{1.005, 2, u"1.00"},
                    DigitsCase{2.675, 2, u"2.67"}, DigitsCase{0.045, 2, u"0.04"}, DigitsCase{-1.125, 2, u"-1.13"},
                    DigitsCase{-0.001, 2, u"-0.00"}, DigitsCase{-0.0, 2, u"0.00"}, DigitsCase{0, 0, u"0"},
                    DigitsCase{0.5, 0, u"1"}, DigitsCase{2.5, 0, u"3"}, DigitsCase{-2.5, 0, u"-3"},
                    DigitsCase{1.45, 0, u"1"}, DigitsCase{9.995, 2, u"9.99"}, DigitsCase{9.9951, 2, u"10.00"},
                    DigitsCase{99.5, 0, u"100"}, DigitsCase{0.0625, 3, u"0.063"}, DigitsCase{1.00005, 4, u"1.0001"},
                    DigitsCase{12.3, 1, u"12.3"}, DigitsCase{1234567.891, 2, u"1234567.89"},
                    DigitsCase{150, 4, u"150.0000"},
                    DigitsCase{999999999999999868928.0, 2, u"999999999999999868928.00"}, DigitsCase{1e21, 2, u"1e+21"},
                    DigitsCase{-1.5e22, 2, u"-1.5e+22"}, DigitsCase{1e-30, 2, u"0.00"},
                    // Half of the smallest step at 20 places, exactly representable: a tie.
                    DigitsCase{std::ldexp(1.0, -3), 2, u"0.13"}, DigitsCase{std::ldexp(1.0, -4), 3, u"0.063"}));

// Reference: the full decimal expansion of the double (printf writes it exactly), rounded by hand.
QString fixedByExactExpansion(double value, int decimals)
{
    // A double never needs more than 1074 digits after the point, so 1100 show its whole
    // expansion. The buffer leaves room for 98 digits before the point, far more than the values
    // tested here have.
    char exact[1200];
    std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(value));
    // Keeps the digits before the point and, when decimals are wanted, the point and that many
    // digits after it. With 2 decimals 9.9951 is cut to 9.99; with 0 the point goes as well.
    std::string kept(exact, std::strchr(exact, '.') - exact + (decimals > 0 ? decimals + 1 : 0));
    // The first dropped digit settles the rounding, because the expansion is exact: 5 or more
    // means a tie or beyond, and both go away from zero. 2.675 expands to 2.67499..., so the digit
    // here is 4 and 2.67 stands.
    if (std::strchr(exact, '.')[decimals + 1] >= '5') {
        int i = int(kept.size()) - 1;
        // Adds one to the last kept digit and carries leftwards, turning each 9 into 0 and
        // stepping over the point, until a digit can take the one.
        for (; i >= 0; --i) {
            if (kept[std::size_t(i)] == '.')
                continue;
            if (kept[std::size_t(i)] != '9') {
                ++kept[std::size_t(i)];
                break;
            }
            kept[std::size_t(i)] = '0';
        }
        // The index falls below 0 only when every kept digit was a 9. 9.99 has then become 0.00,
        // and the carried 1 in front makes it 10.00.
        if (i < 0)
            kept.insert(0, 1, '1');
    }
    // The sign comes from the value before rounding, so -0.001 gives -0.00. Negative zero is not
    // less than zero and gets no minus, in agreement with the table above.
    return QString::fromStdString((value < 0 ? "-" : "") + kept);
}

TEST(FormatFixedAgainstExactExpansion, AgreesOnTiesAndNearTies)
{
    // A fixed seed gives the same values on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937_64 random(20261216);
    // With these ranges the values stay under one million in size, far from 1e21, where
    // formatFixed changes to the exponent form that the reference does not write.
    std::uniform_int_distribution<int> mantissa(-999999, 999999);
    std::uniform_int_distribution<int> scale(0, 6);
    for (int i = 0; i < 20000; ++i) {
        const int decimals = scale(random);
        // Decimal ties such as 1.005 or 2.675 and their binary neighbours, plus exact binary ties.
        const double tie = (mantissa(random) * 10 + 5) / std::pow(10.0, decimals + 1);
        // The tie is built from a whole number ending in 5: 100 with 2 decimals gives 1005 / 1000,
        // or 1.005. The nextafter values are single steps away from it, where the rounding may
        // change. The last value is a whole number divided by a power of two, which a double holds
        // exactly, so real ties turn up as well.
        for (const double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300),
                                   std::ldexp(double(mantissa(random)), -scale(random) - 1)}) {
            ASSERT_EQ(formatFixed(value, decimals), fixedByExactExpansion(value, decimals))
                << value << " with " << decimals;
        }
    }
}

// The signed forms use the fixed-point rule, so 2.675 gives +2.67. Zero counts as a rise and gets
// a plus, negative zero included, whereas a small loss such as -0.001 keeps its minus although
// only zeros are left to show.
TEST(FormatSigned, PercentAndNumber)
{
    EXPECT_EQ(formatSignedPercent(1.234), u"+1.23%");
    EXPECT_EQ(formatSignedPercent(0.0), u"+0.00%");
    EXPECT_EQ(formatSignedPercent(-0.0), u"+0.00%");
    EXPECT_EQ(formatSignedPercent(-0.5), u"-0.50%");
    EXPECT_EQ(formatSignedPercent(-0.001), u"-0.00%");
    EXPECT_EQ(formatSignedPercent(12.3456, 1), u"+12.3%");
    EXPECT_EQ(formatSignedNumber(1.5), u"+1.50");
    EXPECT_EQ(formatSignedNumber(-1.125), u"-1.13");
    EXPECT_EQ(formatSignedNumber(2.675), u"+2.67");
    EXPECT_EQ(formatSignedNumber(0.0), u"+0.00");
    EXPECT_EQ(formatSignedNumber(1e21), u"+1e+21");
    // The same value under the two rounding rules.
    EXPECT_EQ(formatSignedNumber(1.005), u"+1.00");
    EXPECT_EQ(formatNumber(1.005), u"1.01");
    // A change of an amount keeps its sign: colour is never the only cue.
    EXPECT_EQ(formatSignedMoney(12.5, u"USD"), u"+$12.50");
    EXPECT_EQ(formatSignedMoney(-3, u"USD"), u"-$3.00");
    EXPECT_EQ(formatSignedMoney(0.0, u"USD"), u"+$0.00");
    EXPECT_EQ(formatSignedMoney(1234.5, u"EUR"), u"+\u20ac1,234.50");
}

// Gives the fewest digits that read back as the same double, which is why 0.1 + 0.2 needs all
// seventeen. Plain digits are used from 1e-6 up to just below 1e21 and an exponent outside that
// range, without padding: 1e-7, not 1e-07. Negative zero loses its sign.
TEST(FormatShortest, WritesNumbersAsJavaScriptDoes)
{
    const std::pair<double, const char16_t *> cases[] = {
        {150, u"150"},
        {150.5, u"150.5"},
        {-0.0, u"0"},
        {-42.25, u"-42.25"},
        {0.1 + 0.2, u"0.30000000000000004"},
        {1e21, u"1e+21"},
        {1.5e300, u"1.5e+300"},
        {123456789012345680000.0, u"123456789012345680000"},
        {1e-6, u"0.000001"},
        {1e-7, u"1e-7"},
        {-2.5e-8, u"-2.5e-8"},
        {0.00012, u"0.00012"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(formatShortest(value), QString::fromUtf16(expected)) << value;
}

TEST(MinorUnits, ShiftTheShortestDecimalIntoTheMajorCurrency)
{
    const struct
    {
        double value;
        // Case matters for the pound: GBp and GBX are pence and are divided by 100, while gbp is
        // read as GBP and left alone. ZAc goes to ZAR and ILA to ILS in the same way. An empty
        // code is taken as USD.
        const char16_t *code;
        double major;
        const char16_t *currency;
    } cases[] = {
        {1234.5, u"GBp", 12.345, u"GBP"}, {0.1, u"GBp", 0.001, u"GBP"},     {1234, u"GBX", 12.34, u"GBP"},
        {-250.5, u"ZAc", -2.505, u"ZAR"}, {99.99, u"ILA", 0.9999, u"ILS"},  {1e-300, u"GBp", 1e-302, u"GBP"},
        {1234.5, u"GBP", 1234.5, u"GBP"}, {1234.5, u"gbp", 1234.5, u"GBP"}, {12, u"", 12, u"USD"},
        {152.98, u"JPY", 152.98, u"JPY"},
    };
    for (const auto &c : cases) {
        const QStringView code(c.code);
        // Compared for equality, without a tolerance: the result must be the very double that the
        // shifted decimal stands for. Moving the point in 0.1 gives 0.001 exactly as written,
        // where multiplying by 0.01 can land one step beside the wanted double.
        EXPECT_EQ(toMajorUnit(c.value, code), c.major) << code.toString().toStdString() << " " << c.value;
        EXPECT_EQ(majorCurrency(code), QStringView(c.currency));
    }
    // The two steps together, as a caller needs them: the amount and the code must both be
    // converted, or pence would appear as pounds.
    EXPECT_EQ(formatMoney(toMajorUnit(1234, u"GBp"), majorCurrency(u"GBp")), u"£12.34");
    // Absent stays absent and NaN stays NaN, so a formatter that gets the result can still write
    // the dash.
    EXPECT_FALSE(toMajorUnit(std::nullopt, u"GBp"));
    EXPECT_TRUE(std::isnan(*toMajorUnit(std::nan(""), u"GBp")));
}

// --- prices by kind, and compact money ----------------------------------------------------------

struct PriceCase
{
    std::optional<double> value;
    // Decides what kind of price this is. The currency has a say only when the kind turns out to
    // be money.
    const char16_t *symbol;
    const char16_t *currency;
    const char16_t *expected;
};

void PrintTo(const PriceCase &c, std::ostream *os)
{
    *os << (c.value ? std::to_string(*c.value) : std::string("absent")) << ' '
        << QString::fromUtf16(c.symbol).toStdString() << ' ' << QString::fromUtf16(c.currency).toStdString();
}

class FormatPrice : public testing::TestWithParam<PriceCase>
{
};

TEST_P(FormatPrice, WritesWhatThePriceMeasures)
{
    const PriceCase &c = GetParam();
    EXPECT_EQ(formatPrice(c.value, QStringView(c.symbol), QStringView(c.currency)), QString::fromUtf16(c.expected));
}

// An index is a bare number with two decimals: ^N225 shows 39,500.13 although JPY is given, with
// no symbol and no change in the decimals. DX-Y.NYB is recognised without the leading caret.
INSTANTIATE_TEST_SUITE_P(Indices, FormatPrice,
                         testing::Values(PriceCase{43871.52, u"^DJI", u"USD", u"43,871.52"},
                                         PriceCase{6050, u"^GSPC", u"USD", u"6,050.00"},
                                         PriceCase{15.5, u"^VIX", u"USD", u"15.50"},
                                         PriceCase{39500.126, u"^N225", u"JPY", u"39,500.13"},
                                         PriceCase{8300.5, u"^FTSE", u"GBP", u"8,300.50"},
                                         PriceCase{106.8, u"DX-Y.NYB", u"USD", u"106.80"}));

// Yields have three decimals and a percent sign, and the value is already in percent: 4.25 is
// 4.250%. The symbol is matched without regard to case.
INSTANTIATE_TEST_SUITE_P(Yields, FormatPrice,
                         testing::Values(PriceCase{3.751, u"^TNX", u"USD", u"3.751%"},
                                         PriceCase{4.25, u"^IRX", u"USD", u"4.250%"},
                                         PriceCase{4.1, u"^FVX", u"", u"4.100%"},
                                         PriceCase{4.4567, u"^tyx", u"USD", u"4.457%"}));

// Pairs have exactly four decimals and no symbol, whichever currency is quoted, and a lower-case
// suffix counts too.
INSTANTIATE_TEST_SUITE_P(Pairs, FormatPrice,
                         testing::Values(PriceCase{152.98, u"USDJPY=X", u"JPY", u"152.9800"},
                                         PriceCase{1.08347, u"EURUSD=X", u"USD", u"1.0835"},
                                         PriceCase{0.638, u"AUDUSD=X", u"USD", u"0.6380"},
                                         PriceCase{1.412, u"usdcad=x", u"CAD", u"1.4120"}));

INSTANTIATE_TEST_SUITE_P(
    Money, FormatPrice,
    testing::Values(PriceCase{1234, u"SHEL.L", u"GBp", u"\u00A312.34"},
                    PriceCase{10520, u"AZN.L", u"GBX", u"\u00A3105.20"}, PriceCase{0.5, u"X.L", u"GBp", u"\u00A30.005"},
                    PriceCase{25050, u"NPN.JO", u"ZAc", u"ZAR\u00A0250.50"},
                    PriceCase{1234.5, u"TEVA.TA", u"ILA", u"\u20AA12.345"},
                    PriceCase{236.4, u"SAP.DE", u"EUR", u"\u20AC236.40"},
                    PriceCase{2745, u"7203.T", u"JPY", u"\u00A52,745"},
                    PriceCase{97000.5, u"BTC-USD", u"USD", u"$97,000.50"}, PriceCase{70.5, u"CL=F", u"USD", u"$70.50"},
                    PriceCase{10.3, u"F", u"", u"$10.30"}, PriceCase{-12.3, u"AAPL", u"usd", u"-$12.30"}));

// A missing value comes before the kind of price: an index, a yield, a pair and money all give the
// bare dash, without a percent sign or symbol attached.
INSTANTIATE_TEST_SUITE_P(Missing, FormatPrice,
                         testing::Values(PriceCase{std::nullopt, u"^GSPC", u"USD", u"\u2014"},
                                         PriceCase{kNaN, u"^TNX", u"USD", u"\u2014"},
                                         PriceCase{kInf, u"EURUSD=X", u"USD", u"\u2014"},
                                         PriceCase{-kInf, u"SHEL.L", u"GBp", u"\u2014"},
                                         PriceCase{std::nullopt, u"AAPL", u"", u"\u2014"}));

TEST(PriceKinds, AreToldFromTheSymbol)
{
    EXPECT_EQ(priceKind(u"^GSPC"), PriceKind::Index);
    EXPECT_EQ(priceKind(u"DX-Y.NYB"), PriceKind::Index);
    EXPECT_EQ(priceKind(u"^TNX"), PriceKind::Yield);
    EXPECT_EQ(priceKind(u"GBPUSD=X"), PriceKind::Rate);
    // Futures end in "=F" and crypto in "-USD": both are priced in money.
    EXPECT_EQ(priceKind(u"GC=F"), PriceKind::Money);
    EXPECT_EQ(priceKind(u"ETH-USD"), PriceKind::Money);
    // A symbol that matches no other kind is money, and an empty one is no exception.
    EXPECT_EQ(priceKind(u""), PriceKind::Money);
    // Per-share amounts come in the price's unit; the major currency shows them.
    EXPECT_EQ(formatMajorMoney(189.45, u"GBp"), u"\u00A31.8945");
    EXPECT_EQ(formatMajorMoney(2.5, u"EUR"), u"\u20AC2.50");
    EXPECT_EQ(formatRate(std::nullopt), MissingValue);
}

struct CompactMoneyCase
{
    std::optional<double> value;
    const char16_t *currency;
    const char16_t *expected;
};

void PrintTo(const CompactMoneyCase &c, std::ostream *os)
{
    *os << (c.value ? std::to_string(*c.value) : std::string("absent")) << ' '
        << QString::fromUtf16(c.currency).toStdString();
}

// Checks the joining of symbol and digits; how the digits come about is covered by the
// formatCompact lists.
class FormatCompactMoney : public testing::TestWithParam<CompactMoneyCase>
{
};

TEST_P(FormatCompactMoney, PutsTheSymbolBeforeTheCompactDigits)
{
    const CompactMoneyCase &c = GetParam();
    EXPECT_EQ(formatCompactMoney(c.value, QStringView(c.currency)), QString::fromUtf16(c.expected));
    // The digits are formatCompact's, whatever the currency.
    if (c.value && std::isfinite(*c.value)) {
        // The size without its sign is used because the minus stands before the symbol: -1234 in
        // USD is -$1.23K, which ends in 1.23K but not in -1.23K.
        const QString digits = formatCompact(std::fabs(*c.value));
        EXPECT_TRUE(QString::fromUtf16(c.expected).endsWith(digits)) << QString::fromUtf16(c.expected).toStdString();
    }
}

// A known currency puts its symbol right against the digits, while a bare code is set off by a
// no-break space. With an empty code only the digits are left.
INSTANTIATE_TEST_SUITE_P(
    Currencies, FormatCompactMoney,
    testing::Values(CompactMoneyCase{3.45e12, u"USD", u"$3.45T"}, CompactMoneyCase{1.23e12, u"EUR", u"\u20AC1.23T"},
                    CompactMoneyCase{1.55e11, u"GBP", u"\u00A3155B"}, CompactMoneyCase{4.27e13, u"JPY", u"\u00A542.7T"},
                    CompactMoneyCase{1.5e9, u"CHF", u"CHF\u00A01.5B"}, CompactMoneyCase{2.5e10, u"CAD", u"CA$25B"},
                    CompactMoneyCase{-1234, u"USD", u"-$1.23K"}, CompactMoneyCase{999, u"EUR", u"\u20AC999"},
                    CompactMoneyCase{0, u"USD", u"$0"}, CompactMoneyCase{1234, u"", u"1.23K"},
                    CompactMoneyCase{1234, u"XYZW", u"XYZW\u00A01.23K"}));

// The symbol must not disturb the carry into the next unit: 999995 is $1M and 999994 is €999.99K,
// just as without a currency. Missing values drop the symbol altogether.
INSTANTIATE_TEST_SUITE_P(
    DigitRules, FormatCompactMoney,
    testing::Values(CompactMoneyCase{999995, u"USD", u"$1M"}, CompactMoneyCase{999994, u"EUR", u"\u20AC999.99K"},
                    CompactMoneyCase{999.995e9, u"GBP", u"\u00A31T"}, CompactMoneyCase{1e16, u"USD", u"$10,000T"},
                    CompactMoneyCase{1.234e15, u"JPY", u"\u00A51234T"},
                    CompactMoneyCase{-999995, u"CHF", u"-CHF\u00A01M"},
                    CompactMoneyCase{std::nullopt, u"USD", u"\u2014"}, CompactMoneyCase{kNaN, u"EUR", u"\u2014"},
                    CompactMoneyCase{-kInf, u"GBP", u"\u2014"}));

TEST(MissingValues, EveryValueFormatterGivesTheDash)
{
    // Pins the constant itself, since the checks below only compare with it and would hold for any
    // other text.
    EXPECT_EQ(MissingValue, QString(QChar(0x2014)));
    for (const std::optional<double> value :
         {std::optional<double>(), std::optional(kNaN), std::optional(kInf), std::optional(-kInf)}) {
        EXPECT_EQ(formatMoney(value), MissingValue);
        // A code that would otherwise be written out must not appear beside the dash.
        EXPECT_EQ(formatMoney(value, u"XYZW"), MissingValue);
        EXPECT_EQ(formatNumber(value), MissingValue);
        EXPECT_EQ(formatCompact(value), MissingValue);
        EXPECT_EQ(formatSignedPercent(value), MissingValue);
        EXPECT_EQ(formatSignedNumber(value), MissingValue);
        EXPECT_EQ(formatSignedMoney(value, u"USD"), MissingValue);
    }
    EXPECT_EQ(formatFixed(kNaN, 2), MissingValue);
    EXPECT_EQ(formatShortest(-kInf), MissingValue);
}

// --- formatRelativeTime -------------------------------------------------------------------------

struct AgeCase
{
    // How long before the clock's present the time lies. A negative age is a time still to come.
    double ageSeconds;
    const char16_t *expected;
};

void PrintTo(const AgeCase &c, std::ostream *os)
{
    *os << c.ageSeconds << " s";
}

class FormatRelativeTime : public testing::TestWithParam<AgeCase>
{
};

// The unit is chosen from the exact age and the count is rounded afterwards. 3570 s is below an
// hour, so it is told in minutes; 59.5 rounds to 60 and stays "60m ago" without turning into an
// hour.
TEST_P(FormatRelativeTime, ChoosesTheBandBeforeRounding)
{
    // The clock is set in milliseconds while the formatter takes seconds, so this is the same
    // moment as the value of now below. A half second is exact in a double and adds no error of
    // its own.
    test::ManualClock clock(1'765'000'000'500); // a fractional second, as the wall clock has
    const double now = 1'765'000'000.5;
    EXPECT_EQ(formatRelativeTime(now - GetParam().ageSeconds, clock), QString::fromUtf16(GetParam().expected));
}

// Each band starts at its limit: minutes at 60 s, hours at 3600 s, days at 86400 s. Halves round
// up, so 90 s is 2m and 5400 s is 2h. A time in the future counts as just now, which covers clocks
// that disagree.
INSTANTIATE_TEST_SUITE_P(Bands, FormatRelativeTime,
                         testing::Values(AgeCase{0, u"just now"}, AgeCase{59.9, u"just now"}, AgeCase{60, u"1m ago"},
                                         AgeCase{89, u"1m ago"}, AgeCase{90, u"2m ago"}, AgeCase{300, u"5m ago"},
                                         AgeCase{3570, u"60m ago"}, AgeCase{3599, u"60m ago"}, AgeCase{3600, u"1h ago"},
                                         AgeCase{5400, u"2h ago"}, AgeCase{84600, u"24h ago"},
                                         AgeCase{86400, u"1d ago"}, AgeCase{129600, u"2d ago"},
                                         AgeCase{-3600, u"just now"}));

TEST(FormatRelativeTimeClock, ReadsTheClockAtEachCall)
{
    // One thousand million milliseconds is 1,000,000 s, the published time, so the age starts at
    // zero. Advancing by 120,000 ms makes it two minutes.
    test::ManualClock clock(1'000'000'000);
    const double published = 1'000'000.0;
    EXPECT_EQ(formatRelativeTime(published, clock), u"just now");
    clock.advance(120'000);
    EXPECT_EQ(formatRelativeTime(published, clock), u"2m ago");
    EXPECT_EQ(formatRelativeTime(std::nullopt, clock), MissingValue);
    EXPECT_EQ(formatRelativeTime(kNaN, clock), MissingValue);
    // An age far beyond any integer type must still be written out in digits. The expected count
    // uses the same rounding, half upwards, and the clock's own million seconds vanish beside
    // 1e300.
    EXPECT_EQ(formatRelativeTime(-1e300, clock), QString::number(std::floor(1e300 / 86400 + 0.5), 'f', 0) + u"d ago");
}

} // namespace
} // namespace veltroa::ui
