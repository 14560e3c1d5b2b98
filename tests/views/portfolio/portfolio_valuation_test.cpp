// SPDX-License-Identifier: Apache-2.0
#include "ui/format.h"
#include "views/portfolio/holding_form.h"
#include "views/portfolio/portfolio_valuation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace veltroa;
using views::LeftOut;
using views::PriceTable;
using views::QuotedPrice;
using views::valuePortfolio;

namespace {

// Arguments run symbol, shares, cost, while the struct is filled in the order id, symbol, shares,
// cost, so the id is given last here and has a default. The tests read rows by position, not by
// id. Shares and cost stay optional, so a test can pass std::nullopt for a holding whose amount is
// missing.
service::Holding holding(const QString &symbol, std::optional<double> shares, std::optional<double> cost,
                         const QString &id = QStringLiteral("1"))
{
    return {id, symbol, shares, cost};
}

// A quote that was received. With std::nullopt as the price it still carries a currency, which
// differs from having no entry in the table at all. The default time of 1000 is unlike the 2000 to
// 2002 in kRates, so a time reported with a rate can be traced to the rate's quote and not to an
// instrument's.
QuotedPrice quoted(std::optional<double> price, const QString &currency = QStringLiteral("USD"), double time = 1000)
{
    QuotedPrice entry;
    entry.price = price;
    entry.currency = currency;
    entry.time = time;
    return entry;
}

// Sets nothing but the flag, so price and currency keep their defaults. The valuation has to
// report this as UnknownSymbol, counted apart from the holdings that merely have no price.
QuotedPrice unknownSymbol()
{
    QuotedPrice entry;
    entry.unknown = true;
    return entry;
}

// Dollars per euro and per pound, yen per dollar.
const PriceTable kRates{{QStringLiteral("EURUSD=X"), quoted(1.25, QStringLiteral("USD"), 2000)},
                        {QStringLiteral("GBPUSD=X"), quoted(1.5, QStringLiteral("USD"), 2001)},
                        {QStringLiteral("USDJPY=X"), quoted(160, QStringLiteral("JPY"), 2002)}};

// An empty portfolio is worth a known 0, so the totals hold the number 0. That differs from a
// portfolio whose holdings all lack a price, where the same totals are missing (std::nullopt).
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
    EXPECT_EQ(v.totals.leftOut(), 0);
}

// The plain case that the others build on: 10 × 110 = 1100 against 10 × 100 = 1000 gives a gain of
// 100. Percentages are in points, not fractions: 100 / 1000 is reported as 10, and the only row
// weighs 100. No home currency is passed, and dollar amounts come through without conversion.
TEST(PortfolioValuation, TenSharesBoughtAt100PricedAt110)
{
    const views::Valuation v =
        valuePortfolio({holding(QStringLiteral("AAPL"), 10, 100)}, {{QStringLiteral("AAPL"), quoted(110)}});
    ASSERT_EQ(v.rows.size(), 1);
    EXPECT_EQ(v.rows[0].currency, u"USD");
    EXPECT_EQ(v.rows[0].price, 110);
    EXPECT_EQ(v.rows[0].marketValue, 1100);
    EXPECT_EQ(v.rows[0].costTotal, 1000);
    EXPECT_EQ(v.rows[0].gain, 100);
    EXPECT_EQ(v.rows[0].gainPct, 10);
    EXPECT_EQ(v.rows[0].weight, 100);
    EXPECT_EQ(v.rows[0].leftOut, LeftOut::No);
    EXPECT_EQ(v.totals.gainPct, 10);
    EXPECT_EQ(v.totals.gainers, 1);
    EXPECT_TRUE(v.rates.isEmpty()) << "dollars need no rate";
}

// 3 × 2 − 3 × 0 is a gain of 6, but its percentage would divide by a cost of 0. It is expected to
// be 0, not missing, unlike the yield on a zero cost in the income tests. The gainer count has to
// follow the sign of the gain, since the percentage would say "unchanged" here.
TEST(PortfolioValuation, ACostOfZeroGainsNoPercentButCountsAsAGainer)
{
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("X"), 3, 0)}, {{QStringLiteral("X"), quoted(2)}});
    EXPECT_EQ(v.rows[0].gain, 6);
    EXPECT_EQ(v.rows[0].gainPct, 0);
    EXPECT_EQ(v.totals.gainPct, 0);
    EXPECT_EQ(v.totals.gainers, 1);
}

