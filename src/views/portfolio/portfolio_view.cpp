// SPDX-License-Identifier: Apache-2.0
#include "views/portfolio/portfolio_view.h"

#include "host/clock.h"
#include "host/key_value_store.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/persisted_state.h"
#include "ui/change_text.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/spoken.h"
#include "ui/theme.h"
#include "views/common/answer_join.h"
#include "views/common/csv_transfer.h"
#include "views/common/instrument_check.h"
#include "views/common/table_cells.h"
#include "views/common/undo_line.h"
#include "views/common/user_changes.h"
#include "views/portfolio/holding_form.h"
#include "views/portfolio/portfolio_csv.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Shows a user's portfolio and carries out the changes made to it, with one face for signed-in and
// one for signed-out users. load fetches the holdings, then their quotes, then the exchange rates
// those quotes call for, and stores them together; showValuation recomputes every figure from the
// stored members, and showHoldingsBody chooses between table and message. Answers are tied to
// m_loadLatest, renewed by each load, or to m_userLatest, renewed when the user changes, so late
// ones are dropped. Removals wait in m_undo, which is flushed before an add or a refresh.
constexpr int kMessageInset = 32;
constexpr int kCellPx = 12;

// What privacy mode shows, and says, for an amount.
const QString kHidden = QStringLiteral("\u2022\u2022\u2022");
const QString kHiddenSpoken = QStringLiteral("hidden");

// Column positions in the holdings table. The titles and sort names in buildHoldings and the cells
// in showValuation follow the same order, so a new column has to be inserted at the same place in
// all of them.
enum Column { Sym, Shares, Cost, Price, MarketValue, Gain, GainPct, Weight, Income, YieldOnCost, Remove };

QColor color(PaletteRole role)
{
    return ThemePalette::color(role);
}

// A summary figure: a panel headed by its label, the value under it with 12 px by 8 px around.
ui::Panel *statPanel(const QString &label, QWidget *value)
{
    auto *panel = new ui::Panel;
    panel->addWidget(new ui::PanelHeader(label));
    auto *body = new QWidget;
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(value, 0, Qt::AlignLeft | Qt::AlignVCenter);
    panel->addWidget(body);
    // As tall as its figure: where the page is short of room the figures are never cut.
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

QString percentText(const std::optional<double> &percent, int decimals)
{
    // A percent that is NaN or infinite is shown as missing too, not as a number.
    return percent && std::isfinite(*percent) ? ui::formatFixed(*percent, decimals) + u'%' : ui::MissingValue;
}

QString weightText(const std::optional<double> &weight)
{
    return percentText(weight, 1);
}

// A quote's time as the summary writes it, in local time: "Dec 6, 5:46 AM".
QString quotedAtText(double seconds)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000)), Qt::LocalTime);
    // The locale is fixed so that month names and AM or PM stay English like the rest of the page,
    // whatever the system's language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, u"MMM d, h:mm AP");
}

// "EURUSD=X" → "EUR/USD"; any other symbol as it is.
QString pairName(const QString &pair)
{
    // Eight characters are two three-letter codes and the "=X" ending; codes of other lengths
    // could not be split reliably.
    if (pair.size() == 8 && pair.endsWith(u"=X"))
        return pair.left(3) + u'/' + pair.mid(3, 3);
    return pair;
}

QString holdingsCount(int count, int of)
{
    // The noun follows the second number: "1 of 3 holdings", but "1 of 1 holding".
    return QString::number(count) + u" of " + QString::number(of)
        + (of == 1 ? QStringLiteral(" holding") : QStringLiteral(" holdings"));
}

// The short reason beside a row's symbol; none where the summary says enough.
QString rowReason(const HoldingRow &row, const QString &home)
{
    // There is no default branch, so a compiler that checks enum switches can point here when a
    // reason is added. NotPriced gives no text here, and showValuation supplies the words for the
    // spoken row itself.
    switch (row.leftOut) {
    case LeftOut::UnknownSymbol:
        return QStringLiteral("unknown symbol");
    case LeftOut::NoRate:
        return u"no rate to " + home;
    case LeftOut::NotPriced:
    case LeftOut::No:
        break;
    }
    return {};
}

// What was last quoted, by symbol, after an answer to a request for `asked`: an answered symbol
// takes its quote, one left out of the answer is unknown. The service's quotes are delayed but
// carry no time the client reads, so each is stamped with the time its answer `arrived`.
void takeQuotes(PriceTable &table, const QStringList &asked, const QList<service::Quote> &quotes, double arrived)
{
    QSet<QString> answered;
    for (const service::Quote &quote : quotes) {
        if (quote.symbol.isEmpty())
            continue;
        // A quote without a price counts as answered, so its symbol ends up known but not priced
        // rather than unknown.
        answered.insert(quote.symbol);
        QuotedPrice entry;
        entry.price = quote.regularMarketPrice.toOptional();
        // An empty currency code is treated like an absent one and read as USD.
        entry.currency = quote.currency && !quote.currency->isEmpty() ? *quote.currency : QStringLiteral("USD");
        entry.time = arrived;
        table.insert(quote.symbol, entry);
    }
    for (const QString &symbol : asked) {
        if (!answered.contains(symbol)) {
            QuotedPrice unknown;
            unknown.unknown = true;
            // The whole entry is replaced, so a price from an earlier answer is gone as well.
            table.insert(symbol, unknown);
        }
    }
}

} // namespace

