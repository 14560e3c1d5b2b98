#include "ui/format.h"
#include "views/portfolio/holding_form.h"
#include "views/portfolio/portfolio_valuation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace veltroa;
using views::PriceTable;
using views::valuePortfolio;

namespace {

service::Holding holding(const QString &symbol, std::optional<double> shares, std::optional<double> cost,
                         const QString &id = QStringLiteral("1"))
{
    return {id, symbol, shares, cost};
}

TEST(PortfolioValuation, NoHoldingsIsZeroEverywhere)
{
    const views::Valuation v = valuePortfolio({}, {});
    EXPECT_TRUE(v.rows.isEmpty());
    EXPECT_EQ(v.totals.marketValue, 0);
    EXPECT_EQ(v.totals.cost, 0);
    EXPECT_EQ(v.totals.gain, 0);
    EXPECT_EQ(v.totals.gainPct, 0);
    EXPECT_EQ(v.totals.gainers, 0);
    EXPECT_EQ(v.totals.losers, 0);
}

TEST(PortfolioValuation, TenSharesBoughtAt100PricedAt110)
{
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("AAPL"), 10, 100)}, {{QStringLiteral("AAPL"), 110}});
    ASSERT_EQ(v.rows.size(), 1);
    EXPECT_EQ(v.rows[0].price, 110);
    EXPECT_EQ(v.rows[0].marketValue, 1100);
    EXPECT_EQ(v.rows[0].costTotal, 1000);
    EXPECT_EQ(v.rows[0].gain, 100);
    EXPECT_EQ(v.rows[0].gainPct, 10);
    EXPECT_EQ(v.rows[0].weight, 100);
    EXPECT_EQ(v.totals.gainPct, 10);
    EXPECT_EQ(v.totals.gainers, 1);
}

TEST(PortfolioValuation, ACostOfZeroGainsNoPercentButCountsAsAGainer)
{
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("X"), 3, 0)}, {{QStringLiteral("X"), 2}});
    EXPECT_EQ(v.rows[0].gain, 6);
    EXPECT_EQ(v.rows[0].gainPct, 0);
    EXPECT_EQ(v.totals.gainPct, 0);
    EXPECT_EQ(v.totals.gainers, 1);
}

TEST(PortfolioValuation, HoldingsOfOneSymbolShareItsPriceAndWeighEachOnItsOwn)
{
    const views::Valuation v = valuePortfolio(
        {holding(QStringLiteral("AAPL"), 1, 50, QStringLiteral("1")), holding(QStringLiteral("AAPL"), 3, 60, QStringLiteral("2")),
         holding(QStringLiteral("aapl"), 4, 70, QStringLiteral("3"))},
        {{QStringLiteral("AAPL"), 50}});
    EXPECT_EQ(v.rows[0].marketValue, 50);
    EXPECT_EQ(v.rows[1].marketValue, 150);
    EXPECT_EQ(v.rows[0].weight, 25);
    EXPECT_EQ(v.rows[1].weight, 75);
    // Matched exactly as written: the lower-case holding has no price, and loses its whole cost.
    EXPECT_EQ(v.rows[2].price, 0);
    EXPECT_EQ(v.rows[2].gain, -280);
    EXPECT_EQ(v.rows[2].gainPct, -100);
    EXPECT_EQ(v.rows[0].gain, 0) << "an unchanged holding is neither gainer nor loser";
    EXPECT_EQ(v.totals.gainers, 0);
    EXPECT_EQ(v.totals.losers, 2);
    EXPECT_EQ(v.totals.marketValue, 200);
    EXPECT_EQ(v.totals.cost, 510);
}

TEST(PortfolioValuation, WithoutAnyPriceThereIsNoWeight)
{
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("X"), 2, 5)}, {});
    EXPECT_EQ(v.rows[0].marketValue, 0);
    EXPECT_EQ(v.rows[0].gain, -10);
    EXPECT_FALSE(v.rows[0].weight);
}

struct Extreme
{
    const char *name;
    std::optional<double> shares;
    std::optional<double> cost;
    double price;
};

class ExtremeHoldings : public ::testing::TestWithParam<Extreme>
{
};

