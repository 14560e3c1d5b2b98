// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"
#include "service/json_text.h"
#include "state/local_lists.h"
#include "state/persisted_state.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/change_text.h"
#include "ui/chart/price_chart.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/range_bar.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/quote/quote_figures.h"
#include "views/quote/quote_view.h"
#include "views/quote/recommendation_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

using namespace veltroa;
using service::Json;
using ui::PaletteRole;

// Googletest finds this overload by argument-dependent lookup when it prints a failed comparison.
// QString is declared in the global namespace, so this function has to be there too, outside the
// unnamed namespace below. Without it googletest would treat a QString as a container and print
// its characters one by one.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Registration happens while this constant is initialised, before any test runs. Googletest takes
// ownership of the environment, so nothing here deletes it; the variable exists only to give the
// call a place at namespace scope.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);
using test::role;

// The derived figures in the tests rest on these numbers. The price 100 lies halfway in both
// ranges, (100 - 98) / (102 - 98) = 0.5 and (100 - 80) / (120 - 80) = 0.5. The symbol must be the
// one the view asked for, or the answer counts as an unknown instrument; name and exchange stay
// the same whatever symbol is passed.
Json stockQuote(const char *symbol = "AAPL", const char *currency = "USD")
{
    return {{"symbol", symbol},
            {"shortName", "Apple Inc."},
            {"currency", currency},
            {"exchange", "NMS"},
            {"marketState", "REGULAR"},
            {"regularMarketPrice", 100},
            {"regularMarketChange", 1.5},
            {"regularMarketChangePercent", 1.52},
            {"regularMarketOpen", 99},
            {"regularMarketPreviousClose", 98.5},
            {"regularMarketDayLow", 98},
            {"regularMarketDayHigh", 102},
            {"regularMarketVolume", 41'203'776},
            {"averageDailyVolume3Month", 52'000'000},
            {"fiftyTwoWeekLow", 80},
            {"fiftyTwoWeekHigh", 120},
            {"marketCap", 3.45e12},
            {"trailingPE", 30.5}};
}

// Coverage by 38 analysts, a mean target of 120, a tally, a profile with a sector; numbers in both shapes.
Json stockSummary()
{
    // The units differ between members. dividendYield 0.0044 is a fraction and reads +0.44%, while
    // fiveYearAvgDividendYield 0.62 is a percentage already and reads 0.62%. payoutRatio 0 is a
    // real value, not a missing one, and reads +0.0%. There is no three-month volume, so that
    // figure has to come from the quote. recommendationMean 2.5 sits exactly on the border between
    // Buy and Hold.
    return {{"financialData",
             {{"targetMeanPrice", {{"raw", 120}, {"fmt", "120.00"}}},
              {"targetHighPrice", 150},
              {"targetLowPrice", 90},
              {"recommendationMean", 2.5},
              {"numberOfAnalystOpinions", {{"raw", 38}}},
              {"grossMargins", -0.123},
              {"profitMargins", 0.25}}},
            {"assetProfile",
             {{"sector", "Technology"},
              {"industry", "Consumer Electronics"},
              {"website", "https://www.example.com"},
              {"longBusinessSummary", "Makes things."},
              {"fullTimeEmployees", 164000}}},
            {"summaryDetail",
             {{"averageVolume10days", 47'900'000},
              {"dividendYield", 0.0044},
              {"dividendRate", 1},
              {"payoutRatio", 0},
              {"fiveYearAvgDividendYield", 0.62},
              {"exDividendDate", 1'731'024'000},
              {"fiftyDayAverage", 95.5}}},
            {"defaultKeyStatistics", {{"beta", 1.24}}},
            {"recommendationTrend", {{"trend", Json::array({{{"strongBuy", 10}, {"buy", 5}, {"hold", 5}}})}}}};
}

// The ids run n0, n1 and so on, and the keyboard test relies on them: the first row is found there
// as "headlineRow:n0".
Json headlines(int count)
{
    // Starting from an explicit array makes a count of 0 give an empty list; a default Json would
    // be null.
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"uuid", "n" + std::to_string(i)},
                         {"title", "Story " + std::to_string(i)},
                         {"providerPublishTime", 1'765'000'000 - 600}});
    return items;
}

// The real frame showing a quote over fake facilities; the test answers each request.
class QuoteViewTest : public testing::Test
{
protected:
    // The window is 1280 wide, the width at which ColumnsFollowTheWindowWidth expects the widest
    // layout. Tests of narrower layouts resize it themselves.
    QuoteViewTest()
    {
        // This has to come before show(). The widgets are then laid out and report isVisible() as
        // they would on a screen, which many tests check, but no window appears.
        appFrame.setAttribute(Qt::WA_DontShowOnScreen);
        appFrame.resize(1280, 800);
        appFrame.show();
        test::drainEvents();
    }

    // Draining the events lets the view come up and send its requests, so a test can answer them
    // as soon as this returns. Nothing is answered here: quote, summary, news and chart are all
    // left pending.
    views::QuoteView *open(const QString &symbol = QStringLiteral("AAPL"))
    {
        appFrame.openQuote(symbol);
        test::drainEvents();
        return view();
    }

    // The view is looked up afresh on each call, because going Home and back can put another one
    // in its place. The result is null while the frame shows a page of another kind, so find() and
    // value() need a quote page to be open.
    views::QuoteView *view() const { return qobject_cast<views::QuoteView *>(appFrame.currentView()); }

    // Both the type and the object name must match, so a widget of another class under the same
    // name counts as missing. The expectation logs the missing name before the caller uses the
    // pointer. Most figures are elided labels, hence the default type.
    template <typename T = ui::ElidedLabel>
    T *find(const QString &name) const
    {
        T *widget = view()->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Figure keys are object names made of panel and label, such as "header:Open" and
    // "trading:Open". The same label can occur in two panels, so the panel is part of the key.
    QString value(const QString &key) const { return find(key)->text(); }
    // The colour is read from the palette role that a label draws its text with, so it can be
    // compared with what role() gives for the theme.
    QColor colour(const QString &key) const { return find(key)->palette().color(QPalette::WindowText); }

    // The numbers are indexes into fakes.http.requests, and they are what respond() and fail()
    // take. Requests that were answered no longer count.
    QList<int> pending(const QString &part) const { return fakes.http.pendingMatching(part); }
    // The request for `part`; one that ends with "$" must end there (the quote, not its chart).
    void answer(QString part, const Json &body, int status = 200)
    {
        // The "$" is a marker of this helper and not part of the address, so it is taken off
        // before the search. With "/api/quote/AAPL$" the search finds every pending address
        // containing "/api/quote/AAPL", and the step below drops those that go on with "/summary"
        // or "/chart".
        QList<int> found = pending(part.chopped(part.endsWith(u'$') ? 1 : 0));
        if (part.endsWith(u'$')) {
            part.chop(1);
            found.removeIf([&](int index) { return !fakes.http.requests[index].request.url.endsWith(part); });
        }
        // Exactly one match is required. None means the view never asked or was answered already;
        // two would leave it open which one the test means. A failed ASSERT returns from this
        // helper only, and the calling test goes on.
        ASSERT_EQ(found.size(), 1) << part.toStdString();
        // The body travels as JSON text, as a real answer would, and the drained events then let
        // the view take it in before the test looks.
        fakes.http.respond(found.first(), status, QByteArray::fromStdString(service::compactJson(body)));
        test::drainEvents();
    }
    // The quote asked for by the symbol alone, so that an answer without it tells of an unknown symbol.
    QString quoteRequest(const QString &symbol) const { return u"/api/quote/batch?symbols=" + symbol; }
    // Quote, summary and news of the symbol; a null quote is a service that could not answer.
    void answerData(const QString &symbol, const Json &quote, const Json &summary, const Json &news)
    {
        // The symbol must be written as it stands in the address, so "^DJI" has to come in as
        // "%5EDJI". The quote is answered last, and as the view waits for all three answers,
        // nothing new shows until then. The chart request is left to answerChart().
        answer(u"/api/quote/" + symbol + u"/summary", {{"summary", summary}});
        answer(u"/api/news?q=" + symbol + u"&limit=10", {{"items", news}});
        if (quote.is_null())
            answer(quoteRequest(symbol), {{"error", "unavailable"}}, 503);
        else
            answer(quoteRequest(symbol), {{"quotes", Json::array({quote})}});
    }
    // The service knows nothing of the symbol: no quote, no summary, no news.
    void answerUnknown(const QString &symbol)
    {
        // What makes the symbol unknown is the last answer, a successful one with an empty list.
        // answerData() with a null quote sends a 503 instead, which leaves the symbol merely
        // without data.
        answer(u"/api/quote/" + symbol + u"/summary", {{"error", "no such symbol"}}, 404);
        answer(u"/api/news?q=" + symbol + u"&limit=10", {{"items", Json::array()}});
        answer(quoteRequest(symbol), {{"quotes", Json::array()}});
    }
    ui::Button *watchButton() const { return find<ui::Button>(QStringLiteral("watchlistButton")); }
    QScrollBar *scrollBar() const
    {
        // The scroll area belongs to the frame and not to the view, so it is looked up from the
        // frame.
        return appFrame.findChild<QScrollArea *>(QStringLiteral("content"))->verticalScrollBar();
    }
    void answerChart(const QString &symbol, const QString &range, const Json &points)
    {
        // A request for each range has its own address, so a test can answer an old range after a
        // newer one and check that the late points are dropped.
        answer(u"/api/quote/" + symbol + u"/chart?range=" + range, {{"points", points}});
    }

    // The order of these two members matters. The frame is built from the facilities and must go
    // first at the end; members are destroyed in reverse order, so the fakes outlive it.
    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

// Two of the three answers are given first and the price must still be missing; only the third one
// fills the page. The chart is a fourth request and is never answered here, which shows that the
// figures do not wait for it.
TEST_F(QuoteViewTest, AsksForQuoteSummaryNewsAndChartAtOnceAndShowsTheDataOnlyWhenAllThreeAreIn)
{
    open();
    for (const char *part : {"/api/quote/batch?symbols=AAPL", "/api/quote/AAPL/summary", "/api/news?q=AAPL&limit=10",
                             "/api/quote/AAPL/chart?range=1mo"})
        EXPECT_EQ(pending(QString::fromLatin1(part)).size(), 1) << part;

    answer(QStringLiteral("/api/quote/AAPL/summary"), {{"summary", stockSummary()}});
    answer(quoteRequest(QStringLiteral("AAPL")), {{"quotes", Json::array({stockQuote()})}});
    EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), ui::MissingValue) << "waits for the news";
    answer(QStringLiteral("/api/news?q=AAPL"), {{"items", headlines(3)}});

    EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), u"$100.00");
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("change"))->text(), u"+1.50 (+1.52%)");
    EXPECT_EQ(value(QStringLiteral("name")), u"Apple Inc.");
    // Large counts are cut to three digits with a scale letter, 41,203,776 to 41.2M, and trailing
    // zeros go, 52,000,000 to 52M.
    EXPECT_EQ(value(QStringLiteral("header:Volume")), u"41.2M");
    EXPECT_EQ(value(QStringLiteral("header:Avg 3m")), u"52M") << "the quote stands in for the summary";
    EXPECT_EQ(value(QStringLiteral("header:Avg 10d")), u"47.9M");
    EXPECT_EQ(value(QStringLiteral("valuation:P/E (TTM)")), u"30.5");
    EXPECT_EQ(value(QStringLiteral("trading:Beta")), u"1.24");
    // The mean of 2.5 rounds up to 3, which is Hold. The count of 38 below arrives as an object
    // with a "raw" member, the high and low targets as plain numbers, so both shapes are read.
    EXPECT_EQ(value(QStringLiteral("analyst:Consensus")), u"Hold");
    EXPECT_EQ(value(QStringLiteral("analyst:Range")), u"$90.00 \u2013 $150.00");
    EXPECT_EQ(value(QStringLiteral("dividends:Ex-div date")), u"Nov 8, 2024");
    EXPECT_EQ(find<QLabel>(QStringLiteral("analystCount"))->text(), u"n=38");
    EXPECT_EQ(view()->findChildren<views::HeadlineRow *>().size(), 3);
    EXPECT_EQ(find<QWidget>(QStringLiteral("symbolNewsPanel"))
                  ->findChild<ui::ElidedLabel *>(QStringLiteral("panelHeaderLabel"))
                  ->text(),
              u"AAPL news");
}

