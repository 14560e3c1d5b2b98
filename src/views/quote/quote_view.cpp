// SPDX-License-Identifier: Apache-2.0
#include "views/quote/quote_view.h"

#include "host/clock.h"
#include "host/url_opener.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/local_lists.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "ui/change_text.h"
#include "ui/chart/price_chart.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/range_bar.h"
#include "ui/spoken.h"
#include "ui/stat_list.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/answer_join.h"
#include "views/common/headline_row.h"
#include "views/common/instrument_check.h"
#include "views/common/poller.h"
#include "views/common/price_feed.h"
#include "views/common/search_result_name.h"
#include "views/quote/chart_toolbar.h"
#include "views/quote/exchange_zones.h"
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

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace veltroa::views {

using service::ChartRange;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Used for the remembered news as well as for the request, so that both mean the same list.
constexpr int kNewsLimit = 10;
// As often as the watchlist beside it.
constexpr std::chrono::milliseconds kPriceInterval{15'000};
constexpr std::chrono::milliseconds kIntradayChartInterval{60'000};
constexpr int kChartHeight = 360;
// These two widths are compared with the width of the whole window in updateLayout(), not with
// that of this view.
constexpr int kWideWidth = ui::metrics::breakpointLg;
constexpr int kExtraWideWidth = ui::metrics::breakpointXl;
const QString kAddText = QStringLiteral("+ Watchlist");
const QString kRemoveText = QStringLiteral("\u2212 Watchlist");

// One button of the chart's range selector: the range it asks for, and the words a screen reader
// gets for it.
struct RangeChoice
{
    ChartRange range;
    const char *spoken;
};
// The position in this table is also the button's id in the group: buildPrice() assigns it, and
// the click handler and setRange() use it to get back to the range. The order is the order on
// screen.
constexpr std::array<RangeChoice, 7> kRangeChoices = {RangeChoice{ChartRange::OneDay, "1 day"},
                                                      RangeChoice{ChartRange::FiveDays, "5 days"},
                                                      RangeChoice{ChartRange::OneMonth, "1 month"},
                                                      RangeChoice{ChartRange::SixMonths, "6 months"},
                                                      RangeChoice{ChartRange::OneYear, "1 year"},
                                                      RangeChoice{ChartRange::FiveYears, "5 years"},
                                                      RangeChoice{ChartRange::Max, "all available history"}};

// The data of one load, applied once all three answers are in.
struct PendingLoad
{
    // The outcome separates a symbol the service does not know from a request that got no answer.
    // Only the former brings up the panel for unknown instruments.
    InstrumentCheck instrument;
    std::optional<service::QuoteSummary> summary;
    QList<service::NewsItem> news;
};

QColor role(PaletteRole r)
{
    return ThemePalette::color(r);
}

// Qt takes absolute spacing in pixels, so the em value is multiplied out: 0.1 em at 22 pixels is
// 2.2. The size is not read from the font, so the caller must pass the one the font was made with.
QFont withTracking(QFont font, int pixelSize, double em)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, em * pixelSize);
    return font;
}

// The label style's size and weight in the numeric face, as the codes in the header strip use.
QFont stripNumFont()
{
    QFont font = ui::numFont(10, ui::Weight::Medium);
    // This changes how the letters are drawn, not the text itself: a currency of "GBp" is drawn in
    // capitals, while its accessible name keeps the spelling that tells pence from pounds.
    font.setCapitalization(QFont::AllUppercase);
    return font;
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

// The selector is one Tab stop, the selected range, as a group of radio buttons is; the arrow keys
// move the choice along it (QAbstractButton's own handling in an exclusive group).
Qt::FocusPolicy rangeFocus(bool selected)
{
    return selected ? Qt::StrongFocus : Qt::ClickFocus;
}

// The look follows from the argument, not from the button's checked state, so setRange() has to
// hand out new looks whenever the choice moves.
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
    // Adding the content to the layout makes `body` its parent, so the content is deleted with it.
    // `body` itself gets a parent when the caller adds it to a panel.
    layout->addWidget(content);
    return body;
}

} // namespace