// Whatever comes in, no figure is NaN, and a figure is infinite only where the amount itself does
// not fit a double (it then shows "—", never "inf").
TEST_P(ExtremeHoldings, GiveNoNaNAndShowNoNaNOrInf)
{
    const Extreme &c = GetParam();
    const views::Valuation v = valuePortfolio(
        {holding(QStringLiteral("X"), c.shares, c.cost), holding(QStringLiteral("Y"), 1, 1, QStringLiteral("2"))},
        {{QStringLiteral("X"), c.price}, {QStringLiteral("Y"), 1}});
    for (const views::HoldingRow &row : v.rows) {
        for (double figure : {row.marketValue, row.costTotal, row.gain, row.gainPct})
            EXPECT_FALSE(std::isnan(figure));
        ASSERT_TRUE(row.weight);
        EXPECT_TRUE(std::isfinite(*row.weight));
        EXPECT_GE(*row.weight, 0);
        EXPECT_LE(*row.weight, 100);
    }
    for (double figure : {v.totals.marketValue, v.totals.cost, v.totals.gain, v.totals.gainPct}) {
        EXPECT_FALSE(std::isnan(figure));
        const QString shown = ui::formatMoney(figure);
        EXPECT_FALSE(shown.contains(u"nan", Qt::CaseInsensitive) || shown.contains(u"inf", Qt::CaseInsensitive));
    }
    EXPECT_TRUE(std::isfinite(v.totals.gainPct));
}

constexpr double kMax = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExtremeHoldings,
    ::testing::Values(Extreme{"priceZero", 5, 10, 0}, Extreme{"costZero", 5, 0, 10},
                      Extreme{"missingShares", std::nullopt, 10, 10}, Extreme{"missingCost", 5, std::nullopt, 10},
                      Extreme{"hugeShares", 1e300, 10, 1e10}, Extreme{"hugeSharesAtCostOnly", 1e300, 1e10, 0},
                      Extreme{"largestValues", kMax, kMax, kMax}, Extreme{"hugeSharesNoPrice", 1e308, 2, 0}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(PortfolioValuation, AnOverflowInDoubleIsValuedInWiderPrecision)
{
    // 1e300 × 1e10 does not fit a double, but the share of the whole and the percent do.
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("X"), 1e300, 5e9)}, {{QStringLiteral("X"), 1e10}});
    EXPECT_TRUE(std::isinf(v.rows[0].marketValue));
    EXPECT_EQ(ui::formatMoney(v.rows[0].marketValue), ui::MissingValue);
    EXPECT_DOUBLE_EQ(v.rows[0].gainPct, 100);
    EXPECT_DOUBLE_EQ(*v.rows[0].weight, 100);
    EXPECT_EQ(v.totals.gainers, 1);
}

struct NumberCase
{
    const char16_t *text;
    double value; // NaN: not a number
    qsizetype end;
};

TEST(LeadingNumber, ReadsTheLongestDecimalNumberAtTheStart)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const NumberCase cases[] = {
        {u"12abc", 12, 2},       {u"1,000", 1, 1},        {u"  \t3.5 ", 3.5, 6},   {u"\u00a0\u20037", 7, 3},
        {u"+4", 4, 2},           {u"-3", -3, 2},          {u".5", 0.5, 2},         {u"5.", 5, 2},
        {u"1e3", 1000, 3},       {u"1E-2x", 0.01, 4},     {u"1e", 1, 1},           {u"1e+", 1, 1},
        {u"2.5e+2.1", 250, 6},   {u"1e309", kInf, 5},     {u"-1e309", -kInf, 6},   {u"1e-400", 0, 6},
        {u"Infinity", kInf, 8},  {u"-Infinityx", -kInf, 9}, {u"0x10", 0, 1},       {u"0.123456", 0.123456, 8},
        {u"", kNaN, 0},          {u"abc", kNaN, 0},       {u".", kNaN, 0},         {u"-", kNaN, 0},
        {u"+.e5", kNaN, 0},      {u"inf", kNaN, 0},       {u"nan", kNaN, 0},       {u"\u0661", kNaN, 0},
    };
    for (const NumberCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const views::LeadingNumber read = views::readLeadingNumber(text);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(read.value));
            continue;
        }
        EXPECT_EQ(read.value, c.value);
        EXPECT_EQ(read.end, c.end);
    }
}

} // namespace
