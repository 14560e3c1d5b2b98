#include "frame/app_frame.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/change_text.h"
#include "ui/data_table.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/markets/group_panel.h"
#include "views/markets/heat_grid.h"
#include "views/markets/index_tile.h"
#include "views/markets/market_groups.h"
#include "views/markets/markets_view.h"
#include "views/markets/movers_table.h"
#include "views/markets/snapshot_row.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using frame::Route;
using service::Json;
using ui::PaletteRole;

namespace {

class ThemeEnvironment final : public testing::Environment
{
public:
    void SetUp() override { ui::applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance())); }
};
const auto *const kTheme = testing::AddGlobalTestEnvironment(new ThemeEnvironment);

QColor role(PaletteRole r)
{
    return ui::ThemePalette::color(r);
}

QColor textColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

Json quote(const QString &symbol, double price, double change = 1.5, double percent = 0.75)
{
    return Json{{"symbol", service::toUtf8String(symbol)},
                {"regularMarketPrice", price},
                {"regularMarketChange", change},
                {"regularMarketChangePercent", percent}};
}

// A quote for every instrument of the view, priced 100 + its position.
Json allQuotes(const QStringList &except = {})
{
    Json quotes = Json::array();
    for (qsizetype i = 0; i < views::marketSymbols().size(); ++i) {
        if (!except.contains(views::marketSymbols()[i]))
            quotes.push_back(quote(views::marketSymbols()[i], 100.0 + double(i)));
    }
    return quotes;
}