TEST(PortfolioValuation, HoldingsOfOneSymbolShareItsPriceAndWeighEachOnItsOwn)
{
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("AAPL"), 1, 50, QStringLiteral("1")),
                                               holding(QStringLiteral("AAPL"), 3, 60, QStringLiteral("2")),
                                               holding(QStringLiteral("aapl"), 4, 70, QStringLiteral("3"))},
                                              {{QStringLiteral("AAPL"), quoted(50)}});
    // At the shared price of 50 the first two rows are worth 1 × 50 and 3 × 50. The whole is 200,
    // which gives weights of 25 and 75.
    EXPECT_EQ(v.rows[0].marketValue, 50);
    EXPECT_EQ(v.rows[1].marketValue, 150);
    EXPECT_EQ(v.rows[0].weight, 25);
    EXPECT_EQ(v.rows[1].weight, 75);
    // Matched exactly as written: the lower-case holding has no price, and is left out rather
    // than counted as a loss of its whole cost.
    EXPECT_EQ(v.rows[2].price, std::nullopt);
    EXPECT_EQ(v.rows[2].gain, std::nullopt);
    EXPECT_EQ(v.rows[2].weight, std::nullopt);
    EXPECT_EQ(v.rows[2].leftOut, LeftOut::NotPriced);
    EXPECT_EQ(v.rows[0].gain, 0) << "an unchanged holding is neither gainer nor loser";
    EXPECT_EQ(v.totals.gainers, 0);
    // The second row: bought for 3 × 60 = 180, now worth 150.
    EXPECT_EQ(v.totals.losers, 1);
    EXPECT_EQ(v.totals.marketValue, 200);
    // 50 + 180. The third holding's cost of 4 × 70 = 280 stays out together with its value; adding
    // it on this side alone would turn a missing price into a loss.
    EXPECT_EQ(v.totals.cost, 230);
    EXPECT_EQ(v.totals.notPriced, 1);
}

// The three faces of a price: quoted, not quoted (a failed request, or a quote without a price),
// and a symbol the service does not know. Only the first counts in the totals.
TEST(PortfolioValuation, HoldingsWithoutAPriceAreLeftOutNeverValuedAtZero)
{
    // One holding for each outcome. FAILED has no entry in the price table below, and NOPRICE has
    // an entry without a price; both must end up as NotPriced. UP and DOWN are the two that are
    // valued, one with a gain and one with a loss.
    const QList<service::Holding> holdings{holding(QStringLiteral("UP"), 10, 100, QStringLiteral("1")),
                                           holding(QStringLiteral("FAILED"), 5, 100, QStringLiteral("2")),
                                           holding(QStringLiteral("NOPRICE"), 5, 100, QStringLiteral("3")),
                                           holding(QStringLiteral("ZZZZ"), 2, 40, QStringLiteral("4")),
                                           holding(QStringLiteral("DOWN"), 1, 100, QStringLiteral("5"))};
    const PriceTable prices{{QStringLiteral("UP"), quoted(120)},
                            {QStringLiteral("NOPRICE"), quoted(std::nullopt, QStringLiteral("EUR"))},
                            {QStringLiteral("ZZZZ"), unknownSymbol()},
                            {QStringLiteral("DOWN"), quoted(80)}};
    const views::Valuation v = valuePortfolio(holdings, prices);
    const LeftOut expected[] = {LeftOut::No, LeftOut::NotPriced, LeftOut::NotPriced, LeftOut::UnknownSymbol,
                                LeftOut::No};
    // Rows come back in the order of the holdings, left-out ones included, so one index serves
    // both lists and the expectations.
    for (qsizetype i = 0; i < holdings.size(); ++i) {
        SCOPED_TRACE(holdings[i].symbol.toStdString());
        const views::HoldingRow &row = v.rows[i];
        EXPECT_EQ(row.leftOut, expected[i]);
        if (row.leftOut == LeftOut::No)
            continue;
        // Cost figures are not in this list: the cost comes from the holding itself, so it is
        // still known without a price, as the costBasis check for FAILED below shows.
        for (const auto &figure : {row.price, row.marketValue, row.gain, row.gainPct, row.weight})
            EXPECT_EQ(figure, std::nullopt);
    }
    EXPECT_EQ(v.rows[2].currency, u"EUR") << "the quote's currency is known without its price";
    EXPECT_EQ(v.rows[1].currency, QString());
    EXPECT_EQ(v.rows[1].costBasis, 100);
    // Only UP and DOWN count: 1200 + 80 = 1280 in value and 1000 + 100 = 1100 in cost, so the gain
    // is 200 − 20 = 180.
    EXPECT_EQ(v.totals.marketValue, 1280);
    EXPECT_EQ(v.totals.cost, 1100);
    EXPECT_EQ(v.totals.gain, 180);
    EXPECT_EQ(v.totals.gainers, 1);
    EXPECT_EQ(v.totals.losers, 1);
    EXPECT_EQ(v.totals.notPriced, 2);
    EXPECT_EQ(v.totals.unknownSymbols, 1);
    // The weight is a share of the valued holdings only: 1200 of 1280 is 93.75.
    EXPECT_DOUBLE_EQ(*v.rows[0].weight, 1200.0 / 1280 * 100);

    // Nothing priced at all: no totals to show, rather than a total loss.
    const views::Valuation none = valuePortfolio(holdings, {});
    EXPECT_EQ(none.totals.marketValue, std::nullopt);
    EXPECT_EQ(none.totals.cost, std::nullopt);
    EXPECT_EQ(none.totals.gain, std::nullopt);
    EXPECT_EQ(none.totals.gainPct, std::nullopt);
    EXPECT_EQ(none.totals.losers, 0);
    // All five, ZZZZ included: without its entry in the table nothing says that the symbol is
    // unknown, so it counts as not priced.
    EXPECT_EQ(none.totals.notPriced, 5);
}