PortfolioView::PortfolioView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("portfolioView"));
    // Read before anything is drawn, so that the first showValuation already hides the amounts if
    // the user left them hidden.
    m_privacy = state::loadSettings(m_context.store).privacyMode();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    m_signedOut = buildSignedOut();
    // Creates the labels, table, form and undo line that the calls at the end of the constructor
    // write to, so it has to run before them.
    m_signedIn = buildSignedIn();
    layout->addWidget(m_signedOut);
    layout->addWidget(m_signedIn);
    layout->addStretch(1);

    // Only while the portfolio is open: elsewhere the keys are free.
    auto *privacy = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), this);
    // The keys work wherever the focus is in this window, not only inside the view.
    privacy->setContext(Qt::WindowShortcut);
    connect(privacy, &QShortcut::activated, this, [this] {
        // The shortcut stays active on the signed-out face, where there are no amounts to hide;
        // the check keeps it from changing the stored setting there.
        if (m_context.session.isSignedIn())
            setPrivacyMode(!m_privacy);
    });

    onUserChanged(m_context.session, this, [this] { switchUser(); });
    // The page is drawn once from empty members before anything is fetched. For a signed-out user
    // load returns at once, so this is what remains on screen.
    showFace();
    showValuation();
    showHoldingsBody();
    load();
}

PortfolioView::~PortfolioView()
{
    // A removal still waiting for its undo time is sent as the view goes.
    m_undo->commitNow();
}

QWidget *PortfolioView::buildSignedOut()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("signedOutPanel"));
    panel->addWidget(new ui::PanelHeader(QStringLiteral("Portfolio")));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kMessageInset, kMessageInset, kMessageInset, kMessageInset);
    column->setSpacing(12);
    auto *note =
        ui::plainLabel(QStringLiteral("Sign in to track holdings across devices."), ui::bodyFont(13), PaletteRole::Fg2);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);

    ui::ButtonLook look;
    look.border = color(PaletteRole::BorderStrong);
    look.hoverBorder = color(PaletteRole::Fg2);
    look.font = ui::captionFont(11, ui::metrics::trackingWider);
    look.padding = {12, 6, 12, 6};
    auto *signIn = new ui::Button(QStringLiteral("Sign in"), look);
    signIn->setObjectName(QStringLiteral("signIn"));
    // The click is only passed on as a signal. The face does not change here but in switchUser,
    // once the session reports another user.
    connect(signIn, &QAbstractButton::clicked, this, &PortfolioView::signInRequested);
    column->addWidget(signIn, 0, Qt::AlignHCenter);
    panel->addWidget(body);
    return panel;
}

QWidget *PortfolioView::buildSignedIn()
{
    auto *face = new QWidget;
    face->setObjectName(QStringLiteral("signedInFace"));
    auto *layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // buildHeaderActions runs as part of this statement and, through buildCsvActions, creates
    // m_import. The test further down therefore has to come after it.
    layout->addWidget(
        new ui::PageHeader(QStringLiteral("Portfolio"), QStringLiteral("Cost vs market value"), buildHeaderActions()));
    layout->addWidget(buildSummary());
    layout->addWidget(buildHoldings());
    // There is no import panel when the context offers no file access.
    if (m_import)
        layout->addWidget(m_import);
    // Created whether or not anyone is signed in, because the destructor, refresh and switchUser
    // use it without a check.
    m_undo = new UndoLine(m_context.clock);
    layout->addWidget(m_undo);

    auto *add = new ui::Panel;
    add->setObjectName(QStringLiteral("addHoldingPanel"));
    add->addWidget(new ui::PanelHeader(QStringLiteral("Add holding")));
    m_form = new HoldingForm(m_context.clock);
    connect(m_form, &HoldingForm::submitted, this, &PortfolioView::add);
    add->addWidget(m_form);
    layout->addWidget(add);
    return face;
}

// Returns a block with the figures above and the note below. The figure panels are made here but
// not placed in the grid: updateLayout does that once there is a window width to go by.
QWidget *PortfolioView::buildSummary()
{
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("summary"));
    m_summaryGrid = new QGridLayout(summary);
    m_summaryGrid->setContentsMargins(0, 0, 0, 0);
    m_summaryGrid->setSpacing(8);

    m_marketValue = new ui::ElidedLabel;
    m_marketValue->setObjectName(QStringLiteral("marketValue"));
    m_costBasis = new ui::ElidedLabel;
    m_costBasis->setObjectName(QStringLiteral("costBasis"));
    ui::setTextStyle(m_costBasis, ui::numFont(16), color(PaletteRole::Fg2));
    m_gain = new ui::ChangeText;
    m_gain->setObjectName(QStringLiteral("unrealized"));
    m_income = new ui::ElidedLabel;
    m_income->setObjectName(QStringLiteral("annualIncome"));
    ui::setTextStyle(m_income, ui::numFont(16), color(PaletteRole::Fg));

    // The count, the gainers and the losers share this one holder, so that a single accessible
    // name can read them as one sentence.
    m_positionsValue = new QWidget;
    auto *positions = new QHBoxLayout(m_positionsValue);
    positions->setContentsMargins(0, 0, 0, 0);
    positions->setSpacing(0);
    m_positions = ui::plainLabel({}, ui::numFont(16), PaletteRole::Fg);
    m_positions->setObjectName(QStringLiteral("positions"));
    // Aligned by baseline because the count and the smaller numbers beside it use different font
    // sizes.
    positions->addWidget(m_positions, 0, Qt::AlignBaseline);
    positions->addSpacing(8);
    m_gainers = ui::plainLabel({}, ui::numFont(kCellPx), PaletteRole::Gain);
    m_gainers->setObjectName(QStringLiteral("gainers"));
    positions->addWidget(m_gainers, 0, Qt::AlignBaseline);
    auto *slash = ui::plainLabel(QStringLiteral("/"), ui::numFont(kCellPx), PaletteRole::Fg3);
    slash->setContentsMargins(4, 0, 4, 0);
    positions->addWidget(slash, 0, Qt::AlignBaseline);
    m_losers = ui::plainLabel({}, ui::numFont(kCellPx), PaletteRole::Loss);
    m_losers->setObjectName(QStringLiteral("losers"));
    positions->addWidget(m_losers, 0, Qt::AlignBaseline);
    positions->addStretch(1);

    m_stats = {
        statPanel(QStringLiteral("Market value"), m_marketValue), statPanel(QStringLiteral("Cost basis"), m_costBasis),
        statPanel(QStringLiteral("Unrealized P/L"), m_gain), statPanel(QStringLiteral("Positions"), m_positionsValue),
        statPanel(QStringLiteral("Annual income"), m_income)};
    // Only the first three panels, market value, cost basis and profit or loss, get a "partial"
    // mark, so the order in m_stats matters. showValuation shows the marks together when a holding
    // is left out of the totals.
    for (int i = 0; i < 3; ++i) {
        QLabel *mark = ui::headerNote(QStringLiteral("partial"));
        mark->setObjectName(QStringLiteral("partialMark"));
        mark->hide();
        m_stats[i]->findChild<ui::PanelHeader *>()->addAction(mark);
        m_partialMarks.append(mark);
    }

    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(summary);
    m_summaryNote = ui::plainLabel({}, ui::bodyFont(kCellPx), PaletteRole::Fg2);
    m_summaryNote->setObjectName(QStringLiteral("summaryNote"));
    m_summaryNote->setWordWrap(true);
    m_summaryNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summaryNote->hide();
    column->addWidget(m_summaryNote);
    return block;
}

