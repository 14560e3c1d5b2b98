// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "state/persisted_state.h"
#include "service/records.h"
#include "views/common/view_context.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace veltroa::ui {
class Button;
class ChangeText;
class ElidedLabel;
class NumberText;
class PriceChart;
class RangeBar;
class TextLink;
}

namespace veltroa::state {
class PriceSubscription;
}

namespace veltroa::views {

class BaselineRow;
class ChartToolbar;
class Poller;
class ClampedText;
class RecommendationBar;

// The quote route: everything about one instrument. Price, change and key figures, the day and
// 52-week ranges, the price chart over a chosen range, fundamentals, analyst ratings, the profile
// and the instrument's own headlines, and the one lasting control: the watchlist toggle.
//
// Quote, summary and news are asked for at once and shown together when all three are in; a new
// symbol keeps the view, its chart and the chosen range, and answers for a symbol (or range)
// that is no longer current are dropped. A symbol the service answers for without its quote is
// unknown: the view says so and offers the search's matches for it. A service that could not
// answer leaves placeholders and claims nothing.
//
// While shown, the price, change and day range follow the price store every 15 s, and the "1d"
// chart is reloaded every minute.
//
// The watchlist button acts only on the symbol whose answers the view shows: it waits for the
// first answers, is off while another symbol's are on their way, and stays off for an unknown one
// and while the watchlist could not be read (it is read again when prices come back).
class QuoteView final : public QWidget
{
    Q_OBJECT
public:
    QuoteView(const ViewContext &context, const QString &symbol, QWidget *parent = nullptr);
    ~QuoteView() override;

    QString symbol() const { return m_symbol; }
    // Shows another instrument in place; the range and the watchlist flag stay until their answers.
    void setSymbol(const QString &symbol);
    service::ChartRange range() const { return m_range; }
    void setRange(service::ChartRange range);
    bool inWatchlist() const { return m_inWatchlist.value_or(false); }
    // Whether the watchlist could be read for the symbol.
    bool knowsWatchlist() const { return m_inWatchlist.has_value(); }
    // The symbol whose answers are on screen; empty until the first are in.
    QString shownSymbol() const { return m_shownSymbol; }
    // Whether the service answered without a quote for the shown symbol.
    bool isUnknown() const { return m_unknown; }

    ui::PriceChart *chart() const { return m_chart; }
    // The symbols the chart compares the instrument with, in the order they were added.
    QStringList comparisons() const { return m_comparisons; }
    // Columns of the header body (1 or 2) and of the fundamentals row (2 or 4).
    int headerColumns() const { return m_headerColumns; }
    int fundamentalsColumns() const { return m_fundamentalsColumns; }

public Q_SLOTS:
    // Loads everything again, as a fresh visit would, for the same symbol and range.
    void refresh();

Q_SIGNALS:
    void articleOpened(const QString &uuid);
    // One of the matches offered for an unknown symbol was chosen.
    void symbolPicked(const QString &symbol);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildRanges();
    QWidget *buildPrice();
    QWidget *buildFundamentals();
    QWidget *buildAnalyst();
    QWidget *buildProfile();
    QWidget *buildNews();
    QWidget *buildUnknown();

    void load();
    void loadChart();
    void showChart(const QList<service::ChartPoint> &points);
    void setAverages(const std::vector<int> &windows);
    void addComparison(const QString &symbol);
    void removeComparison(const QString &symbol);
    // Asks for every comparison's points in a new round, the earlier rounds' answers dropped.
    void loadComparisons();
    void loadComparison(const QString &symbol);
    void showComparisons();
    // The previous close on the day's chart, while the quote shown is the symbol's.
    void showReferenceLevel();
    // Day charts on trading time, read on the clock the settings choose.
    void showChartTimes();
    void checkWatchlist();
    void toggleWatchlist();
    void setInWatchlist(std::optional<bool> inWatchlist);
    void takePrice();
    void updateWatchButton();
    void openWebsite();
    void apply(bool unknown, std::optional<service::Quote> quote, std::optional<service::QuoteSummary> summary,
               QList<service::NewsItem> news);
    void showUnknown();
    void showSuggestions(const QList<service::SearchResult> &results);
    void showFigures();
    void showNews();
    void updateLayout();

