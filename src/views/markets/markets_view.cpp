#include "views/markets/markets_view.h"

#include "host/clock.h"
#include "service/service_client.h"
#include "ui/format.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/markets/group_panel.h"
#include "views/markets/heat_grid.h"
#include "views/markets/index_tile.h"
#include "views/markets/market_groups.h"
#include "views/markets/market_widgets.h"
#include "views/markets/movers_table.h"
#include "views/markets/snapshot_row.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace veltroa::views {

using namespace std::chrono_literals;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr auto kQuotesInterval = 30s;
constexpr auto kMoversInterval = 120s;
constexpr int kMoversCount = 10;
constexpr int kHeadlinesLimit = 12;
constexpr int kHeadlinesShown = 10;
constexpr int kWideWidth = ui::metrics::breakpointLg;
constexpr auto kPulseFrame = 50ms;
constexpr double kPulsePeriodMs = 2000;

const QString kNewsQuery = QStringLiteral("stock market");
const std::array<QString, 3> kMoverTypes = {QStringLiteral("day_gainers"), QStringLiteral("day_losers"),
                                            QStringLiteral("most_actives")};

QFont captionNumFont(int pixelSize)
{
    QFont font = ui::numFont(pixelSize);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, ui::metrics::trackingWider * pixelSize);
    return font;
}

QLabel *textLabel(const QString &text, const QFont &font, PaletteRole role)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    ui::setTextStyle(label, font, ThemePalette::color(role));
    return label;
}

// The "Live" dot: --gain, its opacity going from 1 to 0.5 and back every 2 s. It follows the clock,
// and only ticks while it is on screen.
class PulseDot final : public QWidget
{
public:
    explicit PulseDot(host::Clock &clock) : m_clock(clock), m_timer(clock.createTimer(this))
    {
        setObjectName(QStringLiteral("liveDot"));
        setFixedSize(6, 6);
        connect(m_timer, &host::Timer::timeout, this, [this] { update(); });
    }

    double opacity() const
    {
        const double phase = double(m_clock.nowMs() % qint64(kPulsePeriodMs)) / kPulsePeriodMs;
        return 0.75 + 0.25 * std::cos(2 * std::numbers::pi * phase);
    }

protected:
    void showEvent(QShowEvent *) override { m_timer->start(kPulseFrame); }
    void hideEvent(QHideEvent *) override { m_timer->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(ThemePalette::color(PaletteRole::Gain), opacity()));
        painter.drawEllipse(rect());
    }

private:
    host::Clock &m_clock;
    host::Timer *m_timer;
};

// The three movers answers of one refresh; the tables change once all three are in.
struct MoversRound
{
    std::array<QList<service::Quote>, 3> lists;
    int answered = 0;
};

} // namespace