// One instrument and home currency with the expected outcome. The price and cost go in as quoted,
// and the shown values come out in the major unit: 2490 GBp has to appear as 24.9 GBP. An empty
// quotedIn is treated as USD.
struct CurrencyCase
{
    // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
    // characters that GoogleTest accepts in a name.
    const char *name;
    const char16_t *home;
    const char16_t *quotedIn;
    double price; // as quoted
    double costBasis; // as quoted, like the price
    const char16_t *shownIn;
    double shownPrice;
    std::optional<double> rate; // home units per unit shown; none: no rate
    // The pairs used, in the order of the conversion from the shown currency to the home currency:
    // yen to euros goes through USDJPY=X, then EURUSD=X. The list is empty both when no conversion
    // is needed and when none is possible; the rate field tells the two apart.
    QStringList pairs;
};

class CurrencyConversions : public ::testing::TestWithParam<CurrencyCase>
{
};

// One holding of 4 shares, in each currency against each home: amounts in the instrument's own
// (major) currency, totals in the home currency at the quoted rate: direct, inverse, or through USD.
TEST_P(CurrencyConversions, ShowOwnCurrencyAndConvertTheTotals)
{
    const CurrencyCase &c = GetParam();
    const QString home = QString::fromUtf16(c.home);
    const views::Valuation v =
        valuePortfolio({holding(QStringLiteral("X"), 4, c.costBasis)},
                       {{QStringLiteral("X"), quoted(c.price, QString::fromUtf16(c.quotedIn))}}, kRates, home);
    const views::HoldingRow &row = v.rows[0];
    EXPECT_EQ(row.currency, QString::fromUtf16(c.shownIn));
    EXPECT_DOUBLE_EQ(*row.price, c.shownPrice);
    EXPECT_DOUBLE_EQ(*row.marketValue, 4 * c.shownPrice);
    EXPECT_EQ(v.totals.currency, home);
    QStringList pairs;
    for (const views::UsedRate &used : v.rates)
        pairs << used.pair;
    EXPECT_EQ(pairs, c.pairs);
    // Price and cost share the instrument's currency, so the row's own gain needs no rate.
    // Whatever compares or adds across currencies does: weight, totals and the gainer and loser
    // counts. The return matters, because the checks below dereference the rate.
    if (!c.rate) {
        EXPECT_EQ(row.leftOut, LeftOut::NoRate);
        EXPECT_EQ(row.rate, std::nullopt);
        EXPECT_EQ(row.weight, std::nullopt);
        EXPECT_TRUE(row.gain) << "still shown in its own currency";
        EXPECT_EQ(v.totals.noRate, 1);
        EXPECT_EQ(v.totals.marketValue, std::nullopt) << "never summed as if it were in the home currency";
        EXPECT_EQ(v.totals.gainers + v.totals.losers, 0);
        return;
    }
    EXPECT_EQ(row.leftOut, LeftOut::No);
    // The rate applies to the shown unit, not the quoted one. For the pence case it is 1.5 dollars
    // per pound, so 4 × 24.9 × 1.5 = 149.4; applied to the 2490 pence it would be a hundred times
    // too much.
    EXPECT_DOUBLE_EQ(*row.rate, *c.rate);
    EXPECT_DOUBLE_EQ(*v.totals.marketValue, 4 * c.shownPrice * *c.rate);
    // Value and cost are converted at the same rate, so the total gain reflects the movement of
    // the price alone and its sign agrees with the row's own gain. No rate from the day of
    // purchase enters into it.
    EXPECT_DOUBLE_EQ(*v.totals.cost, *row.costTotal * *c.rate) << "cost at today's rate";
    EXPECT_EQ(v.totals.gainers, *row.gain > 0 ? 1 : 0);
    EXPECT_EQ(row.weight, 100);
}