QuoteView::QuoteView(const ViewContext &context, const QString &symbol, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_symbol(symbol)
{
    setObjectName(QStringLiteral("quoteView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(buildHeader());
    layout->addWidget(buildUnknown());
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("quoteDetails"));
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    details->addWidget(buildRanges());
    details->addWidget(buildPrice());
    details->addWidget(buildFundamentals());
    auto *analystRow = new QHBoxLayout;
    analystRow->setSpacing(8);
    analystRow->addWidget(buildAnalyst(), 1);
    analystRow->addWidget(buildProfile(), 1);
    details->addLayout(analystRow);
    details->addWidget(buildNews());
    layout->addWidget(m_details);
    layout->addStretch(1);

    showFigures();
    showNews();
    setInWatchlist(std::nullopt);
    updateLayout();

    // Subscribed once the symbol is known to the service: what the view's own look-up brought
    // counts as the first answer.
    m_prices = subscribePrices(m_context.prices, this, kPriceInterval);
    connect(m_prices, &state::PriceSubscription::updated, this, &QuoteView::takePrice);
    connect(&m_context.prices, &state::PriceStore::stateChanged, this, [this] {
        if (!m_inWatchlist && m_context.prices.state() == state::FeedState::Live)
            checkWatchlist();
        // A failed round is when the price shown may have grown stale.
        showFigures();
    });
    m_chartPoller = new Poller(
        m_context.clock, kIntradayChartInterval,
        [this](const Poller::Round &round) {
            loadComparisons();
            m_context.service.fetchChart(m_symbol, m_range, this,
                                         round.answer([this](const QList<service::ChartPoint> &points) {
                                             // No points is also what a failed request brings: a chart shown stays.
                                             if (!points.isEmpty() || !m_chartFromBefore)
                                                 showChart(points);
                                             m_chartFromBefore = false;
                                         }));
        },
        this);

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

// Builds the header with empty texts, which showFigures() fills. The identity and the statistics
// are created but not placed, because their arrangement depends on the window's width;
// updateLayout() puts them into `m_headerBody`.
QWidget *QuoteView::buildHeader()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("quoteHeader"));

    // The strip: exchange · market state · currency [· sector].
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto dot = [] { return ui::elidedLabel(QStringLiteral("·"), ui::labelFont(), PaletteRole::BorderStrong); };
    m_exchange = ui::elidedLabel({}, stripNumFont(), PaletteRole::Fg2);
    m_exchange->setObjectName(QStringLiteral("exchange"));
    m_marketState = ui::elidedLabel({}, ui::labelFont(), PaletteRole::Fg3);
    m_marketState->setObjectName(QStringLiteral("marketState"));
    m_currency = ui::elidedLabel({}, stripNumFont(), PaletteRole::Fg3);
    m_currency->setObjectName(QStringLiteral("currency"));
    QFont sectorFont = ui::bodyFont(10, ui::Weight::Medium);
    // This dot is kept in a member, unlike the others, because it has to disappear together with
    // the sector when there is none.
    m_sectorDot = dot();
    m_sector = ui::elidedLabel({}, sectorFont, PaletteRole::Fg2);
    m_sector->setObjectName(QStringLiteral("sector"));
    for (QWidget *item :
         std::initializer_list<QWidget *>{m_exchange, dot(), m_marketState, dot(), m_currency, m_sectorDot, m_sector})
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
    m_symbolText = ui::elidedLabel(
        m_symbol, withTracking(ui::numFont(22, ui::Weight::Semibold), 22, ui::metrics::trackingWider), PaletteRole::Fg);
    m_symbolText->setObjectName(QStringLiteral("symbol"));
    identity->addWidget(m_symbolText);
    m_name = ui::elidedLabel({}, ui::bodyFont(12), PaletteRole::Fg2);
    m_name->setObjectName(QStringLiteral("name"));
    // Beside the statistics the identity column is as wide as its content, so without a limit a
    // long name would take its width from them.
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
    const FigureBlock &statistics = headerStatistics();
    for (qsizetype i = 0; i < statistics.rows.size(); ++i) {
        auto *cell = new QWidget;
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto *label = new ui::ElidedLabel(statistics.rows[i].label);
        ui::setLabelStyle(label);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        stack->addWidget(label);
        auto *value = new ui::ElidedLabel;
        value->setFont(ui::numFont(12));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Registers the label under a key such as "header:Open". showFigures() forms the same key
        // from the same table, so the two expressions must stay alike.
        stack->addWidget(addValue(statistics.key + u':' + statistics.rows[i].label, value));
        // Six cells to a row: index 7, "Avg 3m", lands in row 1, column 1, below "Prev cls" at
        // index 1.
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
    // The figures are built anew at each call from the current quote, so the bars follow a change
    // of symbol or currency without getting a new formatter. The summary can be left out because
    // price() needs just the symbol and the currency, and neither comes from it.
    const ui::RangeBar::Formatter inCurrency = [this](std::optional<double> value) {
        return QuoteFigures(m_quote, std::nullopt, m_symbol).price(value);
    };
    const auto rangePanel = [&](const QString &title, ui::RangeBar *bar) {
        auto *panel = new ui::Panel;
        panel->addWidget(new ui::PanelHeader(title));
        // The bar itself has no visible title, so it takes over the panel's as its accessible
        // name.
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
        // The name is what the button shows; the description says it in words.
        button->setAccessibleName(service::chartRangeToken(range));
        button->setAccessibleDescription(QString::fromLatin1(kRangeChoices[i].spoken));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setChecked(range == m_range);
        button->setFocusPolicy(rangeFocus(range == m_range));
        m_rangeButtons->addButton(button, int(i));
        buttons->addWidget(button);
    }
    connect(m_rangeButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setRange(kRangeChoices[std::size_t(id)].range); });
    buttons->addSpacing(16 - 4);
    m_priceSymbol = ui::headerNote(m_symbol);
    m_priceSymbol->setObjectName(QStringLiteral("priceSymbol"));
    buttons->addWidget(m_priceSymbol);
    header->addAction(selector);
    panel->addWidget(header);

    m_chartToolbar = new ChartToolbar(m_context.service, m_context.clock);
    auto *toolbar = new QWidget;
    auto *toolbarInset = new QVBoxLayout(toolbar);
    toolbarInset->setContentsMargins(8, 8, 8, 0);
    toolbarInset->addWidget(m_chartToolbar);
    panel->addWidget(toolbar);
    connect(m_chartToolbar, &ChartToolbar::averagesChanged, this, &QuoteView::setAverages);
    connect(m_chartToolbar, &ChartToolbar::comparisonAdded, this, &QuoteView::addComparison);
    connect(m_chartToolbar, &ChartToolbar::comparisonRemoved, this, &QuoteView::removeComparison);

    m_chart = new ui::PriceChart;
    m_chart->setFixedHeight(kChartHeight);
    m_chart->setSeriesName(m_symbol);
    const state::AppSettings settings = state::loadSettings(m_context.store);
    m_chartTimes = settings.chartTimesChoice();
    const std::vector<int> averages = settings.chartAverageWindows();
    m_chartToolbar->setAverages(averages);
    m_chart->setAverages(averages);
    panel->addWidget(inset(m_chart, 8));
    return panel;
}

QWidget *QuoteView::buildFundamentals()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("fundamentals"));
    m_fundamentalsGrid = new QGridLayout(row);
    m_fundamentalsGrid->setContentsMargins(0, 0, 0, 0);
    m_fundamentalsGrid->setSpacing(8);
    // The panels are made from the table and collected in `m_fundamentals` in its order, which is
    // the order updateLayout() places them in. Rows show the missing mark until showFigures()
    // writes to them.
    for (const FigureBlock &block : fundamentalBlocks()) {
        auto *panel = new ui::Panel;
        panel->setObjectName(block.key + u"Panel");
        panel->addWidget(new ui::PanelHeader(block.title));
        auto *list = new ui::StatList(1);
        for (const FigureRow &figure : block.rows)
            addValue(block.key + u':' + figure.label, list->addItem(figure.label, ui::MissingValue));
        panel->addWidget(inset(list, 12));
        // The blocks have between 9 and 12 rows. In a grid row the panels are as tall as the
        // tallest, and the stretch takes up the rest so that shorter lists stay at the top.
        panel->contentLayout()->addStretch(1);
        m_fundamentals.append(panel);
    }
    return row;
}