// Builds the message and the table one above the other in the same panel. showHoldingsBody shows
// one of them at a time, so neither needs a state of its own here.
QWidget *PortfolioView::buildHoldings()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("holdingsPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("Holdings"));
    m_holdingsCount = ui::headerNote(QStringLiteral("0"));
    m_holdingsCount->setObjectName(QStringLiteral("holdingsCount"));
    header->addAction(m_holdingsCount);
    panel->addWidget(header);

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("holdingsMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(kMessageInset, kMessageInset, kMessageInset, kMessageInset);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel->addWidget(m_message);

    m_table = instrumentTable(
        {{QStringLiteral("Sym"), false},
         {QStringLiteral("Shares"), true},
         {QStringLiteral("Cost"), true},
         {QStringLiteral("Price"), true},
         {QStringLiteral("Market val"), true},
         {QStringLiteral("P/L"), true},
         {QStringLiteral("%"), true},
         {QStringLiteral("Wt"), true},
         {QStringLiteral("Div/yr"), true},
         {QStringLiteral("YoC"), true},
         {QString(), false, 0, true}},
        QStringLiteral("Holdings"), this,
        [this](int row) {
            // The row is used as an index into m_holdings, which works because showValuation fills
            // row i from holding i. The bound check keeps a row number beyond the current list
            // from being read.
            if (row < m_holdings.size())
                Q_EMIT symbolPicked(m_holdings[row].symbol);
        },
        [this](int row) {
            if (row < m_holdings.size())
                remove(row);
        });
    m_table->setObjectName(QStringLiteral("holdingsTable"));
    m_table->setColumnStretch(Sym, 1);
    // One name for each column, in column order; the empty last one belongs to the remove column,
    // which has no figure to sort by.
    rememberSort(m_table, m_context.store, QStringLiteral("portfolio"),
                 {QStringLiteral("symbol"), QStringLiteral("shares"), QStringLiteral("cost"), QStringLiteral("price"),
                  QStringLiteral("marketValue"), QStringLiteral("gain"), QStringLiteral("gainPercent"),
                  QStringLiteral("weight"), QStringLiteral("income"), QStringLiteral("yieldOnCost"), QString()});
    panel->addWidget(m_table);
    return panel;
}

// Returns null without file access, and m_import and m_csv then stay unset. Code that uses them
// has to test for that, as buildSignedIn and switchUser do for the import panel.
QWidget *PortfolioView::buildCsvActions()
{
    if (!m_context.files)
        return nullptr;
    m_import = new CsvImportPanel(m_context, state::ImportKind::Holdings, this);
    // Imported holdings are not put into the list here; the reload brings them, together with the
    // prices of any new symbols.
    connect(m_import, &CsvImportPanel::added, this, [this] { load(); });
    // The export values the portfolio anew when it is asked for, from the members as they are
    // then. Dividends are not passed because the CSV has no column for them.
    m_csv = new CsvActions(
        *m_context.files,
        {{QStringLiteral("Export portfolio"), QStringLiteral("portfolio.csv")},
         [this] { return portfolioCsv(m_holdings, valuePortfolio(m_holdings, m_prices, m_rates, m_homeCurrency)); }},
        CsvActions::Import{
            {QStringLiteral("Import holdings")}, [this](const state::csv::Table &table, const QString &fileName) {
                const QDate today = QDateTime::fromMSecsSinceEpoch(m_context.clock.nowMs(), Qt::UTC).date();
                // The plan is made against the holdings as loaded at this moment, so the import
                // can take account of what is already there.
                m_import->start(fileName, table.header, state::planHoldingsImport(table, m_holdings, today));
            }});
    m_csv->follow(m_import);
    return m_csv;
}

QWidget *PortfolioView::buildHeaderActions()
{
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("portfolioHeaderActions"));
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    ui::ButtonLook look;
    look.border = color(PaletteRole::BorderStrong);
    look.hoverBorder = color(PaletteRole::Fg2);
    look.font = ui::captionFont(11, ui::metrics::trackingWider);
    look.padding = {10, 4, 10, 4};
    // The button starts without a text; showValuation writes it, as the wording depends on the
    // current mode.
    auto *button = new ui::Button(QString(), look);
    button->setObjectName(QStringLiteral("privacyToggle"));
    button->setToolTip(QStringLiteral("Hide or show the amounts (Ctrl+Shift+H)"));
    connect(button, &QAbstractButton::clicked, this, [this] { setPrivacyMode(!m_privacy); });
    m_privacyButton = button;
    row->addWidget(button);
    if (QWidget *csv = buildCsvActions())
        row->addWidget(csv);
    return actions;
}

