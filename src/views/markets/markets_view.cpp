// SPDX-License-Identifier: Apache-2.0
#include "views/markets/markets_view.h"

#include "host/clock.h"
#include "service/service_client.h"
#include "state/price_store.h"
#include "ui/format.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/answer_join.h"
#include "views/common/headline_row.h"
#include "views/common/price_feed.h"
#include "views/markets/group_panel.h"
#include "views/markets/heat_grid.h"
#include "views/markets/index_strip.h"
#include "views/markets/live_dot.h"
#include "views/markets/market_groups.h"
#include "views/markets/market_widgets.h"
#include "views/markets/movers_table.h"
#include "views/markets/snapshot_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace veltroa::views {

using namespace std::chrono_literals;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Builds the markets page and keeps it current from three sources: the price store's quotes,
// polled movers lists and a news query. Each answer is first kept in a member and then pushed into
// the widgets that exist, so rows built later start from the kept data. The upper rows are built
// in the constructor; the movers and bottom rows follow on show if the first frame reaches them,
// otherwise after the first paint, with a placeholder holding their height. The age of the figures
// is checked again after quotes, movers, feed state changes and new rows.
constexpr auto kQuotesInterval = 30s;
constexpr auto kMoversInterval = 120s;
constexpr int kMoversCount = 10;
constexpr int kHeadlinesLimit = 12;
constexpr int kHeadlinesShown = 10;
constexpr int kWideWidth = ui::metrics::breakpointLg;
constexpr int kBlockGap = 8;
constexpr int kSnapshotIndices = 4;
constexpr int kEmptyNewsPadX = 12;
constexpr int kEmptyNewsPadY = 16;

const QString kNewsQuery = QStringLiteral("stock market");
// The position in this array ties things together: m_moverLists, m_movers and the titles in
// buildMoversRow use the same index, so a change of order here must be made there too.
const std::array<QString, 3> kMoverTypes = {QStringLiteral("day_gainers"), QStringLiteral("day_losers"),
                                            QStringLiteral("most_actives")};

// The letter spacing is absolute, so it is multiplied by the pixel size to keep the same
// proportion at each size.
QFont captionNumFont(int pixelSize)
{
    QFont font = ui::numFont(pixelSize);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, ui::metrics::trackingWider * pixelSize);
    return font;
}

} // namespace

MarketsView::MarketsView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("marketsView"));
    // The requests leave first, so that their answers are on the way while the view is built and
    // drawn; they find what they change by then.
    m_prices = subscribePrices(m_context.prices, this, kQuotesInterval, marketSymbols());
    // The handler uses the date label, the strip and the sector grid, which are created further
    // down, so no update may be delivered before the constructor has finished.
    connect(m_prices, &state::PriceSubscription::updated, this, [this] {
        takeQuotes();
        updateDate();
    });
    m_moversPoller = new Poller(
        m_context.clock, kMoversInterval, [this](const Poller::Round &round) { refreshMovers(round); }, this);
    m_moversPoller->restart();
    loadHeadlines();
    // What the last visit showed, until the answers come.
    for (const QString &type : kMoverTypes) {
        // An unknown list is still appended, as an empty one, so that the indices keep matching
        // kMoverTypes. The time kept is the oldest of the known ones, with 0 meaning none yet:
        // lists from 5000 and 3000 ms give 3000, so the tables count as stale as soon as the
        // oldest list does.
        const auto known = m_context.service.lastKnownMovers(type, kMoversCount);
        m_moverLists.append(known ? known->value : QList<service::Quote>());
        if (known)
            m_moversAtMs = m_moversAtMs == 0 ? known->atMs : std::min(m_moversAtMs, known->atMs);
    }
    if (const auto known = m_context.service.lastKnownNews(kNewsQuery, kHeadlinesLimit))
        m_headlineItems = known->value;

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(kBlockGap);
    m_layout->addWidget(buildHeader());

    m_indexStrip = new IndexStrip(indexGroup());
    m_indexStrip->setObjectName(QStringLiteral("indexStrip"));
    m_indexStrip->setAccessibleName(QStringLiteral("Indices"));
    connect(m_indexStrip, &IndexStrip::picked, this, &MarketsView::symbolPicked);
    m_layout->addWidget(m_indexStrip);

    // Builds two panels into one row and records both, since m_groups receives the quotes and
    // m_rows the switches between wide and narrow. A panel missing from either list would stop
    // following the page.
    const auto groupRow = [&](GroupPanel *first, GroupPanel *second) {
        auto *row = new PanelRow(2);
        for (GroupPanel *group : {first, second}) {
            connect(group, &GroupPanel::symbolPicked, this, &MarketsView::symbolPicked);
            m_groups.append(group);
            row->addBlock(group);
        }
        m_rows.append(row);
        m_layout->addWidget(row);
    };
    groupRow(new GroupPanel(QStringLiteral("Treasuries"), treasuryGroup()),
             new GroupPanel(QStringLiteral("Currencies"), currencyGroup()));
    groupRow(new GroupPanel(QStringLiteral("Commodities"), commodityGroup()),
             new GroupPanel(QStringLiteral("Crypto"), cryptoGroup()));

    m_layout->addWidget(buildSectors());

    // The rows after these are built once it is known whether the first frame shows them.
    m_room = new QWidget;
    m_room->setObjectName(QStringLiteral("rowsToCome"));
    m_layout->addWidget(m_room);
    m_layout->addStretch(1);

    // Shows what the store already holds, so that a return to the page starts with figures instead
    // of blanks.
    takeQuotes();
    updateLayout();
    // updateLayout leaves early when the width class already fits, without touching the
    // placeholder, so its height is set here in either case. It comes after updateLayout because
    // roomHeight depends on m_wide.
    m_room->setFixedHeight(roomHeight());
    connect(&m_context.prices, &state::PriceStore::stateChanged, this, &MarketsView::updateLive);
}

