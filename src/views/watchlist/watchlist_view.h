// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "host/latest.h"
#include "state/price_store.h"
#include "views/common/view_context.h"

#include <QHash>

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace veltroa::ui {
class TableView;
class PageHeader;
}

namespace veltroa::state {
class PriceSubscription;
}

namespace veltroa::views {

class CsvActions;
class CsvImportPanel;
class UndoLine;

// The user's own list of symbols with live prices: the account's watchlist while signed in, the
// list kept on this machine otherwise. The list is read once per visit and again when the signed-in
// user changes, and a list that could not be read is read again by itself, backing off. The quotes
// of the listed symbols come from the price store every 15 s while there are any; a row whose
// quote is older than two refreshes shows it muted, with its time.
class WatchlistView final : public QWidget
{
    Q_OBJECT
public:
    explicit WatchlistView(const ViewContext &context, QWidget *parent = nullptr);
    ~WatchlistView() override;

    const QStringList &symbols() const { return m_symbols; }
    std::optional<QString> error() const { return m_error; }
    bool isLoading() const { return m_loading; }

    // What the header's subtitle reads, parts joined as shown ("5 symbols · 2 up / 1 down · …").
    QString subtitleText() const;
    ui::TableView *table() const { return m_table; }
    UndoLine *undoLine() const { return m_undo; }
    // Export and import as CSV; none without a file chooser.
    CsvActions *csvActions() const { return m_csv; }
    CsvImportPanel *importPanel() const { return m_import; }

public Q_SLOTS:
    // Reads the list again, as a fresh visit would.
    void refresh();

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

private:
    QWidget *buildSubtitle();
    QWidget *buildCsvActions();
    void loadList();
    void setSymbols(QStringList symbols);
    void takeQuotes();
    void remove(const QString &symbol);
    void sendRemoval(const QString &symbol, qsizetype row, bool signedIn, std::function<void()> settled);
    void putBack(const QString &symbol, qsizetype row);

    void rebuildRows();
    void showQuotes();
    void showSubtitle();
    void showBody();

    const ViewContext &m_context;
    state::PriceSubscription *m_prices = nullptr;
    // Failed reads of the list in a row.
    int m_listFailures = 0;

    QStringList m_symbols;
    // By symbol in upper case; a row without an entry has no quote.
    QHash<QString, state::KnownQuote> m_quotes;
    bool m_loading = false;
    std::optional<QString> m_error;
    // A new round with each list load, so an answer meant for an earlier user or visit is dropped.
    host::Latest m_listLatest;
    // Whether the removal waiting in the undo line is one of the account's list.
    bool m_removalForAccount = false;

    ui::PageHeader *m_header = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_moves = nullptr;
    QLabel *m_up = nullptr;
    QLabel *m_down = nullptr;
    QLabel *m_sync = nullptr;
    QWidget *m_subtitle = nullptr;

    QLabel *m_message = nullptr;
    QLabel *m_empty = nullptr;
    ui::TableView *m_table = nullptr;
    UndoLine *m_undo = nullptr;
    CsvActions *m_csv = nullptr;
    CsvImportPanel *m_import = nullptr;
};

} // namespace veltroa::views