// Figures the Part spells out: the percent formats and which of them are coloured.
TEST_F(QuoteViewTest, PercentFiguresHaveTheirFormatsAndOnlyMarginsAndUpsideAreColoured)
{
    open();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    struct Case
    {
        const char *key;
        const char16_t *text;
        PaletteRole colour;
    };
    // Signs and decimals depend on the figure: the yield has two decimals and a sign, the
    // five-year average no sign, margins one decimal. A payout of 0 is a value and shows as +0.0%,
    // while ROA is absent from the summary and shows a dash. Upside is 120 / 100 - 1 = +20.0%. Fg
    // is the plain text colour, used even for positive yields.
    for (const Case &c : {Case{"dividends:Div yield", u"+0.44%", PaletteRole::Fg},
                          Case{"dividends:5yr avg yield", u"0.62%", PaletteRole::Fg},
                          Case{"dividends:Payout ratio", u"+0.0%", PaletteRole::Fg},
                          Case{"profitability:Gross margin", u"-12.3%", PaletteRole::Loss},
                          Case{"profitability:Profit margin", u"+25.0%", PaletteRole::Gain},
                          Case{"profitability:ROA", u"\u2014", PaletteRole::Fg},
                          Case{"analyst:Upside", u"+20.0%", PaletteRole::Gain}}) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(value(key), QString::fromUtf16(c.text)) << c.key;
        EXPECT_EQ(colour(key), role(c.colour)) << c.key;
    }
}

// Upside is the target divided by the price, less one: 80 / 100 - 1 = -20.0%. A price of 0 cannot
// be divided by, and it gives the same dash as a missing price or target.
TEST_F(QuoteViewTest, UpsideNeedsAPriceAndATargetThatAreNotZero)
{
    struct Case
    {
        // Price and target are Json and not double, so that a case can send null through the same
        // path as a number.
        Json price;
        Json target;
        const char16_t *text;
    };
    for (const Case &c : {Case{100, 120, u"+20.0%"}, Case{100, 80, u"-20.0%"}, Case{100, nullptr, u"\u2014"},
                          Case{0, 120, u"\u2014"}, Case{nullptr, 120, u"\u2014"}}) {
        Json quote = stockQuote();
        quote["regularMarketPrice"] = c.price;
        Json summary = stockSummary();
        summary["financialData"]["targetMeanPrice"] = c.target;
        open();
        answerData(QStringLiteral("AAPL"), quote, summary, headlines(1));
        EXPECT_EQ(value(QStringLiteral("analyst:Upside")), QString::fromUtf16(c.text)) << c.price << " " << c.target;
        // Leaving the page and answering whatever still waits, such as the chart request, gives
        // the next case a clean start. answer() fails when two pending requests match, so
        // leftovers from one round could break the next.
        appFrame.goTo(frame::Route::Home);
        for (int index : fakes.http.pendingMatching(QStringLiteral("/api/")))
            fakes.http.respond(index, 404, "{}");
    }
}

TEST(QuoteFigures, RatingNamesRoundHalvesUpAndStayWithinOneToFive)
{
    const std::pair<std::optional<double>, const char *> cases[] = {
        {1.0, "Strong Buy"},  {1.49, "Strong Buy"},  {1.5, "Buy"},    {2.5, "Hold"},   {3.2, "Hold"},
        {4.5, "Strong Sell"}, {5.49, "Strong Sell"}, {5.6, "\u2014"}, {0.4, "\u2014"}, {std::nullopt, "\u2014"}};
    for (const auto &[mean, name] : cases)
        EXPECT_EQ(views::ratingName(mean), QString::fromUtf8(name)) << mean.value_or(-1);
}