MarketsView::MarketsView(const ViewContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("marketsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    layout->addWidget(buildHeader());

    m_indexStrip = new TileGrid(4);
    m_indexStrip->setObjectName(QStringLiteral("indexStrip"));
    for (const MarketInstrument &instrument : indexGroup()) {
        auto *tile = new IndexTile(instrument.symbol, instrument.label);
        connect(tile, &IndexTile::picked, this, &MarketsView::symbolPicked);
        m_tiles.append(tile);
        m_indexStrip->addCell(tile);
    }
    layout->addWidget(m_indexStrip);

    const auto groupRow = [&](GroupPanel *first, GroupPanel *second) {
        auto *row = new PanelRow(2);
        for (GroupPanel *group : {first, second}) {
            connect(group, &GroupPanel::symbolPicked, this, &MarketsView::symbolPicked);
            m_groups.append(group);
            row->addBlock(group);
        }
        m_rows.append(row);
        layout->addWidget(row);
    };
    groupRow(new GroupPanel(QStringLiteral("Treasuries"), treasuryGroup(), QStringLiteral("%")),
             new GroupPanel(QStringLiteral("Currencies"), currencyGroup()));
    groupRow(new GroupPanel(QStringLiteral("Commodities"), commodityGroup()),
             new GroupPanel(QStringLiteral("Crypto"), cryptoGroup()));

    layout->addWidget(buildSectors());

    auto *moversRow = new PanelRow(3);
    for (const QString &title : {QStringLiteral("Top gainers"), QStringLiteral("Top losers"),
                                 QStringLiteral("Most active")}) {
        auto *table = new MoversTable(title);
        connect(table, &MoversTable::symbolPicked, this, &MarketsView::symbolPicked);
        m_movers.append(table);
        moversRow->addBlock(table);
    }
    m_rows.append(moversRow);
    layout->addWidget(moversRow);

    auto *bottomRow = new PanelRow(3);
    bottomRow->addBlock(buildNews(), 2);
    bottomRow->addBlock(buildSnapshot());
    m_rows.append(bottomRow);
    layout->addWidget(bottomRow);
    layout->addStretch(1);

    applyQuotes({});
    applyHeadlines({});
    updateLayout();

    refreshQuotes();
    refreshMovers();
    loadHeadlines();
    m_quotesTimer = m_context.clock.createTimer(this);
    connect(m_quotesTimer, &host::Timer::timeout, this, &MarketsView::refreshQuotes);
    m_quotesTimer->start(kQuotesInterval);
    m_moversTimer = m_context.clock.createTimer(this);
    connect(m_moversTimer, &host::Timer::timeout, this, &MarketsView::refreshMovers);
    m_moversTimer->start(kMoversInterval);
}

MarketsView::~MarketsView() = default;

QWidget *MarketsView::buildHeader()
{
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("liveBadge"));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(8);
    const QFont caption = ui::captionFont(10, ui::metrics::trackingWider);
    auto *live = new QHBoxLayout;
    live->setSpacing(6);
    live->addWidget(new PulseDot(m_context.clock), 0, Qt::AlignVCenter);
    auto *liveText = textLabel(QStringLiteral("Live"), caption, PaletteRole::Fg3);
    liveText->setObjectName(QStringLiteral("liveLabel"));
    live->addWidget(liveText);
    badgeLayout->addLayout(live);
    badgeLayout->addWidget(textLabel(QStringLiteral("·"), caption, PaletteRole::BorderStrong));
    auto *count = textLabel(QString::number(marketSymbols().size()) + u" symbols", captionNumFont(10), PaletteRole::Fg3);
    count->setObjectName(QStringLiteral("symbolCount"));
    badgeLayout->addWidget(count);

    auto *header = new ui::PageHeader(QStringLiteral("Markets"), {}, badge);

    // The subtitle mixes the numeric style, a separator colour and plain caption text, so it is a
    // row of its own under the title rather than the header's one-style subtitle.
    auto *subtitle = new QWidget;
    subtitle->setObjectName(QStringLiteral("marketsSubtitle"));
    auto *row = new QHBoxLayout(subtitle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_date = textLabel({}, captionNumFont(11), PaletteRole::Fg3);
    m_date->setObjectName(QStringLiteral("marketDate"));
    row->addWidget(m_date);
    auto *dot = textLabel(QStringLiteral("·"), ui::captionFont(11), PaletteRole::BorderStrong);
    dot->setContentsMargins(8, 0, 8, 0);
    row->addWidget(dot);
    row->addWidget(textLabel(QStringLiteral("Delayed quotes — Yahoo Finance"), ui::captionFont(11), PaletteRole::Fg3));
    row->addStretch(1);
    if (auto *titleColumn = qobject_cast<QBoxLayout *>(header->titleLabel()->parentWidget()->layout()))
        titleColumn->addWidget(subtitle);
    updateDate();
    return header;
}

QWidget *MarketsView::buildSectors()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("sectorsPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Sectors"));
    header->addAction(headerNote(QStringLiteral("SPDR · day %")));
    panel->addWidget(header);
    m_sectors = new HeatGrid(4, 2.0, true);
    connect(m_sectors, &HeatGrid::symbolPicked, this, &MarketsView::symbolPicked);
    panel->addWidget(m_sectors);
    return panel;
}

QWidget *MarketsView::buildNews()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("newsPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Market news"));
    auto *all = new ui::TextLink(QStringLiteral("All →"), ThemePalette::color(PaletteRole::Fg2),
                                 ThemePalette::color(PaletteRole::Fg), false);
    all->setFont(ui::captionFont(10, ui::metrics::trackingWider));
    all->setObjectName(QStringLiteral("allNews"));
    connect(all, &QAbstractButton::clicked, this, &MarketsView::newsRequested);
    header->addAction(all);
    panel->addWidget(header);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("headlines"));
    m_headlines = new QVBoxLayout(list);
    m_headlines->setContentsMargins(0, 0, 0, 0);
    m_headlines->setSpacing(0);
    panel->addWidget(list);
    panel->addWidget(new ui::PanelFooter(QStringLiteral("Source · Yahoo Finance")));
    panel->contentLayout()->addStretch(1);
    return panel;
}

