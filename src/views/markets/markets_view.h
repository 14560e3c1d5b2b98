#pragma once

#include "service/records.h"
#include "views/common/view_context.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace veltroa::host {
class Timer;
}

namespace veltroa::views {

class PanelRow;
class TileGrid;
class GroupPanel;
class HeatGrid;
class IndexTile;
class MoversTable;
class SnapshotRow;

// The home route: world indices, rates, currencies, commodities, crypto, sector funds, the day's
// movers, market headlines and a snapshot, all live. Quotes refresh every 30 s in one batch,
// movers every 120 s, headlines once per visit. Answers that arrive after the view has gone are
// dropped.
class MarketsView final : public QWidget
{
    Q_OBJECT
public:
    explicit MarketsView(const ViewContext &context, QWidget *parent = nullptr);
    ~MarketsView() override;

    // Whether the layout is the one for a window content width of 1024 px and more.
    bool isWide() const { return m_wide; }

Q_SIGNALS:
    void symbolPicked(const QString &symbol);
    void articleOpened(const QString &uuid);
    void newsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSectors();
    QWidget *buildNews();
    QWidget *buildSnapshot();

    void refreshQuotes();
    void refreshMovers();
    void loadHeadlines();
    void applyQuotes(const QList<service::Quote> &quotes);
    void applyHeadlines(const QList<service::NewsItem> &items);
    void updateDate();
    void updateLayout();

    const ViewContext &m_context;
    host::Timer *m_quotesTimer = nullptr;
    host::Timer *m_moversTimer = nullptr;
    bool m_wide = false;

    QLabel *m_date = nullptr;
    TileGrid *m_indexStrip = nullptr;
    QList<IndexTile *> m_tiles;
    QList<GroupPanel *> m_groups;
    HeatGrid *m_sectors = nullptr;
    QList<MoversTable *> m_movers;
    QVBoxLayout *m_headlines = nullptr;
    QList<SnapshotRow *> m_snapshot;
    QList<PanelRow *> m_rows;
};

} // namespace veltroa::views
