#include "views/quote/quote_view.h"

#include "host/url_opener.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/local_lists.h"
#include "ui/change_text.h"
#include "ui/chart/price_chart.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/panel.h"
#include "ui/range_bar.h"
#include "ui/stat_list.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/markets/market_widgets.h"
#include "views/quote/quote_figures.h"
#include "views/quote/quote_widgets.h"
#include "views/quote/recommendation_bar.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <memory>

namespace veltroa::views {

using service::ChartRange;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr int kNewsLimit = 10;
constexpr int kChartHeight = 360;
constexpr int kWideWidth = ui::metrics::breakpointLg;
constexpr int kExtraWideWidth = ui::metrics::breakpointXl;
const QString kUsd = QStringLiteral("USD");
const QString kAddText = QStringLiteral("+ Watchlist");
const QString kRemoveText = QStringLiteral("\u2212 Watchlist");

// The labels of the header's twelve statistics, in their grid order.
const std::array<QString, 12> kHeaderStats = {
    QStringLiteral("Open"),    QStringLiteral("Prev cls"), QStringLiteral("Day low"), QStringLiteral("Day high"),
    QStringLiteral("52w low"), QStringLiteral("52w high"), QStringLiteral("Volume"),  QStringLiteral("Avg 3m"),
    QStringLiteral("Avg 10d"), QStringLiteral("Mkt cap"),  QStringLiteral("50d MA"),  QStringLiteral("200d MA")};

struct RangeChoice
{
    ChartRange range;
    const char *spoken;
};
constexpr std::array<RangeChoice, 7> kRangeChoices = {
    RangeChoice{ChartRange::OneDay, "1 day"},      RangeChoice{ChartRange::FiveDays, "5 days"},
    RangeChoice{ChartRange::OneMonth, "1 month"},  RangeChoice{ChartRange::SixMonths, "6 months"},
    RangeChoice{ChartRange::OneYear, "1 year"},    RangeChoice{ChartRange::FiveYears, "5 years"},
    RangeChoice{ChartRange::Max, "all available history"}};

// The data of one load, applied once all three answers are in.
struct PendingLoad
{
    std::optional<service::Quote> quote;
    std::optional<service::QuoteSummary> summary;
    QList<service::NewsItem> news;
    int answered = 0;
};

QColor role(PaletteRole r)
{
    return ThemePalette::color(r);
}

ui::ElidedLabel *text(const QString &content, const QFont &font, PaletteRole colour)
{
    auto *label = new ui::ElidedLabel(content);
    ui::setTextStyle(label, font, role(colour));
    return label;
}

QLabel *plainLabel(const QString &content, const QFont &font, PaletteRole colour)
{
    auto *label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    ui::setTextStyle(label, font, role(colour));
    return label;
}

QFont withTracking(QFont font, int pixelSize, double em)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, em * pixelSize);
    return font;
}

// The label style's size and weight in the numeric face, as the codes in the header strip use.
QFont stripNumFont()
{
    QFont font = ui::numFont(10, ui::Weight::Medium);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

// What a screen reader says for a figure: the figure, or that there is none.
QString spoken(const QString &figure)
{
    return figure == ui::MissingValue ? QStringLiteral("not available") : figure;
}

QString spokenChange(std::optional<double> absolute, std::optional<double> percent)
{
    QStringList parts;
    if (absolute && std::isfinite(*absolute))
        parts << (*absolute >= 0 ? u"up " : u"down ") + ui::formatFixed(std::fabs(*absolute), 2);
    if (percent && std::isfinite(*percent))
        parts << (*percent >= 0 ? u"plus " : u"minus ") + ui::formatFixed(std::fabs(*percent), 2) + u" percent";
    return parts.isEmpty() ? QStringLiteral("not available") : parts.join(QStringLiteral(", "));
}

QString money(std::optional<double> value)
{
    return ui::formatMoney(value);
}

QString number(std::optional<double> value)
{
    return ui::formatNumber(value, 2);
}

std::optional<double> either(std::optional<double> preferred, std::optional<double> fallback)
{
    return preferred ? preferred : fallback;
}

ui::ButtonLook watchlistLook()
{
    ui::ButtonLook look;
    look.border = role(PaletteRole::BorderStrong);
    look.hoverBorder = role(PaletteRole::Fg2);
    look.text = role(PaletteRole::Fg2);
    look.hoverText = role(PaletteRole::Fg);
    look.radius = 0;
    look.padding = QMargins(8, 4, 8, 4);
    look.font = ui::captionFont(10, ui::metrics::trackingWider);
    return look;
}

ui::ButtonLook rangeLook(bool selected)
{
    ui::ButtonLook look;
    look.padding = QMargins(8, 2, 8, 2);
    look.radius = ui::metrics::radiusSmall;
    look.font = ui::captionFont(10, ui::metrics::trackingWider);
    if (selected) {
        look.background = role(PaletteRole::Surface2);
        look.text = role(PaletteRole::Fg);
    } else {
        look.text = role(PaletteRole::Fg3);
        look.hoverText = role(PaletteRole::Fg);
    }
    return look;
}

// A panel body inset on every side.
QWidget *inset(QWidget *content, int margin)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    layout->addWidget(content);
    return body;
}

} // namespace