// The value 1,731,024,000 is 20,035 whole days after the epoch, so it is midnight UTC at the start
// of Nov 8, 2024.
TEST(QuoteFigures, SummaryDatesInSecondsOrMillisecondsReadAsTheSameLocalDay)
{
    // The test runs with TZ=UTC.
    EXPECT_EQ(views::formatSummaryDate(1'731'024'000.0), u"Nov 8, 2024");
    // The unit is told by size. Read as seconds, this number would lie more than fifty thousand
    // years ahead, so it has to be milliseconds.
    EXPECT_EQ(views::formatSummaryDate(1'731'024'000'000.0), u"Nov 8, 2024");
    // This is 86,399 seconds after midnight; one second more would be Nov 9.
    EXPECT_EQ(views::formatSummaryDate(1'731'110'399.0), u"Nov 8, 2024") << "the last second of the day";
    EXPECT_EQ(views::formatSummaryDate(std::nullopt), ui::MissingValue);
    EXPECT_EQ(views::formatSummaryDate(1e17), ui::MissingValue) << "beyond any calendar";
}

// The process's time zone for one scope; the one before comes back at its end.
class TimeZoneScope
{
public:
    // Whether TZ was set is kept apart from its value, because qgetenv() returns an empty array
    // both for an unset variable and for an empty one, and the two mean different zones to the C
    // library.
    explicit TimeZoneScope(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        // Setting the variable is not enough by itself. tzset() makes the C library read it again;
        // without the call, conversions could go on using the zone read earlier.
        qputenv("TZ", zone);
        tzset();
    }
    // The environment is put back first and tzset() comes last, so that the C library reads the
    // restored state. A variable that was not set before is removed rather than set to empty.
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would restore the zone a second time when it is destroyed, possibly in the middle of
    // another scope.
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    // Both members are initialised before the constructor's body overwrites TZ, so they hold the
    // state from before the scope.
    bool m_had;
    QByteArray m_old;
};

// A date the service gives as midnight UTC is that calendar day in every zone, west of Greenwich too.
TEST(QuoteFigures, SummaryDatesAreTheSameCalendarDayInEveryTimeZone)
{
    const struct
    {
        double value;
        const char16_t *date;
    } cases[] = {
        {1'731'024'000.0, u"Nov 8, 2024"}, // midnight UTC, seconds
        {1'731'024'000'000.0, u"Nov 8, 2024"}, // the same, milliseconds
        {1'731'110'399.0, u"Nov 8, 2024"}, // the day's last second
        {1'704'067'200.0, u"Jan 1, 2024"}, // a new year, seconds
        {1'704'067'200'000.0, u"Jan 1, 2024"}, // the same, milliseconds
    };
    for (const char *zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo"}) {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement and the zone would be back before the checks run. Each pass restores the old
        // zone before the next one sets its own.
        const TimeZoneScope scope(zone);
        // The zone is in force: midnight UTC is still the evening before in Los Angeles.
        const QDate localDay = QDateTime::fromSecsSinceEpoch(1'731'024'000, Qt::LocalTime).date();
        // This guards the test itself. Were the zone not applied, the dates below would pass
        // without proving anything. Midnight UTC is 16:00 on Nov 7 in Los Angeles and 09:00 on Nov
        // 8 in Tokyo.
        EXPECT_EQ(localDay, QDate(2024, 11, std::strcmp(zone, "America/Los_Angeles") == 0 ? 7 : 8)) << zone;
        for (const auto &c : cases)
            EXPECT_EQ(views::formatSummaryDate(c.value), QString::fromUtf16(c.date)) << zone << " " << c.value;
    }
}

// The number of analysts alone decides. Targets and tally are still in the summary, but with a
// count of 0 the panel shows its notice and hides the count, the bar and the consensus.
TEST_F(QuoteViewTest, WithoutAnalystsThePanelSaysSoEvenWhenTargetsAndATallyAreThere)
{
    open();
    Json summary = stockSummary();
    summary["financialData"]["numberOfAnalystOpinions"] = 0;
    answerData(QStringLiteral("AAPL"), stockQuote(), summary, headlines(1));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("noCoverage"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("noCoverage"))->text(), u"No analyst coverage.");
    EXPECT_FALSE(find<QLabel>(QStringLiteral("analystCount"))->isVisible());
    EXPECT_FALSE(find<views::RecommendationBar>(QStringLiteral("recommendationBar"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("analyst:Consensus"))->isVisible());

    // refresh() asks for quote, summary and news of the same symbol again, so this checks that the
    // same view can go back from the notice to the full panel.
    view()->refresh();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("noCoverage"))->isVisible());
    EXPECT_TRUE(find<views::RecommendationBar>(QStringLiteral("recommendationBar"))->isVisible());
}

TEST(RecommendationBar, SegmentsTakeTheirShareAndOnlyRatingsSomeoneGaveAreDrawn)
{
    views::RecommendationBar bar;
    bar.resize(400, bar.sizeHint().height());
    // The tally runs from strong buy to strong sell. There are 20 votes on 400 pixels, so 10 votes
    // take 200 and 5 take 100, and the three segments end exactly at 400. Buy shares the colour
    // role of strong buy and differs only by its opacity of 0.6. Ratings with 0 votes get no
    // segment but are still read out in the description.
    bar.setTally({10, 5, 5, 0, 0});
    const auto segments = bar.segments();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0].role, PaletteRole::Gain);
    EXPECT_EQ(segments[0].opacity, 1.0);
    EXPECT_EQ(segments[1].role, PaletteRole::Gain);
    EXPECT_EQ(segments[1].opacity, 0.6);
    EXPECT_EQ(segments[2].role, PaletteRole::Flat);
    EXPECT_DOUBLE_EQ(segments[0].rect.width(), 200);
    EXPECT_DOUBLE_EQ(segments[1].rect.left(), 200);
    EXPECT_DOUBLE_EQ(segments[2].rect.width(), 100);
    EXPECT_DOUBLE_EQ(segments[2].rect.right(), 400);
    EXPECT_EQ(bar.accessibleDescription(), u"strong buy 10, buy 5, hold 5, sell 0, strong sell 0");

    // An empty tally has a total of 0, so there are no shares to work out and no segments. The
    // labels still name all five ratings with a count of 0.
    bar.setTally({});
    EXPECT_TRUE(bar.segments().isEmpty());
    EXPECT_EQ(bar.countLabels(),
              (QStringList{QStringLiteral("S.Buy 0"), QStringLiteral("Buy 0"), QStringLiteral("Hold 0"),
                           QStringLiteral("Sell 0"), QStringLiteral("S.Sell 0")}));
}

// A summary with every money figure of the view, in the units the service gives them: prices and
// per-share figures in the price's unit, company figures in the major currency.
Json moneySummary()
{
    // This builds on stockSummary(), so figures not set here, such as the 50-day average of 95.5
    // and the targets, keep their values from there.
    Json summary = stockSummary();
    summary["summaryDetail"]["twoHundredDayAverage"] = 91.25;
    // This replaces the rate of 1 from stockSummary(). It is a per-share figure, so a pence quote
    // shows it divided by 100, as £0.025.
    summary["summaryDetail"]["dividendRate"] = 2.5;
    // This differs from the quote's 3.45e12 so that the two sources can be told apart. The tables
    // below expect 3.45T, which means the quote's market value wins over the summary's.
    summary["summaryDetail"]["marketCap"] = 2.76e11;
    summary["financialData"]["totalRevenue"] = 3.42e10;
    summary["financialData"]["ebitda"] = {{"raw", 1.01e10}, {"fmt", "10.1B"}};
    summary["defaultKeyStatistics"]["enterpriseValue"] = 2.8e11;
    summary["defaultKeyStatistics"]["trailingEps"] = 4.95;
    // A negative amount shows where the sign goes: before the currency, as in -€1.20.
    summary["defaultKeyStatistics"]["forwardEps"] = -1.2;
    return summary;
}

// Both members point to string literals, which live as long as the program, so the tables can be
// constexpr. The text is UTF-16 because it holds currency signs and dashes; the keys are plain
// Latin-1.
struct MoneyFigure
{
    const char *key;
    const char16_t *text;
};

// Every money figure of the view, by its key, as the text a euro and a pence instrument show.
constexpr MoneyFigure kEuroFigures[] = {
    {"header:Open", u"€99.00"},
    {"header:Prev cls", u"€98.50"},
    {"header:Day low", u"€98.00"},
    {"header:Day high", u"€102.00"},
    {"header:52w low", u"€80.00"},
    {"header:52w high", u"€120.00"},
    {"header:Mkt cap", u"€3.45T"},
    {"header:50d MA", u"€95.50"},
    {"header:200d MA", u"€91.25"},
    {"trading:Open", u"€99.00"},
    {"trading:Prev close", u"€98.50"},
    {"trading:Day low", u"€98.00"},
    {"trading:Day high", u"€102.00"},
    {"trading:52w low", u"€80.00"},
    {"trading:52w high", u"€120.00"},
    {"trading:50d MA", u"€95.50"},
    {"trading:200d MA", u"€91.25"},
    {"valuation:Market cap", u"€3.45T"},
    {"valuation:Enterprise val", u"€280B"},
    {"valuation:EPS (TTM)", u"€4.95"},
    {"valuation:EPS (FWD)", u"-€1.20"},
    {"profitability:Revenue (TTM)", u"€34.2B"},
    {"profitability:EBITDA", u"€10.1B"},
    {"dividends:Div rate", u"€2.50"},
    {"analyst:Target", u"€120.00"},
    {"analyst:Range", u"€90.00 – €150.00"},
    // Counts and ratios stay plain numbers.
    {"header:Volume", u"41.2M"},
    {"valuation:P/E (TTM)", u"30.5"},
    {"valuation:Shares out", u"\u2014"},
};

// Prices in pence shown in pounds; the company's figures already in pounds, shown as they come.
constexpr MoneyFigure kPenceFigures[] = {
    {"header:Open", u"£0.99"},
    {"header:Prev cls", u"£0.985"},
    {"header:Day low", u"£0.98"},
    {"header:Day high", u"£1.02"},
    {"header:52w low", u"£0.80"},
    {"header:52w high", u"£1.20"},
    {"header:Mkt cap", u"£3.45T"},
    {"header:50d MA", u"£0.955"},
    {"header:200d MA", u"£0.9125"},
    {"trading:Open", u"£0.99"},
    {"trading:Prev close", u"£0.985"},
    {"trading:Day low", u"£0.98"},
    {"trading:Day high", u"£1.02"},
    {"trading:52w low", u"£0.80"},
    {"trading:52w high", u"£1.20"},
    {"trading:50d MA", u"£0.955"},
    {"trading:200d MA", u"£0.9125"},
    {"valuation:Market cap", u"£3.45T"},
    {"valuation:Enterprise val", u"£280B"},
    {"valuation:EPS (TTM)", u"£0.0495"},
    {"valuation:EPS (FWD)", u"-£0.012"},
    {"profitability:Revenue (TTM)", u"£34.2B"},
    {"profitability:EBITDA", u"£10.1B"},
    {"dividends:Div rate", u"£0.025"},
    {"analyst:Target", u"£1.20"},
    {"analyst:Range", u"£0.90 – £1.50"},
    {"header:Volume", u"41.2M"},
    {"valuation:P/E (TTM)", u"30.5"},
    {"analyst:Upside", u"+20.0%"},
};

// The euro is a major currency, so nothing is rescaled and only the sign changes. The change
// beside the price has no currency sign at all.
TEST_F(QuoteViewTest, AEuroQuoteShowsEveryAmountInEuros)
{
    open(QStringLiteral("SAP.DE"));
    answerData(QStringLiteral("SAP.DE"), stockQuote("SAP.DE", "EUR"), moneySummary(), headlines(1));
    EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), u"€100.00");
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("change"))->text(), u"+1.50 (+1.52%)");
    auto *day = find<ui::RangeBar>(QStringLiteral("dayRange"));
    EXPECT_EQ(day->accessibleDescription(), u"low €98.00, high €102.00, current €100.00, at 50.0 percent of the range");
    // Only the first 22 characters are compared, which covers the low and the whole part of the
    // high.
    EXPECT_EQ(find<ui::RangeBar>(QStringLiteral("yearRange"))->accessibleDescription().left(22),
              u"low €80.00, high €120.");
    for (const MoneyFigure &figure : kEuroFigures)
        EXPECT_EQ(value(QString::fromLatin1(figure.key)), QString::fromUtf16(figure.text)) << figure.key;
    // The accessible name joins the label and the shown text, so a screen reader gets the currency
    // as well.
    EXPECT_EQ(find(QStringLiteral("valuation:EPS (TTM)"))->accessibleName(), u"EPS (TTM), €4.95");
    EXPECT_EQ(value(QStringLiteral("currency")), u"EUR");
    EXPECT_EQ(value(QStringLiteral("profile:Currency")), u"EUR");
}