// The button and the shortcut both come through here. A failed save is swallowed, so the switch
// still works for as long as the view lives.
void PortfolioView::setPrivacyMode(bool on)
{
    if (on != m_privacy) {
        m_privacy = on;
        // The settings are loaded again right before the change, so that saving them does not put
        // back older values of the other settings.
        state::AppSettings settings = state::loadSettings(m_context.store);
        settings.setPrivacyMode(on);
        try {
            state::saveSettings(m_context.store, settings);
        } catch (const host::StoreError &) {
            // Still hidden, or shown, for this visit.
        }
    }
    showValuation();
}

bool PortfolioView::showsSignedOutFace() const
{
    // isHidden tells whether this face itself was hidden, so the answer is right even while the
    // view or its window is not on screen; isVisible would be false then.
    return !m_signedOut->isHidden();
}

void PortfolioView::refresh()
{
    // The list comes fresh from the service: a waiting removal goes first.
    m_undo->commitNow();
    // showHoldingsBody puts an error before the loading text, and load does not clear one by
    // itself. Without this the old message would stay up during the whole refresh.
    m_error.reset();
    load();
}

// Returns the view to the state of a fresh one and loads for whoever is signed in now. The tickets
// are renewed before the members are cleared, so no callback bound for the previous user can fill
// them again.
void PortfolioView::switchUser()
{
    // A removal waiting for the previous user cannot be sent for them any more.
    m_undo->abandon();
    // Nothing of the previous user's portfolio stays on screen, or arrives later.
    m_userLatest.next();
    // Nor is an import of theirs carried on under the next user's name.
    if (m_import)
        m_import->abandon();
    m_loadLatest.next();
    m_holdings.clear();
    m_prices.clear();
    m_rates.clear();
    m_dividends.clear();
    // Forgetting what was asked lets the next load request dividends again, even for symbols that
    // both users hold.
    m_dividendsAsked.clear();
    m_pricesFailed = false;
    m_ratesFailed = false;
    m_error.reset();
    // A load under way was just made stale, so its callback will not reset this flag.
    m_loading = false;
    // The same goes for an add in progress: its dropped answer would have released the form, which
    // would otherwise stay busy for the next user.
    m_form->setBusy(false);
    m_form->setError(std::nullopt);
    showFace();
    showValuation();
    showHoldingsBody();
    load();
}

// Runs up to three requests, each started from the answer to the one before: holdings, quotes,
// then exchange rates. The members are changed only at the end, so the old figures stay consistent
// until everything needed has come in.
void PortfolioView::load()
{
    if (!m_context.session.isSignedIn())
        return;
    // Makes the answers of an earlier load stale at every stage of its chain, so two overlapping
    // loads cannot overwrite each other's results.
    m_loadLatest.next();
    m_loading = true;
    showHoldingsBody();
    m_context.service.fetchHoldings(
        this, m_loadLatest.bind([this](const service::ServiceResult<QList<service::Holding>> &result) {
            if (!result) {
                // The list and the prices keep what they had, and so does the summary.
                m_error =
                    service::displayMessage(result.failure()).value_or(QStringLiteral("Failed to load portfolio"));
                m_loading = false;
                showHoldingsBody();
                return;
            }
            // Read at each load, so a currency chosen in the settings applies from the next visit.
            const QString home = state::loadSettings(m_context.store).homeCurrencyCode();
            // Every successful way through the load ends here. List, prices, rates and currency
            // are replaced in one go, since a valuation drawn between two of them would mix old
            // and new data.
            const auto apply = [this](QList<service::Holding> holdings, PriceTable prices, PriceTable rates,
                                      QString currency, bool pricesFailed, bool ratesFailed) {
                m_holdings = std::move(holdings);
                m_prices = std::move(prices);
                m_rates = std::move(rates);
                m_homeCurrency = std::move(currency);
                m_pricesFailed = pricesFailed;
                m_ratesFailed = ratesFailed;
                m_error.reset();
                m_loading = false;
                showValuation();
                showHoldingsBody();
            };
            QStringList symbols;
            QSet<QString> seen;
            for (const service::Holding &holding : result.value()) {
                // Several purchases of one symbol share a quote, so the symbol is asked for once.
                // Holdings with an empty symbol are not asked for and are shown as not priced.
                if (!holding.symbol.isEmpty() && !seen.contains(holding.symbol)) {
                    seen.insert(holding.symbol);
                    symbols.append(holding.symbol);
                }
            }
            // Nothing to price, so no quote request is made. This also covers an empty portfolio,
            // which is a success and not a failure.
            if (symbols.isEmpty())
                return apply(result.value(), m_prices, m_rates, home, false, false);
            // Runs beside the quote request and is not waited for. The table can appear first and
            // gains its income figures in a later showValuation.
            fetchDividends(symbols);
            // Quotes first; their currencies say which exchange rates to ask for.
            m_context.service.lookUpQuotes(
                symbols, this,
                m_loadLatest.bind([this, apply, home, symbols, holdings = result.value()](
                                      const service::ServiceResult<QList<service::Quote>> &quotes) {
                    // An unanswered request leaves every price as it was, with its time.
                    PriceTable prices = m_prices;
                    // The table is left alone on failure, because takeQuotes would read the
                    // missing quotes as unknown symbols. The failure is passed to apply instead,
                    // for the note under the summary.
                    if (quotes)
                        takeQuotes(prices, symbols, quotes.value(), double(m_context.clock.nowMs()) / 1000);
                    QList<QString> currencies;
                    for (const QString &symbol : symbols) {
                        const auto found = prices.constFind(symbol);
                        // A symbol without a price cannot be converted, so its currency needs no
                        // rate.
                        if (found == prices.constEnd() || found->unknown || !found->price)
                            continue;
                        // Rates are quoted between major currencies, so pence count as pounds
                        // here, just as valuePortfolio looks them up.
                        const QString currency = ui::majorCurrency(found->currency);
                        if (currency != home && !currencies.contains(currency))
                            currencies.append(currency);
                    }
                    const QStringList pairs = ratePairsFor(currencies, home);
                    // With all priced holdings in the home currency the last request is skipped,
                    // and the rates do not count as failed because none were needed.
                    if (pairs.isEmpty())
                        return apply(holdings, std::move(prices), m_rates, home, !quotes, false);
                    m_context.service.lookUpQuotes(
                        pairs, this,
                        m_loadLatest.bind(
                            [this, apply, home, pairs, holdings, prices = std::move(prices),
                             pricesFailed = !quotes](const service::ServiceResult<QList<service::Quote>> &answer) {
                                PriceTable rates = m_rates;
                                // After a failed rate request the earlier rates stay in use, with
                                // the times they were stamped with.
                                if (answer)
                                    takeQuotes(rates, pairs, answer.value(), double(m_context.clock.nowMs()) / 1000);
                                apply(holdings, prices, std::move(rates), home, pricesFailed, !answer);
                            }));
                }));
        }));
}