QuoteView::QuoteView(const ViewContext &context, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_context(context), m_symbol(symbol)
{
    setObjectName(QStringLiteral("quoteView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(buildHeader());
    layout->addWidget(buildRanges());
    layout->addWidget(buildPrice());
    layout->addWidget(buildFundamentals());
    auto *analystRow = new QHBoxLayout;
    analystRow->setSpacing(8);
    analystRow->addWidget(buildAnalyst(), 1);
    analystRow->addWidget(buildProfile(), 1);
    layout->addLayout(analystRow);
    layout->addWidget(buildNews());
    layout->addStretch(1);

    showFigures();
    showNews();
    setInWatchlist(false);
    updateLayout();

    const auto &user = m_context.session.user();
    m_seenUser = user ? std::optional(user->raw) : std::nullopt;
    connect(&m_context.session, &state::AccountSession::changed, this, [this] {
        const auto &current = m_context.session.user();
        std::optional<service::Json> seen = current ? std::optional(current->raw) : std::nullopt;
        if (seen == m_seenUser)
            return;
        m_seenUser = std::move(seen);
        checkWatchlist();
    });

    load();
    checkWatchlist();
    loadChart();
}

QuoteView::~QuoteView() = default;

QWidget *QuoteView::buildHeader()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("quoteHeader"));

    // The strip: exchange · market state · currency [· sector].
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto dot = [] { return text(QStringLiteral("·"), ui::labelFont(), PaletteRole::BorderStrong); };
    m_exchange = text({}, stripNumFont(), PaletteRole::Fg2);
    m_exchange->setObjectName(QStringLiteral("exchange"));
    m_marketState = text({}, ui::labelFont(), PaletteRole::Fg3);
    m_marketState->setObjectName(QStringLiteral("marketState"));
    m_currency = text({}, stripNumFont(), PaletteRole::Fg3);
    m_currency->setObjectName(QStringLiteral("currency"));
    QFont sectorFont = ui::bodyFont(10, ui::Weight::Medium);
    m_sectorDot = dot();
    m_sector = text({}, sectorFont, PaletteRole::Fg2);
    m_sector->setObjectName(QStringLiteral("sector"));
    for (QWidget *item : std::initializer_list<QWidget *>{m_exchange, dot(), m_marketState, dot(), m_currency,
                                                          m_sectorDot, m_sector})
        row->addWidget(item);
    row->addStretch(1);
    auto *header = new ui::PanelHeader(strip);
    m_watchButton = new ui::Button(kAddText, watchlistLook());
    m_watchButton->setObjectName(QStringLiteral("watchlistButton"));
    connect(m_watchButton, &QAbstractButton::clicked, this, &QuoteView::toggleWatchlist);
    header->addAction(m_watchButton);
    panel->addWidget(header);

    // Identity and price on the left, the twelve statistics on the right (or below).
    m_identity = new QWidget;
    m_identity->setObjectName(QStringLiteral("identity"));
    auto *identity = new QVBoxLayout(m_identity);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(0);
    m_symbolText = text(m_symbol, withTracking(ui::numFont(22, ui::Weight::Semibold), 22, ui::metrics::trackingWider),
                        PaletteRole::Fg);
    m_symbolText->setObjectName(QStringLiteral("symbol"));
    identity->addWidget(m_symbolText);
    m_name = text({}, ui::bodyFont(12), PaletteRole::Fg2);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setMaximumWidth(420);
    identity->addWidget(m_name);
    identity->addSpacing(8);
    auto *priceRow = new BaselineRow;
    m_price = new ui::NumberText;
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setFont(ui::numFont(34, ui::Weight::Semibold));
    priceRow->addWidget(m_price);
    m_change = new ui::ChangeText;
    m_change->setObjectName(QStringLiteral("change"));
    m_change->setFont(ui::numFont(15));
    priceRow->addWidget(m_change);
    identity->addWidget(priceRow);

    m_headerStats = new QWidget;
    m_headerStats->setObjectName(QStringLiteral("headerStats"));
    auto *grid = new QGridLayout(m_headerStats);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    for (std::size_t i = 0; i < kHeaderStats.size(); ++i) {
        auto *cell = new QWidget;
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto *label = new ui::ElidedLabel(kHeaderStats[i]);
        ui::setLabelStyle(label);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        stack->addWidget(label);
        auto *value = new ui::ElidedLabel;
        value->setFont(ui::numFont(12));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        stack->addWidget(addValue(u"header:" + kHeaderStats[i], value));
        grid->addWidget(cell, int(i) / 6, int(i) % 6);
    }
    for (int column = 0; column < 6; ++column)
        grid->setColumnStretch(column, 1);

    auto *body = new QWidget;
    m_headerBody = new QGridLayout(body);
    m_headerBody->setContentsMargins(12, 12, 12, 12);
    m_headerBody->setSpacing(16);
    panel->addWidget(body);
    return panel;
}

QWidget *QuoteView::buildRanges()
{
    const ui::RangeBar::Formatter inCurrency = [this](std::optional<double> value) {
        return ui::formatMoney(value, m_quote && m_quote->currency ? *m_quote->currency : kUsd);
    };
    const auto rangePanel = [&](const QString &title, ui::RangeBar *bar) {
        auto *panel = new ui::Panel;
        panel->addWidget(new ui::PanelHeader(title));
        bar->setAccessibleName(title);
        panel->addWidget(inset(bar, 12));
        return panel;
    };
    m_dayRange = new ui::RangeBar({}, {}, {}, inCurrency);
    m_dayRange->setObjectName(QStringLiteral("dayRange"));
    m_yearRange = new ui::RangeBar({}, {}, {}, inCurrency, QStringLiteral("52w L"), QStringLiteral("52w H"));
    m_yearRange->setObjectName(QStringLiteral("yearRange"));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(rangePanel(QStringLiteral("Day range"), m_dayRange), 1);
    layout->addWidget(rangePanel(QStringLiteral("52-week range"), m_yearRange), 1);
    return row;
}

QWidget *QuoteView::buildPrice()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("pricePanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Price"));
    auto *selector = new QWidget;
    selector->setObjectName(QStringLiteral("rangeSelector"));
    auto *buttons = new QHBoxLayout(selector);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    m_rangeButtons = new QButtonGroup(this);
    m_rangeButtons->setExclusive(true);
    for (std::size_t i = 0; i < kRangeChoices.size(); ++i) {
        const ChartRange range = kRangeChoices[i].range;
        auto *button = new ui::Button(service::chartRangeToken(range), rangeLook(range == m_range));
        button->setObjectName(u"range:" + service::chartRangeToken(range));
        button->setAccessibleName(QString::fromLatin1(kRangeChoices[i].spoken));
        button->setCheckable(true);
        button->setChecked(range == m_range);
        m_rangeButtons->addButton(button, int(i));
        buttons->addWidget(button);
    }
    connect(m_rangeButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setRange(kRangeChoices[std::size_t(id)].range); });
    buttons->addSpacing(16 - 4);
    m_priceSymbol = headerNote(m_symbol);
    m_priceSymbol->setObjectName(QStringLiteral("priceSymbol"));
    buttons->addWidget(m_priceSymbol);
    header->addAction(selector);
    panel->addWidget(header);

    m_chart = new ui::PriceChart;
    m_chart->setFixedHeight(kChartHeight);
    panel->addWidget(inset(m_chart, 8));
    return panel;
}