MarketsView::~MarketsView() = default;

void MarketsView::refresh()
{
    // As a fresh visit: everything asked again at once, the timers started over, and what the
    // requests still out bring is dropped.
    m_prices->refreshNow();
    m_moversPoller->restart();
    loadHeadlines();
}

bool MarketsView::event(QEvent *event)
{
    // The first paint queues the rest of the build. The queued call runs after this paint is done,
    // since adding rows in the middle of it would change the layout being drawn, and m_completing
    // keeps further paints before then from queueing it again.
    if (event->type() == QEvent::Paint && !isComplete() && !m_completing) {
        m_completing = true;
        QMetaObject::invokeMethod(this, &MarketsView::completeBuild, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void MarketsView::addRow(QWidget *row)
{
    // Rows go in directly before the placeholder, so they end up on the page in the order they are
    // built: movers first, then the bottom row.
    m_layout->insertWidget(m_layout->indexOf(m_room), row);
    // Shown at once, not on the layout's next turn: the layout counts it from now on.
    row->show();
    if (isComplete()) {
        m_layout->removeWidget(m_room);
        delete m_room;
        m_room = nullptr;
    } else {
        // roomHeight counts a row only while its pointer is null. The builders therefore set
        // m_moversRow or m_bottomRow before calling addRow; otherwise the new row's height would
        // be reserved a second time.
        m_room->setFixedHeight(roomHeight());
    }
    // Rows built with answers already in may be taller than the room kept for them.
    grown(row);
    // A new row has missed earlier staleness passes, so its grids are marked now.
    showStaleness();
}

void MarketsView::buildMoversRow()
{
    m_moversRow = new PanelRow(3);
    m_moversRow->setObjectName(QStringLiteral("moversRow"));
    for (qsizetype i = 0; i < qsizetype(kMoverTypes.size()); ++i) {
        const QString title = i == 0 ? QStringLiteral("Top gainers")
            : i == 1                 ? QStringLiteral("Top losers")
                                     : QStringLiteral("Most active");
        auto *table = new MoversTable(title);
        connect(table, &MoversTable::symbolPicked, this, &MarketsView::symbolPicked);
        if (i < m_moverLists.size())
            table->setItems(m_moverLists[i]);
        m_movers.append(table);
        m_moversRow->addBlock(table);
    }
    // Later width changes reach the row through m_rows, but the current one has to be applied by
    // hand, as a PanelRow starts with one column.
    m_moversRow->setWide(m_wide);
    m_rows.append(m_moversRow);
    addRow(m_moversRow);
}

void MarketsView::buildBottomRow()
{
    m_bottomRow = new PanelRow(3);
    m_bottomRow->setObjectName(QStringLiteral("bottomRow"));
    m_bottomRow->addBlock(buildNews(), 2);
    m_bottomRow->addBlock(buildSnapshot());
    m_bottomRow->setWide(m_wide);
    m_rows.append(m_bottomRow);
    // Works only after buildNews has created the headlines layout; until then showHeadlines
    // returns at once and the items wait in m_headlineItems. The snapshot lists below likewise
    // missed the quotes taken before they existed.
    showHeadlines();
    for (SnapshotList *list : std::as_const(m_snapshot))
        list->setQuotes(m_quotes);
    addRow(m_bottomRow);
}

void MarketsView::buildVisibleRows()
{
    // Where the rows to come start, from the rows built so far as they will be laid out, and how
    // far down the first frame reaches.
    const QMargins margins = m_layout->contentsMargins();
    // Adds up height hints, as nothing has been laid out yet. With a top margin of 8 and two rows
    // of 60 and 50 px, the next row starts at 8 + 68 + 58 = 134.
    int top = margins.top();
    for (int i = 0; i < m_layout->indexOf(m_room); ++i)
        top += m_layout->itemAt(i)->sizeHint().height() + kBlockGap;
    // The parent's height is what the user sees of the page; the view itself may be much taller.
    const int shown = parentWidget() ? parentWidget()->height() : window()->height();
    if (!m_moversRow && top < shown) {
        buildMoversRow();
        top += m_moversRow->sizeHint().height() + kBlockGap;
    }
    // Needs the movers row first, so the order on the page holds. With 600 px shown and the movers
    // starting at 580, that row is built; if it is 200 px tall, the next would start at 788 and is
    // left to completeBuild.
    if (m_moversRow && !m_bottomRow && top < shown)
        buildBottomRow();
}

void MarketsView::completeBuild()
{
    // Either row may exist already from buildVisibleRows, so each is built only if it is still
    // null.
    if (!m_moversRow)
        buildMoversRow();
    if (!m_bottomRow)
        buildBottomRow();
}

int MarketsView::roomHeight() const
{
    // The rows not built yet as they are first built, before any movers or headlines: the movers
    // tables with their one line, the news panel with its one line, and the snapshot panel.
    using ui::metrics::panelFooterHeight;
    using ui::metrics::panelHeaderHeight;
    int height = 0;
    if (!m_moversRow) {
        const int tables = int(kMoverTypes.size());
        // Side by side, the tables need the height of one; stacked, they need all three and the
        // two gaps between them. At 100 px each that is 100 wide and 316 narrow.
        height += m_wide ? MoversTable::emptyHeight() : tables * MoversTable::emptyHeight() + (tables - 1) * kBlockGap;
    }
    if (!m_bottomRow) {
        const int news =
            2 + panelHeaderHeight + QFontMetrics(ui::bodyFont(12)).height() + 2 * kEmptyNewsPadY + panelFooterHeight;
        // Mirrors buildSnapshot: two headers and two lists, of four indices and of the crypto
        // group. A change to what that panel or the news panel contains has to be repeated here,
        // or the page height jumps when the row replaces the placeholder.
        const int snapshot = 2 + 2 * panelHeaderHeight + 1 + SnapshotList::heightFor(kSnapshotIndices)
            + SnapshotList::heightFor(cryptoGroup().size());
        // The gap is added only if the movers row is also missing, because it lies between the
        // two. Gaps around the placeholder come from the page layout's own spacing.
        height += (height > 0 ? kBlockGap : 0) + (m_wide ? std::max(news, snapshot) : news + kBlockGap + snapshot);
    }
    return height;
}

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
    m_liveDot = new LiveDot(m_context.clock);
    live->addWidget(m_liveDot, 0, Qt::AlignVCenter);
    m_liveText = ui::plainLabel(QStringLiteral("Live"), caption, PaletteRole::Fg3);
    m_liveText->setObjectName(QStringLiteral("liveLabel"));
    live->addWidget(m_liveText);
    badgeLayout->addLayout(live);
    badgeLayout->addWidget(ui::plainLabel(QStringLiteral("·"), caption, PaletteRole::BorderStrong));
    // Taken from the flat symbol list, so the number shown follows the groups: 39 at present.
    auto *count =
        ui::plainLabel(QString::number(marketSymbols().size()) + u" symbols", captionNumFont(10), PaletteRole::Fg3);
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
    m_date = ui::plainLabel({}, captionNumFont(11), PaletteRole::Fg3);
    m_date->setObjectName(QStringLiteral("marketDate"));
    row->addWidget(m_date);
    auto *dot = ui::plainLabel(QStringLiteral("·"), ui::captionFont(11), PaletteRole::BorderStrong);
    dot->setContentsMargins(8, 0, 8, 0);
    row->addWidget(dot);
    row->addWidget(
        ui::plainLabel(QStringLiteral("Delayed quotes — Yahoo Finance"), ui::captionFont(11), PaletteRole::Fg3));
    row->addStretch(1);
    // The title's column is reached through the title label's parent, which places the subtitle
    // directly below the title inside the header.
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
    header->addAction(ui::headerNote(QStringLiteral("SPDR · day %")));
    panel->addWidget(header);
    m_sectors = new HeatGrid(4, 2.0, true);
    m_sectors->setObjectName(QStringLiteral("sectorGrid"));
    m_sectors->setAccessibleName(QStringLiteral("Sectors"));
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
    // This pointer doubles as the sign that the news panel exists: showHeadlines does nothing
    // while it is null.
    m_headlines = new QVBoxLayout(list);
    m_headlines->setContentsMargins(0, 0, 0, 0);
    m_headlines->setSpacing(0);
    panel->addWidget(list);
    panel->addWidget(new ui::PanelFooter(QStringLiteral("Source · Yahoo Finance")));
    // Takes the spare height when the snapshot panel beside it is taller, so that the news content
    // stays at the top.
    panel->contentLayout()->addStretch(1);
    return panel;
}

QWidget *MarketsView::buildSnapshot()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("snapshotPanel"));
    const auto addList = [&](const QString &title, const MarketGroup &group) {
        panel->addWidget(new ui::PanelHeader(title));
        auto *list = new SnapshotList(group);
        list->setObjectName(u"snapshotList:" + title);
        list->setAccessibleName(title);
        connect(list, &SnapshotList::picked, this, &MarketsView::symbolPicked);
        m_snapshot.append(list);
        panel->addWidget(list);
    };
    addList(QStringLiteral("Snapshot · indices"), indexGroup().mid(0, kSnapshotIndices));
    panel->addWidget(new ui::RuleLine);
    addList(QStringLiteral("Snapshot · crypto"), cryptoGroup());
    panel->contentLayout()->addStretch(1);
    return panel;
}

