// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "host/latest.h"
#include "views/common/poller.h"
#include "views/common/view_context.h"
#include "views/markets/market_widgets.h"

#include <QList>
#include <QWidget>

#include <array>

class QLabel;
class QVBoxLayout;

namespace veltroa::state {
class PriceSubscription;
}

namespace veltroa::views {

class CellGrid;
class GroupPanel;
class HeatGrid;
class LiveDot;
class IndexStrip;
class MoversTable;
class PanelRow;
class SnapshotList;

// The home route: world indices, rates, currencies, commodities, crypto, sector funds, the day's
// movers, market headlines and a snapshot, all live. Quotes come from the price store every 30 s
// (what it knows, from the cache too, shows at once), movers every 120 s, headlines once per
// visit; a refresh is skipped while the previous one of its kind is still out. Answers that arrive
// after the view has gone are dropped. Figures older than two refreshes are shown as stale, and the
// badge says whether prices are live.
//
// The requests leave before anything is built. What the first frame shows is built before it is
// painted; the rows below the fold (movers, then headlines and snapshot) right after the view's
// first paint, in room kept for them, so that nothing moves.
class MarketsView final : public QWidget
{
    Q_OBJECT
public:
    explicit MarketsView(const ViewContext &context, QWidget *parent = nullptr);
    ~MarketsView() override;

    // Whether the layout is the one for a window content width of 1024 px and more.
    bool isWide() const { return m_wide; }
    // Whether every row has been built.
    bool isComplete() const { return m_bottomRow != nullptr; }

public Q_SLOTS:
    // Reloads quotes, movers and headlines as a fresh visit would.
    void refresh();

Q_SIGNALS:
    void symbolPicked(const QString &symbol);
    void articleOpened(const QString &uuid);
    void newsRequested();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSectors();
    void buildMoversRow();
    void buildBottomRow();
    QWidget *buildNews();
    QWidget *buildSnapshot();
    void addRow(QWidget *row);
    // Builds the rows whose top the first frame shows.
    void buildVisibleRows();
    void completeBuild();
    // The height of the rows not built yet, as they will be built.
    int roomHeight() const;

    void refreshMovers(const Poller::Round &round);
    void loadHeadlines();
    // Takes what the price store knows of the market's symbols.
    void takeQuotes();
    void showQuotes();
    void showStaleness();
    void updateLive();
    void showHeadlines();
    // After rows inside `changed` came or went.
    void grown(QWidget *changed);
    void updateDate();
    void updateLayout();

    const ViewContext &m_context;
    state::PriceSubscription *m_prices = nullptr;
    Poller *m_moversPoller = nullptr;
    host::Latest m_headlinesLatest;
    bool m_wide = false;
    bool m_completing = false;

    QuoteLookup m_quotes;
    // When the oldest of the quotes shown came; 0 while none is shown.
    qint64 m_quotesAtMs = 0;
    qint64 m_moversAtMs = 0;
    QList<service::NewsItem> m_headlineItems;
    bool m_headlinesShown = false;

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_date = nullptr;
    LiveDot *m_liveDot = nullptr;
    QLabel *m_liveText = nullptr;
    IndexStrip *m_indexStrip = nullptr;
    QList<GroupPanel *> m_groups;
    HeatGrid *m_sectors = nullptr;
    QList<MoversTable *> m_movers;
    QList<QList<service::Quote>> m_moverLists;
    PanelRow *m_moversRow = nullptr;
    PanelRow *m_bottomRow = nullptr;
    QWidget *m_room = nullptr;
    QVBoxLayout *m_headlines = nullptr;
    QList<SnapshotList *> m_snapshot;
    QList<PanelRow *> m_rows;
};

} // namespace veltroa::views