QWidget *QuoteView::buildFundamentals()
{
    struct Block
    {
        QString title;
        QString key;
        QStringList labels;
    };
    const std::array<Block, 4> blocks = {
        Block{QStringLiteral("Trading"), QStringLiteral("trading"),
              {QStringLiteral("Open"), QStringLiteral("Prev close"), QStringLiteral("Day low"),
               QStringLiteral("Day high"), QStringLiteral("52w low"), QStringLiteral("52w high"),
               QStringLiteral("50d MA"), QStringLiteral("200d MA"), QStringLiteral("Volume"),
               QStringLiteral("Avg vol (3m)"), QStringLiteral("Avg vol (10d)"), QStringLiteral("Beta")}},
        Block{QStringLiteral("Valuation"), QStringLiteral("valuation"),
              {QStringLiteral("Market cap"), QStringLiteral("Enterprise val"), QStringLiteral("P/E (TTM)"),
               QStringLiteral("P/E (FWD)"), QStringLiteral("PEG"), QStringLiteral("P/B"), QStringLiteral("P/S"),
               QStringLiteral("EV/Revenue"), QStringLiteral("EV/EBITDA"), QStringLiteral("EPS (TTM)"),
               QStringLiteral("EPS (FWD)"), QStringLiteral("Shares out")}},
        Block{QStringLiteral("Profitability"), QStringLiteral("profitability"),
              {QStringLiteral("Revenue (TTM)"), QStringLiteral("EBITDA"), QStringLiteral("Gross margin"),
               QStringLiteral("Op. margin"), QStringLiteral("Profit margin"), QStringLiteral("ROA"),
               QStringLiteral("ROE"), QStringLiteral("Rev growth"), QStringLiteral("Earn growth")}},
        Block{QStringLiteral("Dividends & ownership"), QStringLiteral("dividends"),
              {QStringLiteral("Div yield"), QStringLiteral("Div rate"), QStringLiteral("Payout ratio"),
               QStringLiteral("5yr avg yield"), QStringLiteral("Ex-div date"), QStringLiteral("Float"),
               QStringLiteral("Insiders"), QStringLiteral("Institutions"), QStringLiteral("Short % float"),
               QStringLiteral("Short ratio")}},
    };
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("fundamentals"));
    m_fundamentalsGrid = new QGridLayout(row);
    m_fundamentalsGrid->setContentsMargins(0, 0, 0, 0);
    m_fundamentalsGrid->setSpacing(8);
    for (const Block &block : blocks) {
        auto *panel = new ui::Panel;
        panel->setObjectName(block.key + u"Panel");
        panel->addWidget(new ui::PanelHeader(block.title));
        auto *list = new ui::StatList(1);
        for (const QString &label : block.labels)
            addValue(block.key + u':' + label, list->addItem(label, ui::MissingValue));
        panel->addWidget(inset(list, 12));
        panel->contentLayout()->addStretch(1);
        m_fundamentals.append(panel);
    }
    return row;
}