void MarketsView::refreshMovers(const Poller::Round &round)
{
    // Shared by the three callbacks and the joined handler, because the answers arrive after this
    // function has returned. Each round has its own lists, so answers from different rounds cannot
    // mix.
    auto lists = std::make_shared<std::array<QList<service::Quote>, std::tuple_size_v<decltype(kMoverTypes)>>>();
    // The tables change once all three lists are in.
    const auto arrived = joinAnswers(int(kMoverTypes.size()), round.answer([this, lists] {
        // Lists that could not be fetched come back empty: the ones shown stay, growing stale.
        if (std::all_of(lists->begin(), lists->end(), [](const auto &list) { return list.isEmpty(); })
            && std::any_of(m_moverLists.begin(), m_moverLists.end(), [](const auto &list) { return !list.isEmpty(); }))
            return showStaleness();
        // Reached as soon as one list has items, or when nothing was kept before. All three are
        // then replaced together: if only the gainers come back empty, that table is emptied while
        // the other two show new rows.
        m_moverLists = {lists->begin(), lists->end()};
        m_moversAtMs = m_context.clock.nowMs();
        // Kept for the tables until they are built.
        for (qsizetype t = 0; t < m_movers.size(); ++t) {
            m_movers[t]->setItems(m_moverLists[t]);
            grown(m_movers[t]->list());
        }
        showStaleness();
        updateDate();
    }));
    for (std::size_t i = 0; i < kMoverTypes.size(); ++i) {
        m_context.service.fetchMovers(kMoverTypes[i], kMoversCount, this,
                                      [lists, i, arrived](const QList<service::Quote> &items) {
                                          (*lists)[i] = items;
                                          // Called only after the slot is filled, because the last
                                          // of the three calls may run the handler that reads all
                                          // of them. The captured index puts each answer in its
                                          // own slot, whatever order they arrive in.
                                          arrived();
                                      });
    }
}