// The dividend rates of the symbols' summaries not asked for yet this visit, shown once all have
// answered. They belong to the user, not to one load: a reload meanwhile does not drop them.
void PortfolioView::fetchDividends(const QStringList &all)
{
    QStringList symbols;
    for (const QString &symbol : all) {
        if (!m_dividendsAsked.contains(symbol))
            symbols.append(symbol);
    }
    // Marked before the requests go out, so that a second load in the meantime does not ask for
    // the same symbols again.
    for (const QString &symbol : std::as_const(symbols))
        m_dividendsAsked.insert(symbol);
    // With nothing to ask there is nothing to join. The empty function is never called then,
    // because the loop below has no turns.
    const std::function<void()> arrived = symbols.isEmpty()
        ? std::function<void()>()
        : joinAnswers(int(symbols.size()), m_userLatest.bind([this] { showValuation(); }));
    for (const QString &symbol : std::as_const(symbols)) {
        m_context.service.fetchSummary(
            symbol, this,
            m_userLatest.bind([this, symbol, arrived](const std::optional<service::QuoteSummary> &summary) {
                if (!summary) {
                    // Kept as it was, and asked again at the next load.
                    m_dividendsAsked.remove(symbol);
                } else if (const auto rate = summary->summaryDetail.dividendRate; rate && std::isfinite(*rate)) {
                    m_dividends.insert(symbol, *rate);
                } else {
                    // The summary came but has no usable rate, so an older one must not linger.
                    // The symbol stays marked as asked.
                    m_dividends.remove(symbol);
                }
                // Called for failures as well: the join counts answers, and one that never
                // reported would hold back the refresh for all the symbols.
                arrived();
            }));
    }
}

// First step of adding: checks that the service knows the symbol, and only then hands over to
// send. Both steps are bound to the user, so a change of user in between stops the add before
// anything is sent.
void PortfolioView::add(const service::NewHolding &holding)
{
    // The reload after the add must not bring back a holding that is waiting to go.
    m_undo->commitNow();
    // The form ignores further submits while busy, which prevents a double add. Each outcome has
    // to release it again.
    m_form->setBusy(true);
    // A holding of a symbol the service has no quote for could never be valued.
    checkInstrument(m_context.service, holding.symbol, this,
                    m_userLatest.bind([this, holding](const InstrumentCheck &check) {
                        switch (check.outcome) {
                        case InstrumentCheck::Outcome::Known:
                            // The form stays busy across this step; send releases it when its own
                            // answer arrives.
                            return send(holding);
                        case InstrumentCheck::Outcome::Unknown:
                            m_form->setBusy(false);
                            return m_form->setError(noInstrumentText(holding.symbol));
                        case InstrumentCheck::Outcome::Unanswered:
                            m_form->setBusy(false);
                            return m_form->setError(u"Could not check " + holding.symbol
                                                    + u" with the service; nothing was added. Try again.");
                        }
                    }));
}

void PortfolioView::send(const service::NewHolding &holding)
{
    m_context.service.addHolding(
        holding, this, m_userLatest.bind([this](const service::ServiceResult<service::Done> &result) {
            // Released before the result is looked at, so the user can try again after a failure
            // too.
            m_form->setBusy(false);
            if (!result) {
                m_form->setError(
                    service::displayMessage(result.failure()).value_or(QStringLiteral("Failed to add holding")));
                return;
            }
            // The fields are emptied only after success; a failed add keeps what was typed. The
            // new holding itself appears when the reload brings it from the service.
            m_form->clearSent();
            load();
        }));
}

void PortfolioView::remove(int row)
{
    // Nothing is sent before the undo time has passed: until then the holding is only off the screen.
    const service::Holding holding = m_holdings[row];
    // The callbacks hold their own copy of the holding and its row, as the list can change before
    // either one runs. The offer comes before the list is touched, so a refusal leaves everything
    // as it was.
    const bool offered = m_undo->offer(
        {holding.symbol.isEmpty() ? ui::MissingValue : holding.symbol,
         [this, holding, row](std::function<void()> settled) { sendRemoval(holding, row, std::move(settled)); },
         [this, holding, row] {
             // The row is limited to the list's current length: a holding taken from row 5 goes to
             // the end of a list that now has only three entries.
             m_holdings.insert(std::min<qsizetype>(row, m_holdings.size()), holding);
             showValuation();
             showHoldingsBody();
             // The table's focus is still on the row's "✕", where it was.
             if (m_undo->undoButton()->hasFocus())
                 m_table->setFocus(Qt::OtherFocusReason);
         }});
    if (!offered)
        return;
    // Taken out locally only, then redrawn, so the totals and weights no longer include the
    // holding while it waits.
    m_holdings.removeAt(row);
    showValuation();
    showHoldingsBody();
}