QWidget *QuoteView::buildAnalyst()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("analystPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Analyst ratings"));
    m_analystCount = headerNote({});
    m_analystCount->setObjectName(QStringLiteral("analystCount"));
    header->addAction(m_analystCount);
    panel->addWidget(header);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    m_coverage = new QWidget;
    auto *coverage = new QVBoxLayout(m_coverage);
    coverage->setContentsMargins(0, 0, 0, 0);
    coverage->setSpacing(0);
    auto *list = new ui::StatList(2);
    addValue(QStringLiteral("analyst:Consensus"), list->addItem(QStringLiteral("Consensus"), QString(), false));
    for (const QString &label : {QStringLiteral("Mean"), QStringLiteral("Target"), QStringLiteral("Range"),
                                 QStringLiteral("Upside")})
        addValue(u"analyst:" + label, list->addItem(label, QString()));
    m_values.value(QStringLiteral("analyst:Range"))->setFont(ui::numFont(12));
    coverage->addWidget(list);
    m_breakdown = new RecommendationBar;
    coverage->addWidget(m_breakdown);
    layout->addWidget(m_coverage);
    m_noCoverage = plainLabel(QStringLiteral("No analyst coverage."), ui::bodyFont(12), PaletteRole::Fg3);
    m_noCoverage->setObjectName(QStringLiteral("noCoverage"));
    layout->addWidget(m_noCoverage);
    panel->addWidget(body);
    panel->contentLayout()->addStretch(1);
    return panel;
}

QWidget *QuoteView::buildProfile()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("profilePanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Profile"));
    m_site = new ui::TextLink(QStringLiteral("Site ↗"), role(PaletteRole::Fg2), role(PaletteRole::Accent), false);
    m_site->setObjectName(QStringLiteral("siteLink"));
    m_site->setFont(ui::captionFont(10, ui::metrics::trackingWider));
    connect(m_site, &QAbstractButton::clicked, this, &QuoteView::openWebsite);
    header->addAction(m_site);
    panel->addWidget(header);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    auto *list = new ui::StatList(2);
    for (const QString &label : {QStringLiteral("Sector"), QStringLiteral("Industry")})
        addValue(u"profile:" + label, list->addItem(label, QString(), false));
    for (const QString &label : {QStringLiteral("Employees"), QStringLiteral("Beta"), QStringLiteral("Exchange"),
                                 QStringLiteral("Currency")})
        addValue(u"profile:" + label, list->addItem(label, QString()));
    layout->addWidget(list);

    // 12 px, a line, 12 px, then at most six lines of the business summary.
    auto *about = new QWidget;
    m_aboutRule = about;
    auto *aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(0, 12, 0, 0);
    aboutLayout->setSpacing(12);
    aboutLayout->addWidget(new RuleLine);
    m_about = new ClampedText(6, 12 * 1.625);
    m_about->setObjectName(QStringLiteral("businessSummary"));
    m_about->setAccessibleName(QStringLiteral("Business summary"));
    ui::setTextStyle(m_about, ui::bodyFont(12), role(PaletteRole::Fg2));
    aboutLayout->addWidget(m_about);
    layout->addWidget(about);
    panel->addWidget(body);
    panel->contentLayout()->addStretch(1);
    return panel;
}

QWidget *QuoteView::buildNews()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("symbolNewsPanel"));
    auto *header = new ui::PanelHeader(m_symbol + u" news");
    m_newsTitle = header->label();
    panel->addWidget(header);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("symbolHeadlines"));
    m_headlines = new QVBoxLayout(list);
    m_headlines->setContentsMargins(0, 0, 0, 0);
    m_headlines->setSpacing(0);
    panel->addWidget(list);
    panel->addWidget(new ui::PanelFooter(QStringLiteral("Source · Yahoo Finance")));
    return panel;
}

ui::ElidedLabel *QuoteView::addValue(const QString &key, ui::ElidedLabel *value)
{
    value->setObjectName(key);
    m_values.insert(key, value);
    return value;
}