// Prices and per-share figures arrive in pence and are divided by 100, while company figures such
// as market value and revenue are in pounds already and stay as they are. Dividing those too would
// make £3.45T into £34.5B.
TEST_F(QuoteViewTest, APenceQuoteShowsPricesInPoundsAndTheChartReadsInPoundsToo)
{
    // Both codes stand for pence and must give the same page; only the currency field differs, as
    // it repeats the code received.
    for (const char *code : {"GBp", "GBX"}) {
        SCOPED_TRACE(code);
        open(QStringLiteral("SHEL.L"));
        // The chart is answered before the quote on purpose of order: at this point the view has
        // no currency yet, so the points must be turned into pounds once the quote arrives.
        answerChart(QStringLiteral("SHEL.L"), QStringLiteral("1mo"),
                    Json::array({{{"t", 1'765'000'000}, {"c", 2480}}, {{"t", 1'765'086'400}, {"c", 2512.5}}}));
        Json quote = stockQuote("SHEL.L", code);
        // The change is 12 pence and reads +0.12. The percentage beside it is a ratio and is not
        // divided.
        quote["regularMarketChange"] = 12;
        answerData(QStringLiteral("SHEL.L"), quote, moneySummary(), headlines(1));
        EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), u"£1.00");
        EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->accessibleName(), u"Price, £1.00");
        EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("change"))->text(), u"+0.12 (+1.52%)")
            << "12 pence, in pounds like the price beside it";
        EXPECT_EQ(find<ui::RangeBar>(QStringLiteral("dayRange"))->accessibleDescription(),
                  u"low £0.98, high £1.02, current £1.00, at 50.0 percent of the range");
        EXPECT_EQ(find<ui::RangeBar>(QStringLiteral("yearRange"))->accessibleDescription().left(24),
                  u"low £0.80, high £1.20, c");
        // Small amounts keep up to four decimals where the value needs them: 98.5 pence is £0.985
        // and 91.25 pence is £0.9125, while 98 pence is padded to £0.98. Upside stays at +20.0%,
        // because price and target are in the same unit.
        for (const MoneyFigure &figure : kPenceFigures)
            EXPECT_EQ(value(QString::fromLatin1(figure.key)), QString::fromUtf16(figure.text)) << figure.key;
        EXPECT_EQ(value(QStringLiteral("currency")), QString::fromLatin1(code)) << "the quote's own code, as received";

        auto *chart = view()->chart();
        // The chart works with a divisor, so 2480 reads as £24.80 and 2512.5 as £25.125.
        EXPECT_EQ(chart->scaleDivisor(), 100);
        EXPECT_EQ(chart->accessibleDescription(),
                  u"SHEL.L, 1mo: 2 points, from £24.80 to £25.125, low £24.80, high £25.125");
        // Without any labels the loop below would check nothing and pass.
        ASSERT_FALSE(chart->priceLabels().empty());
        for (const ui::PriceChart::AxisLabel &label : chart->priceLabels()) {
            const double shown = label.text.toDouble();
            EXPECT_GT(shown, 24) << label.text.toStdString() << ": the scale reads in pounds";
            EXPECT_LT(shown, 26) << label.text.toStdString();
        }
        appFrame.goTo(frame::Route::Home);
        for (int index : fakes.http.pendingMatching(QStringLiteral("/api/")))
            fakes.http.respond(index, 404, "{}");
    }
}