// The body holds two alternatives, the ratings and the line saying that there are none.
// showFigures() shows one of them, depending on the number of analysts.
QWidget *QuoteView::buildAnalyst()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("analystPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Analyst ratings"));
    m_analystCount = ui::headerNote({});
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
    for (const QString &label :
         {QStringLiteral("Mean"), QStringLiteral("Target"), QStringLiteral("Range"), QStringLiteral("Upside")})
        addValue(u"analyst:" + label, list->addItem(label, QString()));
    // The lookup works because the loop above has just registered the key; any earlier it would
    // return a null pointer. The range gets its own font size, as it holds two prices in one cell.
    m_values.value(QStringLiteral("analyst:Range"))->setFont(ui::numFont(12));
    coverage->addWidget(list);
    m_breakdown = new RecommendationBar;
    coverage->addWidget(m_breakdown);
    layout->addWidget(m_coverage);
    m_noCoverage = ui::plainLabel(QStringLiteral("No analyst coverage."), ui::bodyFont(12), PaletteRole::Fg3);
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
    // The link has no address of its own. openWebsite() reads it from the current summary at the
    // time of the click, so nothing has to be updated here when the symbol changes.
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
    for (const QString &label :
         {QStringLiteral("Employees"), QStringLiteral("Beta"), QStringLiteral("Exchange"), QStringLiteral("Currency")})
        addValue(u"profile:" + label, list->addItem(label, QString()));
    layout->addWidget(list);

    // 12 px, a line, 12 px, then at most six lines of the business summary.
    auto *about = new QWidget;
    // The member stands for the whole block, the line together with the text, so hiding it for an
    // instrument without a summary removes both and the space around them.
    m_aboutRule = about;
    auto *aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(0, 12, 0, 0);
    aboutLayout->setSpacing(12);
    aboutLayout->addWidget(new ui::RuleLine);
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
    // Kept because the title names the symbol, which apply() has to rewrite when another one is
    // shown.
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

// Builds the panel that replaces the details when the service does not know the symbol. Its
// message is set by showUnknown() and its buttons by showSuggestions().
QWidget *QuoteView::buildUnknown()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("unknownInstrument"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    m_noInstrument = ui::plainLabel({}, ui::bodyFont(14, ui::Weight::Medium), PaletteRole::Fg);
    m_noInstrument->setObjectName(QStringLiteral("noInstrument"));
    layout->addWidget(m_noInstrument);
    auto *suggestions = new QWidget;
    suggestions->setObjectName(QStringLiteral("suggestions"));
    suggestions->setAccessibleName(QStringLiteral("Matching instruments"));
    m_suggestions = new QVBoxLayout(suggestions);
    m_suggestions->setContentsMargins(0, 0, 0, 0);
    m_suggestions->setSpacing(2);
    layout->addWidget(suggestions);
    panel->addWidget(body);
    m_unknownPanel = panel;
    // Hidden from the start, since a symbol counts as unknown only after an answer has said so.
    panel->hide();
    return panel;
}

// Files a label under its key, which becomes its object name too, and returns it so that it can be
// added to a layout in the same expression. A key used twice would replace the first label in the
// map, which would then no longer be updated.
ui::ElidedLabel *QuoteView::addValue(const QString &key, ui::ElidedLabel *value)
{
    value->setObjectName(key);
    m_values.insert(key, value);
    return value;
}