// kRates holds one direction of each pair, so the cases cover each way to a rate. Direct: EURUSD=X
// gives 1.25 dollars per euro. Inverse: 1 / 160 dollar per yen. Crossed through USD: yen to euros
// is 1 / 160 × 1 / 1.25 = 0.005, pounds to euros 1.5 / 1.25 = 1.2, and euros to yen 1.25 × 160 =
// 200. No pair has CHF, so it can be converted neither from nor to.
INSTANTIATE_TEST_SUITE_P(
    Currencies, CurrencyConversions,
    ::testing::Values(
        CurrencyCase{"usdAtHome", u"USD", u"USD", 110, 100, u"USD", 110, 1, {}},
        CurrencyCase{"missingCurrencyIsUsd", u"USD", u"", 110, 100, u"USD", 110, 1, {}},
        CurrencyCase{"eurDirect", u"USD", u"EUR", 236.4, 200, u"EUR", 236.4, 1.25, {"EURUSD=X"}},
        CurrencyCase{"jpyInverse", u"USD", u"JPY", 2745, 3000, u"JPY", 2745, 1.0 / 160, {"USDJPY=X"}},
        CurrencyCase{"pence", u"USD", u"GBp", 2490, 2000, u"GBP", 24.9, 1.5, {"GBPUSD=X"}},
        CurrencyCase{"usdInEurInverse", u"EUR", u"USD", 110, 100, u"USD", 110, 1 / 1.25, {"EURUSD=X"}},
        CurrencyCase{"jpyInEurCrossed",
                     u"EUR",
                     u"JPY",
                     2745,
                     3000,
                     u"JPY",
                     2745,
                     (1.0 / 160) * (1 / 1.25),
                     {"USDJPY=X", "EURUSD=X"}},
        CurrencyCase{
            "penceInEurCrossed", u"EUR", u"GBp", 2490, 2000, u"GBP", 24.9, 1.5 * (1 / 1.25), {"GBPUSD=X", "EURUSD=X"}},
        CurrencyCase{
            "eurInJpyCrossed", u"JPY", u"EUR", 236.4, 200, u"EUR", 236.4, 1.25 * 160, {"EURUSD=X", "USDJPY=X"}},
        CurrencyCase{"eurAtHome", u"EUR", u"EUR", 236.4, 200, u"EUR", 236.4, 1, {}},
        CurrencyCase{"chfWithoutRate", u"USD", u"CHF", 80, 70, u"CHF", 80, std::nullopt, {}},
        CurrencyCase{"usdInChfWithoutRate", u"CHF", u"USD", 80, 70, u"USD", 80, std::nullopt, {}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(PortfolioValuation, AMixedPortfolioSumsOnlyWhatItCanConvertAndCountsByTheConvertedGain)
{
    const QList<service::Holding> holdings{
        holding(QStringLiteral("AAPL"), 10, 100, QStringLiteral("1")), // +100 USD
        holding(QStringLiteral("SAP.DE"), 2, 240, QStringLiteral("2")), // -20 EUR → -25 USD
        holding(QStringLiteral("SHEL.L"), 100, 2400, QStringLiteral("3")), // +£100 → +150 USD
        holding(QStringLiteral("7203.T"), 100, 3200, QStringLiteral("4")), // -¥16,000 → -100 USD
        holding(QStringLiteral("NESN.SW"), 1, 50, QStringLiteral("5")), // CHF: no rate
    };
    const PriceTable prices{{QStringLiteral("AAPL"), quoted(110)},
                            {QStringLiteral("SAP.DE"), quoted(230, QStringLiteral("EUR"))},
                            {QStringLiteral("SHEL.L"), quoted(2500, QStringLiteral("GBp"))},
                            {QStringLiteral("7203.T"), quoted(3040, QStringLiteral("JPY"))},
                            {QStringLiteral("NESN.SW"), quoted(90, QStringLiteral("CHF"))}};
    // Per holding, in dollars: values 1100 + 575 + 3750 + 1900 = 7325 and costs 1000 + 600 + 3600
    // + 2000 = 7200, a gain of 125. The CHF holding adds to neither sum.
    const views::Valuation v = valuePortfolio(holdings, prices, kRates, QStringLiteral("USD"));
    EXPECT_DOUBLE_EQ(*v.rows[2].costBasis, 24) << "pence cost becomes pounds like the price";
    EXPECT_DOUBLE_EQ(*v.rows[2].gain, 100);
    EXPECT_DOUBLE_EQ(*v.totals.marketValue, 1100 + 460 * 1.25 + 2500 * 1.5 + 304000.0 / 160);
    EXPECT_DOUBLE_EQ(*v.totals.cost, 1000 + 480 * 1.25 + 2400 * 1.5 + 320000.0 / 160);
    EXPECT_DOUBLE_EQ(*v.totals.gain, 100 - 25 + 150 - 100);
    // AAPL and SHEL.L. NESN.SW gained 40 in its own currency but has no converted gain, so it is
    // counted under noRate instead.
    EXPECT_EQ(v.totals.gainers, 2);
    EXPECT_EQ(v.totals.losers, 2);
    EXPECT_EQ(v.totals.noRate, 1);
    EXPECT_EQ(v.rows[4].leftOut, LeftOut::NoRate);
    // The row without a rate has no weight and adds 0 here; the other four have to reach 100 by
    // themselves. The comparison allows a small tolerance because the sum gathers rounding errors.
    double weights = 0;
    for (const views::HoldingRow &row : v.rows)
        weights += row.weight.value_or(0);
    EXPECT_NEAR(weights, 100, 1e-9) << "weights of the converted rows make up the whole";
    // One entry for each pair used: dollars need none, and CHF found none. Stops the test before
    // the index below if the list is short.
    ASSERT_EQ(v.rates.size(), 3);
    // SAP.DE is the first holding that needs a conversion, so its pair leads. The entry carries
    // the rate as quoted and the time of the rate's own quote.
    EXPECT_EQ(v.rates[0], (views::UsedRate{QStringLiteral("EURUSD=X"), 1.25, 2000}));
}

// The order is part of the expectation. For each currency other than the home one come the direct
// and the inverse pair, then, when neither side is USD, both directions of each leg through USD. A
// pair appears once: in the second call USD against EUR needs EURUSD=X and USDEUR=X, which the
// yen's route has already listed.
TEST(PortfolioValuation, RatePairsAskedForAreDirectInverseAndBothLegsThroughUsd)
{
    EXPECT_EQ(views::ratePairsFor({QStringLiteral("EUR"), QStringLiteral("JPY")}, QStringLiteral("USD")),
              (QStringList{"EURUSD=X", "USDEUR=X", "JPYUSD=X", "USDJPY=X"}));
    EXPECT_EQ(views::ratePairsFor({QStringLiteral("JPY"), QStringLiteral("USD"), QStringLiteral("EUR")},
                                  QStringLiteral("EUR")),
              (QStringList{"JPYEUR=X", "EURJPY=X", "JPYUSD=X", "USDJPY=X", "EURUSD=X", "USDEUR=X"}));
    EXPECT_TRUE(views::ratePairsFor({QStringLiteral("USD")}, QStringLiteral("USD")).isEmpty());
}

// Having an entry for the pair is not enough; its rate has to be a finite number above zero. A
// rate of 0 would value the holding at nothing, −1 would turn its sign, and infinity would spoil
// the totals. The holding itself has a price, so the reason must be NoRate and not NotPriced.
TEST(PortfolioValuation, AnUnusableRateIsNoRate)
{
    for (const std::optional<double> bad :
         {std::optional<double>(0), std::optional<double>(-1),
          std::optional<double>(std::numeric_limits<double>::infinity()), std::optional<double>()}) {
        const views::Valuation v = valuePortfolio({holding(QStringLiteral("SAP.DE"), 1, 1)},
                                                  {{QStringLiteral("SAP.DE"), quoted(2, QStringLiteral("EUR"))}},
                                                  {{QStringLiteral("EURUSD=X"), quoted(bad)}}, QStringLiteral("USD"));
        EXPECT_EQ(v.rows[0].leftOut, LeftOut::NoRate);
    }
}

// A weight has to be missing here even though the holding is the only one. Shares and cost alone
// do not give a share of the whole.
TEST(PortfolioValuation, WithoutAnyPriceThereIsNoWeight)
{
    const views::Valuation v = valuePortfolio({holding(QStringLiteral("X"), 2, 5)}, {});
    EXPECT_EQ(v.rows[0].marketValue, std::nullopt);
    EXPECT_EQ(v.rows[0].gain, std::nullopt);
    EXPECT_FALSE(v.rows[0].weight);
}

// Inputs for one holding at the edges of a double. A price of 0 is still a price, unlike a missing
// one, so such a row is valued and gets a weight.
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

// Whatever comes in, no figure is NaN or infinite: one that does not fit a double is missing (it
// then shows "—", never "inf").
TEST_P(ExtremeHoldings, GiveNoNaNAndShowNoNaNOrInf)
{
    const Extreme &c = GetParam();
    // Y, worth 1 and bought for 1, keeps both the total value and the total cost above zero
    // whatever X brings. With priceZero, for example, X is worth 5 × 0 = 0, so the weights are 0
    // and 100 and not 0 / 0.
    const views::Valuation v = valuePortfolio(
        {holding(QStringLiteral("X"), c.shares, c.cost), holding(QStringLiteral("Y"), 1, 1, QStringLiteral("2"))},
        {{QStringLiteral("X"), quoted(c.price)}, {QStringLiteral("Y"), quoted(1)}});
    for (const views::HoldingRow &row : v.rows) {
        // These may be missing when the amount does not fit a double; only a value that is present
        // and not finite fails.
        for (const auto &figure : {row.marketValue, row.costTotal, row.gain, row.gainPct})
            EXPECT_TRUE(!figure || std::isfinite(*figure));
        // The weight, unlike the amounts, must be present for each input: as a ratio it lies
        // between 0 and 100 even when the row's market value is too large to show.
        ASSERT_TRUE(row.weight);
        EXPECT_TRUE(std::isfinite(*row.weight));
        EXPECT_GE(*row.weight, 0);
        EXPECT_LE(*row.weight, 100);
    }
    for (const auto &figure : {v.totals.marketValue, v.totals.cost, v.totals.gain, v.totals.gainPct}) {
        EXPECT_TRUE(!figure || std::isfinite(*figure));
        const QString shown = ui::formatMoney(figure);
        EXPECT_FALSE(shown.contains(u"nan", Qt::CaseInsensitive) || shown.contains(u"inf", Qt::CaseInsensitive));
    }
    // The same holds for the total percentage. With hugeSharesAtCostOnly the cost is 1e310, beyond
    // a double, and the value is 1, yet the loss is still a finite figure close to −100.
    ASSERT_TRUE(v.totals.gainPct);
    EXPECT_TRUE(std::isfinite(*v.totals.gainPct));
}

constexpr double kMax = std::numeric_limits<double>::max();

// The large cases overflow in different places: hugeShares in value only (1e310 against a cost of
// 1e301), hugeSharesAtCostOnly and hugeSharesNoPrice in cost only (1e310 and 2e308), and
// largestValues in both, at about 3.2e616 each.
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
    const views::Valuation v =
        valuePortfolio({holding(QStringLiteral("X"), 1e300, 5e9)}, {{QStringLiteral("X"), quoted(1e10)}});
    // The value is 1e310 and the cost 5e309, both too large for a double. The gain of 5e309 over
    // that cost is 100 percent, which can come out right only if the ratio is taken before the
    // amounts are narrowed. The holding must also count as a gainer although its gain cannot be
    // shown as a double.
    EXPECT_EQ(v.rows[0].marketValue, std::nullopt);
    EXPECT_EQ(ui::formatMoney(v.rows[0].marketValue), ui::MissingValue);
    EXPECT_DOUBLE_EQ(*v.rows[0].gainPct, 100);
    EXPECT_DOUBLE_EQ(*v.rows[0].weight, 100);
    EXPECT_EQ(v.totals.gainers, 1);
}

// A text with the number expected at its start. NaN in value is a marker for "nothing could be
// read", not a result the text spells out: even "nan" itself is not read as a number.
struct NumberCase
{
    const char16_t *text;
    double value; // NaN: not a number
    // Index just past the number, in UTF-16 units from the start of the text, so skipped leading
    // space counts: two spaces, a tab and "3.5" end at 6, and the trailing space is not taken.
    qsizetype end;
};

TEST(LeadingNumber, ReadsTheLongestDecimalNumberAtTheStart)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // An exponent belongs to the number only if digits follow it: "1e+" stops after the 1, while
    // "2.5e+2.1" takes "2.5e+2" and leaves ".1". Too large or too small a number is still consumed
    // whole and gives infinity or 0. Leading space includes the non-breaking and em spaces, but
    // digits are ASCII only. "Infinity" is accepted in full, "inf" is not, and "0x10" is just the
    // 0 before the x.
    const NumberCase cases[] = {
        {u"12abc", 12, 2},      {u"1,000", 1, 1},
        {u"  \t3.5 ", 3.5, 6},  {u"\u00a0\u20037", 7, 3},
        {u"+4", 4, 2},          {u"-3", -3, 2},
        {u".5", 0.5, 2},        {u"5.", 5, 2},
        {u"1e3", 1000, 3},      {u"1E-2x", 0.01, 4},
        {u"1e", 1, 1},          {u"1e+", 1, 1},
        {u"2.5e+2.1", 250, 6},  {u"1e309", kInf, 5},
        {u"-1e309", -kInf, 6},  {u"1e-400", 0, 6},
        {u"Infinity", kInf, 8}, {u"-Infinityx", -kInf, 9},
        {u"0x10", 0, 1},        {u"0.123456", 0.123456, 8},
        {u"", kNaN, 0},         {u"abc", kNaN, 0},
        {u".", kNaN, 0},        {u"-", kNaN, 0},
        {u"+.e5", kNaN, 0},     {u"inf", kNaN, 0},
        {u"nan", kNaN, 0},      {u"\u0661", kNaN, 0},
    };
    for (const NumberCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const views::LeadingNumber read = views::readLeadingNumber(text);
        // NaN compares unequal to itself, so EXPECT_EQ could not pass for these cases. They are
        // checked with isnan and skip the comparisons below.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(read.value));
            continue;
        }
        EXPECT_EQ(read.value, c.value);
        EXPECT_EQ(read.end, c.end);
    }
}

