// SPDX-License-Identifier: Apache-2.0
#include "views/news/news_view.h"

#include "service/service_client.h"
#include "state/account_session.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "views/common/answer_join.h"
#include "views/common/headline_row.h"
#include "views/news/news_widgets.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Fills the news page with two lists of headlines, one for a fixed market query and one for the
// symbols of the signed-in account's watchlist. The constructor builds both panels before it
// connects to the session and calls refresh(), because the loaders write straight into the row
// layouts the builders leave in members. Each list has its own Latest: a load calls next() first
// and wraps its callbacks with bind(), so a new load of one list does not drop the answers of the
// other. Answers end in setMarket() or setGroups(), which empty their list and build it again.
const QString kMarketQuery = QStringLiteral("stock market");

QVBoxLayout *rowList(QWidget *holder)
{
    auto *rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    return rows;
}

// Deletes the items as well as the widgets, since takeAt() hands the QLayoutItem over to the
// caller. The layout itself stays and can be filled again at once.
void clear(QVBoxLayout *rows)
{
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A row may be the sender of the click being handled.
            widget->hide();
            // hide() takes the row off the screen now; deleteLater() keeps the object alive until
            // control is back in the event loop.
            widget->deleteLater();
        }
        delete item;
    }
}

// The one line the market list shows in place of rows.
QLabel *noteLine(const QString &text, const QString &name)
{
    QLabel *note = ui::plainLabel(text, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg3));
    note->setObjectName(name);
    note->setContentsMargins(12, 16, 12, 16);
    return note;
}

} // namespace

NewsView::NewsView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("newsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(new ui::PageHeader(QStringLiteral("News"), QStringLiteral("Yahoo Finance · headlines")));
    layout->addWidget(buildWatchlistPanel());
    layout->addWidget(buildMarketPanel());
    layout->addStretch(1);

    connect(&m_context.session, &state::AccountSession::changed, this, &NewsView::sessionChanged);
    refresh();
}

NewsView::~NewsView() = default;

QWidget *NewsView::buildWatchlistPanel()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("watchlistNewsPanel"));
    panel->addWidget(new ui::PanelHeader(QStringLiteral("From your watchlist")));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("watchlistHeadlines"));
    m_watchRows = rowList(list);
    panel->addWidget(list);
    // Kept so that setGroups() can hide the whole panel, header included.
    m_watchPanel = panel;
    return panel;
}

QWidget *NewsView::buildMarketPanel()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("marketNewsPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Market news"));
    m_count = ui::headerNote(QString());
    m_count->setObjectName(QStringLiteral("marketNewsCount"));
    header->addAction(m_count);
    panel->addWidget(header);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("marketHeadlines"));
    m_marketRows = rowList(list);
    panel->addWidget(list);
    panel->addWidget(new ui::PanelFooter(QStringLiteral("Source · Yahoo Finance")));
    return panel;
}

void NewsView::refresh()
{
    showMarketLoading();
    setGroups({});
    loadMarket();
    loadWatchlist();
}

void NewsView::loadMarket()
{
    // A new round starts before the request, so an answer to an earlier one can no longer replace
    // what this one shows.
    m_marketLatest.next();
    // The headlines of the last visit show until the answer comes; no headlines is also what a
    // failed request brings, and then they stay.
    const auto known = m_context.service.lastKnownNews(kMarketQuery, kMarketLimit);
    if (known)
        setMarket(known->value);
    m_context.service.fetchNews(
        kMarketQuery, kMarketLimit, this,
        m_marketLatest.bind([this, shown = known.has_value()](const QList<service::NewsItem> &items) {
            // With a remembered result on screen an empty answer changes nothing; without one it
            // turns the loading line into "No news available."
            if (!items.isEmpty() || !shown)
                setMarket(items);
        }));
}

// Reloads only when the email differs from the one the groups were loaded for, so other session
// changes cost no request. Signing out gives nullopt, which differs from any email, and
// loadWatchlist() then hides the panel.
void NewsView::sessionChanged()
{
    const std::optional<service::UserAccount> &user = m_context.session.user();
    const std::optional<QString> email = user ? std::optional<QString>(user->email) : std::nullopt;
    if (email != m_user)
        loadWatchlist();
}