// Writes one registered value with its colour and its spoken form. The part of the key after the
// first colon is the visible label, so "trading:Open" is spoken as "Open".
void QuoteView::setValue(const QString &key, const QString &content, std::optional<double> colourBy)
{
    // The key must have gone through addValue() before; otherwise the lookup yields a null
    // pointer, which the assertion catches in debug builds.
    ui::ElidedLabel *value = m_values.value(key);
    Q_ASSERT(value);
    value->setText(content);
    QPalette palette = value->palette();
    // The colour is set on each call, also without `colourBy`, so a value that was coloured for
    // the last symbol goes back to the normal text colour.
    palette.setColor(QPalette::WindowText, colourBy ? role(ui::deltaRole(colourBy)) : role(PaletteRole::Fg));
    value->setPalette(palette);
    // One phrase for a screen reader: "Open, $226.10".
    value->setAccessibleName(key.section(u':', 1) + u", " + ui::spokenFigure(content));
}

// Switches the view to another instrument. The header keeps the former symbol's name and figures
// until apply() runs for the new one, so that names and numbers change together.
void QuoteView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    // Drops the outcome of an add or remove still under way for the former symbol, which would
    // otherwise set the button for the new one.
    m_symbolLatest.next();
    // Stops following the former symbol's price. The join in load() subscribes to the new one once
    // the answers are in.
    m_prices->setSymbols({});
    // `m_shownSymbol` still names the former symbol here, so this call turns the button off.
    updateWatchButton();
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
        button->setFocusPolicy(rangeFocus(selected));
    }
    loadChart();
}

// Asks for everything again for the same symbol and range. What is on screen stays until the
// answers come, and the price subscription goes on meanwhile.
void QuoteView::refresh()
{
    load();
    checkWatchlist();
    loadChart();
}

