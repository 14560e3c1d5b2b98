// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "service/records.h"
#include "views/common/view_context.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace veltroa::views {

// The route "news": market headlines and, for a signed-in user, the latest headlines of the
// first six symbols of the account's watchlist. It only reads: no timer, no controls besides the
// headlines. Answers that come after the view has gone, or (for the watchlist) after the session
// user has changed again, are dropped.
class NewsView final : public QWidget
{
    Q_OBJECT
public:
    explicit NewsView(const ViewContext &context, QWidget *parent = nullptr);
    ~NewsView() override;

    struct Group
    {
        QString symbol;
        QList<service::NewsItem> items;
    };

    static constexpr int kMarketLimit = 20;
    static constexpr int kWatchedSymbols = 6;
    static constexpr int kPerSymbolLimit = 4;

public Q_SLOTS:
    // Requests everything again, as a fresh visit would.
    void refresh();

Q_SIGNALS:
    void articleOpened(const QString &uuid);

private:
    QWidget *buildWatchlistPanel();
    QWidget *buildMarketPanel();
    void loadMarket();
    void loadWatchlist();
    void sessionChanged();
    void showMarketLoading();
    void setMarket(const QList<service::NewsItem> &items);
    void setGroups(const QList<Group> &groups);

    const ViewContext &m_context;
    host::Latest m_marketLatest;
    host::Latest m_watchLatest;
    std::optional<QString> m_user; // whose watchlist the groups are

    QWidget *m_watchPanel = nullptr;
    QVBoxLayout *m_watchRows = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_marketRows = nullptr;
};

} // namespace veltroa::views
