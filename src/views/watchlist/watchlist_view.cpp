// SPDX-License-Identifier: Apache-2.0
#include "views/watchlist/watchlist_view.h"

#include "host/clock.h"
#include "host/key_value_store.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/local_lists.h"
#include "state/price_store.h"
#include "ui/controls.h"
#include "ui/format.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/spoken.h"
#include "ui/theme.h"
#include "views/common/csv_transfer.h"
#include "views/common/price_feed.h"
#include "views/common/table_cells.h"
#include "views/common/undo_line.h"
#include "views/common/user_changes.h"
#include "views/watchlist/watchlist_csv.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>

#include <algorithm>

namespace veltroa::views {

using namespace std::chrono_literals;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr auto kQuotesInterval = 15s;
constexpr int kNameMaxWidth = 280;
constexpr int kMessageInset = 32;
constexpr int kCellPx = 12;

enum Column { Sym, Name, Last, Change, Percent, MarketCap, Remove };

QColor color(PaletteRole role)
{
    return ThemePalette::color(role);
}

// The "·" between the parts of the subtitle, 8 px clear on either side.
QLabel *separatorDot()
{
    auto *dot = ui::plainLabel(QStringLiteral("·"), ui::captionFont(11), PaletteRole::BorderStrong);
    dot->setContentsMargins(8, 0, 8, 0);
    return dot;
}

// The name a row shows: the short name, else the long one, else "—"; an empty text counts as none.
QString displayName(const service::Quote &quote)
{
    if (quote.shortName && !quote.shortName->isEmpty())
        return *quote.shortName;
    if (quote.longName && !quote.longName->isEmpty())
        return *quote.longName;
    return ui::MissingValue;
}

QString currencyOf(const service::Quote &quote)
{
    return quote.currency && !quote.currency->isEmpty() ? *quote.currency : QStringLiteral("USD");
}

} // namespace

WatchlistView::WatchlistView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("watchlistView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    m_header = new ui::PageHeader(QStringLiteral("Watchlist"));
    if (auto *titleColumn = qobject_cast<QBoxLayout *>(m_header->titleLabel()->parentWidget()->layout()))
        titleColumn->addWidget(buildSubtitle());
    m_header->setRightContent(buildCsvActions());
    layout->addWidget(m_header);
    if (m_import)
        layout->addWidget(m_import);

    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("watchlistPanel"));
    panel->addWidget(new ui::PanelHeader(QStringLiteral("My watchlist")));

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("watchlistMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(kMessageInset, kMessageInset, kMessageInset, kMessageInset);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel->addWidget(m_message);

    // Our own text, so it may carry markup: the button's name in the numeric style.
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("watchlistEmpty"));
    m_empty->setTextFormat(Qt::RichText);
    m_empty->setText(u"Empty. Use the search bar above to find a ticker and tap <span style=\"font-family:'"
                     + ui::numFont(kCellPx).family().toHtmlEscaped() + u"'\">+ Watchlist</span> on its quote page.");
    m_empty->setAccessibleName(
        QStringLiteral("Empty. Use the search bar above to find a ticker and tap + Watchlist on its quote page."));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(kMessageInset, kMessageInset, kMessageInset, kMessageInset);
    ui::setTextStyle(m_empty, ui::bodyFont(kCellPx), color(PaletteRole::Fg2));
    panel->addWidget(m_empty);

    m_table = instrumentTable(
        {{QStringLiteral("Sym"), false},
         {QStringLiteral("Name"), false, kNameMaxWidth},
         {QStringLiteral("Last"), true},
         {QStringLiteral("\u0394"), true},
         {QStringLiteral("%"), true},
         {QStringLiteral("Mkt cap"), true},
         {QString(), false, 0, true}},
        QStringLiteral("My watchlist"), this,
        [this](int row) {
            if (row < m_symbols.size())
                Q_EMIT symbolPicked(m_symbols[row]);
        },
        [this](int row) {
            if (row < m_symbols.size())
                remove(QString(m_symbols[row]));
        });
    m_table->setObjectName(QStringLiteral("watchlistTable"));
    m_table->setColumnStretch(Name, 1);
    rememberSort(m_table, m_context.store, QStringLiteral("watchlist"),
                 {QStringLiteral("symbol"), QStringLiteral("name"), QStringLiteral("last"), QStringLiteral("change"),
                  QStringLiteral("changePercent"), QStringLiteral("marketCap"), QString()});
    panel->addWidget(m_table);
    layout->addWidget(panel);
    m_undo = new UndoLine(m_context.clock);
    layout->addWidget(m_undo);
    layout->addStretch(1);

    m_prices = subscribePrices(m_context.prices, this, kQuotesInterval);
    connect(m_prices, &state::PriceSubscription::updated, this, &WatchlistView::takeQuotes);
    // The service is back: a list that could not be read is read now rather than at the next retry.
    connect(&m_context.prices, &state::PriceStore::stateChanged, this, [this] {
        if (m_error && m_listFailures > 0 && m_context.prices.state() == state::FeedState::Live)
            loadList();
        // A failed round is when the quotes shown may have grown stale.
        showQuotes();
    });
    onUserChanged(m_context.session, this, [this] {
        // A change of the local list is still this machine's to make; a change of the account's
        // list cannot be sent for an account that has gone.
        if (m_removalForAccount)
            m_undo->abandon();
        else
            m_undo->commitNow();
        // The rest of an import would go to another list than the one it was read against.
        if (m_import)
            m_import->abandon();
        loadList();
    });

    showSubtitle();
    showBody();
    loadList();
}