void PortfolioView::sendRemoval(const service::Holding &holding, qsizetype row, std::function<void()> settled)
{
    // The user's ticket is kept and compared by hand instead of binding the callback: a bound one
    // would be dropped after a change of user, and settled would then never be called.
    const host::Latest::Ticket user = m_userLatest.current();
    m_context.service.removeHolding(
        holding.id, this, [this, user, holding, row, settled](const service::ServiceResult<service::Done> &result) {
            // Reported before the early returns, so the undo line learns that the request is over
            // whatever its result and whoever is signed in.
            settled();
            if (!m_userLatest.isCurrent(user))
                return;
            if (!result) {
                // Still held: it is back in the list, behind the message.
                m_error = service::displayMessage(result.failure()).value_or(QStringLiteral("Failed to remove"));
                // The same limit as for an undo: other rows may have gone while the request was
                // running.
                m_holdings.insert(std::min<qsizetype>(row, m_holdings.size()), holding);
                showValuation();
                showHoldingsBody();
                return;
            }
            // A reload now would bring back a holding whose own removal is still waiting.
            if (!m_undo->isPending())
                load();
        });
}

void PortfolioView::showFace()
{
    const bool signedIn = m_context.session.isSignedIn();
    // The two faces are switched as opposites, so exactly one of them is meant to be seen.
    m_signedOut->setVisible(!signedIn);
    m_signedIn->setVisible(signedIn);
}