// Index levels, yields and exchange rates are not amounts: no currency sign anywhere on their page.
TEST_F(QuoteViewTest, IndicesYieldsAndPairsShowTheirOwnUnitsEverywhere)
{
    struct Case
    {
        const char *symbol;
        const char *currency;
        double price;
        const char16_t *priceText;
        const char16_t *openText;
        const char16_t *crosshair;
    };
    // Each kind has its own format: an index level has two decimals and grouped thousands, a yield
    // three decimals and a percent sign, an exchange rate four decimals. The quotes do carry USD
    // or JPY as their currency, so the view must not put a sign there just because a currency is
    // given.
    for (const Case &c : {Case{"^DJI", "USD", 43871.52, u"43,871.52", u"99.00", u"43,871.52"},
                          Case{"^TNX", "USD", 3.751, u"3.751%", u"99.000%", u"3.751%"},
                          Case{"USDJPY=X", "JPY", 152.98, u"152.9800", u"99.0000", u"152.9800"}}) {
        SCOPED_TRACE(c.symbol);
        const QString symbol = QString::fromLatin1(c.symbol);
        // The symbol is percent-encoded in the addresses, "^" as %5E and "=" as %3D. The helpers
        // compare address text, so they need this form, while the view is opened with the plain
        // symbol.
        const QString wire = QString::fromLatin1(QUrl::toPercentEncoding(symbol));
        Json quote = stockQuote(c.symbol, c.currency);
        quote["regularMarketPrice"] = c.price;
        // stockSummary() has no market value either, so after this the page has none to show.
        quote.erase("marketCap");
        open(symbol);
        answerChart(wire, QStringLiteral("1mo"), Json::array({{{"t", 1'765'000'000}, {"c", c.price}}}));
        answerData(wire, quote, stockSummary(), headlines(1));
        EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), QString::fromUtf16(c.priceText));
        EXPECT_EQ(value(QStringLiteral("header:Open")), QString::fromUtf16(c.openText));
        EXPECT_EQ(value(QStringLiteral("trading:Open")), QString::fromUtf16(c.openText));
        for (const char *bar : {"dayRange", "yearRange"}) {
            const QString description = find<ui::RangeBar>(QString::fromLatin1(bar))->accessibleDescription();
            EXPECT_FALSE(description.contains(u'$') || description.contains(u'¥')) << description.toStdString();
        }
        auto *chart = view()->chart();
        EXPECT_EQ(chart->scaleDivisor(), 1);
        chart->setFocus();
        // The chart has a single point, so one press of the right arrow puts the crosshair on it,
        // and its text has to end with the formatted price.
        QTest::keyClick(chart, Qt::Key_Right);
        EXPECT_TRUE(chart->crosshairText().endsWith(QString::fromUtf16(c.crosshair)))
            << chart->crosshairText().toStdString();
        appFrame.goTo(frame::Route::Home);
        for (int index : fakes.http.pendingMatching(QStringLiteral("/api/")))
            fakes.http.respond(index, 404, "{}");
    }
}

TEST_F(QuoteViewTest, TheHeaderLineEndsWithTheSectorOnlyWhenThereIsOne)
{
    open();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    EXPECT_TRUE(find(QStringLiteral("sector"))->isVisible());
    EXPECT_EQ(value(QStringLiteral("sector")), u"Technology");
    EXPECT_EQ(find(QStringLiteral("sector"))->font().capitalization(), QFont::MixedCase) << "its own letter case";

    Json summary = stockSummary();
    summary["assetProfile"].erase("sector");
    // The second answer has no sector, so the label filled by the first one must be hidden again.
    // The row in the profile panel stays and shows the missing-value text instead.
    view()->refresh();
    answerData(QStringLiteral("AAPL"), stockQuote(), summary, headlines(1));
    EXPECT_FALSE(find(QStringLiteral("sector"))->isVisible());
    EXPECT_EQ(value(QStringLiteral("profile:Sector")), ui::MissingValue);
}

TEST_F(QuoteViewTest, EveryFailureLeavesItsPlaceholder)
{
    open();
    // The quote gets a 503, the summary comes as null and the news list is empty, so each part of
    // the page has to fall back by itself.
    answerData(QStringLiteral("AAPL"), nullptr, nullptr, Json::array());
    EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), ui::MissingValue);
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("change"))->text(), ui::MissingValue);
    EXPECT_EQ(value(QStringLiteral("name")), QString());
    EXPECT_EQ(value(QStringLiteral("exchange")), ui::MissingValue);
    EXPECT_EQ(value(QStringLiteral("marketState")), ui::MissingValue);
    // With no quote the header's currency falls back to USD, while the profile panel further down
    // shows that the currency is missing.
    EXPECT_EQ(value(QStringLiteral("currency")), u"USD");
    for (const char *bar : {"dayRange", "yearRange"}) {
        // position() is empty without a price and a range, which is not the same as a position of
        // 0 at the low end.
        EXPECT_FALSE(find<ui::RangeBar>(QString::fromLatin1(bar))->position()) << bar;
        EXPECT_EQ(find<ui::RangeBar>(QString::fromLatin1(bar))->accessibleDescription(),
                  u"low not available, high not available");
    }
    for (const char *key :
         {"header:Open", "header:Mkt cap", "trading:Volume", "valuation:P/E (TTM)", "profitability:Gross margin",
          "dividends:Ex-div date", "profile:Sector", "profile:Industry", "profile:Employees", "profile:Currency"})
        EXPECT_EQ(value(QString::fromLatin1(key)), ui::MissingValue) << key;
    EXPECT_TRUE(find<QLabel>(QStringLiteral("noCoverage"))->isVisible());
    EXPECT_FALSE(find<ui::TextLink>(QStringLiteral("siteLink"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("businessSummary"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("noNews"))->text(), u"No news for this ticker.");
    EXPECT_TRUE(find<QLabel>(QStringLiteral("noNews"))->isVisible());
    EXPECT_EQ(find<ui::Button>(QStringLiteral("watchlistButton"))->text(), u"\u2212 Watchlist")
        << "AAPL is on the default local list";

    // No summary, but a quote: its members stand in where the summary would have been preferred.
    view()->refresh();
    Json quote = stockQuote();
    // The quote's yield is a fraction like the summary's, so 0.005 reads +0.50%.
    quote["dividendYield"] = 0.005;
    answerData(QStringLiteral("AAPL"), quote, nullptr, headlines(1));
    EXPECT_EQ(value(QStringLiteral("valuation:Market cap")), u"$3.45T");
    EXPECT_EQ(value(QStringLiteral("valuation:P/E (TTM)")), u"30.5");
    EXPECT_EQ(value(QStringLiteral("dividends:Div yield")), u"+0.50%");
    EXPECT_EQ(value(QStringLiteral("trading:Avg vol (3m)")), u"52M");
    // stockQuote() has no moving averages, so without a summary nothing can stand in for this one.
    EXPECT_EQ(value(QStringLiteral("trading:50d MA")), ui::MissingValue);
    // The label must be gone and not just hidden. findChild() is called directly because find()
    // would report the expected null as a failure.
    EXPECT_EQ(view()->findChild<QLabel *>(QStringLiteral("noNews")), nullptr);
}

TEST_F(QuoteViewTest, ANewSymbolKeepsTheViewTheChartAndTheRangeAndLateAnswersAreDropped)
{
    views::QuoteView *quote = open();
    ui::PriceChart *chart = quote->chart();
    answerChart(QStringLiteral("AAPL"), QStringLiteral("1mo"), Json::array({{{"t", 1.7e9}, {"c", 1}}}));
    // Two quick choices leave a request pending for each range. Only the last one chosen may end
    // up on the chart, in whatever order the answers come.
    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:5y")), Qt::LeftButton);
    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:1y")), Qt::LeftButton);
    EXPECT_EQ(quote->range(), service::ChartRange::OneYear);
    EXPECT_TRUE(find<ui::Button>(QStringLiteral("range:1y"))->isChecked());
    // The one-year answer first, then the late five-year one: the one-year line stays.
    answerChart(QStringLiteral("AAPL"), QStringLiteral("1y"),
                Json::array({{{"t", 1.7e9}, {"c", 10}},
                             {{"t", 1.7e9 + 86400}, {"c", nullptr}},
                             {{"t", 1.7e9 + 2 * 86400}, {"c", 12}}}));
    answerChart(QStringLiteral("AAPL"), QStringLiteral("5y"), Json::array({{{"t", 1.6e9}, {"c", 5}}}));
    // Three closes were sent and one is null, so two points remain, and the one after the gap
    // moves up to index 1.
    ASSERT_EQ(chart->pointCount(), 2) << "the null close is left out";
    EXPECT_EQ(chart->point(1).value, 12);
    EXPECT_TRUE(chart->accessibleDescription().startsWith(u"AAPL, 1y: 2 points"));

    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:5y")), Qt::LeftButton);
    // The symbol is given in lower case and must come back as MSFT, both from the view and in the
    // address of the chart request.
    appFrame.openQuote(QStringLiteral("msft"));
    test::drainEvents();
    ASSERT_EQ(view(), quote) << "the same view";
    EXPECT_EQ(quote->chart(), chart) << "the same chart";
    EXPECT_EQ(quote->symbol(), u"MSFT");
    EXPECT_EQ(quote->range(), service::ChartRange::FiveYears);
    EXPECT_TRUE(find<ui::Button>(QStringLiteral("range:5y"))->isChecked());
    EXPECT_EQ(pending(QStringLiteral("/api/quote/MSFT/chart?range=5y")).size(), 1);

    // AAPL's answers, late, change nothing; MSFT's replace the figures together.
    answerChart(QStringLiteral("AAPL"), QStringLiteral("5y"), Json::array({{{"t", 1.6e9}, {"c", 5}}}));
    // AAPL's requests are still pending, so these answers do arrive and have to be ignored. The
    // price stays missing because no data was shown before, and the chart keeps the two points it
    // had.
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(2));
    EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), ui::MissingValue);
    EXPECT_EQ(chart->pointCount(), 2);
    Json msft = stockQuote("MSFT");
    msft["regularMarketPrice"] = 415.87;
    answerData(QStringLiteral("MSFT"), msft, stockSummary(), headlines(2));
    EXPECT_EQ(find<ui::NumberText>(QStringLiteral("price"))->text(), u"$415.87");
    EXPECT_EQ(value(QStringLiteral("symbol")), u"MSFT");
    answerChart(QStringLiteral("MSFT"), QStringLiteral("5y"), Json::array({{{"t", 1.6e9}, {"c", 5}}}));
    EXPECT_TRUE(chart->accessibleDescription().startsWith(u"MSFT, 5y: 1 point"));
}

