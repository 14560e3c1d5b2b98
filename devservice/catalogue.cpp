// SPDX-License-Identifier: Apache-2.0
#include "catalogue.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace veltroa::devservice {

namespace {

// Holds the fixed set of instruments the service knows and answers lookups on it. A few builders
// fill Instrument records: stock(), coin(), pair() and fund() call this general one and then add
// or correct what is special to their kind. The rows they make form a single table, built on first
// use and never changed afterwards. instruments() and findInstrument() hand out references into
// that table instead of copies, so callers share its records and own none of them. The other
// public functions translate a currency, kind or exchange code into what the rest of the program
// reports.
Instrument market(std::string_view symbol, std::string_view shortName, std::string_view longName, InstrumentKind kind,
                  std::string_view exchange, std::string_view currency, Session session, double price, int decimals,
                  double volatility, double drift, bool meanReverting, int firstYear, double averageVolume,
                  SearchNames names = SearchNames::Both)
{
    // Starts from the defaults in the header, so a member not assigned below keeps them:
    // circulatingSupply stays 0 and company keeps its zeros and a beta of 1 until one of the
    // builders on top sets them.
    Instrument i;
    // Symbol, names, exchange and currency are views, so the characters are not copied. That works
    // because the table passes string literals, which last as long as the program; a name put
    // together at run time would leave the record pointing at freed memory.
    i.symbol = symbol;
    i.shortName = shortName;
    i.longName = longName;
    i.kind = kind;
    i.exchange = exchange;
    i.currency = currency;
    i.session = session;
    i.basePrice = price;
    i.decimals = decimals;
    // Volatility and drift are fractions, not percentages: 0.0105 for ^GSPC stands for daily moves
    // of about one percent, and its drift of 0.065 for 6.5 percent a year.
    i.dailyVolatility = volatility;
    i.annualDrift = drift;
    i.meanReverting = meanReverting;
    i.firstYear = firstYear;
    // Expected in single units here, for example 3.9e9 for ^GSPC. Only stock() takes millions, and
    // it scales them before calling.
    i.averageVolume = averageVolume;
    i.searchNames = names;
    // Overrides the header's default of true: indices, futures, currencies, yields and funds end
    // up without news. For shares this value does not last, because stock() assigns the flag again
    // after the call.
    i.hasNews = kind == InstrumentKind::Crypto;
    return i;
}

// The volume is given in millions of shares a day, so the 52 of AAPL becomes 52,000,000. The two
// defaulted arguments come last and in this order, so a row that switches news off has to spell
// out its search names as well, as UBER does with SearchNames::Both, false.
Instrument stock(std::string_view symbol, std::string_view shortName, std::string_view longName,
                 std::string_view exchange, std::string_view currency, Session session, double price, double volatility,
                 int firstYear, double averageVolumeMillions, Company company, SearchNames names = SearchNames::Both,
                 bool hasNews = true)
{
    // Fixed for every share: two decimals, a drift of 9 percent a year and no pull back towards
    // the base price. A share that needs other values cannot get them through this builder's
    // arguments.
    Instrument i = market(symbol, shortName, longName, InstrumentKind::Stock, exchange, currency, session, price, 2,
                          volatility, 0.09, false, firstYear, averageVolumeMillions * 1e6, names);
    // The braces in a row fill Company by position, in the order its members are declared.
    // Reordering the struct would still compile and silently shift the figures: the 37.5 of AAPL
    // is its trailingPE only because it stands second.
    i.company = company;
    // Has to come after market(), which has just set the flag to false for everything but crypto.
    i.hasNews = hasNews;
    return i;
}

// One-letter kinds keep the table rows short. C marks currencies, not crypto, and E marks funds.
// Crypto and stock rows need no letter, since coin() and stock() supply the kind themselves.
constexpr auto I = InstrumentKind::Index;
constexpr auto T = InstrumentKind::Treasury;
constexpr auto C = InstrumentKind::Currency;
constexpr auto F = InstrumentKind::Future;
constexpr auto E = InstrumentKind::Fund;
// A trading session, unlike the letters above it, which are kinds. Rows for American indices,
// yields, funds and shares use it.
constexpr auto US = Session::UnitedStates;

// One name serves as both the short and the long one, and each coin is priced in dollars and
// trades at all hours. dollarVolume lands in averageVolume, the member that holds a count of
// shares for stocks, so multiplying it by the price again would overstate the turnover by a factor
// of the price.
Instrument coin(std::string_view symbol, std::string_view name, double price, int decimals, double volatility,
                double drift, int firstYear, double dollarVolume, double supply, SearchNames names = SearchNames::Both)
{
    Instrument i = market(symbol, name, name, InstrumentKind::Crypto, "CCC", "USD", Session::AlwaysOpen, price,
                          decimals, volatility, drift, false, firstYear, dollarVolume, names);
    // Crypto gets its size from this member, while company.marketCap stays 0. For BTC-USD, 97000
    // times 19.8e6 coins makes about 1.92e12 dollars.
    i.circulatingSupply = supply;
    return i;
}

// A currency pair priced in its second currency.
Instrument pair(std::string_view symbol, std::string_view name, std::string_view quoted, double rate, int decimals,
                double volatility, int firstYear)
{
    // No drift, but a pull back to the level, so a rate hovers instead of growing. The empty long
    // name goes with ShortOnly, as there is no second name to show. The cross rates are typed in,
    // not computed from the dollar pairs, so a change to one must be carried over by hand: EUR/GBP
    // is 0.8565 because 1.0835 / 1.265 gives that.
    return market(symbol, name, "", InstrumentKind::Currency, "CCY", quoted, Session::Currency, rate, decimals,
                  volatility, 0, true, firstYear, 0, SearchNames::ShortOnly);
}

// Rows differ only in symbol, name, price, yield and beta. The rest is shared by all funds: two
// decimals, a daily volatility of 0.011, a drift of 0.08, history from 1999 and the same average
// volume.
Instrument fund(std::string_view symbol, std::string_view longName, double price, double yield, double beta)
{
    // The 9e6 is a plain number of shares, as market() expects, not a figure in millions as in
    // stock().
    Instrument i = market(symbol, longName, longName, E, "PCX", "USD", US, price, 2, 0.011, 0.08, false, 1999, 9e6);
    // A fund fills just two members of Company. The yield is a fraction, so 0.0321 for XLE means
    // 3.21 percent. The other members keep their defaults, so a marketCap of 0 on a fund means
    // that none was given.
    i.company.dividendYield = yield;
    i.company.beta = beta;
    return i;
}

// The one owner of all records. It returns a reference because the pointers and spans given out by
// the public functions lead into this vector; taken from a copy, they would dangle as soon as the
// copy went away.
const std::vector<Instrument> &table()
{
    // Built by the first call and kept until the program ends. The language lets one thread
    // initialise a local static while others wait, so simultaneous first requests all see a
    // complete table. Doing the work in a lambda lets the result be const, and reads after that
    // need no lock.
    static const std::vector<Instrument> all = [] {
        // Row order matters, because instruments() lists the rows as they stand and
        // findInstrument() returns the first match. Symbols must differ in more than case: a
        // second row with the same symbol would be listed but never found. A row with a new
        // exchange code also needs an entry in exchangeDisplayName(), or the bare code is shown.
        std::vector<Instrument> v = {
            // Indices
            market("^GSPC", "S&P 500", "S&P 500", I, "SNP", "USD", US, 6050, 2, 0.0105, 0.065, false, 1928, 3.9e9,
                   SearchNames::ShortOnly),
            market("^IXIC", "NASDAQ Composite", "NASDAQ Composite", I, "NIM", "USD", US, 19700, 2, 0.013, 0.09, false,
                   1971, 7.1e9, SearchNames::ShortOnly),
            market("^DJI", "Dow Jones Industrial Average", "Dow Jones Industrial Average", I, "DJI", "USD", US, 44000,
                   2, 0.0095, 0.06, false, 1992, 4.1e8),
            market("^RUT", "Russell 2000", "Russell 2000", I, "WCB", "USD", US, 2350, 2, 0.014, 0.06, false, 1987, 0,
                   SearchNames::ShortOnly),
            market("^VIX", "CBOE Volatility Index", "CBOE Volatility Index", I, "CXI", "USD", US, 15.5, 2, 0.06, 0,
                   true, 1990, 0),
            market("^FTSE", "FTSE 100", "FTSE 100", I, "FGI", "GBP", Session::London, 8300, 2, 0.009, 0.03, false, 1984,
                   8.2e8),
            market("^N225", "Nikkei 225", "Nikkei 225", I, "OSA", "JPY", Session::Tokyo, 39500, 2, 0.012, 0.04, false,
                   1965, 1.3e8, SearchNames::ShortOnly),
            market("^HSI", "HANG SENG INDEX", "HANG SENG INDEX", I, "HKG", "HKD", Session::HongKong, 20000, 2, 0.014,
                   0.02, false, 1987, 2.5e9),
            // Commodity futures
            market("CL=F", "Crude Oil Jan 27", "", F, "NYM", "USD", Session::Futures, 70.5, 2, 0.021, 0, true, 2000,
                   2.8e5, SearchNames::ShortOnly),
            market("BZ=F", "Brent Crude Oil Last Day Financ", "", F, "NYM", "USD", Session::Futures, 74.2, 2, 0.02, 0,
                   true, 2007, 2.1e4, SearchNames::ShortOnly),
            market("NG=F", "Natural Gas Jan 27", "", F, "NYM", "USD", Session::Futures, 3.2, 3, 0.035, 0, true, 2000,
                   1.6e5, SearchNames::ShortOnly),
            market("GC=F", "Gold Feb 27", "", F, "CMX", "USD", Session::Futures, 2650, 2, 0.0095, 0.05, false, 2000,
                   1.9e5, SearchNames::ShortOnly),
            market("SI=F", "Silver Mar 27", "", F, "CMX", "USD", Session::Futures, 31, 3, 0.018, 0.03, false, 2000,
                   5.5e4, SearchNames::ShortOnly),
            market("HG=F", "Copper Mar 27", "", F, "CMX", "USD", Session::Futures, 4.15, 4, 0.014, 0.02, true, 2000,
                   3.1e4, SearchNames::None),
            // Currencies
            market("DX-Y.NYB", "US Dollar Index", "US Dollar Index", C, "NYB", "USD", Session::Currency, 106.8, 3,
                   0.004, 0, true, 1971, 0, SearchNames::None),
            market("EURUSD=X", "EUR/USD", "", C, "CCY", "USD", Session::Currency, 1.0835, 5, 0.0045, 0, true, 2003, 0,
                   SearchNames::ShortOnly),
            market("USDJPY=X", "USD/JPY", "", C, "CCY", "JPY", Session::Currency, 153.2, 3, 0.005, 0, true, 1996, 0,
                   SearchNames::ShortOnly),
            market("GBPUSD=X", "GBP/USD", "", C, "CCY", "USD", Session::Currency, 1.265, 5, 0.005, 0, true, 2003, 0,
                   SearchNames::ShortOnly),
            market("USDCAD=X", "USD/CAD", "", C, "CCY", "CAD", Session::Currency, 1.412, 5, 0.004, 0, true, 2003, 0,
                   SearchNames::ShortOnly),
            market("AUDUSD=X", "AUD/USD", "", C, "CCY", "USD", Session::Currency, 0.638, 5, 0.006, 0, true, 2006, 0,
                   SearchNames::ShortOnly),
            // Cross rates, so that every pair of USD, EUR, GBP, JPY, CAD and AUD is quoted one way round
            pair("EURGBP=X", "EUR/GBP", "GBP", 0.8565, 5, 0.004, 2003),
            pair("EURJPY=X", "EUR/JPY", "JPY", 166.0, 3, 0.006, 2003),
            pair("EURCAD=X", "EUR/CAD", "CAD", 1.530, 5, 0.005, 2003),
            pair("EURAUD=X", "EUR/AUD", "AUD", 1.698, 5, 0.006, 2003),
            pair("GBPJPY=X", "GBP/JPY", "JPY", 193.8, 3, 0.006, 2003),
            pair("GBPCAD=X", "GBP/CAD", "CAD", 1.786, 5, 0.005, 2003),
            pair("GBPAUD=X", "GBP/AUD", "AUD", 1.983, 5, 0.006, 2003),
            pair("AUDJPY=X", "AUD/JPY", "JPY", 97.74, 3, 0.007, 2006),
            pair("AUDCAD=X", "AUD/CAD", "CAD", 0.9009, 5, 0.005, 2006),
            pair("CADJPY=X", "CAD/JPY", "JPY", 108.5, 3, 0.006, 2003),
            // Treasury yields, in percent points
            market("^IRX", "13 WEEK TREASURY BILL", "", T, "NIM", "USD", US, 4.3, 3, 0.01, 0, true, 1960, 0,
                   SearchNames::ShortOnly),
            market("^FVX", "Treasury Yield 5 Years", "", T, "NIM", "USD", US, 4.15, 3, 0.02, 0, true, 1962, 0,
                   SearchNames::ShortOnly),
            market("^TNX", "CBOE Interest Rate 10 Year T No", "", T, "NIM", "USD", US, 4.25, 3, 0.018, 0, true, 1962, 0,
                   SearchNames::ShortOnly),
            market("^TYX", "Treasury Yield 30 Years", "", T, "NIM", "USD", US, 4.45, 3, 0.015, 0, true, 1977, 0,
                   SearchNames::ShortOnly),
            // Crypto
            // Crypto: volumes are dollars traded a day, as the upstream source gives them; the market
            // cap is the price times the coins in circulation.
            coin("BTC-USD", "Bitcoin USD", 97000, 2, 0.032, 0.4, 2014, 4.5e10, 19.8e6),
            coin("ETH-USD", "Ethereum USD", 3600, 2, 0.038, 0.3, 2017, 2.2e10, 120.5e6),
            coin("SOL-USD", "Solana USD", 210, 2, 0.05, 0.5, 2020, 4.1e9, 4.8e8),
            coin("DOGE-USD", "Dogecoin USD", 0.38, 5, 0.06, 0.2, 2017, 3.4e9, 1.47e11, SearchNames::LongOnly),
            // SPDR sector funds
            fund("XLK", "Technology Select Sector SPDR Fund", 235, 0.0065, 1.18),
            fund("XLF", "Financial Select Sector SPDR Fund", 49, 0.0142, 1.05),
            fund("XLV", "Health Care Select Sector SPDR Fund", 145, 0.0158, 0.68),
            fund("XLE", "Energy Select Sector SPDR Fund", 90, 0.0321, 0.92),
            fund("XLI", "Industrial Select Sector SPDR Fund", 136, 0.0134, 1.02),
            fund("XLY", "Consumer Discretionary Select Sector SPDR Fund", 220, 0.0074, 1.22),
            fund("XLP", "Consumer Staples Select Sector SPDR Fund", 80, 0.0248, 0.58),
            fund("XLU", "Utilities Select Sector SPDR Fund", 78, 0.0287, 0.62),
            fund("XLB", "Materials Select Sector SPDR Fund", 88, 0.0191, 1.01),
            fund("XLRE", "Real Estate Select Sector SPDR Fund", 42, 0.0331, 0.97),
            fund("XLC", "Communication Services Select Sector SPDR Fund", 98, 0.0089, 1.04),
            // Stocks: marketCap, P/E, profit margin, gross margin, revenue growth, dividend yield, beta,
            // employees, analysts, mean rating, sector, industry, web site.
            stock("AAPL", "Apple Inc.", "Apple Inc.", "NMS", "USD", US, 228.5, 0.016, 1980, 52,
                  {3.45e12, 37.5, 0.24, 0.46, 0.06, 0.0044, 1.24, 164000, 38, 1.9, "Technology", "Consumer Electronics",
                   "https://www.apple.com"}),
            stock("MSFT", "Microsoft Corporation", "Microsoft Corporation", "NMS", "USD", US, 428.1, 0.015, 1986, 21,
                  {3.18e12, 35.2, 0.36, 0.70, 0.16, 0.0078, 0.90, 228000, 45, 1.6, "Technology",
                   "Software - Infrastructure", "https://www.microsoft.com"}),
            stock("NVDA", "NVIDIA Corporation", "NVIDIA Corporation", "NMS", "USD", US, 138.7, 0.031, 1999, 240,
                  {3.40e12, 54.8, 0.55, 0.75, 0.94, 0.0003, 1.66, 29600, 53, 1.4, "Technology", "Semiconductors",
                   "https://www.nvidia.com"}),
            stock("AMZN", "Amazon.com, Inc.", "Amazon.com, Inc.", "NMS", "USD", US, 224.9, 0.02, 1997, 41,
                  {2.36e12, 47.1, 0.09, 0.49, 0.11, 0, 1.15, 1551000, 63, 1.5, "Consumer Cyclical", "Internet Retail",
                   "https://www.aboutamazon.com"}),
            stock("GOOGL", "Alphabet Inc.", "Alphabet Inc.", "NMS", "USD", US, 191.4, 0.019, 2004, 27,
                  {2.35e12, 25.4, 0.28, 0.58, 0.15, 0.0042, 1.00, 181000, 48, 1.7, "Communication Services",
                   "Internet Content & Information", "https://abc.xyz"}),
            stock("META", "Meta Platforms, Inc.", "Meta Platforms, Inc.", "NMS", "USD", US, 612.8, 0.024, 2012, 14,
                  {1.55e12, 28.9, 0.35, 0.82, 0.19, 0.0033, 1.21, 72400, 58, 1.6, "Communication Services",
                   "Internet Content & Information", "https://investor.atmeta.com"}),
            stock("TSLA", "Tesla, Inc.", "Tesla, Inc.", "NMS", "USD", US, 421.1, 0.038, 2010, 95,
                  {1.35e12, 115.6, 0.13, 0.18, 0.08, 0, 2.30, 140473, 44, 2.7, "Consumer Cyclical",
                   "Auto Manufacturers", "https://www.tesla.com"}),
            stock("BRK-B", "Berkshire Hathaway Inc. New", "Berkshire Hathaway Inc.", "NYQ", "USD", US, 465.2, 0.009,
                  1996, 3.9,
                  {1.00e12, 9.4, 0.26, 0.24, 0.05, 0, 0.87, 396500, 5, 2.6, "Financial Services",
                   "Insurance - Diversified", "https://www.berkshirehathaway.com"}),
            stock("JPM", "JPMorgan Chase & Co.", "JPMorgan Chase & Co.", "NYQ", "USD", US, 244.6, 0.014, 1980, 9.1,
                  {6.88e11, 13.6, 0.34, 0, 0.12, 0.0205, 1.09, 316043, 24, 2.2, "Financial Services",
                   "Banks - Diversified", "https://www.jpmorganchase.com"}),
            stock("V", "Visa Inc.", "Visa Inc.", "NYQ", "USD", US, 316.4, 0.011, 2008, 6.5,
                  {6.14e11, 32.5, 0.55, 0.80, 0.10, 0.0075, 0.96, 31600, 36, 1.8, "Financial Services",
                   "Credit Services", "https://www.visa.com"}),
            stock("JNJ", "Johnson & Johnson", "Johnson & Johnson", "NYQ", "USD", US, 145.8, 0.009, 1962, 7.4,
                  {3.51e11, 24.3, 0.21, 0.69, 0.05, 0.0340, 0.52, 131900, 21, 2.4, "Healthcare",
                   "Drug Manufacturers - General", "https://www.jnj.com"}),
            stock("WMT", "Walmart Inc.", "Walmart Inc.", "NYQ", "USD", US, 92.3, 0.011, 1972, 15.8,
                  {7.42e11, 38.4, 0.029, 0.25, 0.05, 0.0090, 0.52, 2100000, 40, 1.7, "Consumer Defensive",
                   "Discount Stores", "https://corporate.walmart.com"}),
            stock("XOM", "Exxon Mobil Corporation", "Exxon Mobil Corporation", "NYQ", "USD", US, 107.6, 0.014, 1962,
                  15.1,
                  {4.73e11, 13.4, 0.10, 0.22, -0.02, 0.0357, 0.88, 61500, 27, 2.5, "Energy", "Oil & Gas Integrated",
                   "https://corporate.exxonmobil.com"}),
            stock("PG", "Procter & Gamble Company (The)", "The Procter & Gamble Company", "NYQ", "USD", US, 169.9,
                  0.009, 1962, 6.9,
                  {4.00e11, 29.2, 0.18, 0.51, 0.02, 0.0237, 0.42, 108000, 22, 2.1, "Consumer Defensive",
                   "Household & Personal Products", "https://us.pg.com"}),
            stock("MA", "Mastercard Incorporated", "Mastercard Incorporated", "NYQ", "USD", US, 525.3, 0.012, 2006, 2.7,
                  {4.82e11, 39.6, 0.45, 0.76, 0.13, 0.0050, 1.10, 33400, 37, 1.8, "Financial Services",
                   "Credit Services", "https://www.mastercard.com"}),
            stock("KO", "Coca-Cola Company (The)", "The Coca-Cola Company", "NYQ", "USD", US, 62.4, 0.008, 1962, 14.2,
                  {2.69e11, 25.8, 0.23, 0.61, 0.03, 0.0311, 0.61, 79100, 24, 2.0, "Consumer Defensive",
                   "Beverages - Non-Alcoholic", "https://www.coca-colacompany.com"}),
            stock("DIS", "Walt Disney Company (The)", "The Walt Disney Company", "NYQ", "USD", US, 113.4, 0.017, 1962,
                  9.3,
                  {2.05e11, 41.2, 0.05, 0.36, 0.04, 0.0088, 1.40, 233000, 28, 1.9, "Communication Services",
                   "Entertainment", "https://thewaltdisneycompany.com"}),
            stock("NFLX", "Netflix, Inc.", "Netflix, Inc.", "NMS", "USD", US, 912.7, 0.024, 2002, 3.4,
                  {3.90e11, 51.5, 0.22, 0.46, 0.15, 0, 1.27, 13000, 41, 2.0, "Communication Services", "Entertainment",
                   "https://www.netflix.com"}),
            stock("INTC", "Intel Corporation", "Intel Corporation", "NMS", "USD", US, 20.1, 0.03, 1980, 88,
                  {8.67e10, 0, -0.36, 0.33, -0.06, 0, 1.05, 124800, 31, 3.1, "Technology", "Semiconductors",
                   "https://www.intel.com"}),
            stock("AMD", "Advanced Micro Devices, Inc.", "Advanced Micro Devices, Inc.", "NMS", "USD", US, 119.3, 0.03,
                  1980, 39,
                  {1.94e11, 105.1, 0.07, 0.51, 0.18, 0, 1.65, 26000, 44, 1.8, "Technology", "Semiconductors",
                   "https://www.amd.com"}),
            stock("CSCO", "Cisco Systems, Inc.", "Cisco Systems, Inc.", "NMS", "USD", US, 59.2, 0.011, 1990, 18.4,
                  {2.36e11, 25.4, 0.17, 0.64, -0.06, 0.0270, 0.83, 90400, 26, 2.3, "Technology",
                   "Communication Equipment", "https://www.cisco.com"}),
            stock("ORCL", "Oracle Corporation", "Oracle Corporation", "NYQ", "USD", US, 169.1, 0.022, 1986, 10.2,
                  {4.73e11, 41.3, 0.21, 0.71, 0.09, 0.0095, 1.03, 162000, 33, 1.9, "Technology",
                   "Software - Infrastructure", "https://www.oracle.com"}),
            stock("CRM", "Salesforce, Inc.", "Salesforce, Inc.", "NYQ", "USD", US, 334.6, 0.019, 2004, 6.1,
                  {3.20e11, 55.0, 0.16, 0.77, 0.08, 0.0048, 1.31, 72682, 49, 1.7, "Technology",
                   "Software - Application", "https://www.salesforce.com"}),
            stock("BA", "Boeing Company (The)", "The Boeing Company", "NYQ", "USD", US, 174.5, 0.025, 1962, 8.8,
                  {1.31e11, 0, -0.18, -0.03, -0.16, 0, 1.51, 172000, 25, 2.3, "Industrials", "Aerospace & Defense",
                   "https://www.boeing.com"}),
            stock("CVX", "Chevron Corporation", "Chevron Corporation", "NYQ", "USD", US, 150.3, 0.014, 1962, 7.7,
                  {2.70e11, 16.6, 0.09, 0.14, -0.01, 0.0434, 0.79, 45600, 22, 2.1, "Energy", "Oil & Gas Integrated",
                   "https://www.chevron.com"}),
            stock("PFE", "Pfizer Inc.", "Pfizer Inc.", "NYQ", "USD", US, 26.3, 0.014, 1972, 39.5,
                  {1.49e11, 35.1, 0.07, 0.69, 0.31, 0.0654, 0.57, 88000, 24, 2.4, "Healthcare",
                   "Drug Manufacturers - General", "https://www.pfizer.com"}),
            stock("IBM", "International Business Machines", "International Business Machines Corporation", "NYQ", "USD",
                  US, 226.1, 0.012, 1962, 3.9,
                  {2.09e11, 33.0, 0.10, 0.56, 0.01, 0.0296, 0.74, 288300, 18, 2.4, "Technology",
                   "Information Technology Services", "https://www.ibm.com"}),
            stock("GE", "GE Aerospace", "GE Aerospace", "NYQ", "USD", US, 171.8, 0.018, 1962, 5.6,
                  {1.86e11, 28.6, 0.12, 0.33, 0.07, 0.0065, 1.22, 125000, 20, 1.8, "Industrials", "Aerospace & Defense",
                   "https://www.geaerospace.com"}),
            stock("F", "Ford Motor Company", "Ford Motor Company", "NYQ", "", US, 10.3, 0.022, 1972, 61,
                  {4.09e10, 11.9, 0.02, 0.08, 0.05, 0.0583, 1.64, 177000, 23, 2.9, "Consumer Cyclical",
                   "Auto Manufacturers", "https://www.ford.com"}),
            stock("NKE", "Nike, Inc.", "NIKE, Inc.", "NYQ", "USD", US, 76.4, 0.019, 1980, 12.4,
                  {1.14e11, 23.5, 0.10, 0.45, -0.10, 0.0209, 1.01, 79400, 34, 2.2, "", "Footwear & Accessories",
                   "https://about.nike.com"}),
            stock("PLTR", "", "Palantir Technologies Inc.", "NMS", "USD", US, 72.5, 0.045, 2020, 82,
                  {1.65e11, 360.2, 0.18, 0.80, 0.30, 0, 2.64, 3936, 21, 3.2, "Technology", "Software - Infrastructure",
                   "https://www.palantir.com"},
                  SearchNames::LongOnly),
            stock("UBER", "Uber Technologies, Inc.", "Uber Technologies, Inc.", "NYQ", "USD", US, 63.2, 0.026, 2019,
                  20.5,
                  {1.33e11, 31.8, 0.22, 0.39, 0.20, 0, 1.38, 30400, 0, 1.8, "Technology", "Software - Application",
                   "https://www.uber.com"},
                  SearchNames::Both, false),
            // Europe, London (prices in pence) and Tokyo
            stock("SAP.DE", "SAP SE", "SAP SE", "GER", "EUR", Session::Europe, 236.4, 0.015, 1995, 1.4,
                  {2.76e11, 96.7, 0.09, 0.73, 0.09, 0.0094, 1.10, 107602, 29, 1.6, "Technology",
                   "Software - Application", "https://www.sap.com"}),
            stock("ASML.AS", "ASML HOLDING", "ASML Holding N.V.", "AMS", "EUR", Session::Europe, 681.2, 0.024, 1995,
                  0.9,
                  {2.68e11, 35.3, 0.26, 0.51, 0.16, 0.0093, 1.34, 42416, 30, 1.9, "Technology",
                   "Semiconductor Equipment & Materials", "https://www.asml.com"}),
            stock("MC.PA", "LVMH", "LVMH Moët Hennessy - Louis Vuitton, Société Européenne", "PAR", "EUR",
                  Session::Europe, 634.8, 0.017, 1990, 0.6,
                  {3.17e11, 23.8, 0.15, 0.68, -0.02, 0.0205, 1.09, 213268, 27, 2.1, "Consumer Cyclical", "Luxury Goods",
                   "https://www.lvmh.com"}),
            stock("SHEL.L", "SHELL PLC", "Shell plc", "LSE", "GBp", Session::London, 2490, 0.014, 1998, 7.1,
                  {1.55e11, 13.2, 0.06, 0.20, -0.06, 0.0433, 0.29, 103000, 17, 1.9, "Energy", "Oil & Gas Integrated",
                   "https://www.shell.com"}),
            stock("AZN.L", "ASTRAZENECA PLC", "AstraZeneca PLC", "LSE", "GBp", Session::London, 10520, 0.013, 1998, 1.8,
                  {1.63e11, 33.8, 0.13, 0.82, 0.19, 0.0237, 0.19, 94300, 25, 1.7, "Healthcare",
                   "Drug Manufacturers - General", "https://www.astrazeneca.com"}),
            stock("HSBA.L", "HSBC HOLDINGS PLC", "HSBC Holdings plc", "LSE", "GBp", Session::London, 775.4, 0.013, 1998,
                  28,
                  {1.39e11, 7.9, 0.37, 0, 0.06, 0.0686, 0.55, 211304, 18, 2.3, "Financial Services",
                   "Banks - Diversified", "https://www.hsbc.com"},
                  SearchNames::Both, false),
            stock("7203.T", "TOYOTA MOTOR CORP", "Toyota Motor Corporation", "JPX", "JPY", Session::Tokyo, 2745, 0.016,
                  2000, 22,
                  {4.27e13, 8.1, 0.10, 0.20, 0.07, 0.0306, 0.48, 380793, 21, 2.1, "Consumer Cyclical",
                   "Auto Manufacturers", "https://global.toyota"}),
            stock("6758.T", "SONY GROUP CORPORATION", "Sony Group Corporation", "JPX", "JPY", Session::Tokyo, 3350,
                  0.019, 2000, 9.6,
                  {2.03e13, 19.6, 0.08, 0.28, 0.04, 0.0060, 0.97, 113000, 24, 1.7, "Technology", "Consumer Electronics",
                   "https://www.sony.com"}),
            stock("9984.T", "SOFTBANK GROUP CORP", "SoftBank Group Corp.", "JPX", "JPY", Session::Tokyo, 9120, 0.034,
                  2000, 11,
                  {1.34e13, 0, -0.04, 0.52, 0.02, 0.0048, 1.38, 64000, 14, 2.0, "Communication Services",
                   "Telecom Services", "https://group.softbank"},
                  SearchNames::ShortOnly, false),
        };
        return v;
    }();
    // Nothing adds or removes elements after this point, so the address of a record stays valid
    // for the rest of the run.
    return all;
}

// Folds case one byte at a time, which is enough for the letters, digits and punctuation that make
// up the symbols here: ^gspc equals ^GSPC. It does not trim or match parts of a text.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The lengths are compared first because this form of std::equal takes its length from the
    // first range alone and would read past the end of a shorter second one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are required: toupper() is undefined for negative values other than
               // EOF, and a char above 0x7F can be negative. Request text may contain such bytes.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

// A view of the table in row order, not a copy. It stays valid until the program ends, and its
// elements cannot be changed through it.
std::span<const Instrument> instruments()
{
    return table();
}

// Decides by the currency code alone, not by exchange or session. SHEL.L, for instance, stands at
// 2490 GBp; divided by 100 that is 24.90 pounds, the unit in which its market cap of 1.55e11 is
// kept.
double priceUnitsPerMajor(const Instrument &instrument)
{
    // The comparison keeps case apart, and has to: GBp is pence, but GBP, the currency of ^FTSE,
    // is pounds and must give 1. Of these four codes the table uses only GBp.
    for (const std::string_view minor : {"GBp", "GBX", "ZAc", "ILA"}) {
        if (instrument.currency == minor)
            return 100;
    }
    // Whatever is not listed counts as a major unit, an empty currency included, so the F row,
    // which has none, also gets 1.
    return 1;
}

// The whole symbol has to match and nothing is trimmed, so AAPL followed by a blank finds nothing;
// the batch route therefore trims each entry before it asks. The pointer leads into the shared
// table: the caller may keep it but must not delete it.
const Instrument *findInstrument(std::string_view symbol)
{
    // Loops by reference so that the address returned is that of the table's own record. With a
    // copy in the loop variable the pointer would dangle on return. A plain scan is enough for the
    // roughly ninety rows.
    for (const Instrument &i : table()) {
        if (equalsIgnoringCase(i.symbol, symbol))
            return &i;
    }
    // An empty text ends up here too, since no row has an empty symbol.
    return nullptr;
}

// Maps the seven kinds to six words. The words are literals, so the view can be kept for as long
// as the caller likes.
std::string_view quoteTypeOf(InstrumentKind kind)
{
    // There is no default label, which lets compilers that check switches over enumerations point
    // to this place when a kind is added.
    switch (kind) {
    case InstrumentKind::Index:
    // Yields such as ^TNX are reported as indices, so the quote type does not tell the two apart.
    // Code that treats them differently has to look at the kind itself.
    case InstrumentKind::Treasury:
        return "INDEX";
    case InstrumentKind::Currency:
        return "CURRENCY";
    case InstrumentKind::Future:
        return "FUTURE";
    case InstrumentKind::Crypto:
        return "CRYPTOCURRENCY";
    case InstrumentKind::Fund:
        return "ETF";
    case InstrumentKind::Stock:
        return "EQUITY";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast. It is there so
    // that every path returns something.
    return "EQUITY";
}

// Looks the code up with case respected. Every exchange code used in the table has an entry here,
// so the fallback at the end matters only for codes added later or passed in from elsewhere.
std::string_view exchangeDisplayName(std::string_view code)
{
    // Laid out at compile time and shared by all calls, with views of literals that outlive each
    // call. Entries whose name equals the code, such as SNP, DJI or LSE, give the same answer as
    // the fallback would.
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"NMS", "NASDAQ"},
        {"NYQ", "NYSE"},
        {"PCX", "NYSEArca"},
        {"SNP", "SNP"},
        {"NIM", "Nasdaq GIDS"},
        {"DJI", "DJI"},
        {"WCB", "Chicago Options"},
        {"CXI", "Cboe Indices"},
        {"FGI", "FTSE Index"},
        {"OSA", "Osaka"},
        {"HKG", "HKSE"},
        {"NYM", "NY Mercantile"},
        {"CMX", "COMEX"},
        {"NYB", "ICE Futures"},
        {"CCY", "CCY"},
        {"CCC", "CCC"},
        {"GER", "XETRA"},
        {"AMS", "Amsterdam"},
        {"PAR", "Paris"},
        {"LSE", "LSE"},
        {"JPX", "Tokyo"},
    };
    for (const auto &[c, n] : names) {
        if (c == code)
            return n;
    }
    // An unknown code is shown as it is instead of as nothing. In this case the result refers to
    // the caller's own text, not to a literal, so it must not be kept longer than the argument
    // lives.
    return code;
}

} // namespace veltroa::devservice