void QuoteView::setValue(const QString &key, const QString &content, std::optional<std::optional<double>> delta)
{
    ui::ElidedLabel *value = m_values.value(key);
    Q_ASSERT(value);
    value->setText(content);
    QPalette palette = value->palette();
    palette.setColor(QPalette::WindowText,
                     delta && *delta ? role(ui::deltaRole(**delta)) : role(PaletteRole::Fg));
    value->setPalette(palette);
    // One phrase for a screen reader: "Open, $226.10".
    value->setAccessibleName(key.section(u':', 1) + u", " + spoken(content));
}

void QuoteView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    ++m_symbolGeneration;
    load();
    checkWatchlist();
    loadChart();
}

void QuoteView::setRange(ChartRange range)
{
    if (range == m_range)
        return;
    m_range = range;
    for (std::size_t i = 0; i < kRangeChoices.size(); ++i) {
        auto *button = static_cast<ui::Button *>(m_rangeButtons->button(int(i)));
        const bool selected = kRangeChoices[i].range == range;
        button->setChecked(selected);
        button->setLook(rangeLook(selected));
    }
    loadChart();
}

void QuoteView::refresh()
{
    load();
    checkWatchlist();
    loadChart();
}

void QuoteView::load()
{
    const quint64 generation = ++m_loadGeneration;
    const QString symbol = m_symbol;
    auto pending = std::make_shared<PendingLoad>();
    const auto answered = [this, generation, pending] {
        if (++pending->answered < 3 || generation != m_loadGeneration)
            return;
        apply(std::move(pending->quote), std::move(pending->summary), std::move(pending->news));
    };
    m_context.service.fetchQuote(symbol, this, [pending, answered](std::optional<service::Quote> quote) {
        pending->quote = std::move(quote);
        answered();
    });
    m_context.service.fetchSummary(symbol, this, [pending, answered](std::optional<service::QuoteSummary> summary) {
        pending->summary = std::move(summary);
        answered();
    });
    m_context.service.fetchNews(symbol, kNewsLimit, this, [pending, answered](QList<service::NewsItem> news) {
        pending->news = std::move(news);
        answered();
    });
}

void QuoteView::loadChart()
{
    const quint64 generation = ++m_chartGeneration;
    const QString caption = m_symbol + u", " + service::chartRangeToken(m_range);
    const QString symbol = m_symbol;
    m_context.service.fetchChart(m_symbol, m_range, this,
                                 [this, generation, caption, symbol](const QList<service::ChartPoint> &points) {
                                     if (generation != m_chartGeneration)
                                         return;
                                     std::vector<ui::SeriesPoint> series;
                                     series.reserve(std::size_t(points.size()));
                                     for (const service::ChartPoint &point : points)
                                         series.push_back({point.t, point.c});
                                     m_chart->setCaption(caption);
                                     m_chart->setData(series);
                                     m_priceSymbol->setText(symbol);
                                 });
}

void QuoteView::checkWatchlist()
{
    const quint64 generation = ++m_watchGeneration;
    state::watchlistContains(m_context.service, m_context.store, m_symbol, m_context.session.isSignedIn(), this,
                             [this, generation](bool contained) {
                                 if (generation == m_watchGeneration)
                                     setInWatchlist(contained);
                             });
}

void QuoteView::toggleWatchlist()
{
    // A check still out was asked before this change and no longer tells the truth.
    ++m_watchGeneration;
    const quint64 symbolGeneration = m_symbolGeneration;
    const bool adding = !m_inWatchlist;
    auto done = [this, symbolGeneration, adding](std::optional<state::WatchlistFailure> failure) {
        if (!failure && symbolGeneration == m_symbolGeneration)
            setInWatchlist(adding);
    };
    if (adding)
        state::watchlistAdd(m_context.service, m_context.store, m_symbol, m_context.session.isSignedIn(), this,
                            std::move(done));
    else
        state::watchlistRemove(m_context.service, m_context.store, m_symbol, m_context.session.isSignedIn(), this,
                               std::move(done));
}

void QuoteView::setInWatchlist(bool inWatchlist)
{
    m_inWatchlist = inWatchlist;
    m_watchButton->setText(inWatchlist ? kRemoveText : kAddText);
    m_watchButton->setAccessibleName(inWatchlist ? QString(u"Remove " + m_symbol + u" from the watchlist")
                                                 : QString(u"Add " + m_symbol + u" to the watchlist"));
    m_watchButton->updateGeometry();
}

void QuoteView::openWebsite()
{
    const QString website = m_summary && m_summary->assetProfile.website ? *m_summary->assetProfile.website : QString();
    if (website.isEmpty())
        return;
    // Only a plain primary click (or the keyboard) opens the browser: with Command or Option held
    // the click is not ours to handle.
    if (!host::opensExternally(Qt::LeftButton, QGuiApplication::keyboardModifiers(), true))
        return;
    QUrl url(website);
    // An address given without a scheme, such as www.example.com, is a web address.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(website);
    m_context.opener.openUrl(url, this);
}