// NFLX is not on the default list, so the button starts as an offer to add it. The list is read
// back from the store each time, so the test sees what was saved and not just what the button
// says.
TEST_F(QuoteViewTest, WatchlistButtonChangesTheLocalListWhileSignedOut)
{
    open(QStringLiteral("NFLX"));
    answerData(QStringLiteral("NFLX"), stockQuote("NFLX"), stockSummary(), headlines(1));
    auto *button = find<ui::Button>(QStringLiteral("watchlistButton"));
    EXPECT_EQ(button->text(), u"+ Watchlist");
    EXPECT_EQ(button->accessibleName(), u"Add NFLX to the watchlist");

    QTest::mouseClick(button, Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(view()->inWatchlist());
    EXPECT_EQ(button->text(), u"\u2212 Watchlist");
    EXPECT_TRUE(state::loadLocalWatchlist(fakes.store).contains(QStringLiteral("NFLX")));

    QTest::mouseClick(button, Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(button->text(), u"+ Watchlist");
    EXPECT_FALSE(state::loadLocalWatchlist(fakes.store).contains(QStringLiteral("NFLX")));
    EXPECT_TRUE(pending(QStringLiteral("/api/watchlist")).isEmpty()) << "nothing goes to the service";
}

TEST_F(QuoteViewTest, WatchlistButtonChangesTheAccountListWhileSignedInAndAFailureChangesNothing)
{
    // The user has to be restored before the next line, so that the second frame finds the
    // signed-in user when it starts. The fixture's own frame was built earlier, over the same
    // fakes.
    fakes.restoreSignedInUser(QStringLiteral("token"));
    frame::AppFrame signedIn(fakes.facilities);
    signedIn.openQuote(QStringLiteral("NFLX"));
    test::drainEvents();
    // The widgets are taken from this frame by hand, because view() and find() look only into the
    // fixture's frame.
    auto *quote = qobject_cast<views::QuoteView *>(signedIn.currentView());
    auto *button = quote->findChild<ui::Button *>(QStringLiteral("watchlistButton"));
    // Unlike answer(), this takes the last of several matches and sends the body as raw text.
    const auto respond = [&](const QString &part, int status, const char *body) {
        const QList<int> found = fakes.http.pendingMatching(part);
        ASSERT_FALSE(found.isEmpty()) << part.toStdString();
        fakes.http.respond(found.last(), status, body);
        test::drainEvents();
    };
    // The service gives the symbol in lower case, and it still has to count as NFLX.
    respond(QStringLiteral("/api/watchlist/items"), 200, R"({"items":[{"symbol":"nflx"}]})");
    EXPECT_TRUE(quote->inWatchlist());
    // The fixture's frame has no quote open, so the only matching requests come from the second
    // frame.
    answerData(QStringLiteral("NFLX"), stockQuote("NFLX"), stockSummary(), headlines(1));

    QTest::mouseClick(button, Qt::LeftButton);
    const QList<int> removal = fakes.http.pendingMatching(QStringLiteral("/api/watchlist/items?symbol=NFLX"));
    ASSERT_EQ(removal.size(), 1);
    // Reading the list and removing from it use the same path, so the method is checked as well.
    EXPECT_EQ(fakes.http.requests[removal.first()].request.method, "DELETE");
    // After the failure the button must work again: the second click below sends a new request,
    // and only its success clears the flag.
    respond(QStringLiteral("/api/watchlist/items?symbol=NFLX"), 500, R"({"error":"down"})");
    EXPECT_TRUE(quote->inWatchlist()) << "a failure leaves the flag";
    QTest::mouseClick(button, Qt::LeftButton);
    respond(QStringLiteral("/api/watchlist/items?symbol=NFLX"), 200, "{}");
    EXPECT_FALSE(quote->inWatchlist());
    EXPECT_EQ(button->text(), u"+ Watchlist");
    EXPECT_EQ(state::loadLocalWatchlist(fakes.store), state::defaultWatchlist()) << "the local list is untouched";

    // Signing out asks again, now of the local list.
    signedIn.viewContext().session.signOut();
    test::drainEvents();
    // The flag now follows the local list. That was never changed, so it has no NFLX, but it does
    // have AAPL, which is opened next.
    EXPECT_FALSE(quote->inWatchlist());
    signedIn.openQuote(QStringLiteral("AAPL"));
    test::drainEvents();
    EXPECT_TRUE(quote->inWatchlist());
}

// Only an answer without the symbol's quote makes it unknown; a service that could not answer
// leaves the placeholders and blames no one.
TEST_F(QuoteViewTest, OnlyAnAnswerWithoutTheQuoteSaysThereIsNoSuchInstrument)
{
    // The symbol is unknown only when a well-formed list of quotes comes back without it. The
    // comparison ignores letter case, so "xyzq" counts as found. A null in place of the list is a
    // malformed answer and says nothing about the symbol.
    const struct
    {
        const char *what;
        int status; // 0: the exchange itself failed
        const char *body;
        bool unknown;
    } cases[] = {
        {"no quotes", 200, R"({"quotes":[]})", true},
        {"another symbol's quote", 200, R"({"quotes":[{"symbol":"XYZQ.L","regularMarketPrice":5}]})", true},
        {"its quote in lower case", 200, R"({"quotes":[{"symbol":"xyzq","regularMarketPrice":5}]})", false},
        {"a service error", 503, R"({"error":"unavailable"})", false},
        {"a transport failure", 0, "", false},
        {"a malformed answer", 200, R"({"quotes":null})", false},
    };
    for (const auto &c : cases) {
        open(QStringLiteral("XYZQ"));
        answer(QStringLiteral("/api/quote/XYZQ/summary"), {{"error", "no such symbol"}}, 404);
        answer(QStringLiteral("/api/news?q=XYZQ&limit=10"), {{"items", Json::array()}});
        // The answer is sent by hand here, because answer() can send neither a transport failure
        // nor a body given as raw text.
        const QList<int> quote = pending(quoteRequest(QStringLiteral("XYZQ")));
        ASSERT_EQ(quote.size(), 1) << c.what;
        if (c.status == 0)
            fakes.http.fail(quote.first(), QStringLiteral("Connection refused"));
        else
            fakes.http.respond(quote.first(), c.status, c.body);
        test::drainEvents();

        auto *notice = find<QWidget>(QStringLiteral("unknownInstrument"));
        EXPECT_EQ(view()->isUnknown(), c.unknown) << c.what;
        EXPECT_EQ(notice->isVisible(), c.unknown) << c.what;
        EXPECT_EQ(find<QWidget>(QStringLiteral("quoteDetails"))->isVisible(), !c.unknown) << c.what;
        EXPECT_EQ(watchButton()->isEnabled(), !c.unknown) << c.what;
        if (c.unknown)
            EXPECT_EQ(find<QLabel>(QStringLiteral("noInstrument"))->text(), u"No instrument called XYZQ") << c.what;
        else
            EXPECT_TRUE(pending(QStringLiteral("/api/search")).isEmpty()) << c.what << ": no matches are sought";
        // An unknown symbol also starts a search, and the chart request is still open. Both are
        // answered here, so that the next case finds only its own requests.
        appFrame.goTo(frame::Route::Home);
        for (int index : fakes.http.pendingMatching(QStringLiteral("/api/")))
            fakes.http.respond(index, 404, "{}");
        test::drainEvents();
    }
}

TEST_F(QuoteViewTest, AnUnknownSymbolOffersTheSearchMatchesWhichOpenTheirQuoteFromTheKeyboard)
{
    open(QStringLiteral("NVD"));
    answerUnknown(QStringLiteral("NVD"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("noInstrument"))->text(), u"No instrument called NVD");
    // The symbol is part of this text. As plain text, a symbol with markup characters is shown as
    // typed and not rendered.
    EXPECT_EQ(find<QLabel>(QStringLiteral("noInstrument"))->textFormat(), Qt::PlainText);
    // A click on the disabled button changes nothing.
    QTest::mouseClick(watchButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(state::loadLocalWatchlist(fakes.store), state::defaultWatchlist());

    // The two matches differ in what they carry: NVDA has a short name and an exchange, NVDS only
    // a long name. The button joins the parts that are there with a dot and leaves out the rest,
    // so NVDS ends after its name.
    answer(QStringLiteral("/api/search?q=NVD"),
           {{"results",
             Json::array({{{"symbol", "NVDA"}, {"shortname", "NVIDIA Corporation"}, {"exchange", "NMS"}},
                          {{"symbol", "NVDS"}, {"longname", "Tradr 1.5X Short NVDA"}}})}});
    auto *first = find<ui::Button>(QStringLiteral("suggestion:NVDA"));
    auto *second = find<ui::Button>(QStringLiteral("suggestion:NVDS"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), u"NVDA · NVIDIA Corporation · NMS");
    EXPECT_EQ(first->accessibleName(), u"Open the quote for NVDA, NVIDIA Corporation, NMS");
    EXPECT_EQ(second->text(), u"NVDS · Tradr 1.5X Short NVDA");

    // Tab reaches the matches from the search field; Enter opens the one with the focus.
    QWidget *field = appFrame.findChild<QWidget *>(QStringLiteral("searchField"));
    field->setFocus(Qt::TabFocusReason);
    QWidget *at = field;
    // The focus chain is a ring, so a button that is not in it would never be met; the limit of
    // 200 steps turns that into a failed check instead of an endless loop.
    for (int steps = 0; at != first && steps < 200; ++steps) {
        // The inner loop passes over the widgets that Tab would skip: hidden ones, disabled ones
        // and those that do not take the focus by Tab.
        do
            at = at->nextInFocusChain();
        while (!(at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus)));
    }
    ASSERT_EQ(at, first) << "not in the focus chain";
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(appFrame.symbol(), u"NVDA");
    EXPECT_EQ(view()->symbol(), u"NVDA");

    // Once NVDA's answers are in, the notice goes and the button works again.
    answerData(QStringLiteral("NVDA"), stockQuote("NVDA"), stockSummary(), headlines(1));
    EXPECT_FALSE(view()->isUnknown());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("unknownInstrument"))->isVisible());
    EXPECT_EQ(view()->findChild<ui::Button *>(QStringLiteral("suggestion:NVDA")), nullptr);
    EXPECT_TRUE(watchButton()->isEnabled());
}