WatchlistView::~WatchlistView()
{
    // A removal still waiting for its undo time is carried out as the view goes.
    m_undo->commitNow();
}

QWidget *WatchlistView::buildCsvActions()
{
    if (!m_context.files)
        return nullptr;
    m_import = new CsvImportPanel(m_context, state::ImportKind::Watchlist, this);
    connect(m_import, &CsvImportPanel::added, this, [this] { loadList(); });
    m_csv = new CsvActions(*m_context.files,
                           {{QStringLiteral("Export watchlist"), QStringLiteral("watchlist.csv")},
                            [this] { return watchlistCsv(m_symbols, m_quotes); }},
                           CsvActions::Import{{QStringLiteral("Import to watchlist")},
                                              [this](const state::csv::Table &table, const QString &fileName) {
                                                  m_import->start(fileName, table.header,
                                                                  state::planWatchlistImport(table, m_symbols));
                                              }});
    m_csv->follow(m_import);
    return m_csv;
}

QWidget *WatchlistView::buildSubtitle()
{
    m_subtitle = new QWidget;
    m_subtitle->setObjectName(QStringLiteral("watchlistSubtitle"));
    auto *row = new QHBoxLayout(m_subtitle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_count = ui::plainLabel({}, ui::captionFont(11), PaletteRole::Fg3);
    m_count->setObjectName(QStringLiteral("symbolCount"));
    row->addWidget(m_count);

    m_moves = new QWidget;
    m_moves->setObjectName(QStringLiteral("upDown"));
    auto *moves = new QHBoxLayout(m_moves);
    moves->setContentsMargins(0, 0, 0, 0);
    moves->setSpacing(0);
    moves->addWidget(separatorDot());
    m_up = ui::plainLabel({}, ui::captionFont(11), PaletteRole::Gain);
    m_up->setObjectName(QStringLiteral("upCount"));
    moves->addWidget(m_up);
    auto *slash = ui::plainLabel(QStringLiteral("/"), ui::captionFont(11), PaletteRole::Fg3);
    slash->setContentsMargins(4, 0, 4, 0);
    moves->addWidget(slash);
    m_down = ui::plainLabel({}, ui::captionFont(11), PaletteRole::Loss);
    m_down->setObjectName(QStringLiteral("downCount"));
    moves->addWidget(m_down);
    row->addWidget(m_moves);

    row->addWidget(separatorDot());
    m_sync = ui::plainLabel({}, ui::captionFont(11), PaletteRole::Fg3);
    m_sync->setObjectName(QStringLiteral("syncState"));
    row->addWidget(m_sync);
    row->addStretch(1);
    return m_subtitle;
}

void WatchlistView::refresh()
{
    // As on a fresh visit, no earlier failure stands in front of the list, and the list read
    // again no longer holds a removal still waiting.
    m_undo->commitNow();
    m_error.reset();
    loadList();
}

void WatchlistView::loadList()
{
    m_listLatest.next();
    if (!m_context.session.isSignedIn()) {
        // An account load still out belongs to the previous user and will be dropped.
        m_loading = false;
        setSymbols(state::loadLocalWatchlist(m_context.store));
        return;
    }
    m_loading = true;
    showBody();
    m_context.service.fetchWatchlist(
        this, m_listLatest.bind([this](const service::ServiceResult<QList<service::WatchlistEntry>> &result) {
            m_loading = false;
            if (!result) {
                m_error =
                    service::displayMessage(result.failure()).value_or(QStringLiteral("Failed to load watchlist"));
                showBody();
                host::singleShot(m_context.clock, state::PriceStore::retryDelay(++m_listFailures), this,
                                 m_listLatest.bind([this] { loadList(); }));
                return;
            }
            m_listFailures = 0;
            m_error.reset();
            QStringList symbols;
            symbols.reserve(result.value().size());
            // An entry without a symbol names nothing to show, quote or remove.
            for (const service::WatchlistEntry &entry : result.value()) {
                if (!entry.symbol.isEmpty())
                    symbols.append(entry.symbol);
            }
            setSymbols(std::move(symbols));
        }));
}

void WatchlistView::setSymbols(QStringList symbols)
{
    m_symbols = std::move(symbols);
    rebuildRows();
    m_prices->setSymbols(m_symbols);
    takeQuotes();
    showSubtitle();
    showBody();
}

void WatchlistView::takeQuotes()
{
    m_quotes.clear();
    for (const QString &symbol : std::as_const(m_symbols)) {
        if (const state::KnownQuote *known = m_context.prices.find(symbol))
            m_quotes.insert(symbol.toUpper(), *known);
    }
    showQuotes();
    showSubtitle();
}

void WatchlistView::remove(const QString &symbol)
{
    // Nothing is sent or stored before the undo time has passed: until then the symbol is only off
    // the screen, and Undo puts it back where it was.
    const qsizetype row = m_symbols.indexOf(symbol);
    if (row < 0)
        return;
    const bool signedIn = m_context.session.isSignedIn();
    const bool offered = m_undo->offer({symbol,
                                        [this, symbol, row, signedIn](std::function<void()> settled) {
                                            sendRemoval(symbol, row, signedIn, std::move(settled));
                                        },
                                        [this, symbol, row] {
                                            putBack(symbol, row);
                                            // The table's focus is still on the row's "✕", where it was.
                                            if (m_undo->undoButton()->hasFocus())
                                                m_table->setFocus(Qt::OtherFocusReason);
                                        }});
    if (!offered)
        return;
    m_removalForAccount = signedIn;
    // By text: the removal sent as this one was offered may have put its own symbol back.
    QStringList symbols = m_symbols;
    symbols.removeAll(symbol);
    setSymbols(std::move(symbols));
}

void WatchlistView::sendRemoval(const QString &symbol, qsizetype row, bool signedIn, std::function<void()> settled)
{
    if (!signedIn) {
        try {
            state::removeLocalSymbol(m_context.store, symbol);
        } catch (const host::StoreError &) {
            m_error = QStringLiteral("Failed to remove");
            putBack(symbol, row);
        }
        return settled();
    }
    const host::Latest::Ticket list = m_listLatest.current();
    m_context.service.removeWatchlistItem(
        symbol, this, [this, list, symbol, row, settled](const service::ServiceResult<service::Done> &result) {
            settled();
            // A removal from the list of a user who has gone since changes nothing shown now.
            if (!m_listLatest.isCurrent(list))
                return;
            if (!result) {
                m_error = service::displayMessage(result.failure()).value_or(QStringLiteral("Failed to remove"));
                putBack(symbol, row);
            }
        });
}

void WatchlistView::putBack(const QString &symbol, qsizetype row)
{
    QStringList symbols = m_symbols;
    if (!symbols.contains(symbol))
        symbols.insert(std::min(row, symbols.size()), symbol);
    setSymbols(std::move(symbols));
}

void WatchlistView::rebuildRows()
{
    const ui::TableCell missing{ui::MissingValue, color(PaletteRole::Fg)};
    const ui::TableCell missingDim{ui::MissingValue, color(PaletteRole::Fg2)};
    QList<QList<ui::TableCell>> rows;
    rows.reserve(m_symbols.size());
    for (const QString &symbol : std::as_const(m_symbols))
        rows.append({symbolCell(symbol, {}), missingDim, missing, missing, missing, missingDim, removeCell(symbol)});
    m_table->tableModel()->setRows(rows);
}

void WatchlistView::showQuotes()
{
    const qint64 now = m_context.clock.nowMs();
    ui::TableModel *rows = m_table->tableModel();
    for (int index = 0; index < m_symbols.size(); ++index) {
        const QString &symbol = m_symbols[index];
        const auto known = m_quotes.constFind(symbol.toUpper());
        const service::Quote *quote = known == m_quotes.constEnd() ? nullptr : &known->quote;
        // A quote older than two refreshes steps back into the muted colour and tells its time.
        const bool stale = quote && m_prices->isStale(*known);
        const QString asOf = stale ? clockTime(known->receivedAtMs, now) : QString();
        const QColor fg = color(stale ? PaletteRole::Fg3 : PaletteRole::Fg);
        const QColor fg2 = color(stale ? PaletteRole::Fg3 : PaletteRole::Fg2);
        const QString name = quote ? displayName(*quote) : ui::MissingValue;
        const auto price = quote ? quote->regularMarketPrice.toOptional() : std::nullopt;
        const QString currency = quote ? currencyOf(*quote) : QStringLiteral("USD");
        const QString last = ui::formatPrice(price, symbol, currency);
        // A difference of prices, in the same unit as the price beside it (pence become pounds).
        const auto change = ui::toMajorUnit(quote ? quote->regularMarketChange.toOptional() : std::nullopt, currency);
        const QString changeText = ui::formatSignedNumber(change);
        const auto percent = quote ? quote->regularMarketChangePercent.toOptional() : std::nullopt;
        const QString percentText = ui::formatSignedPercent(percent);
        const QString cap = ui::formatCompact(quote ? quote->marketCap.toOptional() : std::nullopt);

        // Without a quote the changes keep the surrounding colour; with one they take their sign's.
        const QString toolTip = stale ? u"As of " + asOf : QString();
        const auto figure = [&](const QString &text, const QColor &colour, std::optional<double> value = {}) {
            ui::TableCell cell{text, colour};
            cell.toolTip = toolTip;
            // A figure shown as "—" has no value to sort by, whatever was quoted.
            if (text != ui::MissingValue)
                cell.sortValue = value;
            return cell;
        };
        rows->setCell(index, Name, figure(name, fg2));
        rows->setCell(index, Last, figure(last, fg, ui::toMajorUnit(price, currency)));
        rows->setCell(index, Change, figure(changeText, quote && !stale ? color(ui::deltaRole(change)) : fg, change));
        rows->setCell(index, Percent,
                      figure(percentText, quote && !stale ? color(ui::deltaRole(percent)) : fg, percent));
        rows->setCell(index, MarketCap, figure(cap, fg2, quote ? quote->marketCap.toOptional() : std::nullopt));

        // The row as a screen reader hears it, on the row's first action.
        rows->setCell(
            index, Sym,
            symbolCell(symbol,
                       QStringList{name == ui::MissingValue ? QStringLiteral("no quote") : name,
                                   u"last " + ui::spokenFigure(last), ui::spokenChangeAndPercent(change, percent),
                                   u"market cap " + ui::spokenFigure(cap)}
                               .join(u", ")
                           + (stale ? u", as of " + asOf : QString())));
    }
}

void WatchlistView::showSubtitle()
{
    const qsizetype count = m_symbols.size();
    m_count->setText(QString::number(count) + (count == 1 ? u" symbol" : u" symbols"));
    int up = 0;
    int down = 0;
    for (const state::KnownQuote &known : std::as_const(m_quotes)) {
        const double percent = known.quote.regularMarketChangePercent.valueOr(0.0);
        up += percent > 0 ? 1 : 0;
        down += percent < 0 ? 1 : 0;
    }
    m_up->setText(QString::number(up) + u" up");
    m_down->setText(QString::number(down) + u" down");
    m_moves->setVisible(count > 0);
    const auto &user = m_context.session.user();
    m_sync->setText(user ? u"Synced · " + user->email : QStringLiteral("Local only · sign in to sync"));

    QStringList spoken{m_count->text()};
    if (count > 0)
        spoken << m_up->text() << m_down->text();
    spoken << (user ? u"synced with " + user->email : QStringLiteral("local only, sign in to sync"));
    m_subtitle->setAccessibleName(spoken.join(u", "));
}

QString WatchlistView::subtitleText() const
{
    QString text = m_count->text();
    if (!m_moves->isHidden())
        text += u" · " + m_up->text() + u" / " + m_down->text();
    return text + u" · " + m_sync->text();
}

void WatchlistView::showBody()
{
    if (m_error) {
        m_message->setText(*m_error);
        ui::setTextStyle(m_message, ui::bodyFont(kCellPx), color(PaletteRole::Loss));
    } else if (m_loading) {
        m_message->setText(QStringLiteral("Loading\u2026"));
        ui::setTextStyle(m_message, ui::bodyFont(kCellPx), color(PaletteRole::Fg3));
    }
    const bool message = m_error || m_loading;
    m_message->setVisible(message);
    m_empty->setVisible(!message && m_symbols.isEmpty());
    m_table->setVisible(!message && !m_symbols.isEmpty());
}

} // namespace veltroa::views