// --- Dividend income ----------------------------------------------------------------------------

struct IncomeCase
{
    // The two vectors below hold one expectation per holding, in the order in which the test lists
    // its holdings, and must be of equal length because one index reads both.
    const char *name;
    QString home;
    views::DividendTable dividends;
    std::vector<std::optional<double>> income; // per row, in the row's currency
    // In percent of what was paid, per share: 120 pence a year on a cost of 2400 pence is 5.
    // Missing when there is no dividend rate or when the cost is 0.
    std::vector<std::optional<double>> yieldOnCost;
    std::optional<double> total; // in the home currency
    // Counts the known holdings that have no dividend rate. A rate of 0 is a rate and does not
    // count, and neither does the unknown symbol.
    int withoutIncome;
};

// Two missing values match, and a missing one never matches a number, not even 0. The ASSERT keeps
// the dereference below from reaching an empty optional; it leaves only this function, so the
// calling test goes on with its next row.
void expectNear(std::optional<double> got, std::optional<double> want)
{
    ASSERT_EQ(got.has_value(), want.has_value());
    if (got) {
        EXPECT_NEAR(*got, *want, 1e-9);
    }
}

class PortfolioIncome : public ::testing::TestWithParam<IncomeCase>
{
};

// Income in each instrument's own currency (pence rates become pounds like the price), the total
// converted into the home currency over the rows that have a rate only: none is counted as 0.
TEST_P(PortfolioIncome, IsProjectedPerHoldingAndTotalledInTheHomeCurrency)
{
    // TSLA has a cost of 0, to separate an income of 0, which is known, from a yield that cannot
    // be computed.
    const QList<service::Holding> holdings{
        holding(QStringLiteral("AAPL"), 10, 100), holding(QStringLiteral("SHEL.L"), 100, 2400),
        holding(QStringLiteral("7203.T"), 100, 3000), holding(QStringLiteral("TSLA"), 4, 0),
        holding(QStringLiteral("NOPE"), 1, 1)};
    const PriceTable prices{{QStringLiteral("AAPL"), quoted(125)},
                            {QStringLiteral("SHEL.L"), quoted(2500, QStringLiteral("GBp"))},
                            {QStringLiteral("7203.T"), quoted(3200, QStringLiteral("JPY"))},
                            {QStringLiteral("TSLA"), quoted(400)},
                            {QStringLiteral("NOPE"), unknownSymbol()}};
    const IncomeCase &c = GetParam();
    const views::Valuation v = valuePortfolio(holdings, prices, kRates, c.home, c.dividends);
    // The loop below indexes as many rows as the case lists, so a shorter result has to stop the
    // test here.
    ASSERT_EQ(v.rows.size(), 5);
    for (std::size_t row = 0; row < c.income.size(); ++row) {
        SCOPED_TRACE(row);
        const views::HoldingRow &r = v.rows[qsizetype(row)];
        expectNear(r.income, c.income[row]);
        expectNear(r.yieldOnCost, c.yieldOnCost[row]);
    }
    expectNear(v.totals.income, c.total);
    EXPECT_EQ(v.totals.withoutIncome, c.withoutIncome);
}