// Draws the summary, its notes and the table from the members without asking the service for
// anything. It has to be called after a change to the holdings, prices, rates, dividends, home
// currency or privacy mode, as nothing else updates these figures.
void PortfolioView::showValuation()
{
    const Valuation valuation = valuePortfolio(m_holdings, m_prices, m_rates, m_homeCurrency, m_dividends);
    const PortfolioTotals &totals = valuation.totals;
    // One holding left out for whatever reason is enough to mark the totals as partial, on screen
    // and in the spoken names.
    const bool partial = totals.leftOut() > 0;
    const QString partialWord = partial ? QStringLiteral("partial, ") : QString();

    const bool hide = m_privacy;
    m_privacyButton->setText(hide ? QStringLiteral("Show amounts") : QStringLiteral("Hide amounts"));
    // An amount as shown, and as read; one that is not known stays "—", as there is nothing to hide.
    const auto hides = [hide](const QString &text) { return hide && text != ui::MissingValue; };
    const auto shownAmount = [&](const QString &text) { return hides(text) ? kHidden : text; };
    const auto spokenAmount = [&](const QString &text) { return hides(text) ? kHiddenSpoken : ui::spokenFigure(text); };

    const QString marketValue = ui::formatMoney(totals.marketValue, totals.currency);
    m_marketValue->setText(shownAmount(marketValue));
    m_marketValue->setAccessibleName(u"Market value, " + partialWord + spokenAmount(marketValue));
    const QString cost = ui::formatMoney(totals.cost, totals.currency);
    m_costBasis->setText(shownAmount(cost));
    m_costBasis->setAccessibleName(u"Cost basis, " + partialWord + spokenAmount(cost));
    // Only the amount is hidden; the percentage stays, as it does not reveal how much is held. An
    // unknown gain has no absolute part and takes the ordinary branch, which shows it as missing.
    if (ui::ChangeParts parts = ui::changeParts(totals.gain, totals.gainPct); hide && !parts.absolute.isEmpty()) {
        parts.absolute = kHidden;
        m_gain->setParts(parts);
        m_gain->setAccessibleName(u"Unrealized profit or loss, " + partialWord
                                  + ui::spokenPhrase({kHiddenSpoken, ui::spokenSignedPercent(totals.gainPct)}));
    } else {
        m_gain->setChange(totals.gain, totals.gainPct);
        m_gain->setAccessibleName(u"Unrealized profit or loss, " + partialWord
                                  + ui::spokenChangeAndPercent(totals.gain, totals.gainPct));
    }
    for (QWidget *mark : std::as_const(m_partialMarks))
        mark->setVisible(partial);
    const QString totalIncome = ui::formatMoney(totals.income, totals.currency);
    m_income->setText(shownAmount(totalIncome));
    m_income->setAccessibleName(u"Projected annual dividend income, " + spokenAmount(totalIncome));
    // Counts all holdings, while gainers and losers cover only those in the totals. The two can
    // therefore add up to less, also because a gain of exactly 0 is in neither.
    m_positions->setText(QString::number(m_holdings.size()));
    m_gainers->setText(QString::number(totals.gainers));
    m_losers->setText(QString::number(totals.losers));
    m_positionsValue->setAccessibleName(u"Positions, " + QString::number(m_holdings.size()) + u", "
                                        + QString::number(totals.gainers) + u" gaining, "
                                        + QString::number(totals.losers) + u" losing");
    m_holdingsCount->setText(QString::number(m_holdings.size()));
    showSummaryNotes(valuation);

    // Rows are kept and refilled, and only the difference in number is added or dropped.
    const int count = int(m_holdings.size());
    ui::TableModel *rows = m_table->tableModel();
    rows->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const service::Holding &holding = m_holdings[i];
        // Rows and holdings share their index, including the holdings that are left out of the
        // totals.
        const HoldingRow &row = valuation.rows[i];
        // Amounts in the instrument's own currency; a cost whose currency is not known yet (never
        // priced) is shown as a bare number rather than in a currency it may not be in.
        const auto money = [&row](std::optional<double> amount) {
            return row.currency.isEmpty() ? ui::MissingValue : ui::formatMoney(amount, row.currency);
        };
        const QString shares = ui::formatNumber(holding.shares, 4);
        // The cost of a holding that was never priced is still worth showing, so it gets a plain
        // number where the other amounts show as missing.
        const QString costBasis = row.currency.isEmpty() ? ui::formatNumber(row.costBasis, 4) : money(row.costBasis);
        const QString price = money(row.price);
        const QString value = money(row.marketValue);
        // A change carries its sign, as the percent beside it does.
        const QString gain = row.currency.isEmpty() ? ui::MissingValue : ui::formatSignedMoney(row.gain, row.currency);
        const QString gainPct = ui::formatSignedPercent(row.gainPct);
        const QString weight = weightText(row.weight);
        const QString income = money(row.income);
        const QString yield = percentText(row.yieldOnCost, 2);
        const QString reason = rowReason(row, m_homeCurrency);
        // The row as a screen reader hears it, on the row's first action. The share count goes
        // with the amounts in privacy mode: beside the price it would tell the value.
        QStringList spoken{
            hides(shares) ? QString(u"shares " + kHiddenSpoken) : QString(ui::spokenFigure(shares) + u" shares"),
            u"cost " + spokenAmount(costBasis) + (hides(costBasis) ? QString() : QStringLiteral(" per share")),
            u"price " + ui::spokenFigure(price),
            u"market value " + spokenAmount(value),
            u"profit or loss " + spokenAmount(gain),
            ui::spokenFigure(gainPct),
            u"weight " + ui::spokenFigure(weight),
            u"annual income " + spokenAmount(income),
            u"yield on cost " + ui::spokenFigure(yield)};
        // NotPriced has no reason text on screen, but a listener is told, since the dashes alone
        // would be easy to miss.
        if (row.leftOut != LeftOut::No)
            spoken.prepend(reason.isEmpty() ? QStringLiteral("not priced") : reason);
        ui::TableCell symbol = symbolCell(holding.symbol, spoken.join(u", "));
        // Gives, for example, "XYZ · no rate to EUR". A holding with an empty symbol keeps the
        // cell as symbolCell made it, and its reason is only spoken.
        if (!reason.isEmpty() && !holding.symbol.isEmpty())
            symbol.text = holding.symbol + u" \u00b7 " + reason;
        // Amounts in several currencies sort by their worth in the home currency; one without a
        // rate to it has no place among them and sorts with the missing ones.
        const auto inHome = [&row](std::optional<double> amount) -> std::optional<double> {
            if (!amount || !row.rate)
                return std::nullopt;
            // 100 in a currency with a rate of 1.25 sorts as 125, although the cell shows the 100.
            return *amount * *row.rate;
        };
        const auto figure = [](const QString &text, PaletteRole role, std::optional<double> sortBy,
                               ui::Weight textWeight = ui::Weight::Normal) {
            ui::TableCell cell{text, color(role), textWeight};
            // A cell that shows the missing sign keeps no sort value, so it is not ordered as if
            // it were a number.
            if (text != ui::MissingValue)
                cell.sortValue = sortBy;
            return cell;
        };
        // Replaces only the text and the spoken name. The sort value stays, so the order of the
        // rows does not change when privacy mode is switched.
        const auto hidden = [&](ui::TableCell cell) {
            if (hides(cell.text)) {
                cell.text = kHidden;
                cell.accessibleName = kHiddenSpoken;
            }
            return cell;
        };
        // In the order of Column. Price, percentages and weight are not wrapped in hidden, because
        // none of them tells how much money is held once the share count is covered.
        const QList<ui::TableCell> cells{
            symbol,
            hidden(figure(shares, PaletteRole::Fg, holding.shares)),
            hidden(figure(costBasis, PaletteRole::Fg2, inHome(row.costBasis))),
            figure(price, PaletteRole::Fg, inHome(row.price)),
            hidden(figure(value, PaletteRole::Fg, inHome(row.marketValue), ui::Weight::Medium)),
            hidden(figure(gain, row.gain ? ui::deltaRole(*row.gain) : PaletteRole::Flat, inHome(row.gain))),
            figure(gainPct, row.gainPct ? ui::deltaRole(*row.gainPct) : PaletteRole::Flat, row.gainPct),
            figure(weight, PaletteRole::Fg2, row.weight),
            hidden(figure(income, PaletteRole::Fg, inHome(row.income))),
            figure(yield, PaletteRole::Fg2, row.yieldOnCost),
            removeCell(holding.symbol)};
        rows->setRow(i, cells);
    }
}