void MarketsView::loadHeadlines()
{
    // Comes before the bind below, so that the new request counts as the latest and answers to
    // earlier ones are dropped.
    m_headlinesLatest.next();
    m_context.service.fetchNews(kNewsQuery, kHeadlinesLimit, this,
                                m_headlinesLatest.bind([this](const QList<service::NewsItem> &items) {
                                    // Headlines that could not be fetched come back empty: the
                                    // ones shown stay.
                                    if (items.isEmpty() && !m_headlineItems.isEmpty())
                                        return;
                                    // Kept even when the news panel is not there yet. An empty
                                    // answer gets this far only if there were no headlines before,
                                    // and the panel then says that news is unavailable.
                                    m_headlineItems = items;
                                    showHeadlines();
                                    updateDate();
                                }));
}

void MarketsView::takeQuotes()
{
    // Rebuilt from nothing each time, so a symbol the store no longer knows goes back to having no
    // quote.
    m_quotes.clear();
    m_quotesAtMs = 0;
    for (const QString &symbol : marketSymbols()) {
        if (const state::KnownQuote *known = m_context.prices.find(symbol)) {
            m_quotes.insert(symbol, known->quote);
            // One time stands for the whole page, so it is the oldest: quotes received at 9000 and
            // 7000 ms give 7000. Zero means that no quote is known.
            m_quotesAtMs = m_quotesAtMs == 0 ? known->receivedAtMs : std::min(m_quotesAtMs, known->receivedAtMs);
        }
    }
    showQuotes();
    updateLive();
}