// Annual amounts per share, in the unit in which the instrument is quoted. SHEL.L's 120 pence on
// 100 shares must therefore come out as 120 pounds. NOPE has a rate although its symbol is
// unknown, which shows that a rate alone yields no income.
const views::DividendTable kAllRates{{QStringLiteral("AAPL"), 1.0},
                                     {QStringLiteral("SHEL.L"), 120.0}, // pence a share
                                     {QStringLiteral("7203.T"), 80.0},
                                     {QStringLiteral("TSLA"), 0.0},
                                     {QStringLiteral("NOPE"), 5.0}};

INSTANTIATE_TEST_SUITE_P(Rates, PortfolioIncome,
                         ::testing::Values(
                             // $10 + £120 × 1.5 + ¥8,000 ÷ 160 + $0 = 10 + 180 + 50 = $240; TSLA's yield has no cost to
                             // divide by; the unknown symbol has no currency and no income.
                             IncomeCase{"allInDollars",
                                        QStringLiteral("USD"),
                                        kAllRates,
                                        {10.0, 120.0, 8000.0, 0.0, std::nullopt},
                                        {1.0, 5.0, 80.0 / 30.0, std::nullopt, std::nullopt},
                                        240.0,
                                        0},
                             IncomeCase{"allInEuros",
                                        QStringLiteral("EUR"),
                                        kAllRates,
                                        {10.0, 120.0, 8000.0, 0.0, std::nullopt},
                                        {1.0, 5.0, 80.0 / 30.0, std::nullopt, std::nullopt},
                                        240.0 / 1.25,
                                        0},
                             // Without rates for two holdings, they are left out of the total, not counted as 0.
                             IncomeCase{"someWithout",
                                        QStringLiteral("USD"),
                                        {{QStringLiteral("SHEL.L"), 120.0}, {QStringLiteral("TSLA"), 0.0}},
                                        {std::nullopt, 120.0, std::nullopt, 0.0, std::nullopt},
                                        {std::nullopt, 5.0, std::nullopt, std::nullopt, std::nullopt},
                                        180.0,
                                        2},
                             IncomeCase{"noneWithARate",
                                        QStringLiteral("USD"),
                                        {},
                                        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                        std::nullopt,
                                        4}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