// Works in two steps: what is remembered is applied at once, then three requests run side by side
// and are applied together when the last has come in. Where an answer is missing, the remembered
// part fills the gap.
void QuoteView::load()
{
    // Cuts off the answers to an earlier load, including its search for suggestions, as they are
    // bound to this counter.
    m_loadLatest.next();
    const QString symbol = m_symbol;
    // What is known of the symbol from before shows at once; the answers replace it, and an answer
    // that could not come leaves it (the price then shows its time).
    auto known = std::make_shared<PendingLoad>();
    const state::KnownQuote *price = m_context.prices.find(symbol);
    if (price)
        known->instrument = {InstrumentCheck::Outcome::Known, price->quote};
    if (auto summary = m_context.service.lastKnownSummary(symbol))
        known->summary = std::move(summary->value);
    if (auto news = m_context.service.lastKnownNews(symbol, kNewsLimit))
        known->news = std::move(news->value);
    // Remembered news alone is not enough to switch the view. The symbol is passed as not unknown,
    // because nothing has been answered yet.
    if (price || known->summary)
        apply(false, known->instrument.quote, known->summary, known->news);

    // The three callbacks below share this object and fill one part each. The count given to
    // joinAnswers() must equal the number of requests that call `answered`, or the join would run
    // too early or not at all.
    auto pending = std::make_shared<PendingLoad>();
    const auto answered = joinAnswers(3, m_loadLatest.bind([this, pending, known] {
        // Noted before the instrument may be replaced by the remembered one, whose outcome is
        // "known". The test further down still has to tell that this load brought no quote.
        const bool unanswered = pending->instrument.outcome == InstrumentCheck::Outcome::Unanswered;
        if (unanswered && known->instrument.quote)
            pending->instrument = known->instrument;
        if (!pending->summary)
            pending->summary = std::move(known->summary);
        // An empty list may mean a failed request as well as no news, so remembered headlines stay
        // in both cases.
        if (pending->news.isEmpty())
            pending->news = std::move(known->news);
        const bool unknown = pending->instrument.outcome == InstrumentCheck::Outcome::Unknown;
        // Only a quote that came with this answer goes into the store. Handing back the remembered
        // one would pass an old price off as new.
        if (pending->instrument.quote && !unanswered)
            m_context.prices.remember(*pending->instrument.quote);
        apply(unknown, std::move(pending->instrument.quote), std::move(pending->summary), std::move(pending->news));
        // From now on the price follows the store; a symbol the service could not answer for is
        // asked again by refresh(), not polled.
        m_prices->setSymbols(m_quote ? QStringList{m_symbol} : QStringList());
    }));
    // Asked so that its failure comes back: only an answer without the quote makes the symbol unknown.
    checkInstrument(m_context.service, symbol, this, [pending, answered](InstrumentCheck instrument) {
        // The result has to be stored before `answered` is called, since the last of the three
        // calls runs the join, which reads it.
        pending->instrument = std::move(instrument);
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

// Shows the remembered chart for this symbol and range, if there is one, and asks for a new one.
// With nothing remembered, the former chart stays up with its own caption until an answer arrives.
void QuoteView::loadChart()
{
    const auto known = m_context.service.lastKnownChart(m_symbol, m_range);
    m_chartFromBefore = known.has_value();
    if (known)
        showChart(known->value);
    // The day's chart grows while the market trades; the others are asked for once.
    m_chartPoller->restart(m_range == ChartRange::OneDay);
}

std::vector<ui::SeriesPoint> seriesOf(const QList<service::ChartPoint> &points)
{
    std::vector<ui::SeriesPoint> series;
    series.reserve(std::size_t(points.size()));
    for (const service::ChartPoint &point : points)
        series.push_back({point.t, point.c});
    return series;
}

void QuoteView::showChart(const QList<service::ChartPoint> &points)
{
    m_chart->setCaption(m_symbol + u", " + service::chartRangeToken(m_range));
    m_chart->setSeriesName(m_symbol);
    m_chartShownRange = m_range;
    showChartTimes();
    m_chart->setData(seriesOf(points));
    showReferenceLevel();
    m_priceSymbol->setText(m_symbol);
}

void QuoteView::showReferenceLevel()
{
    const bool current = m_quote && m_shownSymbol == m_symbol && m_chartShownRange == ChartRange::OneDay;
    m_chart->setReferenceLevel(current ? m_quote->regularMarketPreviousClose.toOptional() : std::nullopt,
                               QStringLiteral("Prev close"));
}

void QuoteView::showChartTimes()
{
    // Every longer range keeps its axis of real time, read in UTC.
    const bool day = m_chartShownRange == ChartRange::OneDay || m_chartShownRange == ChartRange::FiveDays;
    std::optional<QTimeZone> exchange;
    if (m_chartTimes == state::ChartTimes::Exchange && m_quote && m_shownSymbol == m_symbol && m_quote->exchange)
        exchange = exchangeTimeZone(*m_quote->exchange);
    if (m_chartTimes == state::ChartTimes::Utc)
        m_chart->setTradingTime(day, QTimeZone::utc(), QStringLiteral("UTC"));
    else if (exchange)
        m_chart->setTradingTime(day, *exchange, zoneCityName(*exchange));
    else
        m_chart->setTradingTime(day, QTimeZone::systemTimeZone(), QStringLiteral("Local time"));
}

void QuoteView::setAverages(const std::vector<int> &windows)
{
    m_chart->setAverages(windows);
    state::AppSettings settings = state::loadSettings(m_context.store);
    settings.setChartAverages(windows);
    try {
        state::saveSettings(m_context.store, settings);
    } catch (const host::StoreError &) {
        // The chart keeps the choice for this visit; the next one starts from what was stored.
    }
}

void QuoteView::addComparison(const QString &symbol)
{
    if (m_comparisons.contains(symbol) || m_comparisons.size() >= ChartToolbar::kMaxComparisons)
        return;
    m_comparisons << symbol;
    m_chartToolbar->setComparisons(m_comparisons);
    loadComparison(symbol);
}

void QuoteView::removeComparison(const QString &symbol)
{
    m_comparisons.removeAll(symbol);
    m_comparisonPoints.remove(symbol);
    m_comparisonsFromBefore.remove(symbol);
    m_chartToolbar->setComparisons(m_comparisons);
    showComparisons();
}

void QuoteView::loadComparisons()
{
    m_compareLatest.next();
    for (const QString &symbol : std::as_const(m_comparisons))
        loadComparison(symbol);
}

void QuoteView::loadComparison(const QString &symbol)
{
    if (const auto known = m_context.service.lastKnownChart(symbol, m_range)) {
        m_comparisonPoints[symbol] = known->value;
        m_comparisonsFromBefore.insert(symbol);
        showComparisons();
    }
    m_context.service.fetchChart(symbol, m_range, this,
                                 m_compareLatest.bind([this, symbol](const QList<service::ChartPoint> &points) {
                                     // As for the series: no points is also what a failed request
                                     // brings, and a line from the cache stays then.
                                     const bool fromBefore = m_comparisonsFromBefore.remove(symbol);
                                     if (!m_comparisons.contains(symbol) || (points.isEmpty() && fromBefore))
                                         return;
                                     m_comparisonPoints[symbol] = points;
                                     showComparisons();
                                 }));
}

void QuoteView::showComparisons()
{
    std::vector<ui::PriceChart::Comparison> lines;
    for (const QString &symbol : std::as_const(m_comparisons)) {
        const auto points = m_comparisonPoints.constFind(symbol);
        if (points != m_comparisonPoints.cend())
            lines.push_back({symbol, seriesOf(*points)});
    }
    m_chart->setComparisons(std::move(lines));
}

// Asks whether the symbol is in the watchlist. The sign-in state is read at the time of the call,
// which is why a change of user needs a new check. An empty answer means that the list could not
// be read.
void QuoteView::checkWatchlist()
{
    m_watchLatest.next();
    state::watchlistContains(m_context.service, m_context.store, m_symbol, m_context.session.isSignedIn(), this,
                             m_watchLatest.bind([this](std::optional<bool> contained) { setInWatchlist(contained); }));
}

void QuoteView::toggleWatchlist()
{
    // Without a known state there is nothing to reverse, so a click does nothing until the check
    // has been answered.
    if (!m_watchButton->isEnabled() || !m_inWatchlist)
        return;
    // A check still out was asked before this change and no longer tells the truth.
    m_watchLatest.next();
    // Fixed at the click, so the answer sets the state that was asked for, whatever the member
    // holds by then.
    const bool adding = !*m_inWatchlist;
    // Bound to the symbol's counter: when the view has moved on to another instrument, the change
    // itself still goes through, but its result no longer touches the button. After a failure the
    // button keeps its former state.
    auto done = m_symbolLatest.bind([this, adding](std::optional<state::WatchlistFailure> failure) {
        if (!failure)
            setInWatchlist(adding);
    });
    if (adding)
        state::watchlistAdd(m_context.service, m_context.store, m_symbol, m_context.session.isSignedIn(), this,
                            std::move(done));
    else
        state::watchlistRemove(m_context.service, m_context.store, m_symbol, m_context.session.isSignedIn(), this,
                               std::move(done));
}

// Takes three states: in the list, not in the list, and not known. The last shows the text for
// adding, on a button that updateWatchButton() turns off.
void QuoteView::setInWatchlist(std::optional<bool> inWatchlist)
{
    m_inWatchlist = inWatchlist;
    m_watchButton->setText(inWatchlist.value_or(false) ? kRemoveText : kAddText);
    updateWatchButton();
}

// Depends on `m_symbol`, `m_shownSymbol`, `m_unknown` and `m_inWatchlist`, so it has to run after
// a change to one of them. The last counts here as "known or not": an optional that holds false
// still turns the button on.
void QuoteView::updateWatchButton()
{
    // Until the header shows the symbol's own answers, a click could change another instrument.
    // A watchlist that could not be read leaves the button off rather than guessing.
    m_watchButton->setEnabled(m_shownSymbol == m_symbol && !m_unknown && m_inWatchlist);
    m_watchButton->setAccessibleName(inWatchlist() ? QString(u"Remove " + m_symbol + u" from the watchlist")
                                                   : QString(u"Add " + m_symbol + u" to the watchlist"));
    const QString unread = QStringLiteral("The watchlist could not be read");
    m_watchButton->setToolTip(m_inWatchlist ? QString() : unread);
    m_watchButton->setAccessibleDescription(m_inWatchlist ? QString() : unread);
    // The button's text may just have changed, and the two texts differ in width, so the layout is
    // told to ask for its size again.
    m_watchButton->updateGeometry();
}

void QuoteView::openWebsite()
{
    // A missing summary, a missing address and an empty one all come out as an empty string, and
    // then nothing is opened.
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

// Takes over a complete set of data and redraws from it. The members are set first, because the
// show methods read them rather than the arguments. A missing quote or summary replaces the former
// one, so nothing of another symbol is left behind.
void QuoteView::apply(bool unknown, std::optional<service::Quote> quote, std::optional<service::QuoteSummary> summary,
                      QList<service::NewsItem> news)
{
    m_quote = std::move(quote);
    m_summary = std::move(summary);
    m_news = std::move(news);
    // The data belong to `m_symbol` here, because the answers of a load are dropped as soon as a
    // newer one starts.
    m_shownSymbol = m_symbol;
    m_unknown = unknown;
    m_symbolText->setText(m_symbol);
    m_newsTitle->setText(m_symbol + u" news");
    showFigures();
    showNews();
    showUnknown();
    updateWatchButton();
}

void QuoteView::takePrice()
{
    // Between a change of symbol and its first data the header still shows the former instrument,
    // and a price taken now would stand under the wrong name.
    if (m_shownSymbol != m_symbol || m_unknown)
        return;
    const state::KnownQuote *known = m_context.prices.find(m_symbol);
    if (!known)
        return;
    // Replaces the quote alone. Summary and news stay as loaded, so figures that draw on both,
    // such as the upside, are worked out again with the new price.
    m_quote = known->quote;
    showFigures();
}

void QuoteView::showUnknown()
{
    // Clears the buttons of an earlier unknown symbol before the panel can appear, as the search
    // answers later or perhaps not at all.
    showSuggestions({});
    m_unknownPanel->setVisible(m_unknown);
    m_details->setVisible(!m_unknown);
    if (!m_unknown)
        return;
    m_noInstrument->setText(noInstrumentText(m_symbol));
    // What the search box would offer for the same text; none of it when the symbol changes first.
    m_context.service.searchSymbols(m_symbol, this,
                                    m_loadLatest.bind([this](const QList<service::SearchResult> &results) {
                                        if (m_unknown)
                                            showSuggestions(results);
                                    }));
}

void QuoteView::showSuggestions(const QList<service::SearchResult> &results)
{
    while (QLayoutItem *item = m_suggestions->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ui::ButtonLook look;
    look.text = role(PaletteRole::Fg);
    look.hoverBackground = role(PaletteRole::Surface2);
    look.padding = QMargins(8, 4, 8, 4);
    look.font = ui::bodyFont(12);
    constexpr qsizetype kMaxSuggestions = 8;
    // The limit has the same type as size(), which std::min() needs to deduce a single type.
    for (qsizetype i = 0; i < std::min(results.size(), kMaxSuggestions); ++i) {
        const service::SearchResult &result = results[i];
        const QString name = searchResultName(result);
        // The parts are collected first and joined afterwards, so a missing name or exchange
        // leaves no stray separator: symbol and exchange alone give two parts with one dot between
        // them.
        QStringList parts{result.symbol};
        if (!name.isEmpty())
            parts << name;
        if (result.exchange && !result.exchange->isEmpty())
            parts << *result.exchange;
        auto *button = new ui::Button(parts.join(QStringLiteral(" · ")), look);
        button->setObjectName(u"suggestion:" + result.symbol);
        button->setAccessibleName(u"Open the quote for " + parts.join(QStringLiteral(", ")));
        button->setCursor(Qt::PointingHandCursor);
        // The symbol is copied into the handler, because `results` is gone by the time of a click.
        // The view does not switch by itself but reports the choice through its signal.
        connect(button, &QAbstractButton::clicked, this,
                [this, symbol = result.symbol] { Q_EMIT symbolPicked(symbol); });
        m_suggestions->addWidget(button, 0, Qt::AlignLeft);
    }
}

void QuoteView::showFigures()
{
    const QuoteFigures figures(m_quote, m_summary, m_symbol);
    const service::Quote *quote = figures.quote;
    const service::FinancialData &financial = figures.summary.financialData;
    const auto textOf = [quote](std::optional<QString> service::Quote::*member) -> std::optional<QString> {
        return quote ? quote->*member : std::nullopt;
    };
    const QString currency = figures.currency;
    const auto local = [&figures](std::optional<double> value) { return figures.price(value); };

    // Header strip and identity.
    m_exchange->setText(textOf(&service::Quote::exchange).value_or(ui::MissingValue));
    m_marketState->setText(textOf(&service::Quote::marketState).value_or(ui::MissingValue));
    m_currency->setText(currency);
    m_sectorDot->setVisible(!figures.sector.isEmpty());
    m_sector->setVisible(!figures.sector.isEmpty());
    m_sector->setText(figures.sector);
    m_name->setText(textOf(&service::Quote::shortName).value_or(textOf(&service::Quote::longName).value_or(QString())));
    m_exchange->setAccessibleName(u"Exchange, " + ui::spokenFigure(m_exchange->text()));
    m_marketState->setAccessibleName(u"Market state, " + ui::spokenFigure(m_marketState->text()));
    m_currency->setAccessibleName(u"Currency, " + currency);
    m_sector->setAccessibleName(u"Sector, " + figures.sector);
    m_name->setAccessibleName(m_name->text());
    m_price->setText(local(figures.lastPrice));
    // A price older than two refreshes (the service has not answered since) steps back into the
    // muted colour and tells its time.
    const state::KnownQuote *known = m_quote ? m_context.prices.find(m_quote->symbol) : nullptr;
    const bool stale = known && m_prices->isStale(*known);
    const QString asOf = stale ? clockTime(known->receivedAtMs, m_context.clock.nowMs()) : QString();
    ui::setTextStyle(m_price, m_price->font(), ThemePalette::color(stale ? PaletteRole::Fg3 : PaletteRole::Fg));
    m_price->setToolTip(stale ? u"As of " + asOf : QString());
    m_price->setAccessibleName(u"Price, " + ui::spokenFigure(local(figures.lastPrice))
                               + (stale ? u", as of " + asOf : QString()));
    // The change is a difference of prices: in the major unit too, beside the price it belongs to.
    const std::optional<double> change = ui::toMajorUnit(figures.change, currency);
    m_change->setChange(change, figures.changePercent);
    m_change->setAccessibleName(u"Change, " + ui::spokenChangeAndPercent(change, figures.changePercent));
    m_chart->setValueFormatter(
        [symbol = figures.symbol, currency](double value) { return ui::formatPrice(value, symbol, currency); });
    // Points come in the quote's unit; the scale reads in the major one, as the crosshair does.
    m_chart->setScaleDivisor(1 / ui::toMajorUnit(1.0, currency).value_or(1.0));

    // The statistics of the header and the four fundamentals blocks.
    for (const FigureBlock *block : {&headerStatistics(), &fundamentalBlocks()[0], &fundamentalBlocks()[1],
                                     &fundamentalBlocks()[2], &fundamentalBlocks()[3]}) {
        for (const FigureRow &row : block->rows) {
            const std::optional<double> value = row.value(figures);
            setValue(block->key + u':' + row.label, formatFigure(value, row.format, figures),
                     row.format == FigureFormat::Percent1Coloured ? value : std::nullopt);
        }
    }

    // Ranges, in the quote's currency.
    m_dayRange->setValues(figures.dayLow, figures.dayHigh, figures.lastPrice);
    m_yearRange->setValues(figures.yearLow, figures.yearHigh, figures.lastPrice);
    const auto describe = [&](ui::RangeBar *bar, std::optional<double> low, std::optional<double> high) {
        const QString at = bar->position() ? u", current " + local(figures.lastPrice) + u", at "
                + ui::formatFixed(*bar->position(), 1) + u" percent of the range"
                                           : QString();
        bar->setAccessibleDescription(u"low " + ui::spokenFigure(local(low)) + u", high "
                                      + ui::spokenFigure(local(high)) + at);
    };
    describe(m_dayRange, figures.dayLow, figures.dayHigh);
    describe(m_yearRange, figures.yearLow, figures.yearHigh);

    // Analyst ratings: nothing of them without coverage, whatever else the summary holds.
    const std::optional<double> analysts = financial.numberOfAnalystOpinions;
    const bool covered = analysts && *analysts != 0;
    m_analystCount->setVisible(covered);
    m_analystCount->setText(covered ? u"n=" + ui::formatShortest(*analysts) : QString());
    m_analystCount->setAccessibleName(covered ? ui::formatShortest(*analysts) + u" analysts" : QString());
    m_coverage->setVisible(covered);
    m_noCoverage->setVisible(!covered);
    setValue(QStringLiteral("analyst:Consensus"), ratingName(financial.recommendationMean));
    setValue(QStringLiteral("analyst:Mean"), formatFigure(financial.recommendationMean, FigureFormat::Number, figures));
    setValue(QStringLiteral("analyst:Target"), local(financial.targetMeanPrice));
    setValue(QStringLiteral("analyst:Range"),
             local(financial.targetLowPrice) + u" \u2013 " + local(financial.targetHighPrice));
    setValue(QStringLiteral("analyst:Upside"), ui::formatSignedPercent(figures.upside, 1), figures.upside);
    const std::optional<service::RecommendationTally> &tally = figures.summary.recommendationTrend.trend;
    m_breakdown->setVisible(covered && tally.has_value());
    m_breakdown->setTally(tally.value_or(service::RecommendationTally{}));

    // Profile.
    m_site->setVisible(!figures.website.isEmpty());
    m_site->setAccessibleName(QStringLiteral("Site"));
    m_site->setAccessibleDescription(u"Opens " + figures.website + u" in the browser");
    setValue(QStringLiteral("profile:Sector"), figures.sector.isEmpty() ? ui::MissingValue : figures.sector);
    setValue(QStringLiteral("profile:Industry"), figures.industry.isEmpty() ? ui::MissingValue : figures.industry);
    setValue(QStringLiteral("profile:Employees"), ui::formatCompact(figures.summary.assetProfile.fullTimeEmployees));
    setValue(QStringLiteral("profile:Beta"), formatFigure(figures.beta, FigureFormat::Number, figures));
    setValue(QStringLiteral("profile:Exchange"), textOf(&service::Quote::exchange).value_or(ui::MissingValue));
    setValue(QStringLiteral("profile:Currency"), textOf(&service::Quote::currency).value_or(ui::MissingValue));
    m_aboutRule->setVisible(!figures.about.isEmpty());
    m_about->setText(figures.about);
    showReferenceLevel();
    showChartTimes();
}

void QuoteView::showNews()
{
    // takeAt() hands over the layout item but leaves its widget alive under its parent, so both
    // have to be deleted.
    while (QLayoutItem *item = m_headlines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list is also empty when the request failed and no earlier headlines were remembered.
    if (m_news.isEmpty()) {
        auto *empty = ui::plainLabel(QStringLiteral("No news for this ticker."), ui::bodyFont(12), PaletteRole::Fg3);
        empty->setObjectName(QStringLiteral("noNews"));
        empty->setContentsMargins(12, 16, 12, 16);
        m_headlines->addWidget(empty);
        return;
    }
    for (qsizetype i = 0; i < m_news.size(); ++i) {
        // Lines go between the rows only: three headlines make three rows and two lines.
        if (i > 0)
            m_headlines->addWidget(new ui::RuleLine);
        auto *row = new HeadlineRow(m_news[i], m_context.clock);
        connect(row, &HeadlineRow::articleOpened, this, &QuoteView::articleOpened);
        m_headlines->addWidget(row);
    }
}

// Arranges the header and the fundamentals for the window's width. It runs on every resize, so it
// compares the wanted column counts with the current ones and leaves the grids alone when nothing
// has changed.
void QuoteView::updateLayout()
{
    const int windowWidth = window()->width();
    const int headerColumns = windowWidth >= kWideWidth ? 2 : 1;
    const int fundamentalsColumns = windowWidth >= kExtraWideWidth ? 4 : 2;
    if (headerColumns != m_headerColumns) {
        m_headerColumns = headerColumns;
        // On the first run the widgets are not in the grid yet, and removing them then does
        // nothing.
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
            // A grid keeps a column's stretch after its widgets have left, so both columns are set
            // in either form. Otherwise the empty second column would go on taking the width.
            m_headerBody->setColumnStretch(0, 1);
            m_headerBody->setColumnStretch(1, 0);
        }
    }
    if (fundamentalsColumns != m_fundamentalsColumns) {
        m_fundamentalsColumns = fundamentalsColumns;
        for (QWidget *panel : std::as_const(m_fundamentals))
            m_fundamentalsGrid->removeWidget(panel);
        // All four columns are set for the same reason: going from four to two, the stretch left
        // on columns 2 and 3 would keep half of the width empty.
        for (int column = 0; column < 4; ++column)
            m_fundamentalsGrid->setColumnStretch(column, column < fundamentalsColumns ? 1 : 0);
        // With two columns the third panel, index 2, moves to row 1, column 0; with four it stays
        // in row 0.
        for (qsizetype i = 0; i < m_fundamentals.size(); ++i) {
            QWidget *panel = m_fundamentals[i];
            // Columns share the width by their stretch alone.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_fundamentalsGrid->addWidget(panel, int(i) / fundamentalsColumns, int(i) % fundamentalsColumns);
        }
    }
}

// Rearranges the grids before the base class handles the event.
void QuoteView::resizeEvent(QResizeEvent *event)
{
    updateLayout();
    QWidget::resizeEvent(event);
}

// The constructor may have run before the view was placed in its window, when window() was the
// view itself. On showing, the real window's width is there to decide the columns.
void QuoteView::showEvent(QShowEvent *event)
{
    updateLayout();
    QWidget::showEvent(event);
}

} // namespace veltroa::views