Json newsItems(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back({{"uuid", "story-" + std::to_string(i)},
                         {"title", "Headline " + std::to_string(i)},
                         {"publisher", "Wire"},
                         {"providerPublishTime", 1'765'000'000 - 300}});
    }
    return items;
}

// The real frame at home, as the user sees it at start, over fake facilities.
class MarketsViewTest : public ::testing::Test
{
protected:
    MarketsViewTest()
    {
        appFrame.setAttribute(Qt::WA_DontShowOnScreen);
        appFrame.resize(1280, 800);
        appFrame.show();
        test::drainEvents();
    }

    views::MarketsView *view() const { return qobject_cast<views::MarketsView *>(appFrame.currentView()); }

    template <typename T>
    T *find(const QString &name) const
    {
        T *widget = view()->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    views::IndexTile *tile(const QString &symbol) const { return find<views::IndexTile>(u"indexTile:" + symbol); }
    views::GroupCell *groupCell(const QString &symbol) const { return find<views::GroupCell>(u"groupCell:" + symbol); }
    views::HeatCellWidget *heatCell(const QString &symbol) const
    {
        return find<views::HeatCellWidget>(u"heatCell:" + symbol);
    }
    views::SnapshotRow *snapshotRow(const QString &symbol) const
    {
        return find<views::SnapshotRow>(u"snapshotRow:" + symbol);
    }
    QList<views::MoversTable *> movers() const { return view()->findChildren<views::MoversTable *>(); }

    // The one request not answered yet whose URL holds `part`.
    int pending(const QString &part) const
    {
        const QList<int> found = fakes.http.pendingMatching(part);
        EXPECT_EQ(found.size(), 1) << part.toStdString();
        return found.isEmpty() ? -1 : found.first();
    }

    void answer(const QString &part, const Json &body)
    {
        const int index = pending(part);
        if (index >= 0)
            fakes.http.respond(index, 200, QByteArray::fromStdString(service::compactJson(body)));
        test::drainEvents();
    }
    void answerQuotes(const Json &quotes) { answer(QStringLiteral("/api/quote/batch"), {{"quotes", quotes}}); }
    void answerMovers(const QString &type, const Json &items)
    {
        answer(u"/api/movers?type=" + type, {{"items", items}});
    }

    int requestCount(const QString &part) const
    {
        return int(std::count_if(fakes.http.requests.begin(), fakes.http.requests.end(),
                                 [&](const auto &request) { return request.request.url.contains(part); }));
    }

    void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::drainEvents();
    }

    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

TEST_F(MarketsViewTest, StartsWithOneBatchOfAllSymbolsThenMoversThenHeadlines)
{
    QStringList urls;
    for (const auto &request : fakes.http.requests) {
        if (request.request.url.contains(u"/api/"))
            urls << request.request.url;
    }
    const QString base = QStringLiteral("https://veltroa.app/api/");
    ASSERT_EQ(urls.size(), 5);
    EXPECT_EQ(urls[0],
              base + u"quote/batch?symbols=%5EGSPC,%5EIXIC,%5EDJI,%5ERUT,%5EVIX,%5EFTSE,%5EN225,%5EHSI,"
                     u"CL%3DF,BZ%3DF,NG%3DF,GC%3DF,SI%3DF,HG%3DF,"
                     u"DX-Y.NYB,EURUSD%3DX,USDJPY%3DX,GBPUSD%3DX,USDCAD%3DX,AUDUSD%3DX,"
                     u"%5EIRX,%5EFVX,%5ETNX,%5ETYX,BTC-USD,ETH-USD,SOL-USD,DOGE-USD,"
                     u"XLK,XLF,XLV,XLE,XLI,XLY,XLP,XLU,XLB,XLRE,XLC");
    EXPECT_EQ(urls[1], base + u"movers?type=day_gainers&count=10");
    EXPECT_EQ(urls[2], base + u"movers?type=day_losers&count=10");
    EXPECT_EQ(urls[3], base + u"movers?type=most_actives&count=10");
    EXPECT_EQ(urls[4], base + u"news?q=stock%20market&limit=12");
}

TEST_F(MarketsViewTest, BeforeAnyAnswerEveryValueIsAPlaceholder)
{
    for (const views::MarketInstrument &instrument : views::indexGroup()) {
        EXPECT_EQ(tile(instrument.symbol)->label(), instrument.label);
        EXPECT_EQ(tile(instrument.symbol)->priceText(), ui::MissingValue);
        EXPECT_EQ(tile(instrument.symbol)->change()->text(), ui::MissingValue);
    }
    for (const auto *group : {&views::treasuryGroup(), &views::currencyGroup(), &views::commodityGroup(),
                              &views::cryptoGroup()}) {
        for (const views::MarketInstrument &instrument : *group) {
            EXPECT_EQ(groupCell(instrument.symbol)->price()->text(), ui::MissingValue);
            EXPECT_EQ(groupCell(instrument.symbol)->change()->text(), ui::MissingValue);
        }
    }
    for (const views::MarketInstrument &instrument : views::sectorGroup()) {
        EXPECT_EQ(heatCell(instrument.symbol)->cell().label, instrument.label);
        EXPECT_EQ(heatCell(instrument.symbol)->valueText(), ui::MissingValue);
    }
    EXPECT_EQ(snapshotRow(QStringLiteral("^GSPC"))->price()->text(), ui::MissingValue);
    ASSERT_EQ(movers().size(), 3);
    for (const views::MoversTable *table : movers()) {
        EXPECT_TRUE(table->showsUnavailable());
        EXPECT_EQ(table->countText(), u"0");
        EXPECT_EQ(table->table()->rowCount(), 0);
    }
    EXPECT_TRUE(find<QLabel>(QStringLiteral("newsUnavailable"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("newsUnavailable"))->text(), u"News unavailable.");
    EXPECT_EQ(find<QLabel>(QStringLiteral("liveLabel"))->text(), u"Live");
    EXPECT_EQ(find<QLabel>(QStringLiteral("symbolCount"))->text(), u"39 symbols");
}

TEST_F(MarketsViewTest, ABatchWithoutVixBlanksOnlyThatTile)
{
    answerQuotes(allQuotes({QStringLiteral("^VIX")}));
    for (const views::MarketInstrument &instrument : views::indexGroup()) {
        if (instrument.symbol == u"^VIX") {
            EXPECT_EQ(tile(instrument.symbol)->priceText(), ui::MissingValue);
            EXPECT_EQ(tile(instrument.symbol)->change()->text(), ui::MissingValue);
        } else {
            EXPECT_NE(tile(instrument.symbol)->priceText(), ui::MissingValue) << instrument.symbol.toStdString();
        }
    }
    EXPECT_EQ(tile(QStringLiteral("^GSPC"))->priceText(), u"$100.00");
    EXPECT_EQ(tile(QStringLiteral("^GSPC"))->change()->text(), u"+1.50 (+0.75%)");
    EXPECT_EQ(snapshotRow(QStringLiteral("^IXIC"))->price()->text(), u"$101.00");
}

TEST_F(MarketsViewTest, AFailedRefreshBlanksEveryPriceUntilTheNextGoodOne)
{
    answerQuotes(allQuotes());
    ASSERT_EQ(tile(QStringLiteral("^GSPC"))->priceText(), u"$100.00");

    fakes.clock.advance(30'000);
    fakes.http.fail(pending(QStringLiteral("/api/quote/batch")), QStringLiteral("connection refused"));
    test::drainEvents();
    for (const views::MarketInstrument &instrument : views::indexGroup())
        EXPECT_EQ(tile(instrument.symbol)->priceText(), ui::MissingValue);
    EXPECT_EQ(groupCell(QStringLiteral("^TNX"))->price()->text(), ui::MissingValue);
    EXPECT_EQ(heatCell(QStringLiteral("XLK"))->valueText(), ui::MissingValue);
    EXPECT_EQ(heatCell(QStringLiteral("XLK"))->tint(), role(PaletteRole::Surface));
    EXPECT_EQ(snapshotRow(QStringLiteral("BTC-USD"))->price()->text(), ui::MissingValue);

    fakes.clock.advance(30'000);
    answerQuotes(allQuotes());
    EXPECT_EQ(tile(QStringLiteral("^GSPC"))->priceText(), u"$100.00");
    EXPECT_EQ(heatCell(QStringLiteral("XLK"))->valueText(), u"+0.75%");
}

TEST_F(MarketsViewTest, RefreshesQuotesEvery30sMoversEvery120sAndHeadlinesOnce)
{
    const QString batch = QStringLiteral("/api/quote/batch");
    fakes.clock.advance(29'999);
    EXPECT_EQ(requestCount(batch), 1);
    fakes.clock.advance(1);
    EXPECT_EQ(requestCount(batch), 2);
    EXPECT_EQ(requestCount(QStringLiteral("/api/movers")), 3);
    fakes.clock.advance(90'000);
    EXPECT_EQ(requestCount(batch), 5);
    EXPECT_EQ(requestCount(QStringLiteral("/api/movers")), 6);
    EXPECT_EQ(requestCount(QStringLiteral("/api/news")), 1);
}

TEST_F(MarketsViewTest, AnAnswerThatComesLastDecidesWhatIsShown)
{
    fakes.clock.advance(30'000);
    const QList<int> batches = fakes.http.pendingMatching(QStringLiteral("/api/quote/batch"));
    ASSERT_EQ(batches.size(), 2);
    fakes.http.respond(batches[1], 200, R"({"quotes":[{"symbol":"^GSPC","regularMarketPrice":2}]})");
    fakes.http.respond(batches[0], 200, R"({"quotes":[{"symbol":"^GSPC","regularMarketPrice":1}]})");
    test::drainEvents();
    EXPECT_EQ(tile(QStringLiteral("^GSPC"))->priceText(), u"$1.00");
}

TEST_F(MarketsViewTest, HeatCellsAreTintedByTheSizeOfTheMove)
{
    Json quotes = Json::array({quote(QStringLiteral("XLK"), 1, 1, 1.0), quote(QStringLiteral("XLF"), 1, 1, -2.0),
                               quote(QStringLiteral("XLV"), 1, 1, -3.0), quote(QStringLiteral("XLE"), 1, 1, 0.0),
                               Json{{"symbol", "XLI"}, {"regularMarketPrice", 1}},
                               Json{{"symbol", "XLY"}, {"regularMarketChangePercent", nullptr}}});
    answerQuotes(quotes);

    struct Case
    {
        const char *symbol;
        QRgb tint;
        const char16_t *text;
    };
    // +1 % is the gain colour at 17.5 % over --surface; 2 % and more give the full 35 %.
    const Case cases[] = {
        {"XLK", qRgb(0x14, 0x31, 0x21), u"+1.00%"}, {"XLF", qRgb(0x60, 0x21, 0x2e), u"-2.00%"},
        {"XLV", qRgb(0x60, 0x21, 0x2e), u"-3.00%"}, {"XLE", qRgb(0x11, 0x11, 0x14), u"+0.00%"},
        {"XLI", qRgb(0x11, 0x11, 0x14), u"\u2014"}, {"XLY", qRgb(0x11, 0x11, 0x14), u"\u2014"},
        {"XLP", qRgb(0x11, 0x11, 0x14), u"\u2014"},
    };
    for (const Case &c : cases) {
        const auto *cell = heatCell(QString::fromLatin1(c.symbol));
        const QColor tint = cell->tint();
        const QColor expected = QColor::fromRgb(c.tint);
        EXPECT_LE(std::abs(tint.red() - expected.red()) + std::abs(tint.green() - expected.green())
                      + std::abs(tint.blue() - expected.blue()),
                  1)
            << c.symbol << " " << tint.name().toStdString();
        EXPECT_EQ(cell->valueText(), QString::fromUtf16(c.text)) << c.symbol;
    }
    EXPECT_EQ(views::heatTint(5.0, 2.0), QColor(0x17, 0x50, 0x2e));
    EXPECT_EQ(views::heatTint(-2.0, 2.0), QColor(0x60, 0x21, 0x2e));
    EXPECT_EQ(views::heatTint(std::nan(""), 2.0), role(PaletteRole::Surface));
}

TEST_F(MarketsViewTest, GroupPricesAreFixedPointRatesOrYields)
{
    answerQuotes(Json::array({quote(QStringLiteral("^TNX"), 4.25), quote(QStringLiteral("EURUSD=X"), 1.08347),
                              quote(QStringLiteral("BTC-USD"), 97000.5),
                              Json{{"symbol", "GC=F"}, {"regularMarketChangePercent", 0.5}}}));
    EXPECT_EQ(groupCell(QStringLiteral("^TNX"))->price()->text(), u"4.250%");
    EXPECT_EQ(groupCell(QStringLiteral("EURUSD=X"))->price()->text(), u"1.0835");
    EXPECT_EQ(groupCell(QStringLiteral("BTC-USD"))->price()->text(), u"97000.5000");
    EXPECT_EQ(groupCell(QStringLiteral("GC=F"))->price()->text(), ui::MissingValue);
    EXPECT_EQ(groupCell(QStringLiteral("GC=F"))->change()->text(), u"+0.50%");
}

// A change that is missing (no quote, or no member) keeps the surrounding text colour; one sent as
// null is --flat, like a zero change.
TEST_F(MarketsViewTest, MissingChangesKeepTheTextColourAndNullOnesAreFlat)
{
    answerQuotes(Json::array({Json{{"symbol", "^TNX"}, {"regularMarketPrice", 4.1}},
                              Json{{"symbol", "^FVX"}, {"regularMarketChangePercent", nullptr}},
                              quote(QStringLiteral("^TYX"), 4.5, 0.1, -0.4),
                              Json{{"symbol", "ETH-USD"}, {"regularMarketChangePercent", nullptr}},
                              Json{{"symbol", "SOL-USD"}, {"regularMarketPrice", 150}}}));
    struct Case
    {
        const ui::NumberText *text;
        PaletteRole color;
    };
    const Case cases[] = {
        {groupCell(QStringLiteral("^IRX"))->change(), PaletteRole::Fg},
        {groupCell(QStringLiteral("^TNX"))->change(), PaletteRole::Fg},
        {groupCell(QStringLiteral("^FVX"))->change(), PaletteRole::Flat},
        {groupCell(QStringLiteral("^TYX"))->change(), PaletteRole::Loss},
        {snapshotRow(QStringLiteral("BTC-USD"))->change(), PaletteRole::Fg},
        {snapshotRow(QStringLiteral("ETH-USD"))->change(), PaletteRole::Flat},
        {snapshotRow(QStringLiteral("SOL-USD"))->change(), PaletteRole::Fg},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text->text(), c.text == cases[3].text ? QStringLiteral("-0.40%") : ui::MissingValue);
        EXPECT_EQ(textColor(c.text), role(c.color)) << c.text->parentWidget()->objectName().toStdString();
    }
    // A tile's change is a ChangeText, whose placeholder is always --flat.
    EXPECT_EQ(tile(QStringLiteral("^GSPC"))->change()->colorRole(), PaletteRole::Flat);
}

TEST_F(MarketsViewTest, MoversTablesChangeTogetherOnceAllThreeHaveAnswered)
{
    answerMovers(QStringLiteral("day_gainers"),
                 Json::array({Json{{"symbol", "NVDA"}, {"shortName", "NVIDIA"}, {"regularMarketPrice", 123.456},
                                   {"regularMarketChangePercent", 5}},
                              Json{{"symbol", "ZZZ"}, {"regularMarketChangePercent", nullptr}}}));
    fakes.http.fail(pending(QStringLiteral("type=day_losers")), QStringLiteral("reset"));
    test::drainEvents();
    ASSERT_EQ(movers().size(), 3);
    EXPECT_TRUE(movers()[0]->showsUnavailable()) << "changed before all three answered";

    answerMovers(QStringLiteral("most_actives"), Json::array({Json{{"symbol", "AAPL"}}}));
    const auto *gainers = movers()[0];
    EXPECT_FALSE(gainers->showsUnavailable());
    EXPECT_EQ(gainers->countText(), u"2");
    ASSERT_EQ(gainers->table()->rowCount(), 2);
    const auto text = [&](int row, int column) {
        QWidget *cell = gainers->table()->cellWidget(row, column);
        if (auto *label = qobject_cast<QLabel *>(cell))
            return label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(cell))
            return button->text();
        return cell->property("text").toString();
    };
    EXPECT_EQ(text(0, 0), u"NVDA");
    EXPECT_EQ(text(0, 2), u"$123.46");
    EXPECT_EQ(text(0, 3), u"+5.00%");
    EXPECT_EQ(textColor(gainers->table()->cellWidget(0, 3)), role(PaletteRole::Gain));
    EXPECT_EQ(text(1, 2), ui::MissingValue);
    EXPECT_EQ(textColor(gainers->table()->cellWidget(1, 3)), role(PaletteRole::Flat));

    EXPECT_TRUE(movers()[1]->showsUnavailable());
    EXPECT_EQ(movers()[1]->countText(), u"0");
    EXPECT_EQ(movers()[2]->countText(), u"1");
    EXPECT_EQ(textColor(movers()[2]->table()->cellWidget(0, 3)), role(PaletteRole::Fg));
}

TEST_F(MarketsViewTest, TwelveHeadlinesGiveTenRowsThatOpenTheirArticle)
{
    answer(QStringLiteral("/api/news"), {{"items", newsItems(12)}});
    const QList<views::HeadlineRow *> rows = view()->findChildren<views::HeadlineRow *>();
    ASSERT_EQ(rows.size(), 10);
    EXPECT_TRUE(view()->findChild<QLabel *>(QStringLiteral("newsUnavailable")) == nullptr);
    EXPECT_EQ(rows[0]->titleText(), u"Headline 0");
    EXPECT_EQ(rows[0]->publisherText(), u"Wire");
    EXPECT_EQ(rows[0]->ageText(), u"5m ago");

    click(rows[3]);
    EXPECT_EQ(appFrame.route(), Route::NewsArticle);
    EXPECT_EQ(appFrame.article(), QStringLiteral("story-3"));
}

TEST_F(MarketsViewTest, HeadlinesWithoutPublisherOrTitleShowPlaceholders)
{
    answer(QStringLiteral("/api/news"), {{"items", Json::array({Json{{"uuid", "a"}, {"title", "<b>Bold</b>"}},
                                                               Json{{"uuid", "b"}}})}});
    const QList<views::HeadlineRow *> rows = view()->findChildren<views::HeadlineRow *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleText(), u"<b>Bold</b>");
    EXPECT_EQ(rows[0]->publisherText(), ui::MissingValue);
    EXPECT_EQ(rows[1]->titleText(), ui::MissingValue);
}

TEST_F(MarketsViewTest, EveryInstrumentOpensItsQuote)
{
    answerMovers(QStringLiteral("day_gainers"), Json::array({Json{{"symbol", "nvda"}}}));
    answerMovers(QStringLiteral("day_losers"), Json::array());
    answerMovers(QStringLiteral("most_actives"), Json::array());
    const std::pair<QString, QString> targets[] = {
        {QStringLiteral("indexTile:^GSPC"), QStringLiteral("^GSPC")},
        {QStringLiteral("groupCell:EURUSD=X"), QStringLiteral("EURUSD=X")},
        {QStringLiteral("heatCell:XLRE"), QStringLiteral("XLRE")},
        {QStringLiteral("snapshotRow:DOGE-USD"), QStringLiteral("DOGE-USD")},
        {QStringLiteral("moverSymbol:nvda"), QStringLiteral("NVDA")},
    };
    for (const auto &[name, symbol] : targets) {
        QSignalSpy spy(view(), &views::MarketsView::symbolPicked);
        click(find<QWidget>(name));
        ASSERT_EQ(spy.size(), 1) << name.toStdString();
        EXPECT_EQ(spy[0][0].toString(), name.section(u':', 1));
        EXPECT_EQ(appFrame.route(), Route::Quote);
        EXPECT_EQ(appFrame.symbol(), symbol);
        appFrame.goTo(Route::Home);
        test::drainEvents();
        answerMovers(QStringLiteral("day_gainers"), Json::array({Json{{"symbol", "nvda"}}}));
        answerMovers(QStringLiteral("day_losers"), Json::array());
        answerMovers(QStringLiteral("most_actives"), Json::array());
    }
}

TEST_F(MarketsViewTest, AllNewsOpensTheNewsFeed)
{
    click(find<QWidget>(QStringLiteral("allNews")));
    EXPECT_EQ(appFrame.route(), Route::News);
}

TEST_F(MarketsViewTest, LeavingAndComingBackDropsTheFirstVisitsAnswers)
{
    const int firstBatch = pending(QStringLiteral("/api/quote/batch"));
    const int firstNews = pending(QStringLiteral("/api/news"));
    QPointer<views::MarketsView> first = view();
    appFrame.goTo(Route::News);
    appFrame.goTo(Route::Home);
    ASSERT_NE(view(), first.data());
    test::drainEvents();
    EXPECT_TRUE(first.isNull());

    fakes.http.respond(firstBatch, 200, QByteArray::fromStdString(service::compactJson({{"quotes", allQuotes()}})));
    fakes.http.respond(firstNews, 200, QByteArray::fromStdString(service::compactJson({{"items", newsItems(3)}})));
    test::drainEvents();
    EXPECT_EQ(tile(QStringLiteral("^GSPC"))->priceText(), ui::MissingValue);
    EXPECT_TRUE(view()->findChildren<views::HeadlineRow *>().isEmpty());

    // The new visit asked afresh, and only its own timers run.
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).size(), 1);
    // (The news view's own headline request, limit 20, stays open; only the home view's counts.)
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/news?q=stock%20market&limit=12")).size(), 1);
    fakes.clock.advance(30'000);
    EXPECT_EQ(fakes.http.pendingMatching(QStringLiteral("/api/quote/batch")).size(), 2);
}

TEST_F(MarketsViewTest, ColumnsChangeAtAWindowContentWidthOf1024)
{
    const auto sameRow = [](const QWidget *a, const QWidget *b) {
        return a->mapTo(a->window(), QPoint()).y() == b->mapTo(b->window(), QPoint()).y();
    };
    const auto *treasuries = groupCell(QStringLiteral("^IRX"))->parentWidget();
    ASSERT_TRUE(view()->isWide());
    EXPECT_TRUE(sameRow(tile(QStringLiteral("^GSPC")), tile(QStringLiteral("^HSI"))));
    EXPECT_TRUE(sameRow(groupCell(QStringLiteral("^IRX")), groupCell(QStringLiteral("DX-Y.NYB"))));
    EXPECT_TRUE(sameRow(groupCell(QStringLiteral("^IRX")), groupCell(QStringLiteral("^TYX"))));
    EXPECT_TRUE(sameRow(movers()[0], movers()[2]));
    EXPECT_TRUE(sameRow(find<QWidget>(QStringLiteral("newsPanel")), find<QWidget>(QStringLiteral("snapshotPanel"))));
    EXPECT_FALSE(sameRow(heatCell(QStringLiteral("XLK")), heatCell(QStringLiteral("XLI"))));
    EXPECT_TRUE(sameRow(heatCell(QStringLiteral("XLK")), heatCell(QStringLiteral("XLE"))));
    // Two of three equal columns and the gap between them, give or take a rounded pixel.
    EXPECT_NEAR(find<QWidget>(QStringLiteral("newsPanel"))->width(),
                2 * find<QWidget>(QStringLiteral("snapshotPanel"))->width() + 8, 1);

    appFrame.resize(1023, 800);
    test::drainEvents();
    ASSERT_FALSE(view()->isWide());
    EXPECT_TRUE(sameRow(tile(QStringLiteral("^GSPC")), tile(QStringLiteral("^RUT"))));
    EXPECT_FALSE(sameRow(tile(QStringLiteral("^GSPC")), tile(QStringLiteral("^VIX"))));
    EXPECT_FALSE(sameRow(groupCell(QStringLiteral("^IRX")), groupCell(QStringLiteral("DX-Y.NYB"))));
    EXPECT_TRUE(sameRow(groupCell(QStringLiteral("^IRX")), groupCell(QStringLiteral("^TNX"))));
    EXPECT_FALSE(sameRow(groupCell(QStringLiteral("^IRX")), groupCell(QStringLiteral("^TYX"))));
    EXPECT_FALSE(sameRow(movers()[0], movers()[1]));
    EXPECT_TRUE(sameRow(heatCell(QStringLiteral("XLK")), heatCell(QStringLiteral("XLE"))));
    EXPECT_NE(treasuries, nullptr);
}

TEST_F(MarketsViewTest, TheDateIsRetakenWhenAnAnswerArrives)
{
    // The clock starts at 2025-12-06 05:46:40 UTC; the test runs in UTC.
    EXPECT_EQ(find<QLabel>(QStringLiteral("marketDate"))->text(), u"Sat, Dec 6");
    fakes.clock.setNow(fakes.clock.nowMs() + 3 * 86'400'000LL);
    answerQuotes(allQuotes());
    EXPECT_EQ(find<QLabel>(QStringLiteral("marketDate"))->text(), u"Tue, Dec 9");
}

} // namespace

namespace {

TEST(HeadlineRowTest, TitlesTakeAtMostTwoLinesTheSecondCutWithAnEllipsis)
{
    test::ManualClock clock;
    service::NewsItem item;
    item.uuid = QStringLiteral("u");
    item.title = QStringLiteral("Short title");
    views::HeadlineRow shortRow(item, clock);
    EXPECT_EQ(shortRow.titleLines(400), QStringList{QStringLiteral("Short title")});

    item.title = QStringLiteral("Markets rally as a long list of words keeps going well past the width of "
                                "two lines, so the rest of this headline must be cut short somewhere");
    views::HeadlineRow longRow(item, clock);
    const QStringList lines = longRow.titleLines(200);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_GT(longRow.heightForWidth(240), shortRow.heightForWidth(240));
    EXPECT_EQ(longRow.heightForWidth(240), longRow.heightForWidth(120)) << "never more than two lines";
}

} // namespace