// Collects one line for each thing the user should know about the figures, and hides the label
// when there is none. It reads the two failure flags as well as the valuation, so those must be
// set before.
void PortfolioView::showSummaryNotes(const Valuation &valuation)
{
    const PortfolioTotals &totals = valuation.totals;
    const int all = int(m_holdings.size());
    QStringList lines;

    QStringList leftOut;
    // Both reasons are counted together here, as the rows themselves name the unknown symbols.
    // With two of five holdings affected the line begins "2 of 5 holdings not priced".
    if (const int unpriced = totals.notPriced + totals.unknownSymbols)
        leftOut << holdingsCount(unpriced, all) + u" not priced";
    if (totals.noRate)
        leftOut << holdingsCount(totals.noRate, all) + u" without a rate to " + totals.currency;
    if (!leftOut.isEmpty())
        lines << leftOut.join(u"; ") + u"; the totals leave them out.";

    // Said only beside an income that is shown; when no holding has a rate, the figure is already
    // missing and leaves nobody out.
    if (totals.withoutIncome > 0 && totals.income)
        lines << holdingsCount(totals.withoutIncome, all)
                + u" without a dividend rate; the annual income leaves them out.";

    if (m_pricesFailed) {
        // The oldest price still shown says how old the figures may be.
        std::optional<double> oldest;
        for (const HoldingRow &row : valuation.rows) {
            // Only rows whose price is on screen count, so a quote without a price cannot make the
            // figures look older than they are.
            if (row.price && row.quotedAt && (!oldest || *row.quotedAt < *oldest))
                oldest = row.quotedAt;
        }
        lines << (oldest ? u"Prices could not be refreshed; showing prices quoted " + quotedAtText(*oldest) + u'.'
                         : QStringLiteral("Prices could not be loaded."));
    }
    if (m_ratesFailed)
        lines << QStringLiteral("Exchange rates could not be refreshed.");

    if (!valuation.rates.isEmpty()) {
        QSet<double> times;
        // A rate without a time is entered as -1, so a mix of known and unknown times does not
        // pass for a single one.
        for (const UsedRate &rate : valuation.rates)
            times.insert(rate.time.value_or(-1));
        // The second test rules out the case in which all times are unknown: the set then holds
        // just the -1, and there is no time to print.
        const bool oneTime = times.size() == 1 && valuation.rates.first().time;
        QStringList rates;
        for (const UsedRate &rate : valuation.rates) {
            QString text = pairName(rate.pair) + u' ' + ui::formatNumber(rate.price, 4);
            // Each rate carries its own time only when they differ. This happens, for instance,
            // when an answer covered some pairs and older rates remain for others.
            if (!oneTime && rate.time)
                text += u" (" + quotedAtText(*rate.time) + u')';
            rates << text;
        }
        lines << (oneTime ? u"Rates quoted " + quotedAtText(*valuation.rates.first().time) + u": "
                          : QStringLiteral("Rates: "))
                + rates.join(u", ") + u'.';
        lines << QStringLiteral("Cost is converted at today\u2019s rates; the rates at purchase are not known.");
    }
    m_summaryNote->setText(lines.join(u'\n'));
    // The lines are joined with spaces for reading aloud and with line breaks for the screen.
    m_summaryNote->setAccessibleName(lines.join(u' '));
    m_summaryNote->setVisible(!lines.isEmpty());
}

void PortfolioView::showHoldingsBody()
{
    // An error comes before loading, and loading before the empty list. A user whose first load is
    // still running is thus not told that there are no holdings.
    if (m_error) {
        m_message->setText(*m_error);
        ui::setTextStyle(m_message, ui::bodyFont(kCellPx), color(PaletteRole::Loss));
    } else if (m_loading) {
        m_message->setText(QStringLiteral("Loading\u2026"));
        ui::setTextStyle(m_message, ui::bodyFont(kCellPx), color(PaletteRole::Fg3));
    } else if (m_holdings.isEmpty()) {
        m_message->setText(QStringLiteral("No holdings yet."));
        ui::setTextStyle(m_message, ui::bodyFont(kCellPx), color(PaletteRole::Fg2));
    }
    // Repeats the three conditions above, so the message is visible only when its text was just
    // set. The table is hidden during a reload too, but its rows are kept.
    const bool message = m_error || m_loading || m_holdings.isEmpty();
    m_message->setVisible(message);
    m_table->setVisible(!message);
}

// Adapts the page to the width of the whole window, not of the view, so its breakpoints fall at
// the same window size as elsewhere. It runs on each resize, so the grid and the fonts are touched
// only when they have to change.
void PortfolioView::updateLayout()
{
    const int width = window()->width();
    const bool wide = width >= ui::metrics::breakpointLg;
    // The empty grid forces the first placement, which would be skipped if the window's width
    // already agreed with the flag's starting value.
    if (wide != m_wideSummary || m_summaryGrid->isEmpty()) {
        m_wideSummary = wide;
        const int columns = wide ? int(m_stats.size()) : 3;
        for (int i = 0; i < m_stats.size(); ++i) {
            m_summaryGrid->removeWidget(m_stats[i]);
            // In a narrow window with three columns, panel 3 goes to row 1, column 0 and panel 4
            // to row 1, column 1; in a wide one all share row 0.
            m_summaryGrid->addWidget(m_stats[i], i / columns, i % columns);
        }
        // Goes over all possible columns, not just those in use: after a change from wide to
        // narrow, the unused ones would otherwise keep their stretch and take up width.
        for (int column = 0; column < int(m_stats.size()); ++column)
            m_summaryGrid->setColumnStretch(column, column < columns ? 1 : 0);
    }
    const QFont value = ui::numFont(width >= ui::metrics::breakpointSm ? 20 : 16);
    // The market value's font stands for all five figures, since they are set together.
    if (m_marketValue->font() != value) {
        for (QWidget *figure :
             {static_cast<QWidget *>(m_marketValue), static_cast<QWidget *>(m_costBasis),
              static_cast<QWidget *>(m_gain), static_cast<QWidget *>(m_positions), static_cast<QWidget *>(m_income)})
            figure->setFont(value);
    }
    m_form->setWide(width >= ui::metrics::breakpointMd);
}

void PortfolioView::resizeEvent(QResizeEvent *event)
{
    updateLayout();
    QWidget::resizeEvent(event);
}

void PortfolioView::showEvent(QShowEvent *event)
{
    // The width is taken again on showing, because a widget without a parent is its own window and
    // may have measured itself before it was placed in the real one.
    updateLayout();
    QWidget::showEvent(event);
}

} // namespace veltroa::views
