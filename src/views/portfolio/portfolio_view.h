// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "service/records.h"
#include "views/common/view_context.h"
#include "views/portfolio/portfolio_valuation.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;

namespace veltroa::ui {
class ChangeText;
class TableView;
class ElidedLabel;
class PageHeader;
}

namespace veltroa::views {

class CsvActions;
class CsvImportPanel;
class HoldingForm;
class UndoLine;

// The signed-in user's holdings, valued at the latest quotes, with their totals; adds and removes
// holdings. Signed out it only offers to sign in. Everything shown is derived at each redraw from
// the holding list and the price table; nothing derived is kept. There is no timer: the holdings
// load on each visit, on a change of user, and after each add and remove.
class PortfolioView final : public QWidget
{
    Q_OBJECT
public:
    explicit PortfolioView(const ViewContext &context, QWidget *parent = nullptr);
    ~PortfolioView() override;

    const QList<service::Holding> &holdings() const { return m_holdings; }
    // What was last quoted for each symbol; a failed refresh leaves it as it was.
    const PriceTable &prices() const { return m_prices; }
    // Exchange rates by pair symbol, kept the same way.
    const PriceTable &rates() const { return m_rates; }
    // Dividend rates from the symbols' summaries; a summary that did not come keeps the rate it had.
    const DividendTable &dividends() const { return m_dividends; }
    // The currency of the totals, as the settings said at the last load.
    const QString &homeCurrency() const { return m_homeCurrency; }
    std::optional<QString> error() const { return m_error; }
    bool isLoading() const { return m_loading; }

    bool showsSignedOutFace() const;
    HoldingForm *form() const { return m_form; }
    ui::TableView *table() const { return m_table; }
    UndoLine *undoLine() const { return m_undo; }
    // Whether the summary shows its figures in one row (from 1024 px of window width).
    bool hasWideSummary() const { return m_wideSummary; }
    // Export and import as CSV; none without a file chooser.
    CsvActions *csvActions() const { return m_csv; }
    CsvImportPanel *importPanel() const { return m_import; }

    // Privacy mode: every money amount of the portfolio (values, costs, gains in money, totals)
    // shows as "•••" and is read as "hidden"; percentages, weights and prices stay. Kept in the
    // settings; Ctrl+Shift+H and the header's button turn it over.
    bool privacyMode() const { return m_privacy; }
    void setPrivacyMode(bool on);

public Q_SLOTS:
    // Loads the holdings again, as a fresh visit would.
    void refresh();

Q_SIGNALS:
    void symbolPicked(const QString &symbol);
    void signInRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSignedOut();
    QWidget *buildSignedIn();
    QWidget *buildSummary();
    QWidget *buildHoldings();
    QWidget *buildCsvActions();
    QWidget *buildHeaderActions();

    void switchUser();
    void load();
    void fetchDividends(const QStringList &symbols);
    void add(const service::NewHolding &holding);
    void send(const service::NewHolding &holding);
    void remove(int row);
    void sendRemoval(const service::Holding &holding, qsizetype row, std::function<void()> settled);

    void showFace();
    void showValuation();
    void showSummaryNotes(const Valuation &valuation);
    void showHoldingsBody();
    void updateLayout();

    const ViewContext &m_context;

    QList<service::Holding> m_holdings;
    PriceTable m_prices;
    PriceTable m_rates;
    DividendTable m_dividends;
    // Symbols whose summaries this visit has asked for: rates change seldom, so a reload (after an
    // add, a removal, or asked for) asks only for new symbols and for those whose summary failed.
    QSet<QString> m_dividendsAsked;
    QString m_homeCurrency = QStringLiteral("USD");
    // Whether the last quotes, or rates, request went unanswered (the tables then hold older quotes).
    bool m_pricesFailed = false;
    bool m_ratesFailed = false;
    std::optional<QString> m_error;
    bool m_loading = false;
    // A new round with each load, so only the latest one applies.
    host::Latest m_loadLatest;
    // A new round when the user changes, so an answer for the previous user is dropped.
    host::Latest m_userLatest;
    bool m_wideSummary = false;
    bool m_privacy = false;

    QWidget *m_signedOut = nullptr;
    QWidget *m_signedIn = nullptr;

    QGridLayout *m_summaryGrid = nullptr;
    QList<QWidget *> m_stats;
    ui::ElidedLabel *m_marketValue = nullptr;
    ui::ElidedLabel *m_costBasis = nullptr;
    ui::ChangeText *m_gain = nullptr;
    ui::ElidedLabel *m_income = nullptr;
    QLabel *m_positions = nullptr;
    QLabel *m_gainers = nullptr;
    QLabel *m_losers = nullptr;
    QWidget *m_positionsValue = nullptr;
    // "partial" beside the money totals' labels, while some holding is left out of them.
    QList<QWidget *> m_partialMarks;
    QLabel *m_summaryNote = nullptr;

    QLabel *m_holdingsCount = nullptr;
    QLabel *m_message = nullptr;
    ui::TableView *m_table = nullptr;
    HoldingForm *m_form = nullptr;
    UndoLine *m_undo = nullptr;
    CsvActions *m_csv = nullptr;
    CsvImportPanel *m_import = nullptr;
    QAbstractButton *m_privacyButton = nullptr;
};

} // namespace veltroa::views