void MarketsView::showStaleness()
{
    const qint64 now = m_context.clock.nowMs();
    // Gives a time only for figures older than two periods, so a single late round does not mark
    // them. The period converts to milliseconds on the way in: 30 s becomes 30000, so quotes count
    // as stale from 60001 ms on and movers from 240001 ms.
    const auto asOf = [&](qint64 atMs, std::chrono::milliseconds period) -> std::optional<QString> {
        if (atMs == 0 || now - atMs <= 2 * period.count())
            return std::nullopt;
        return clockTime(atMs, now);
    };
    const std::optional<QString> quotes = asOf(m_quotesAtMs, kQuotesInterval);
    // The snapshot lists and movers tables are absent from this pass until their rows exist, and
    // addRow runs it again once they do.
    QList<CellGrid *> grids = {m_indexStrip, m_sectors};
    for (GroupPanel *group : std::as_const(m_groups))
        grids.append(group->grid());
    for (SnapshotList *list : std::as_const(m_snapshot))
        grids.append(list);
    for (CellGrid *grid : std::as_const(grids))
        grid->setStale(quotes);
    for (MoversTable *table : std::as_const(m_movers))
        table->list()->setStale(asOf(m_moversAtMs, kMoversInterval));
}

void MarketsView::updateLive()
{
    const bool live = m_context.prices.state() == state::FeedState::Live;
    const qint64 now = m_context.clock.nowMs();
    // The dot and the text next to it are set from the same state here, so they cannot disagree.
    m_liveDot->setLive(live);
    QString text = feedStateText(m_context.prices, now);
    // Figures shown while prices are not coming are the last known ones, from this time.
    if (!live && m_quotesAtMs > 0)
        text += u" · as of " + clockTime(m_quotesAtMs, now);
    m_liveText->setText(text);
    // Failing or not, the figures age: a failed round is when they may have become stale.
    showStaleness();
}

void MarketsView::showQuotes()
{
    m_indexStrip->setQuotes(m_quotes);
    for (GroupPanel *group : std::as_const(m_groups))
        group->setQuotes(m_quotes);
    // Makes a cell for each sector even without a quote, so the grid keeps its size and order. A
    // missing quote and a quote without a day's percentage both end up as an empty value.
    QList<HeatCell> cells;
    for (const MarketInstrument &instrument : sectorGroup()) {
        const auto found = m_quotes.constFind(instrument.symbol);
        cells.append({instrument.label, instrument.symbol, instrument.symbol,
                      found == m_quotes.constEnd() ? std::nullopt : found->regularMarketChangePercent.toOptional()});
    }
    m_sectors->setCells(cells);
    for (SnapshotList *list : std::as_const(m_snapshot))
        list->setQuotes(m_quotes);
}