void NewsView::loadWatchlist()
{
    m_watchLatest.next();
    const std::optional<service::UserAccount> &user = m_context.session.user();
    // Recorded before the request goes out, so another session signal for the same user does not
    // start a second load.
    m_user = user ? std::optional<QString>(user->email) : std::nullopt;
    if (!user) {
        setGroups({});
        return;
    }
    // The account's list only; the list kept on this machine plays no part here.
    m_context.service.fetchWatchlist(
        this, m_watchLatest.bind([this](service::ServiceResult<QList<service::WatchlistEntry>> result) {
            if (!result || result.value().isEmpty()) {
                setGroups({});
                return;
            }
            const QList<service::WatchlistEntry> &entries = result.value();
            // Shared by the callbacks below, which may run after this one has returned. The groups
            // are appended up front in watchlist order, so answer i fills slot i in whatever order
            // the answers come.
            auto groups = std::make_shared<QList<Group>>();
            for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), kWatchedSymbols); ++i)
                groups->append(Group{entries[i].symbol, {}});
            // The panel changes once every symbol has answered.
            const auto arrived =
                joinAnswers(int(groups->size()), m_watchLatest.bind([this, groups] { setGroups(*groups); }));
            // A watchlist of 9 symbols gives 6 groups and so 6 requests, each asking for 4
            // headlines.
            for (qsizetype i = 0; i < groups->size(); ++i) {
                // This callback is not bound to the round: a late answer only writes into its own
                // list of groups, and the bound callback behind arrived decides whether that list
                // is still shown.
                m_context.service.fetchNews((*groups)[i].symbol, kPerSymbolLimit, this,
                                            [groups, i, arrived](const QList<service::NewsItem> &items) {
                                                (*groups)[i].items = items;
                                                arrived();
                                            });
            }
        }));
}

void NewsView::showMarketLoading()
{
    // No count and no "No news available." before the answer says so.
    clear(m_marketRows);
    m_count->clear();
    m_count->hide();
    m_marketRows->addWidget(noteLine(QStringLiteral("Loading\u2026"), QStringLiteral("marketNewsLoading")));
}

void NewsView::setMarket(const QList<service::NewsItem> &items)
{
    clear(m_marketRows);
    m_count->setText(QString::number(items.size()));
    // Undoes the hide() of showMarketLoading(). With no headlines the count reads "0" above the
    // note.
    m_count->show();
    if (items.isEmpty()) {
        m_marketRows->addWidget(noteLine(QStringLiteral("No news available."), QStringLiteral("noNews")));
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            m_marketRows->addWidget(new ui::RuleLine);
        auto *row = new HeadlineRow(items[i], m_context.clock);
        connect(row, &HeadlineRow::articleOpened, this, &NewsView::articleOpened);
        m_marketRows->addWidget(row);
    }
}

void NewsView::setGroups(const QList<Group> &groups)
{
    clear(m_watchRows);
    // Visibility follows the number of groups, not of headlines; callers pass an empty list to
    // hide the panel.
    m_watchPanel->setVisible(!groups.isEmpty());
    // Spans all groups, so a rule also stands between the last row of one symbol and the first of
    // the next, and a group without headlines adds none.
    bool first = true;
    for (const Group &group : groups) {
        for (const service::NewsItem &item : group.items) {
            if (!first)
                m_watchRows->addWidget(new ui::RuleLine);
            first = false;
            auto *row = new HeadlineRow(item, m_context.clock);
            row->setTag(group.symbol);
            // Holds the symbol as well as the uuid, so one story listed under two symbols gives
            // two different names.
            row->setObjectName(u"taggedRow:" + group.symbol + u':' + item.uuid);
            connect(row, &HeadlineRow::articleOpened, this, &NewsView::articleOpened);
            m_watchRows->addWidget(row);
        }
    }
}

} // namespace veltroa::views