    // A value of a statistics list or grid, found by its key: coloured by the sign of `colourBy` when
    // it is known, else in the surrounding text colour.
    void setValue(const QString &key, const QString &text, std::optional<double> colourBy = std::nullopt);
    // Registers a value under its key, "panel:Label"; the label is what a screen reader says first.
    ui::ElidedLabel *addValue(const QString &key, ui::ElidedLabel *value);

    const ViewContext &m_context;
    QString m_symbol;
    service::ChartRange m_range = service::ChartRange::OneMonth;
    std::optional<service::Quote> m_quote;
    std::optional<service::QuoteSummary> m_summary;
    QList<service::NewsItem> m_news;
    QString m_shownSymbol;
    bool m_unknown = false;
    std::optional<bool> m_inWatchlist;
    state::PriceSubscription *m_prices = nullptr;
    Poller *m_chartPoller = nullptr;
    // The chart shown came from the cache and no answer has replaced it yet.
    bool m_chartFromBefore = false;
    // The signed-in user as last seen, to tell a change of user from any other session change.
    std::optional<service::Json> m_seenUser;

    // Each begins a new round when its answers stop being wanted.
    host::Latest m_loadLatest;
    host::Latest m_watchLatest;
    host::Latest m_symbolLatest;
    // Comparison lines follow the symbol and the range as the series does.
    host::Latest m_compareLatest;
    QStringList m_comparisons;
    QHash<QString, QList<service::ChartPoint>> m_comparisonPoints;
    // Comparisons shown from the cache that no answer has replaced yet.
    QSet<QString> m_comparisonsFromBefore;
    // The range of the points on the chart, which may still be the one before.
    std::optional<service::ChartRange> m_chartShownRange;
    state::ChartTimes m_chartTimes = state::ChartTimes::Local;

    int m_headerColumns = 0;
    int m_fundamentalsColumns = 0;
    QGridLayout *m_headerBody = nullptr;
    QWidget *m_identity = nullptr;
    QWidget *m_headerStats = nullptr;
    QGridLayout *m_fundamentalsGrid = nullptr;
    QList<QWidget *> m_fundamentals;

    ui::Button *m_watchButton = nullptr;
    ui::ElidedLabel *m_exchange = nullptr;
    ui::ElidedLabel *m_marketState = nullptr;
    ui::ElidedLabel *m_currency = nullptr;
    QWidget *m_sectorDot = nullptr;
    ui::ElidedLabel *m_sector = nullptr;
    ui::ElidedLabel *m_symbolText = nullptr;
    ui::ElidedLabel *m_name = nullptr;
    ui::NumberText *m_price = nullptr;
    ui::ChangeText *m_change = nullptr;
    ui::RangeBar *m_dayRange = nullptr;
    ui::RangeBar *m_yearRange = nullptr;
    QButtonGroup *m_rangeButtons = nullptr;
    QLabel *m_priceSymbol = nullptr;
    ui::PriceChart *m_chart = nullptr;
    ChartToolbar *m_chartToolbar = nullptr;
    QHash<QString, ui::ElidedLabel *> m_values;
    QLabel *m_analystCount = nullptr;
    QWidget *m_coverage = nullptr;
    QLabel *m_noCoverage = nullptr;
    RecommendationBar *m_breakdown = nullptr;
    ui::TextLink *m_site = nullptr;
    QWidget *m_aboutRule = nullptr;
    ClampedText *m_about = nullptr;
    ui::ElidedLabel *m_newsTitle = nullptr;
    QVBoxLayout *m_headlines = nullptr;
    // Everything under the header, hidden while the symbol is unknown.
    QWidget *m_details = nullptr;
    QWidget *m_unknownPanel = nullptr;
    QLabel *m_noInstrument = nullptr;
    QVBoxLayout *m_suggestions = nullptr;
};

} // namespace veltroa::views