void MarketsView::grown(QWidget *changed)
{
    // Each layout on the way up asks the one above it on a later turn of the event loop; laid out
    // now instead, up to the scroll area, no frame shows the new rows squeezed into the old height.
    const QWidget *area = parentWidget();
    // Goes from the changed widget upwards, since a child's new size has to be known before its
    // parent can use it. The walk includes the scroll area's widget and stops there; without a
    // parent it runs up to the top-level window.
    for (QWidget *widget = changed; widget; widget = widget->parentWidget()) {
        QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
        if (widget == area)
            break;
    }
}

void MarketsView::showHeadlines()
{
    // Kept until the news panel is built.
    if (!m_headlines)
        return;
    // takeAt only removes an item from the layout, so both the widget and the item are deleted
    // here. The rules between rows are items as well and go the same way.
    while (QLayoutItem *item = m_headlines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_headlineItems.isEmpty()) {
        auto *empty = ui::plainLabel(QStringLiteral("News unavailable."), ui::bodyFont(12), PaletteRole::Fg3);
        empty->setObjectName(QStringLiteral("newsUnavailable"));
        empty->setContentsMargins(kEmptyNewsPadX, kEmptyNewsPadY, kEmptyNewsPadX, kEmptyNewsPadY);
        m_headlines->addWidget(empty);
    }
    // At most ten of the up to twelve fetched headlines are shown, with a rule before each except
    // the first: ten rows and nine rules. With no headlines the loop does not run and the line
    // above stands alone.
    for (qsizetype i = 0; i < std::min<qsizetype>(m_headlineItems.size(), kHeadlinesShown); ++i) {
        if (i > 0)
            m_headlines->addWidget(new ui::RuleLine);
        auto *row = new HeadlineRow(m_headlineItems[i], m_context.clock);
        connect(row, &HeadlineRow::articleOpened, this, &MarketsView::articleOpened);
        m_headlines->addWidget(row);
    }
    grown(m_headlines->parentWidget());
}

void MarketsView::updateDate()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_context.clock.nowMs());
    // The locale is fixed so that the date reads the same whatever the system language. It is
    // written again with each batch of answers, which is how it moves on after midnight.
    m_date->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(now.date(), u"ddd, MMM d"));
}

void MarketsView::updateLayout()
{
    const bool wide = window()->width() >= kWideWidth;
    // The column count is compared too, because m_wide alone may already match before the strip
    // has been given its columns.
    if (wide == m_wide && m_indexStrip->columns() == (wide ? 8 : 4))
        return;
    m_wide = wide;
    m_indexStrip->setColumns(wide ? 8 : 4);
    for (GroupPanel *group : std::as_const(m_groups))
        group->setWide(wide);
    for (PanelRow *row : std::as_const(m_rows))
        row->setWide(wide);
    // The unbuilt rows need a different height when stacked, so the placeholder follows the switch
    // for as long as it exists.
    if (m_room)
        m_room->setFixedHeight(roomHeight());
}

void MarketsView::resizeEvent(QResizeEvent *event)
{
    updateLayout();
    QWidget::resizeEvent(event);
}

void MarketsView::showEvent(QShowEvent *event)
{
    // The window decides the width class, and it may be a different one from when the constructor
    // ran. This has to come before buildVisibleRows, which measures the rows as they will be laid
    // out and passes m_wide on to new ones.
    updateLayout();
    if (!isComplete())
        buildVisibleRows();
    // Laid out now rather than on the next turn of the event loop, so that the first frame, painted
    // next, has every row in its place: the scroll area takes the view's new height, then the rows
    // their places.
    updateGeometry();
    if (QWidget *area = parentWidget())
        QCoreApplication::sendPostedEvents(area, QEvent::LayoutRequest);
    m_layout->activate();
    QWidget::showEvent(event);
}

} // namespace veltroa::views