void QuoteView::apply(std::optional<service::Quote> quote, std::optional<service::QuoteSummary> summary,
                      QList<service::NewsItem> news)
{
    m_quote = std::move(quote);
    m_summary = std::move(summary);
    m_news = std::move(news);
    m_symbolText->setText(m_symbol);
    m_newsTitle->setText(m_symbol + u" news");
    showFigures();
    showNews();
}

void QuoteView::showFigures()
{
    const service::Quote *quote = m_quote ? &*m_quote : nullptr;
    const service::QuoteSummary none;
    const service::QuoteSummary &summary = m_summary ? *m_summary : none;
    const service::FinancialData &financial = summary.financialData;
    const service::AssetProfile &profile = summary.assetProfile;
    const service::SummaryDetail &detail = summary.summaryDetail;
    const service::DefaultKeyStatistics &statistics = summary.defaultKeyStatistics;
    const auto of = [quote](service::Field<double> service::Quote::*member) -> std::optional<double> {
        return quote ? (quote->*member).toOptional() : std::nullopt;
    };
    const auto textOf = [quote](std::optional<QString> service::Quote::*member) -> std::optional<QString> {
        return quote ? quote->*member : std::nullopt;
    };
    const QString currency = textOf(&service::Quote::currency).value_or(kUsd);
    const auto local = [&currency](std::optional<double> value) { return ui::formatMoney(value, currency); };

    const std::optional<double> price = of(&service::Quote::regularMarketPrice);
    const std::optional<double> open = of(&service::Quote::regularMarketOpen);
    const std::optional<double> previousClose = of(&service::Quote::regularMarketPreviousClose);
    const std::optional<double> dayLow = of(&service::Quote::regularMarketDayLow);
    const std::optional<double> dayHigh = of(&service::Quote::regularMarketDayHigh);
    const std::optional<double> yearLow = of(&service::Quote::fiftyTwoWeekLow);
    const std::optional<double> yearHigh = of(&service::Quote::fiftyTwoWeekHigh);
    const std::optional<double> volume = of(&service::Quote::regularMarketVolume);
    const std::optional<double> averageVolume = either(detail.averageVolume, of(&service::Quote::averageDailyVolume3Month));
    const std::optional<double> marketCap = either(of(&service::Quote::marketCap), detail.marketCap);
    const std::optional<double> beta = either(statistics.beta, detail.beta);
    const std::optional<double> profitMargin = either(financial.profitMargins, statistics.profitMargins);
    const QString sector = profile.sector.value_or(QString());
    const QString industry = profile.industry.value_or(QString());
    const QString website = profile.website.value_or(QString());
    const QString about = profile.longBusinessSummary.value_or(QString());

    // Header strip and identity.
    m_exchange->setText(textOf(&service::Quote::exchange).value_or(ui::MissingValue));
    m_marketState->setText(textOf(&service::Quote::marketState).value_or(ui::MissingValue));
    m_currency->setText(currency);
    m_sectorDot->setVisible(!sector.isEmpty());
    m_sector->setVisible(!sector.isEmpty());
    m_sector->setText(sector);
    m_name->setText(textOf(&service::Quote::shortName).value_or(textOf(&service::Quote::longName).value_or(QString())));
    m_price->setText(local(price));
    m_price->setAccessibleName(u"Price, " + spoken(local(price)));
    const std::optional<double> change = of(&service::Quote::regularMarketChange);
    const std::optional<double> changePercent = of(&service::Quote::regularMarketChangePercent);
    m_change->setChange(change, changePercent);
    m_change->setAccessibleName(u"Change, " + spokenChange(change, changePercent));
    m_chart->setValueFormatter([currency](double value) { return ui::formatMoney(value, currency); });

    const std::array<std::optional<double>, 12> headerValues = {
        open,   previousClose, dayLow,    dayHigh,   yearLow,
        yearHigh, volume,      averageVolume, detail.averageVolume10days, marketCap,
        detail.fiftyDayAverage, detail.twoHundredDayAverage};
    for (std::size_t i = 0; i < kHeaderStats.size(); ++i) {
        const bool compact = i >= 6 && i <= 9;
        setValue(u"header:" + kHeaderStats[i], compact ? ui::formatCompact(headerValues[i]) : money(headerValues[i]));
    }

    // Ranges, in the quote's currency.
    m_dayRange->setValues(dayLow, dayHigh, price);
    m_yearRange->setValues(yearLow, yearHigh, price);
    for (ui::RangeBar *bar : {m_dayRange, m_yearRange}) {
        const QString at = bar->position() ? u", current " + local(price) + u", at " + ui::formatFixed(*bar->position(), 1)
                                                 + u" percent of the range"
                                           : QString();
        const std::optional<double> low = bar == m_dayRange ? dayLow : yearLow;
        const std::optional<double> high = bar == m_dayRange ? dayHigh : yearHigh;
        bar->setAccessibleDescription(u"low " + spoken(local(low)) + u", high " + spoken(local(high)) + at);
    }

    // Fundamentals.
    const auto percent = [](std::optional<double> fraction, int decimals) { return fractionAsPercent(fraction, decimals); };
    const auto coloured = [](std::optional<double> value) { return std::optional<std::optional<double>>(value); };
    setValue(QStringLiteral("trading:Open"), money(open));
    setValue(QStringLiteral("trading:Prev close"), money(previousClose));
    setValue(QStringLiteral("trading:Day low"), money(dayLow));
    setValue(QStringLiteral("trading:Day high"), money(dayHigh));
    setValue(QStringLiteral("trading:52w low"), money(yearLow));
    setValue(QStringLiteral("trading:52w high"), money(yearHigh));
    setValue(QStringLiteral("trading:50d MA"), money(detail.fiftyDayAverage));
    setValue(QStringLiteral("trading:200d MA"), money(detail.twoHundredDayAverage));
    setValue(QStringLiteral("trading:Volume"), ui::formatCompact(volume));
    setValue(QStringLiteral("trading:Avg vol (3m)"), ui::formatCompact(averageVolume));
    setValue(QStringLiteral("trading:Avg vol (10d)"), ui::formatCompact(detail.averageVolume10days));
    setValue(QStringLiteral("trading:Beta"), number(beta));

    setValue(QStringLiteral("valuation:Market cap"), ui::formatCompact(marketCap));
    setValue(QStringLiteral("valuation:Enterprise val"), ui::formatCompact(statistics.enterpriseValue));
    setValue(QStringLiteral("valuation:P/E (TTM)"), number(either(of(&service::Quote::trailingPE), detail.trailingPE)));
    setValue(QStringLiteral("valuation:P/E (FWD)"), number(either(of(&service::Quote::forwardPE), detail.forwardPE)));
    setValue(QStringLiteral("valuation:PEG"), number(statistics.pegRatio));
    setValue(QStringLiteral("valuation:P/B"), number(statistics.priceToBook));
    setValue(QStringLiteral("valuation:P/S"), number(detail.priceToSalesTrailing12Months));
    setValue(QStringLiteral("valuation:EV/Revenue"), number(statistics.enterpriseToRevenue));
    setValue(QStringLiteral("valuation:EV/EBITDA"), number(statistics.enterpriseToEbitda));
    setValue(QStringLiteral("valuation:EPS (TTM)"), number(statistics.trailingEps));
    setValue(QStringLiteral("valuation:EPS (FWD)"), number(statistics.forwardEps));
    setValue(QStringLiteral("valuation:Shares out"), ui::formatCompact(statistics.sharesOutstanding));

    setValue(QStringLiteral("profitability:Revenue (TTM)"), ui::formatCompact(financial.totalRevenue));
    setValue(QStringLiteral("profitability:EBITDA"), ui::formatCompact(financial.ebitda));
    const std::array<std::pair<QString, std::optional<double>>, 7> margins = {
        std::pair{QStringLiteral("Gross margin"), financial.grossMargins},
        {QStringLiteral("Op. margin"), financial.operatingMargins},
        {QStringLiteral("Profit margin"), profitMargin},
        {QStringLiteral("ROA"), financial.returnOnAssets},
        {QStringLiteral("ROE"), financial.returnOnEquity},
        {QStringLiteral("Rev growth"), financial.revenueGrowth},
        {QStringLiteral("Earn growth"), financial.earningsGrowth}};
    for (const auto &[label, value] : margins)
        setValue(u"profitability:" + label, percent(value, 1), coloured(value));

    setValue(QStringLiteral("dividends:Div yield"),
             percent(either(of(&service::Quote::dividendYield), detail.dividendYield), 2));
    setValue(QStringLiteral("dividends:Div rate"), money(detail.dividendRate));
    setValue(QStringLiteral("dividends:Payout ratio"), percent(detail.payoutRatio, 1));
    setValue(QStringLiteral("dividends:5yr avg yield"),
             detail.fiveYearAvgDividendYield && std::isfinite(*detail.fiveYearAvgDividendYield)
                 ? ui::formatFixed(*detail.fiveYearAvgDividendYield, 2) + u'%'
                 : ui::MissingValue);
    setValue(QStringLiteral("dividends:Ex-div date"), formatSummaryDate(detail.exDividendDate));
    setValue(QStringLiteral("dividends:Float"), ui::formatCompact(statistics.floatShares));
    setValue(QStringLiteral("dividends:Insiders"), percent(statistics.heldPercentInsiders, 1));
    setValue(QStringLiteral("dividends:Institutions"), percent(statistics.heldPercentInstitutions, 1));
    setValue(QStringLiteral("dividends:Short % float"), percent(statistics.shortPercentOfFloat, 2));
    setValue(QStringLiteral("dividends:Short ratio"), number(statistics.shortRatio));

    // Analyst ratings: nothing of them without coverage, whatever else the summary holds.
    const std::optional<double> analysts = financial.numberOfAnalystOpinions;
    const bool covered = analysts && *analysts != 0;
    m_analystCount->setVisible(covered);
    m_analystCount->setText(covered ? u"n=" + ui::formatShortest(*analysts) : QString());
    m_analystCount->setAccessibleName(covered ? ui::formatShortest(*analysts) + u" analysts" : QString());
    m_coverage->setVisible(covered);
    m_noCoverage->setVisible(!covered);
    const std::optional<double> upside = upsidePercent(price, financial.targetMeanPrice);
    setValue(QStringLiteral("analyst:Consensus"), ratingName(financial.recommendationMean));
    setValue(QStringLiteral("analyst:Mean"), number(financial.recommendationMean));
    setValue(QStringLiteral("analyst:Target"), money(financial.targetMeanPrice));
    setValue(QStringLiteral("analyst:Range"),
             money(financial.targetLowPrice) + u" \u2013 " + money(financial.targetHighPrice));
    setValue(QStringLiteral("analyst:Upside"), ui::formatSignedPercent(upside, 1), coloured(upside));
    m_breakdown->setVisible(covered && summary.recommendationTrend.trend.has_value());
    m_breakdown->setTally(summary.recommendationTrend.trend.value_or(service::RecommendationTally{}));

    // Profile.
    m_site->setVisible(!website.isEmpty());
    m_site->setAccessibleName(QStringLiteral("Company website"));
    m_site->setAccessibleDescription(website);
    setValue(QStringLiteral("profile:Sector"), sector.isEmpty() ? ui::MissingValue : sector);
    setValue(QStringLiteral("profile:Industry"), industry.isEmpty() ? ui::MissingValue : industry);
    setValue(QStringLiteral("profile:Employees"), ui::formatCompact(profile.fullTimeEmployees));
    setValue(QStringLiteral("profile:Beta"), number(beta));
    setValue(QStringLiteral("profile:Exchange"), textOf(&service::Quote::exchange).value_or(ui::MissingValue));
    setValue(QStringLiteral("profile:Currency"), textOf(&service::Quote::currency).value_or(ui::MissingValue));
    m_aboutRule->setVisible(!about.isEmpty());
    m_about->setText(about);
}