// While another symbol's answers are on their way the header still shows the old one; the button
// must not add or remove either of them behind the user's back.
TEST_F(QuoteViewTest, TheWatchlistButtonActsOnlyOnTheSymbolTheHeaderShows)
{
    // The button follows shownSymbol(), the symbol whose data is on the page, and not the one just
    // opened. It is disabled while the two differ or nothing is shown.
    open(QStringLiteral("NFLX"));
    EXPECT_FALSE(watchButton()->isEnabled()) << "nothing is shown yet";
    answerData(QStringLiteral("NFLX"), stockQuote("NFLX"), stockSummary(), headlines(1));
    ASSERT_TRUE(watchButton()->isEnabled());
    EXPECT_EQ(view()->shownSymbol(), u"NFLX");

    appFrame.openQuote(QStringLiteral("AAPL"));
    test::drainEvents();
    EXPECT_EQ(value(QStringLiteral("symbol")), u"NFLX") << "the old answers stay until the new ones are in";
    EXPECT_FALSE(watchButton()->isEnabled());
    // The click falls between the two symbols. The list must still equal the default one, which
    // has AAPL and not NFLX, so neither an addition nor a removal could go unnoticed.
    QTest::mouseClick(watchButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(state::loadLocalWatchlist(fakes.store), state::defaultWatchlist()) << "neither NFLX nor AAPL changed";

    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    EXPECT_EQ(value(QStringLiteral("symbol")), u"AAPL");
    ASSERT_TRUE(watchButton()->isEnabled());
    EXPECT_EQ(watchButton()->accessibleName(), u"Remove AAPL from the watchlist");
    QTest::mouseClick(watchButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(state::loadLocalWatchlist(fakes.store).contains(QStringLiteral("AAPL")));
    EXPECT_FALSE(state::loadLocalWatchlist(fakes.store).contains(QStringLiteral("NFLX")));
}

TEST_F(QuoteViewTest, ANewSymbolStartsAtTheTop)
{
    // The window is made smaller and ten headlines are loaded so that the page has something to
    // scroll; otherwise a scroll position of 0 would prove nothing.
    appFrame.resize(960, 600);
    open();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(10));
    ASSERT_GT(scrollBar()->maximum(), 0) << "the page is taller than the window";
    scrollBar()->setValue(scrollBar()->maximum());
    appFrame.openQuote(QStringLiteral("MSFT"));
    test::drainEvents();
    // The position is checked twice: right after the symbol changes, while the old data is still
    // shown, and again after the new data has changed the layout.
    EXPECT_EQ(scrollBar()->value(), 0);
    answerData(QStringLiteral("MSFT"), stockQuote("MSFT"), stockSummary(), headlines(10));
    EXPECT_EQ(scrollBar()->value(), 0);
}

TEST_F(QuoteViewTest, SiteLinkGoesToTheSystemBrowser)
{
    open();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    auto *site = find<ui::TextLink>(QStringLiteral("siteLink"));
    ASSERT_TRUE(site->isVisible());
    QTest::mouseClick(site, Qt::LeftButton);
    ASSERT_EQ(fakes.opener.opened.size(), 1);
    EXPECT_EQ(fakes.opener.opened.first(), QUrl(QStringLiteral("https://www.example.com")));
    // Qt::AltModifier is the Option key on a Mac. The number of opened links must stay at 1, so
    // the click with the key held is ignored.
    QTest::mouseClick(site, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(fakes.opener.opened.size(), 1) << "not with Option held";
}

// The average toggles are kept in the settings for the next visit; the previous close is a level
// on the day's chart only, taken from the symbol's quote.
TEST_F(QuoteViewTest, AveragesAreRememberedAndThePreviousCloseMarksOnlyTheDayChart)
{
    views::QuoteView *quote = open();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    ui::PriceChart *chart = quote->chart();
    EXPECT_TRUE(chart->averages().empty()) << "none by default";
    // The longer average is chosen first, but the chart and the settings both list them in rising
    // order, 20 before 200. A second click on the same button takes the average off again.
    QTest::mouseClick(find<ui::Button>(QStringLiteral("average:200")), Qt::LeftButton);
    QTest::mouseClick(find<ui::Button>(QStringLiteral("average:20")), Qt::LeftButton);
    EXPECT_EQ(chart->averages(), (std::vector<int>{20, 200}));
    EXPECT_EQ(state::loadSettings(fakes.store).chartAverageWindows(), (std::vector<int>{20, 200}));
    QTest::mouseClick(find<ui::Button>(QStringLiteral("average:20")), Qt::LeftButton);
    EXPECT_EQ(state::loadSettings(fakes.store).chartAverageWindows(), (std::vector<int>{200}));

    appFrame.goTo(frame::Route::Home);
    test::drainEvents();
    // The pointers are fetched again because the view opened after Home may be a new one. Its
    // averages come from the stored settings and are there before any answer.
    quote = open();
    EXPECT_EQ(quote->chart()->averages(), (std::vector<int>{200}));
    EXPECT_TRUE(find<ui::Button>(QStringLiteral("average:200"))->isChecked());
    EXPECT_FALSE(find<ui::Button>(QStringLiteral("average:50"))->isChecked());

    chart = quote->chart();
    const Json day = Json::array({{{"t", 1.7e9}, {"c", 99}}, {{"t", 1.7e9 + 60}, {"c", 101}}});
    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:1d")), Qt::LeftButton);
    answerChart(QStringLiteral("AAPL"), QStringLiteral("1d"), day);
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    // 98.5 is the previous close from stockQuote(). Day points and quote are both in by now, and
    // the level needs both.
    EXPECT_EQ(chart->referenceLevel(), 98.5);
    EXPECT_TRUE(chart->accessibleDescription().endsWith(u", prev close $98.50"));
    // Choosing another range does not move the level yet. It belongs to the points on the chart,
    // so it goes only when the five-day points replace them.
    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:5d")), Qt::LeftButton);
    EXPECT_EQ(chart->referenceLevel(), 98.5) << "the day's points are still shown";
    answerChart(QStringLiteral("AAPL"), QStringLiteral("5d"), day);
    EXPECT_FALSE(chart->referenceLevel());
}

// Comparison lines are asked for with the chart's range and follow it as the series does: a late
// answer for the range before is dropped, a removed line's answer too, and removing the last one
// returns the chart to prices.
TEST_F(QuoteViewTest, ComparisonsFollowTheRangeAndTheLastRemovedReturnsToPrices)
{
    views::QuoteView *quote = open();
    ui::PriceChart *chart = quote->chart();
    // Two closes are enough for a change over the range, which is last / first - 1: 100 to 110
    // gives +10 percent, 50 to 45 gives -10 percent.
    const auto closes = [](double first, double last) {
        return Json::array({{{"t", 1.7e9}, {"c", first}}, {{"t", 1.7e9 + 86400}, {"c", last}}});
    };
    answerChart(QStringLiteral("AAPL"), QStringLiteral("1mo"), closes(100, 110));
    QTest::mouseClick(find<ui::Button>(QStringLiteral("comparePreset:^GSPC")), Qt::LeftButton);
    EXPECT_EQ(quote->comparisons(), QStringList{QStringLiteral("^GSPC")});
    EXPECT_FALSE(find<ui::Button>(QStringLiteral("comparePreset:^GSPC"))->isVisible()) << "offered once";
    answer(QStringLiteral("/api/quote/%5EGSPC/chart?range=1mo"), {{"points", closes(50, 45)}});
    // With a comparison the chart shows changes instead of prices, so its description gives
    // percentages and no amounts. The assertion guards the optional values read below.
    ASSERT_TRUE(chart->comparing());
    EXPECT_NEAR(*chart->comparisonChange(0), -10, 1e-12);
    EXPECT_NEAR(*chart->seriesChange(), 10, 1e-12);
    EXPECT_EQ(chart->accessibleDescription(),
              u"AAPL, 1mo: 2 points, change over the range: AAPL plus 10.00 percent, ^GSPC minus 10.00 percent");

    // The ^DJI line is added while the month is chosen, and the range changes before its answer
    // comes. That leaves one request for each range, and the month's answer has to be dropped.
    QTest::mouseClick(find<ui::Button>(QStringLiteral("comparePreset:^DJI")), Qt::LeftButton);
    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:1y")), Qt::LeftButton);
    EXPECT_EQ(pending(QStringLiteral("/api/quote/%5EGSPC/chart?range=1y")).size(), 1);
    EXPECT_EQ(pending(QStringLiteral("/api/quote/%5EDJI/chart?range=1y")).size(), 1);
    answer(QStringLiteral("/api/quote/%5EDJI/chart?range=1mo"), {{"points", closes(10, 30)}});
    EXPECT_EQ(chart->comparisonCount(), 1) << "the month's late answer is dropped";
    answer(QStringLiteral("/api/quote/%5EDJI/chart?range=1y"), {{"points", closes(10, 12)}});
    answer(QStringLiteral("/api/quote/%5EGSPC/chart?range=1y"), {{"points", closes(50, 60)}});
    ASSERT_EQ(chart->comparisonCount(), 2);
    EXPECT_NEAR(*chart->comparisonChange(0), 20, 1e-12) << "in the order they were added";
    EXPECT_NEAR(*chart->comparisonChange(1), 20, 1e-12);

    // Each comparison has a button of its own under "comparison:", and clicking it removes that
    // line. The preset that added the line has another name, "comparePreset:".
    QTest::mouseClick(find<ui::Button>(QStringLiteral("comparison:^GSPC")), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(quote->comparisons(), QStringList{QStringLiteral("^DJI")});
    EXPECT_EQ(chart->comparisonCount(), 1);
    QTest::mouseClick(find<ui::Button>(QStringLiteral("comparison:^DJI")), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(chart->comparing());
    // The year's request for AAPL itself was never answered, so the chart goes back to the month's
    // prices it still holds.
    EXPECT_TRUE(chart->accessibleDescription().startsWith(u"AAPL, 1mo: 2 points, from $100.00"))
        << "the series' own points until the year's come";
}

// The field finds symbols through the same search as the header: matches after a pause in the
// typing, Enter takes the exact symbol or else the first match; after three, no more are offered.
TEST_F(QuoteViewTest, TheCompareFieldFindsSymbolsAndThreeComparisonsAreTheMost)
{
    views::QuoteView *quote = open();
    auto *field = find<QLineEdit>(QStringLiteral("compareField"));
    QTest::keyClicks(field, QStringLiteral("micro"));
    EXPECT_TRUE(pending(QStringLiteral("/api/search")).isEmpty()) << "not while typing";
    // The pause is measured on the fake clock, so 180 ms pass without any real waiting. One search
    // goes out for the whole word and not one for each letter.
    fakes.clock.advance(180);
    test::drainEvents();
    answer(QStringLiteral("/api/search?q=micro"),
           {{"results",
             Json::array({{{"symbol", "MSFT"}, {"shortname", "Microsoft Corporation"}},
                          {{"symbol", "MU"}, {"shortname", "Micron Technology"}}})}});
    auto *match = find<ui::Button>(QStringLiteral("compareMatch:MU"));
    EXPECT_EQ(match->text(), u"MU · Micron Technology");
    EXPECT_EQ(match->accessibleName(), u"Compare with MU, Micron Technology");
    QTest::mouseClick(match, Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(quote->comparisons(), QStringList{QStringLiteral("MU")});
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(pending(QStringLiteral("/api/quote/MU/chart?range=1mo")).size(), 1);

    // Enter before the matches are in: the exact symbol among them, not the first.
    QTest::keyClicks(field, QStringLiteral("nvda"));
    // Enter does not wait for the pause: the clock is not moved here, yet the search is pending.
    // The choice is made when the answer comes, and NVDA wins although NVDS is listed first.
    QTest::keyClick(field, Qt::Key_Return);
    answer(QStringLiteral("/api/search?q=nvda"),
           {{"results", Json::array({{{"symbol", "NVDS"}}, {{"symbol", "NVDA"}}})}});
    EXPECT_EQ(quote->comparisons(), (QStringList{QStringLiteral("MU"), QStringLiteral("NVDA")}));

    QTest::mouseClick(find<ui::Button>(QStringLiteral("comparePreset:^IXIC")), Qt::LeftButton);
    test::drainEvents();
    // MU, NVDA and ^IXIC make three. The field and all presets then go, including the two presets
    // that were never used.
    EXPECT_EQ(quote->comparisons().size(), 3);
    EXPECT_FALSE(field->isVisible()) << "three is the most";
    for (const char *preset : {"comparePreset:^GSPC", "comparePreset:^IXIC", "comparePreset:^DJI"})
        EXPECT_FALSE(find<ui::Button>(QString::fromLatin1(preset))->isVisible()) << preset;
    EXPECT_EQ(find<ui::Button>(QStringLiteral("comparison:NVDA"))->accessibleName(), u"Stop comparing with NVDA");

    // Removed from the keyboard, a chip hands the focus to the field that is back.
    QApplication::setActiveWindow(&appFrame);
    // The window was made active just above because QApplication::focusWidget() reports a widget
    // only for an active window.
    auto *chip = find<ui::Button>(QStringLiteral("comparison:NVDA"));
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Return);
    test::drainEvents();
    // The other two keep their order, and with room for one more the field returns. The focus goes
    // there because the chip that had it no longer exists.
    EXPECT_EQ(quote->comparisons(), (QStringList{QStringLiteral("MU"), QStringLiteral("^IXIC")}));
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// Day charts run on trading time, on the clock the settings choose: the exchange's by its code,
// the local one where the code names no place; every longer range stays on real time in UTC.
TEST_F(QuoteViewTest, DayChartsReadOnTradingTimeInTheChosenClock)
{
    // Each case pairs the stored settings text with an exchange code. NMS gives New York and LSE
    // gives London, but only when the setting asks for the exchange's clock; with "utc" or "local"
    // the code plays no part. An empty text stands for settings never saved and gives local time.
    const struct Case
    {
        const char *stored;
        const char *exchange;
        const char *zone;
    } cases[] = {
        {R"({"chartTimes":"local"})", "NMS", "Local time"},
        {R"({"chartTimes":"exchange"})", "NMS", "New York time"},
        {R"({"chartTimes":"exchange"})", "LSE", "London time"},
        {R"({"chartTimes":"exchange"})", "CCC", "Local time"},
        {R"({"chartTimes":"utc"})", "JPX", "UTC"},
        {"", "JPX", "Local time"},
    };
    const Json points = Json::array({{{"t", 1.7e9}, {"c", 1}}, {{"t", 1.7e9 + 900}, {"c", 2}}});
    for (const Case &c : cases) {
        // The settings are written before the view is opened, so that it starts with them.
        fakes.store.values[QString::fromUtf16(state::kSettingsKey)] = QString::fromUtf8(c.stored);
        views::QuoteView *quote = open();
        Json listed = stockQuote();
        listed["exchange"] = c.exchange;
        answerData(QStringLiteral("AAPL"), listed, stockSummary(), headlines(1));
        ui::PriceChart *chart = quote->chart();
        // The month chart is on real time in UTC whatever the case says; only after the switch to
        // five days may the setting take effect.
        answerChart(QStringLiteral("AAPL"), QStringLiteral("1mo"), points);
        EXPECT_FALSE(chart->tradingTime()) << c.stored << c.exchange;
        EXPECT_EQ(chart->timeZoneName(), u"UTC");
        QTest::mouseClick(find<ui::Button>(QStringLiteral("range:5d")), Qt::LeftButton);
        answerChart(QStringLiteral("AAPL"), QStringLiteral("5d"), points);
        EXPECT_TRUE(chart->tradingTime()) << c.stored << c.exchange;
        EXPECT_EQ(chart->timeZoneName(), QString::fromLatin1(c.zone)) << c.stored << c.exchange;
        // The next case expects a request for 1mo again, so the five-day choice must not outlive
        // the visit to Home.
        appFrame.goTo(frame::Route::Home);
        test::drainEvents();
    }
}

TEST_F(QuoteViewTest, ColumnsFollowTheWindowWidth)
{
    open();
    // The widths sit on both sides of each limit: the header goes to two columns at 1024 and the
    // fundamentals go from two to four at 1280. The first entry names std::tuple because the type
    // of the list is deduced from it.
    for (const auto &[width, header, fundamentals] :
         {std::tuple{960, 1, 2}, {1023, 1, 2}, {1024, 2, 2}, {1279, 2, 2}, {1280, 2, 4}}) {
        appFrame.resize(width, 800);
        // The new size reaches the view through events, so they are drained before the columns are
        // read.
        test::drainEvents();
        EXPECT_EQ(view()->headerColumns(), header) << width;
        EXPECT_EQ(view()->fundamentalsColumns(), fundamentals) << width;
    }
}

TEST_F(QuoteViewTest, KeyboardReachesTheControlsInReadingOrderAndEveryOneIsNamed)
{
    open();
    answerData(QStringLiteral("AAPL"), stockQuote(), stockSummary(), headlines(1));
    QWidget *start = find<ui::Button>(QStringLiteral("watchlistButton"));
    start->setFocus(Qt::TabFocusReason);
    // This walks the focus chain from the watchlist button and notes the first 12 visible Tab
    // stops inside the view; widgets elsewhere in the frame are passed over. Every stop it meets
    // must also have an accessible name.
    const auto tabOrder = [&] {
        QStringList order;
        for (QWidget *at = start; order.size() < 12; at = at->nextInFocusChain()) {
            if (at->isVisible() && at->focusPolicy() & Qt::TabFocus && view()->isAncestorOf(at)) {
                order << at->objectName();
                EXPECT_FALSE(at->accessibleName().isEmpty()) << at->objectName().toStdString();
            }
        }
        return order;
    };
    // The range selector is one stop, the selected range; the arrows move the choice along it.
    EXPECT_EQ(
        tabOrder(),
        (QStringList{QStringLiteral("watchlistButton"), QStringLiteral("range:1mo"), QStringLiteral("average:20"),
                     QStringLiteral("average:50"), QStringLiteral("average:200"), QStringLiteral("comparePreset:^GSPC"),
                     QStringLiteral("comparePreset:^IXIC"), QStringLiteral("comparePreset:^DJI"),
                     QStringLiteral("compareField"), QStringLiteral("priceChart"), QStringLiteral("siteLink"),
                     QStringLiteral("headlineRow:n0")}));
    QApplication::setActiveWindow(&appFrame);
    auto *selected = find<ui::Button>(QStringLiteral("range:1mo"));
    selected->setFocus(Qt::TabFocusReason);
    // The right arrow moves both the choice and the focus to the next range, 1mo to 6mo, and asks
    // for that chart at once.
    QTest::keyClick(selected, Qt::Key_Right);
    EXPECT_EQ(view()->range(), service::ChartRange::SixMonths);
    EXPECT_EQ(QApplication::focusWidget(), find<ui::Button>(QStringLiteral("range:6mo")));
    EXPECT_EQ(pending(QStringLiteral("/api/quote/AAPL/chart?range=6mo")).size(), 1);
    QTest::mouseClick(find<ui::Button>(QStringLiteral("range:5y")), Qt::LeftButton);
    start->setFocus(Qt::TabFocusReason);
    // The single stop moves with the choice: after 5y is clicked, Tab from the watchlist button
    // leads there and no longer to 1mo.
    EXPECT_EQ(tabOrder().at(1), u"range:5y");
    EXPECT_EQ(find(QStringLiteral("header:Open"))->accessibleName(), u"Open, $99.00");
    // A missing figure is read as "not available", because the dash on the screen would mean
    // little when spoken.
    EXPECT_EQ(find(QStringLiteral("profitability:ROA"))->accessibleName(), u"ROA, not available");
    // Scale letters are read as words, as everywhere else.
    EXPECT_EQ(find(QStringLiteral("valuation:Market cap"))->accessibleName(), u"Market cap, $3.45 trillion");
    EXPECT_EQ(find<ui::ChangeText>(QStringLiteral("change"))->accessibleName(), u"Change, up 1.50, plus 1.52 percent");
}

} // namespace