QWidget *MarketsView::buildSnapshot()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("snapshotPanel"));
    const auto addRows = [&](const MarketGroup &group) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (i > 0)
                panel->addWidget(new RuleLine);
            auto *row = new SnapshotRow(group[i].symbol, group[i].label);
            connect(row, &SnapshotRow::picked, this, &MarketsView::symbolPicked);
            m_snapshot.append(row);
            panel->addWidget(row);
        }
    };
    panel->addWidget(new ui::PanelHeader(QStringLiteral("Snapshot · indices")));
    addRows(indexGroup().mid(0, 4));
    panel->addWidget(new RuleLine);
    panel->addWidget(new ui::PanelHeader(QStringLiteral("Snapshot · crypto")));
    addRows(cryptoGroup());
    panel->contentLayout()->addStretch(1);
    return panel;
}

void MarketsView::refreshQuotes()
{
    m_context.service.fetchQuotes(marketSymbols(), this,
                                  [this](const QList<service::Quote> &quotes) { applyQuotes(quotes); });
}

void MarketsView::refreshMovers()
{
    auto round = std::make_shared<MoversRound>();
    for (std::size_t i = 0; i < kMoverTypes.size(); ++i) {
        m_context.service.fetchMovers(kMoverTypes[i], kMoversCount, this,
                                      [this, round, i](const QList<service::Quote> &items) {
                                          round->lists[i] = items;
                                          if (++round->answered < int(kMoverTypes.size()))
                                              return;
                                          for (std::size_t t = 0; t < kMoverTypes.size(); ++t)
                                              m_movers[qsizetype(t)]->setItems(round->lists[t]);
                                          updateDate();
                                      });
    }
}

void MarketsView::loadHeadlines()
{
    m_context.service.fetchNews(kNewsQuery, kHeadlinesLimit, this,
                                [this](const QList<service::NewsItem> &items) { applyHeadlines(items); });
}

void MarketsView::applyQuotes(const QList<service::Quote> &quotes)
{
    QuoteLookup lookup;
    lookup.reserve(quotes.size());
    for (const service::Quote &quote : quotes)
        lookup.insert(quote.symbol, quote);
    const auto find = [&lookup](const QString &symbol) -> const service::Quote * {
        const auto found = lookup.constFind(symbol);
        return found == lookup.constEnd() ? nullptr : &*found;
    };

    for (IndexTile *tile : std::as_const(m_tiles))
        tile->setQuote(find(tile->symbol()));
    for (GroupPanel *group : std::as_const(m_groups))
        group->setQuotes(lookup);
    QList<HeatCell> cells;
    for (const MarketInstrument &instrument : sectorGroup()) {
        const service::Quote *quote = find(instrument.symbol);
        cells.append({instrument.label, instrument.symbol, instrument.symbol,
                      quote ? quote->regularMarketChangePercent.toOptional() : std::nullopt});
    }
    m_sectors->setCells(cells);
    for (SnapshotRow *row : std::as_const(m_snapshot))
        row->setQuote(find(row->symbol()));
    updateDate();
}

void MarketsView::applyHeadlines(const QList<service::NewsItem> &items)
{
    while (QLayoutItem *item = m_headlines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (items.isEmpty()) {
        auto *empty = textLabel(QStringLiteral("News unavailable."), ui::bodyFont(12), PaletteRole::Fg3);
        empty->setObjectName(QStringLiteral("newsUnavailable"));
        empty->setContentsMargins(12, 16, 12, 16);
        m_headlines->addWidget(empty);
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(items.size(), kHeadlinesShown); ++i) {
        if (i > 0)
            m_headlines->addWidget(new RuleLine);
        auto *row = new HeadlineRow(items[i], m_context.clock);
        connect(row, &HeadlineRow::articleOpened, this, &MarketsView::articleOpened);
        m_headlines->addWidget(row);
    }
    updateDate();
}

void MarketsView::updateDate()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_context.clock.nowMs());
    m_date->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(now.date(), u"ddd, MMM d"));
}

void MarketsView::updateLayout()
{
    const bool wide = window()->width() >= kWideWidth;
    if (wide == m_wide && m_indexStrip->columns() == (wide ? 8 : 4))
        return;
    m_wide = wide;
    m_indexStrip->setColumns(wide ? 8 : 4);
    for (GroupPanel *group : std::as_const(m_groups))
        group->setWide(wide);
    for (PanelRow *row : std::as_const(m_rows))
        row->setWide(wide);
}

void MarketsView::resizeEvent(QResizeEvent *event)
{
    updateLayout();
    QWidget::resizeEvent(event);
}

void MarketsView::showEvent(QShowEvent *event)
{
    updateLayout();
    QWidget::showEvent(event);
}

} // namespace veltroa::views