void QuoteView::showNews()
{
    while (QLayoutItem *item = m_headlines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_news.isEmpty()) {
        auto *empty = plainLabel(QStringLiteral("No news for this ticker."), ui::bodyFont(12), PaletteRole::Fg3);
        empty->setObjectName(QStringLiteral("noNews"));
        empty->setContentsMargins(12, 16, 12, 16);
        m_headlines->addWidget(empty);
        return;
    }
    for (qsizetype i = 0; i < m_news.size(); ++i) {
        if (i > 0)
            m_headlines->addWidget(new RuleLine);
        auto *row = new HeadlineRow(m_news[i], m_context.clock);
        connect(row, &HeadlineRow::articleOpened, this, &QuoteView::articleOpened);
        m_headlines->addWidget(row);
    }
}

void QuoteView::updateLayout()
{
    const int windowWidth = window()->width();
    const int headerColumns = windowWidth >= kWideWidth ? 2 : 1;
    const int fundamentalsColumns = windowWidth >= kExtraWideWidth ? 4 : 2;
    if (headerColumns != m_headerColumns) {
        m_headerColumns = headerColumns;
        m_headerBody->removeWidget(m_identity);
        m_headerBody->removeWidget(m_headerStats);
        if (headerColumns == 2) {
            // The identity as wide as its content, the statistics the rest; both on the bottom edge.
            m_headerBody->addWidget(m_identity, 0, 0, Qt::AlignBottom);
            m_headerBody->addWidget(m_headerStats, 0, 1, Qt::AlignBottom);
            m_headerBody->setColumnStretch(0, 0);
            m_headerBody->setColumnStretch(1, 1);
        } else {
            m_headerBody->addWidget(m_identity, 0, 0);
            m_headerBody->addWidget(m_headerStats, 1, 0);
            m_headerBody->setColumnStretch(0, 1);
            m_headerBody->setColumnStretch(1, 0);
        }
    }
    if (fundamentalsColumns != m_fundamentalsColumns) {
        m_fundamentalsColumns = fundamentalsColumns;
        for (QWidget *panel : std::as_const(m_fundamentals))
            m_fundamentalsGrid->removeWidget(panel);
        for (int column = 0; column < 4; ++column)
            m_fundamentalsGrid->setColumnStretch(column, column < fundamentalsColumns ? 1 : 0);
        for (qsizetype i = 0; i < m_fundamentals.size(); ++i) {
            QWidget *panel = m_fundamentals[i];
            // Columns share the width by their stretch alone.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_fundamentalsGrid->addWidget(panel, int(i) / fundamentalsColumns, int(i) % fundamentalsColumns);
        }
    }
}

void QuoteView::resizeEvent(QResizeEvent *event)
{
    updateLayout();
    QWidget::resizeEvent(event);
}

void QuoteView::showEvent(QShowEvent *event)
{
    updateLayout();
    QWidget::showEvent(event);
}

} // namespace veltroa::views
